// Cycles out of a recorded note: one at a chosen point, or frames spread
// over the note, each taken over exactly one period (a fractional number
// of samples, found by sound/pitch.h) at band-limited values between the
// samples, so that it loops without a step, then taken to the bank's length
// by the spectral resampler. Each starts where its fundamental rises
// through zero, so that neighbouring frames of a table morph without
// cancelling.
#ifndef WAVEBANK_RECORDING_H
#define WAVEBANK_RECORDING_H

#include <stddef.h>

#include <string>
#include <vector>

#include "sound/pitch.h"

// The most frames of a recording read whole: about 6 minutes at 48 kHz,
// 128 MiB of samples.
constexpr long long recording_frames_max = 1LL << 24;

// The pitches a note may have, in Hz.
constexpr double note_hz_lowest = 20;
constexpr double note_hz_highest = 8000;

// The periods of a note at `rate` samples a second.
PeriodRange note_periods(int rate);

struct Extraction {
    double at_seconds = -1;  // one cycle centred there, when not negative
    long long frames = 0;    // else this many, spread over the note
};

// Takes the cycles that `e` asks for out of x[0..n), sampled at `rate`,
// into *cycles, each of the same length. False with *reason set when the
// note has no clear pitch where a cycle is taken (naming the time), when
// the point is past its end, or when it is too short for a period.
bool extract_cycles(const std::vector<double>& x, int rate, const Extraction& e,
                    std::vector<std::vector<double>>* cycles, std::string* reason);

// One cycle of `period` samples centred on sample `at` of x[0..n), at
// `count` values, starting where its fundamental rises through zero.
void take_cycle(const double* x, size_t n, double at, double period, size_t count, std::vector<double>* out);

// Whether the samples of a file read as one cycle repeat well within it:
// then *reason says at what period, and which options take a note apart.
bool repeats_within(const std::vector<double>& x, int rate, std::string* reason);

#endif
