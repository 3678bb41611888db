// The picture of a bank that wavebank plot writes: SVG text made by hand,
// one small panel per wave or table in table order, all on one scale.
#ifndef WAVEBANK_SVG_PLOT_H
#define WAVEBANK_SVG_PLOT_H

#include <stddef.h>

#include <string>
#include <utility>
#include <vector>

#include "bank/bank.h"

// The lowest level the spectra show: below 16-bit quantisation.
constexpr double spectrum_floor_db = -120;

// The harmonic axis of the spectra runs from harmonic 1 to this one, or to
// the bank's highest harmonic when its waves are longer than 2048 values:
// one axis for banks of the usual frame lengths, so that a 256-value bank
// shows its harmonics stopping at 128, left of where a 2048-value bank's go
// on to 1024, instead of stretched to look alike.
constexpr size_t harmonic_axis_least = 1024;

// What a panel draws of one wave, taken from each wave as the bank is read,
// so that plotting a bank of long waves never holds all their values: the
// points of the wave (x in tenths of SVG user units across the plot area,
// and the value), all of a short wave, the lowest and highest value of each
// column of a long one; with `spectrum`, its DC and its harmonic levels in
// dB of full scale (harmonics.h), the highest of those that share a column
// of the harmonic axis in that column, -infinity where none falls.
struct WaveSketch {
    std::vector<std::pair<long, int>> points;  // x, value
    bool spectrum = false;
    double dc_db = 0;
    std::vector<double> columns_db;
};

WaveSketch sketch_wave(const int* values, size_t n, bool spectrum = false);

// The SVG document of a bank without findings, with the sketch of each of
// its waves in table order. A wave is a <g class="wave"> panel whose
// <title> starts "<index> <wave name>:" and whose <text> shows the same, a
// long name cut short; a table is one <g class="table"> panel in the place
// of its frame 0, titled "<index of frame 0> <table name>:", its frames
// stacked from frame 0 at the bottom (in front) to its last at the top, a
// <polyline> each. Every axis has ticks and its unit: samples across a wave,
// its values -32768 to 32767 up it; with spectra, harmonic numbers (log
// axis, see harmonic_axis_least) across and dB of full scale up, one axis
// for the whole bank. A long wave is drawn as the lowest and highest value
// of each column, so that no peak is lost.
std::string bank_svg(const Bank& bank, const std::vector<WaveSketch>& sketches);

// Bytes as XML character data: & < > " as entities, valid UTF-8 as it is,
// and any byte that XML cannot carry (a control byte, a byte that is not
// part of valid UTF-8) as the text \xNN. With `most`, the text ends after
// that many characters (a \xNN counts one) with an ellipsis.
std::string svg_text(const char* s, size_t len, size_t most = 0);

#endif
