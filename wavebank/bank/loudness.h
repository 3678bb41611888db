// Loudness figures of one wave's 16-bit sample values, and the notes that
// wavebank import warns of and wavebank check reports: one measure, so that
// both always say the same of the same wave.
#ifndef WAVEBANK_LOUDNESS_H
#define WAVEBANK_LOUDNESS_H

#include <stddef.h>

#include <string>

struct WaveLoudness {
    int min;
    int max;
    double dc;            // the mean value
    bool dc_offset;       // |dc| above 1% of full scale
    bool low_peak;        // peak below -20 dBFS
    bool loop_jump;       // last-to-first step more than twice the largest step inside, with the
                          // slope bent across it: a cut, not the shape's own step
};

// Measures values[0..n), n >= 1.
WaveLoudness measure_loudness(const int* values, size_t n);

// The notes of a measure as short texts, joined by "; "; "" when there is
// none. The same words serve import's warnings and check's notes column.
std::string loudness_notes(const WaveLoudness& levels);

#endif
