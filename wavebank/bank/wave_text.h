// A wave file of a bank: the most it may hold, reading its bytes from its
// folder, and its text as the compiler reads it.
#ifndef WAVEBANK_WAVE_TEXT_H
#define WAVEBANK_WAVE_TEXT_H

#include <stddef.h>

#include <string>
#include <vector>

#include "platform.h"

// Where a wave file's text stops being a plain list of values, and why.
struct TextFinding {
    int line;  // from 1
    std::string reason;
};

// The most a wave file of a bank can hold: import makes waves of at most
// 65536 values, and a file of one takes at most 9 bytes a value ("-32768,"
// and CR LF); the rest is room for comments. A larger file is a finding,
// never read, so that looking at a folder costs memory by the bank, not by
// whatever lies in it.
constexpr size_t wave_values_max = 65536;
constexpr size_t wave_file_bytes_max = 16 * 1024 * 1024;

enum ReadStatus { read_done, read_failed, read_too_big };

// Reads the whole wave file `name` of the open folder `dir` into buffer, which holds wave_file_bytes_max + 1
// bytes, unless it is larger than that: then *size is its size, or 0 when
// it grew past the most while read. read_failed with *error an errno code.
ReadStatus read_wave_file(Folder dir, const std::string& name, char* buffer, size_t* len, unsigned long long* size,
                          int* error);

// Reads `text` as the body of a wave file, as the compiler's first
// translation phases see it: LF, CR LF and a lone CR end a line; a
// backslash, horizontal whitespace and a line end join two lines, wherever
// they stand; comments end where the compiler ends them. What is left must
// be integers from -32768 to 32767, each followed by a comma, at most
// wave_values_max of them, with whitespace around them. A value is decimal
// with an optional sign directly before its digits, or hexadecimal (0x...).
// Appends the values to *values and returns true; or returns false at the
// first place where the compiler would read something else, refuse the
// text, read a value other than the one the text seems to say (a leading 0
// that makes a number octal, a line splice that carries a // comment on over
// the next line), or where compilers or language modes read the text two
// ways (a trigraph ??/ at a line end, a NUL byte or LF CR after a backslash).
bool parse_wave_text(const char* text, size_t len, std::vector<int>* values, TextFinding* finding);

#endif
