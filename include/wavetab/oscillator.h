// A wavetable oscillator for the tables wavetab makes: plays one wave of a
// bank at a given frequency, from the band-limited level that keeps its
// highest harmonic below the Nyquist frequency.
//
// Made for a microcontroller as much as for a host: header only, no heap,
// no exceptions, no I/O, no library beyond <stdint.h>; C++11 or later.
//
// The levels of a wave (wavebank import --levels) are copies one octave
// apart: level 0 keeps harmonics 1 to LENGTH/2, level j keeps harmonics 1
// to (LENGTH/2) >> j, the last level the fundamental alone. In a table
// the levels of one wave stand a fixed number of values apart, the level
// stride (wavebank puts all full-band waves first, then all first levels,
// and so on, so the stride is wave_count * LENGTH); a bank without levels
// has one level and no stride.
//
// Phase: a 64-bit unsigned fraction of a cycle, so that every pitch is
// exact to far better than a millionth of a hertz and the phase wraps by
// itself for any LENGTH. Its top 32 bits times LENGTH give the table
// position: the index, and 24 bits of fraction between two values.
//
// Interpolation: a cubic B-spline over four neighbouring values. Unlike
// linear or Hermite interpolation it has a fourth-order zero at every
// image of the table's spectrum, so a level whose top harmonic sits at an
// eighth of its table's sample rate or lower leaves images below -90 dB;
// the price is a gentle low-pass, at most 0.9 dB at that top harmonic.
// The level chosen is the first whose top harmonic is below the Nyquist
// frequency, but never one before level 2 (never a level with more than
// LENGTH/8 harmonics), which keeps that margin at every pitch.
//
// Cost per sample (next()): one 64-bit add, one 32x32->64 multiply, four
// 16-bit loads, about ten integer adds and shifts, four int-to-float
// conversions, three float multiply-adds and one multiply; no division, and
// no branch but the one for the four values straddling the loop point.
// Measured by callgrind on x86-64 (g++ -O3): 51 instructions a sample,
// against 29 for a plain linear-interpolation oscillator on the same table
// (bench/sound.sh). Choosing a level (set_increment) is a short loop over
// the levels, once per pitch change.
#ifndef WAVETAB_OSCILLATOR_H
#define WAVETAB_OSCILLATOR_H

#include <stdint.h>

namespace wavetab {

// The harmonics a wave of `length` values can hold: length / 2.
constexpr long top_harmonic(long length) { return length / 2; }

// The band-limited levels a wave of `length` values has: 1 for length 2
// or 3, one more for every doubling after.
constexpr int level_count(long length) {
    return top_harmonic(length) <= 1 ? 1 : 1 + level_count(length / 2);
}

// The highest harmonic that level `level` of a wave of `length` keeps.
constexpr long level_top_harmonic(long length, int level) { return top_harmonic(length) >> level; }

// The first level the oscillator plays, where a bank has it: the table then
// holds at least eight values per period of the level's top harmonic.
constexpr int first_played_level = 2;

// The phase increment of `frequency` at `sample_rate` (same units, both
// positive, frequency below the rate): 2^64 * frequency / sample_rate,
// rounded. Exact to 1e-15 of the frequency, where double carries it.
inline uint64_t phase_increment(double frequency, double sample_rate) {
    double cycles = frequency / sample_rate;  // in [0, 1)
    if (!(cycles > 0)) return 0;
    if (cycles >= 1) cycles = 0;
    // Two halves, since a double holds 53 bits of the 64.
    double high = cycles * 4294967296.0;
    uint64_t hi = static_cast<uint64_t>(high);
    double low = (high - static_cast<double>(hi)) * 4294967296.0 + 0.5;
    uint64_t lo = static_cast<uint64_t>(low);
    return (hi << 32) + lo;
}

class Oscillator {
public:
    Oscillator() = default;

