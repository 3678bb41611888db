// The picture of a bank that wavebank plot writes: SVG text made by hand,
// one small panel per wave in table order, all on one vertical scale.
#ifndef WAVEBANK_SVG_PLOT_H
#define WAVEBANK_SVG_PLOT_H

#include <stddef.h>

#include <string>
#include <utility>
#include <vector>

#include "bank_reader.h"

// The points a panel draws of one wave, in tenths of SVG user units: all of
// a short wave, the lowest and highest value of each column of a long one.
// Taken from each wave as the bank is read, so that plotting a bank of long
// waves never holds all their values.
struct WaveSketch {
    std::vector<std::pair<long, long>> points;  // x, y
    bool spectrum = false;
    std::vector<double> harmonics_db;  // with spectrum: harmonic_levels_db
};

// With `spectrum`, the harmonic levels too, drawn beside the wave.
WaveSketch sketch_wave(const int* values, size_t n, bool spectrum = false);

// The SVG document of a bank without findings, with the sketch of each of
// its waves in table order. Each panel is a <g
// class="wave"> whose <title> starts "<index> <wave name>:" and whose
// <text> shows the same, a long name cut short. Every panel
// spans -32768 (bottom) to 32767 (top); a long wave is drawn as the lowest
// and highest value of each column, so that no peak is lost.
// With `spectrum`, each panel also shows the wave's harmonic levels
// beside it (harmonics.h), all on one scale.
std::string bank_svg(const Bank& bank, const std::vector<WaveSketch>& sketches);

// Bytes as XML character data: & < > " as entities, valid UTF-8 as it is,
// and any byte that XML cannot carry (a control byte, a byte that is not
// part of valid UTF-8) as the text \xNN. With `most`, the text ends after
// that many characters (a \xNN counts one) with an ellipsis.
std::string svg_text(const char* s, size_t len, size_t most = 0);

#endif
