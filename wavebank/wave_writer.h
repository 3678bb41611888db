// The text of a wave file: its 16-bit sample values, eight to a line, each
// followed by a comma, so that wavetab's closing 0 completes the list. One
// layout for everything this project writes (wavebank import and the
// bundled examples).
#ifndef WAVEBANK_WAVE_WRITER_H
#define WAVEBANK_WAVE_WRITER_H

#include <stddef.h>

#include <string>

// Appends the text of values[0..n) to *out: "v, v, ... v,\n" with a line
// break after every eighth value and after the last.
void append_wave_text(const short* values, size_t n, std::string* out);

#endif