    // Plays the wave whose level 0 starts at `wave` (waves + k * length),
    // `length` values to a level, `levels` levels each `level_stride`
    // values after the one before (levels == 1: level 0 alone, the stride
    // unused). A non-const table converts to the const pointer. Returns
    // false, and plays silence, for a length below 2 or no levels.
    bool set_wave(const short* wave, long length, int levels = 1, long level_stride = 0) {
        if (!wave || length < 2 || levels < 1) {
            // Silence, with no test on the way through next().
            wave_ = nullptr;
            level_ = silence_table();
            length_ = 2;
            inner_ = 0;
            return false;
        }
        wave_ = wave;
        length_ = static_cast<uint32_t>(length);
        inner_ = length_ >= 3 ? length_ - 3 : 0;
        levels_ = levels > level_count(length) ? level_count(length) : levels;
        stride_ = level_stride;
        pick_level();
        return true;
    }

    // Sets the pitch by its phase increment (see phase_increment) and
    // picks the level for it; the phase carries on.
    void set_increment(uint64_t increment) {
        increment_ = increment;
        pick_level();
    }
    void set_frequency(double frequency, double sample_rate) {
        set_increment(phase_increment(frequency, sample_rate));
    }

    void set_phase(uint64_t phase) { phase_ = phase; }
    uint64_t phase() const { return phase_; }
    uint64_t increment() const { return increment_; }
    // The level playing, from 0.
    int level() const { return level_index_; }
    // Whether that level's top harmonic is below the Nyquist frequency.
    bool band_limited() const { return below_nyquist(level_index_); }

    // The next sample, on the table's scale (-32768 to 32767, a little
    // beyond where the wave itself reaches full scale), then the phase
    // moves on.
    float next() {
        uint64_t position = (phase_ >> 32) * length_;
        phase_ += increment_;
        uint32_t i = static_cast<uint32_t>(position >> 32);
        // 24 bits of fraction: an int that converts to float exactly.
        float t = static_cast<float>(static_cast<int32_t>(static_cast<uint32_t>(position) >> 8)) *
                  (1.0f / 16777216.0f);
        const short* p = level_;
        int32_t xm, x0, x1, x2;
        // i from 1 to length - 3 (none for length 2) needs no wrap: one
        // unsigned comparison, i = 0 wrapping to the top.
        if (i - 1 < inner_) {
            xm = p[i - 1];
            x0 = p[i];
            x1 = p[i + 1];
            x2 = p[i + 2];
        } else {
            uint32_t n = length_;
            xm = p[i == 0 ? n - 1 : i - 1];
            x0 = p[i];
            x1 = p[i + 1 < n ? i + 1 : i + 1 - n];
            x2 = p[i + 2 < n ? i + 2 : i + 2 - n];
        }
        // The cubic B-spline's four coefficients, each an integer six
        // times over: no rounding before the conversion.
        int32_t s = xm + x1;
        float c0 = static_cast<float>(s + 4 * x0);
        float c1 = static_cast<float>(3 * (x1 - xm));
        float c2 = static_cast<float>(3 * (s - 2 * x0));
        float c3 = static_cast<float>(x2 - xm + 3 * (x0 - x1));
        return (((c3 * t + c2) * t + c1) * t + c0) * (1.0f / 6.0f);
    }

private:
    static const short* silence_table() {
        static const short silence[2] = {0, 0};
        return silence;
    }

    bool below_nyquist(int level) const {
        // top harmonic * increment < 2^63, with the increment's top 32 bits:
        // exact to 2^-32 of the frequency.
        uint64_t top = static_cast<uint64_t>(level_top_harmonic(static_cast<long>(length_), level));
        return top * (increment_ >> 32) < (static_cast<uint64_t>(1) << 31);
    }

    void pick_level() {
        if (!wave_) return;
        int j = levels_ > first_played_level ? first_played_level : levels_ - 1;
        while (j + 1 < levels_ && !below_nyquist(j)) ++j;
        level_index_ = j;
        level_ = wave_ + static_cast<long>(j) * stride_;
    }

    const short* wave_ = nullptr;
    const short* level_ = silence_table();
    uint32_t length_ = 2;
    uint32_t inner_ = 0;  // the positions from 1 that need no wrap
    int levels_ = 0;
    long stride_ = 0;
    int level_index_ = 0;
    uint64_t phase_ = 0;
    uint64_t increment_ = 0;
};

}  // namespace wavetab

#endif
