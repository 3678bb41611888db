// The text of a wave file: its 16-bit sample values, eight to a line, each
// followed by a comma, so that wavetab's closing 0 completes the list. One
// layout for everything this project writes (wavebank import and the
// bundled examples).
#ifndef WAVEBANK_WAVE_WRITER_H
#define WAVEBANK_WAVE_WRITER_H

#include <stddef.h>

#include <string>

// The most bytes the text of n values takes: "-32768, " each.
constexpr size_t wave_text_max(size_t n) { return 8 * n; }

// Writes the text of values[0..n) at out, which holds wave_text_max(n)
// bytes: "v, v, ... v,\n" with a line break after every eighth value and
// after the last. Returns its length.
size_t write_wave_text(const short* values, size_t n, char* out);

// The same, appended to *out.
void append_wave_text(const short* values, size_t n, std::string* out);

#endif
