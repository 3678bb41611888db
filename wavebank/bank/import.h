// The parts of wavebank import that stand on their own.
#ifndef WAVEBANK_IMPORT_H
#define WAVEBANK_IMPORT_H

#include <stddef.h>

#include <string>

#include <wavetab/oscillator.h>

// Samples are made as the oscillator header makes them.
using wavetab::to_sample;

// The stem of an input's file name (the part before its last ".", a leading
// "." not counting as one) with every byte that wavetab refuses or that
// would change the wave name turned into "_": a double quote, a backslash,
// a control byte, a trigraph's second "?", a "." (which would end the wave
// name) and so a leading "." (which would hide the file).
std::string wave_stem(const std::string& file_name);

#endif
