// Windows' rules for file names, kept on every platform: a bank made on one
// system is copied to another, so what Windows would refuse or take for
// one file is judged wherever the files are written.
#ifndef WAVETAB_WINDOWS_NAMES_H
#define WAVETAB_WINDOWS_NAMES_H

#include <stddef.h>

// The UTF-16 unit that NTFS compares a name's unit as: Unicode's simple
// uppercase mapping of the 16-bit plane (src/windows_upcase.inc, made by
// scripts/windows-upcase.py). A character beyond that plane is two
// surrogate units, which stay as they are.
unsigned windows_upcase(unsigned unit);

// Whether Windows takes two file names for one file: equal once each
// character is upcased as above, ASCII and the rest of Unicode alike
// ("É.h" and "é.h", "ſ.h" and "S.h"), while "ß" and "SS" stay two. Bytes
// that are not UTF-8 (which Windows cannot name at all) count as
// themselves. The one rule by which files a run writes into one folder are
// kept apart.
bool names_clash(const char* a, size_t alen, const char* b, size_t blen);

// Whether Windows reads `name` (len bytes) as a device in any folder:
// CON, PRN, AUX, NUL, CONIN$, CONOUT$, CLOCK$, COM0 to COM9 and LPT0 to LPT9
// with the superscript digits ¹ ² ³ as well, in any letter case, whatever
// follows a dot, trailing spaces of the part before it ignored.
bool windows_reserved_name(const char* name, size_t len);

#endif
