// The period of a pitched sound, to a small fraction of a sample, and the
// band-limited values between its samples that a cycle is taken at.
//
// A period is found in two steps. The repeat: how far each sample stands
// from the one a lag later, normalised by the power of both (the
// normalised square difference, computed by transform over a few of the
// longest periods), whose first high peak is the period, not a multiple of
// it. Then the lag where the sound, low-passed so that every value between
// samples is exact, matches itself best around the chosen point: a
// least-squares fit of the cycle before the point against the cycle after.
#ifndef WAVEBANK_PITCH_H
#define WAVEBANK_PITCH_H

#include <stddef.h>

#include <string>
#include <vector>

// The periods looked for, in samples.
struct PeriodRange {
    double shortest = 2;
    double longest = 0;
};

struct Period {
    double samples = 0;  // the period
    double repeat = 0;   // how much of the power repeats at it, 1 at most
};

// How much of a sound's power must repeat for a pitch to be clear.
constexpr double clear_repeat = 0.9;

// The repeat of x[0..n) as a whole: its period within `range`, coarse (to a
// tenth of a sample or so), and how much of it repeats. False with *reason
// set when nothing repeats ("silent", "no clear pitch: ...").
bool find_repeat(const double* x, size_t n, const PeriodRange& range, Period* out, std::string* reason);

// The period of x[0..n) at sample `at`, fine: the repeat of the few longest
// periods around it, then the fit of the cycles either side of it. Memory
// and time follow range.longest, not n. False with *reason set when
// nothing repeats there, or when x is too short to hold the cycles.
// Given a `seed`, a period found near by (a neighbouring frame's), the
// repeat is not looked for: the fit starts within 3% of the seed, and
// fails where the pitch has moved further.
bool find_period(const double* x, size_t n, double at, const PeriodRange& range, Period* out,
                 std::string* reason, double seed = 0);

// cos and sin of start + k step for k = 0, 1, 2, ... by turning a unit
// vector rather than by calls; after some thousands of turns it is still
// within 1e-12.
struct Turn {
    double re, im, step_re, step_im;
    Turn(double start, double step);
    void next() {
        const double r = re * step_re - im * step_im;
        im = re * step_im + im * step_re;
        re = r;
    }
};

// Band-limited values of x[0..n) between its samples, through a windowed
// sinc whose pass band ends near `band` of the Nyquist frequency, `width`
// samples either side of a point (32 at most, whose pass band is flat to
// 0.1 dB nearest the band's edge). A value within reach() samples of an
// end reads zeros beyond it. The sinc is tabled at 16 steps a sample, cubic
// between them.
class Interpolator {
public:
    explicit Interpolator(double band, int width = 32);
    // The widest reach of any.
    static int reach();
    // The value at t, and where `slope` is not null its slope there.
    double at(const double* x, size_t n, double t, double* slope = nullptr) const;

private:
    int width_;
    std::vector<double> value_, slope_;  // a step's taps after another's
};

#endif
