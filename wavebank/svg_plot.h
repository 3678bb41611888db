// The picture of a bank that wavebank plot writes: SVG text made by hand,
// one small panel per wave in table order, all on one vertical scale.
#ifndef WAVEBANK_SVG_PLOT_H
#define WAVEBANK_SVG_PLOT_H

#include <stddef.h>

#include <string>

#include "bank_reader.h"

// The SVG document of a bank whose waves were all read with their values
// (read_bank with keep_values, and no finding). Each panel is a <g
// class="wave"> whose <title> starts "<index> <wave name>:" and whose
// <text> shows the same, a long name cut short. Every panel
// spans -32768 (bottom) to 32767 (top); a long wave is drawn as the lowest
// and highest value of each column, so that no peak is lost.
// With `spectrum`, each panel also shows the wave's harmonic levels
// beside it (spectrum.h), all on one scale.
std::string bank_svg(const Bank& bank, bool spectrum = false);

// Bytes as XML character data: & < > " as entities, valid UTF-8 as it is,
// and any byte that XML cannot carry (a control byte, a byte that is not
// part of valid UTF-8) as the text \xNN. With `most`, the text ends after
// that many characters (a \xNN counts one) with an ellipsis.
std::string svg_text(const char* s, size_t len, size_t most = 0);

#endif
