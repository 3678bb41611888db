// Harmonics: a wave's own spectrum, for wavebank plot --spectrum, and the
// measures of a played note that the tests and the benchmark take: how much
// of its power lies off the note's harmonics, and the ideal render of a
// wave, every harmonic below the Nyquist frequency added exactly.
#ifndef WAVEBANK_HARMONICS_H
#define WAVEBANK_HARMONICS_H

#include <stddef.h>

#include <string>
#include <vector>

// Entry 0 the DC, entry k harmonic k up to length/2: each magnitude in dB
// relative to 32767 (a full-scale sine, or full-scale DC); silence is
// -infinity.
std::vector<double> harmonic_levels_db(const std::vector<short>& wave);

// One second of a played note: x[0..rate), the note's fundamental a whole
// number of hertz, so that a one-hertz DFT bin sits on every harmonic.
struct ToneMeasure {
    double total = 0;     // power, mean square
    double harmonic = 0;  // power at the harmonics 0..rate/2 of f
    // Power off the harmonics relative to power on them, in dB.
    double off_harmonic_db() const;
};
ToneMeasure measure_tone(const short* x, int rate, int f);

// `samples` samples of the wave values[0..length) played at f hertz from
// phase 0, each harmonic of the wave below rate/2 added exactly and the
// sum rounded to 16 bits: what an oscillator would give with no error.
std::vector<short> ideal_render(const std::vector<short>& wave, int rate, int f, size_t samples);

// A played note of any fundamental f (Hz) over x[0..n) at `rate`, n even,
// through a Kaiser window (beta 20: its leakage sits 190 dB down, its main
// lobe within 7 bins): the power within 8 bins of each harmonic is that
// harmonic's, every other bin below `below` Hz is spurious (an alias, an
// image, noise). An alias that lands within 8 bins of a harmonic counts as
// the harmonic: at a second (1 Hz bins) that is rare and small.
struct NoteSpectrum {
    double harmonic = 0;            // mean-square power on the harmonics, all of them
    double spurious = 0;            // mean-square power off them, below `below`
    std::vector<double> level_db;   // harmonic k's amplitude in dB re 32767 (entry 0 unused)
    double spurious_db() const;     // spurious re harmonic, dB
    double spurious_dbfs() const;   // spurious re a full-scale sine, dB
};
bool measure_note(const short* x, size_t n, int rate, double f, double below, NoteSpectrum* out);

#endif
