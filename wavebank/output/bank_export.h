// What export writes of a bank: one wavetable WAV of the whole table, or
// a WAV for each table and each wave that is not a table's frame. Every
// file carries the frame size in a 'clm ' chunk, "<!>LENGTH", as wavetable
// synthesizers and wavebank import read it, and a file per table or wave
// is named by its name, so that import gives the bank back as it was.
#ifndef WAVEBANK_BANK_EXPORT_H
#define WAVEBANK_BANK_EXPORT_H

#include <string>
#include <vector>

#include "bank/bank.h"
#include "bank/read_bank.h"

// The bytes of the bank's `table` (read_whole_bank) as one WAV, 16-bit or
// float. False, with *reason, when it would pass what a WAV can say.
bool bank_wav(const Bank& bank, const std::vector<short>& table, bool is_float, std::string* bytes,
              std::string* reason);

// The bytes of the bank's `table` as one .wt file (sound/wt_file.h), its
// frames the bank's waves: int16 of the full range, or float32. False,
// with *reason, when the bank's length or wave count is not one the
// format takes.
bool bank_wt(const Bank& bank, const std::vector<short>& table, bool is_float, std::string* bytes,
             std::string* reason);

// The bytes of the bank's `table` as the bank of WaveEdit, the editor of
// the E352/E370 modules: 64 waves of 256 values, a mono 16-bit WAV at
// 44.1 kHz of the 44-byte header alone and its data, the one form that
// editor reads. False, with *reason saying what the bank has, for a bank of
// another shape.
bool bank_waveedit(const Bank& bank, const std::vector<short>& table, std::string* bytes, std::string* reason);

// The files of the bank's tables and waves, one each, by their names
// (*names) and bytes (*bytes), for the folder `each` as the user names it.
// False, with *what and *reason, when two would take one name, or one that
// Windows takes for the same, or when one would pass what a WAV can say.
bool bank_wavs(const Bank& bank, const std::vector<short>& table, bool is_float, const char* each,
               std::vector<std::string>* names, std::vector<std::string>* bytes, std::string* what,
               std::string* reason);

#endif
