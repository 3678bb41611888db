// A wavetable oscillator for the tables wavetab makes: plays one wave of a
// bank at a given frequency, from the band-limited level of that wave that
// keeps it bright and clean at that pitch.
//
// Made for a microcontroller as much as for a host: header only, no heap,
// no exceptions, no I/O, no library beyond <stdint.h>; C++11 or later; no
// double in next(), the per-sample path (float and integers only).
//
// Public API
//
//   wavetab::Levels      the levels of every wave of a bank, as the source
//                        that `wavebank levels` writes defines them (name
//                        `wave_levels`, declared by `wavebank header
//                        --levels`); all const, kept in flash.
//   wavetab::Oscillator  osc;
//     osc.set_wave(wave_levels, w)      plays wave w (wave::<name>) of the
//                                       bank through its levels; false for
//                                       a w the table does not hold
//     osc.set_wave(values, length)      plays one plain table of `length`
//                                       values as it is (no levels: high
//                                       notes alias)
//     osc.set_frequency(hz, rate)       pitch; picks the level (uses double,
//                                       once per pitch change)
//     osc.set_increment(inc)            the same from a phase increment
//                                       (wavetab::phase_increment), no double
//     osc.next()                        the next sample as a float on the
//                                       table's 16-bit scale
//     osc.set_phase(p), phase(), increment(), level(), band_limited()
//   wavetab::TableOscillator  tosc;     plays a wavetable (frames that morph)
//     tosc.set_table(wave_levels, table::morph, frames::morph)
//                                       frames first to first + frames - 1
//                                       of the bank, through their levels
//     tosc.set_position(p)              frame position from 0 to frames - 1,
//                                       fractions blend the two frames
//     tosc.glide_position(p, samples)   moves there linearly over `samples`
//                                       samples, one step a sample: a knob
//                                       read once a block sweeps smoothly
//     tosc.set_frequency(hz, rate), set_increment(inc), next(), and the
//     rest as Oscillator has them
//   wavetab::FixedOscillator, wavetab::FixedTableOscillator
//                        the two in fixed point, for a chip without an FPU:
//                        the same setters, and next() an int32_t sample
//                        (-32768 to 32767) within a few steps of
//                        to_sample() of the float one's (docs/sound.md),
//                        the same on every machine
//                        (integers alone: no float and no 64-bit multiply
//                        a sample); the table's position also as frames
//                        with 16 bits of fraction: set_position_q16(p),
//                        glide_position_q16(p, samples), position_q16()
//   wavetab::to_sample(v)  a value on the 16-bit scale (a sample of next())
//                        as the 16-bit sample wavebank writes of it:
//                        rounded half away from zero, limited to 16 bits
//   WAVETAB_BLEND_ROUND_EACH  how the table oscillator rounds its blend:
//                        1 (the default with ARM's DSP multiplies, as on a
//                        Cortex-M4) or 0 (elsewhere); define it as a board
//                        has it for a host's samples to be the board's
//
// A firmware plays wave w of a bank so:
//
//   #include "bank.hpp"                 // wavebank header --levels
//   #include <wavetab/oscillator.h>
//   wavetab::Oscillator osc;
//   osc.set_wave(wave_levels, wave::saw);
//   osc.set_frequency(440.0, 48000.0);
//   float sample = osc.next();          // -32768 to 32767, a float
//
// Levels (made by wavebank from each wave's spectrum): level j keeps the
// harmonics 1 to top[j] of the wave, top[0] being all of them, and holds
// them in length[j] values, 16 a period of its top harmonic (12 above 128
// harmonics, whose images spread thinner), so that the interpolation below
// leaves its images near the 16-bit floor (docs/sound.md). Each level
// plays up to the pitch where its top harmonic reaches 7/12 of the sample
// rate (28 kHz at 48 kHz: what lies between Nyquist and there folds back
// above 20 kHz, out of hearing); the next level's top harmonic is so close
// below that the level playing keeps every harmonic up to 3/8 of the rate
// (18 kHz). The interpolation's own gentle low-pass is taken out of each
// level when it is made, so every harmonic plays at the wave's level.
//
// Phase: a 64-bit unsigned fraction of a cycle, so that every pitch is
// exact to far better than a millionth of a hertz and the phase wraps by
// itself for any length. Its top 32 bits times the level's length give the
// table position: the index, and 24 bits of fraction between two values.
// A level switch keeps the phase: the same point of the wave's cycle.
//
// Interpolation: a cubic B-spline over four neighbouring values. Unlike
// linear or Hermite interpolation it has a fourth-order zero at every image
// of the table's spectrum.
//
// Cost per sample (next()): one 64-bit add, one 32x32->64 multiply, four
// 16-bit loads, about ten integer adds and shifts, four int-to-float
// conversions, three float multiply-adds and one multiply; no division, and
// no branch but the one for the four values straddling the loop point.
// Measured by callgrind on x86-64 (g++ -O3, bench/sound.sh): see
// docs/sound.md. Choosing a level (set_increment) is a short loop over the
// levels, once per pitch change.
#ifndef WAVETAB_OSCILLATOR_H
#define WAVETAB_OSCILLATOR_H

#include <stdint.h>

// How TableOscillator blends two frames' values (see its blend()): with a
// 16-bit weight, each frame's product rounded down by itself (1), which a
// Cortex-M4's DSP multiplies (SMULWB, SMLAWB) do in one instruction each;
// or with a 14-bit weight, their sum (0), which x86's SSE2 does for four
// values in one multiply-add. Both put the weight's step far below the
// 16-bit floor (docs/sound.md), but their samples differ: a host program
// whose samples must be a board's to the last bit defines
// WAVETAB_BLEND_ROUND_EACH as the board has it (examples/firmware does).
#ifndef WAVETAB_BLEND_ROUND_EACH
#if defined(__ARM_FEATURE_DSP)
#define WAVETAB_BLEND_ROUND_EACH 1
#else
#define WAVETAB_BLEND_ROUND_EACH 0
#endif
#endif
// The DSP multiplies read two values of a frame with one unaligned word
// load, the earlier in its low half.
#if WAVETAB_BLEND_ROUND_EACH && defined(__ARM_FEATURE_DSP) && defined(__ARM_FEATURE_UNALIGNED) && \
    !defined(__ARM_BIG_ENDIAN) && defined(__GNUC__)
#define WAVETAB_BLEND_DSP 1
#else
#define WAVETAB_BLEND_DSP 0
#endif
// Elsewhere the weight has 14 bits, so that both weights of a blend fit a
// signed 16-bit lane and x86's SSE2 blends four values in one multiply-add.
#if WAVETAB_BLEND_ROUND_EACH
#define WAVETAB_BLEND_BITS 16
#else
#define WAVETAB_BLEND_BITS 14
#endif
// Defined as 0, the portable form (its bytes are the same).
#ifndef WAVETAB_BLEND_SSE2
#if !WAVETAB_BLEND_ROUND_EACH && defined(__SSE2__)
#define WAVETAB_BLEND_SSE2 1
#else
#define WAVETAB_BLEND_SSE2 0
#endif
#endif
#if WAVETAB_BLEND_SSE2
#include <emmintrin.h>
#endif

// The per-sample call is small and hot: inlined into the caller's loop, its
// state stays in registers (GCC otherwise declines to once the class grew
// past a size, at twice the instructions of a sample on x86 and more).
#if defined(__GNUC__)
#define WAVETAB_HOT_INLINE __attribute__((always_inline)) inline
#else
#define WAVETAB_HOT_INLINE inline
#endif

namespace wavetab {

// The levels of every wave of a bank. Level j of wave w is the `length[j]`
// values from values + w * wave_stride + start[j]; it keeps harmonics 1 to
// top[j] (top[] falls from the wave's last harmonic to 1) and plays while a
// phase increment's top 32 bits are at most limit[j].
struct Levels {
    const short* values;
    uint32_t waves;        // waves in the bank
    uint32_t count;        // levels each wave has
    uint32_t wave_stride;  // values from one wave's levels to the next's
    const uint32_t* start;
    const uint32_t* length;
    const uint32_t* top;
    const uint32_t* limit;
};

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

// The level of `levels` that plays a phase increment: the first whose
// limit the increment's top 32 bits do not pass, else the last.
WAVETAB_HOT_INLINE uint32_t level_for(const Levels& levels, uint64_t increment) {
    uint32_t hi = static_cast<uint32_t>(increment >> 32);
    uint32_t j = 0;
    while (j + 1 < levels.count && hi > levels.limit[j]) ++j;
    return j;
}

// A value on the 16-bit scale as a 16-bit sample, as wavebank writes
// every sample and level: rounded half away from zero, limited to -32768
// to 32767. In double, where truncation is exact and v + 0.5 would not be
// (0.49999999999999994 + 0.5 rounds to 1).
inline short to_sample(double v) {
    if (!(v < 32767)) return 32767;  // NaN too
    if (v <= -32768) return -32768;
    int t = static_cast<int>(v);
    double rest = v - t;
    if (rest >= 0.5) ++t;
    if (rest <= -0.5) --t;
    return static_cast<short>(t);
}

namespace detail {

// What both oscillators are made of: the phase and its pitch, the level
// that the pitch picks from a wave's levels (a table's: its first
// frame's), silence, and the arithmetic of a sample around its four
// values: where the phase falls in the level and the spline through them.
// Its per-sample parts are forced inline, so that an oscillator's whole
// state stays in the registers of the caller's loop; so are the calls that
// set a wave, a table or a pitch, which both classes share: left out of
// line, they took the object's address, and its state then lived in
// memory in the loop (a table oscillator's, one instruction a sample more
// on x86 and six on a Cortex-M4).
class Kernel {
public:
    // Sets the pitch by its phase increment (see phase_increment) and
    // picks the level for it; the phase carries on.
    WAVETAB_HOT_INLINE void set_increment(uint64_t increment) {
        increment_ = increment;
        pick_level();
    }
    WAVETAB_HOT_INLINE void set_frequency(double frequency, double sample_rate) {
        set_increment(phase_increment(frequency, sample_rate));
    }

    void set_phase(uint64_t phase) { phase_ = phase; }
    uint64_t phase() const { return phase_; }
    uint64_t increment() const { return increment_; }
    // The level playing, from 0 (the richest).
    int level() const { return level_index_; }
    // Whether the level playing keeps its harmonics from folding back
    // below 5/12 of the rate (a plain table: below the Nyquist frequency).
    bool band_limited() const {
        uint32_t hi = static_cast<uint32_t>(increment_ >> 32);
        if (levels_) return hi <= levels_->limit[level_index_];
        // top harmonic * increment < 2^63, with the increment's top 32 bits.
        return static_cast<uint64_t>(length_ / 2) * hi < (static_cast<uint64_t>(1) << 31);
    }

protected:
    Kernel() = default;

    // Plays the levels of a wave whose level 0 starts at `wave`.
    WAVETAB_HOT_INLINE void play_levels(const Levels& levels, const short* wave) {
        levels_ = &levels;
        wave_ = wave;
        pick_level();
    }

    // Plays `length` values (2 or more) as one level of their own.
    void play_plain(const short* values, uint32_t length) {
        levels_ = nullptr;
        wave_ = values;
        use(values, length);
        level_index_ = 0;
    }

    void silence() { play_plain(silence_table(), 2); }

    // Where the phase falls in the level: the index of the value at or
    // before it, and the fraction from there to the next, 24 bits of it.
    struct Point {
        uint32_t i;
        float t;
    };

    // The point of this sample; then the phase moves on.
    WAVETAB_HOT_INLINE Point step() {
        uint64_t position = (phase_ >> 32) * length_;
        phase_ += increment_;
        // 24 bits of fraction: an int that converts to float exactly.
        Point at = {static_cast<uint32_t>(position >> 32),
                    static_cast<float>(static_cast<int32_t>(static_cast<uint32_t>(position) >> 8)) *
                        (1.0f / 16777216.0f)};
        return at;
    }

    // Whether the four values around index i, i - 1 to i + 2, lie in the
    // level as they are: i from 1 to length - 3 (none for length 2), one
    // unsigned comparison, i = 0 wrapping to the top.
    WAVETAB_HOT_INLINE bool inside(uint32_t i) const { return i - 1 < inner_; }

    // Else the indices of the values before i and the two after it,
    // wrapped around the level's loop point.
    WAVETAB_HOT_INLINE void wrap(uint32_t i, uint32_t& before, uint32_t& next, uint32_t& after) const {
        uint32_t n = length_;
        before = i == 0 ? n - 1 : i - 1;
        next = i + 1 < n ? i + 1 : i + 1 - n;
        after = i + 2 < n ? i + 2 : i + 2 - n;
    }

    // The four values of the level playing around index i: i - 1 to i + 2,
    // wrapped around its loop point where they straddle it.
    WAVETAB_HOT_INLINE void values_around(uint32_t i, int32_t& xm, int32_t& x0, int32_t& x1, int32_t& x2) const {
        const short* p = level_;
        if (inside(i)) {
            xm = p[i - 1];
            x0 = p[i];
            x1 = p[i + 1];
            x2 = p[i + 2];
        } else {
            uint32_t im, i1, i2;
            wrap(i, im, i1, i2);
            xm = p[im];
            x0 = p[i];
            x1 = p[i1];
            x2 = p[i2];
        }
    }

    // The cubic B-spline through xm, x0, x1 and x2 at t from x0 to x1,
    // times `scale`: its four coefficients, each an integer six times
    // over, have no rounding before the conversion (every one within int32
    // for values up to 4096 times the 16-bit range).
    static WAVETAB_HOT_INLINE float spline(int32_t xm, int32_t x0, int32_t x1, int32_t x2, float t, float scale) {
        int32_t s = xm + x1;
        // c2 before c0: GCC at -Os otherwise parks s + 4 x0 in an FPU
        // register and moves it back, one instruction a sample on a
        // Cortex-M4F or M7 (52.1 against 51.1); the values are the same.
        float c2 = static_cast<float>(3 * (s - 2 * x0));
        float c0 = static_cast<float>(s + 4 * x0);
        float c1 = static_cast<float>(3 * (x1 - xm));
        float c3 = static_cast<float>(x2 - xm + 3 * (x0 - x1));
        return (((c3 * t + c2) * t + c1) * t + c0) * scale;
    }

    const Levels* levels_ = nullptr;
    const short* wave_ = nullptr;           // level 0 of the wave (of a table's first frame)
    const short* level_ = silence_table();  // the level playing
    uint32_t length_ = 2;
    uint32_t inner_ = 0;  // the positions from 1 that need no wrap

private:
    static const short* silence_table() {
        static const short silence[2] = {0, 0};
        return silence;
    }

    WAVETAB_HOT_INLINE void use(const short* level, uint32_t length) {
        level_ = level;
        length_ = length;
        inner_ = length >= 3 ? length - 3 : 0;
    }

    WAVETAB_HOT_INLINE void pick_level() {
        if (!levels_) return;
        uint32_t j = level_for(*levels_, increment_);
        level_index_ = static_cast<int>(j);
        use(wave_ + levels_->start[j], levels_->length[j]);
    }

    int level_index_ = 0;
    uint64_t phase_ = 0;
    uint64_t increment_ = 0;
};

}  // namespace detail

class Oscillator : public detail::Kernel {
public:
    Oscillator() = default;

    // Plays wave `w` of `levels`. Returns false, and plays silence, for a
    // wave the table does not hold.
    bool set_wave(const Levels& levels, int w) {
        if (w < 0 || static_cast<uint32_t>(w) >= levels.waves || levels.count < 1 || !levels.values) {
            silence();
            return false;
        }
        play_levels(levels, levels.values + static_cast<uint32_t>(w) * levels.wave_stride);
        return true;
    }

    // Plays `length` values as one table, with no levels: notes whose
    // harmonics pass the Nyquist frequency alias. A non-const table
    // converts to the const pointer. Returns false, and plays silence, for
    // a length below 2.
    bool set_wave(const short* wave, long length) {
        if (!wave || length < 2) {
            silence();
            return false;
        }
        play_plain(wave, static_cast<uint32_t>(length));
        return true;
    }

    // The next sample, on the table's scale (-32768 to 32767), then the
    // phase moves on.
    WAVETAB_HOT_INLINE float next() {
        Point at = step();
        int32_t xm, x0, x1, x2;
        values_around(at.i, xm, x0, x1, x2);
        return spline(xm, x0, x1, x2, at.t, 1.0f / 6.0f);
    }
};

// Plays a wavetable: frames `first` to `first + frames - 1` of a bank, each
// a wave with levels of its own, at a frame position that may fall between
// two frames and move while it plays. A sample is the B-spline of the
// Oscillator above through four values, each blended from the two frames
// around the position: one phase, one index computation, two reads.
// Blending before the spline is exact, since the spline is linear in its
// values. The frames of a table share their plan of levels, so one level
// index serves both.
//
// Position: a 64-bit fraction of frames (32 bits of frame, 32 of
// fraction), so that a glide of any length lands on its target with no
// visible error and steps below a millionth of a frame. The blend weight
// takes its top 16 bits, or 14 (see WAVETAB_BLEND_ROUND_EACH).
//
// Cost per sample (bench/osc_cost.cpp, bench/firmware_cost.sh; docs/sound.md):
// the Oscillator's, and the position's 64-bit add, the glide's count and
// the blend: with SSE2 (x86) two 8-byte loads, an interleave, one
// multiply-add and a shift for the four values, and three shuffles to take
// them out; elsewhere four more loads and two multiplies, an add and a
// shift a value; with DSP multiplies (a Cortex-M4) four word loads in
// place of the four values' loads, and a multiply and a multiply-add a
// value.
class TableOscillator : public detail::Kernel {
public:
    TableOscillator() = default;

    // Plays frames first to first + frames - 1 of `levels`. Returns false,
    // and plays silence, when the bank does not hold them all. Forced
    // inline as the kernel's setters are: once the fixed-point table called
    // it too, GCC left it out of line, and a Cortex-M4's sweep in a program
    // with both took 85.1 instructions a sample where it takes 77.1.
    WAVETAB_HOT_INLINE bool set_table(const Levels& levels, int first, int frames) {
        if (first < 0 || frames < 1 || levels.count < 1 || !levels.values ||
            static_cast<uint32_t>(first) >= levels.waves ||
            static_cast<uint32_t>(frames) > levels.waves - static_cast<uint32_t>(first)) {
            silence();
            return false;
        }
        frames_ = static_cast<uint32_t>(frames);
        frame_stride_ = levels.wave_stride;
        // The pair played is f and f + 1 with f at most frames - 2; one
        // frame pairs with itself.
        last_pair_ = frames_ >= 2 ? frames_ - 2 : 0;
        pair_step_ = frames_ >= 2 ? frame_stride_ : 0;
        glide_target_ = clamp_position(position_);
        end_glide();
        play_levels(levels, levels.values + static_cast<uint32_t>(first) * levels.wave_stride);
        return true;
    }

    // Jumps to frame position `position` (0 the first frame, frames - 1
    // the last, held within them), stopping any glide.
    void set_position(float position) {
        glide_target_ = position_from(position);
        end_glide();
    }

    // Moves from where the position is to `position` over `samples`
    // samples, in equal steps, landing on it exactly; 0 samples jumps.
    // Uses a 64-bit division: once a block, not once a sample.
    void glide_position(float position, uint32_t samples) { glide_to(position_from(position), samples); }

    // The frame position now, in frames.
    float position() const { return static_cast<float>(static_cast<double>(position_) * (1.0 / 4294967296.0)); }
    int frames() const { return static_cast<int>(frames_); }

    // Whether the level playing keeps its harmonics from folding back
    // below 5/12 of the rate; never for silence.
    bool band_limited() const { return levels_ && Kernel::band_limited(); }

    // The next sample, on the table's scale (-32768 to 32767); then the
    // phase and a glide's position move on.
    WAVETAB_HOT_INLINE float next() {
        Point at = step();
        uint32_t i = at.i;

        uint32_t w;
        uint32_t f = take_position<WAVETAB_BLEND_BITS>(w);
        uint32_t v = (1u << WAVETAB_BLEND_BITS) - w;
        const short* a = level_ + f * frame_stride_;
        const short* b = a + pair_step_;
        int32_t xm, x0, x1, x2;
        // The four values lie at a + i - 1 to a + i + 2.
        if (inside(i)) {
            a += i;
            b += i;
#if WAVETAB_BLEND_DSP
            uint32_t a01, a23, b01, b23;
            __builtin_memcpy(&a01, a - 1, 4);
            __builtin_memcpy(&a23, a + 1, 4);
            __builtin_memcpy(&b01, b - 1, 4);
            __builtin_memcpy(&b23, b + 1, 4);
            // The weights times 4096: the products over 65536 are the
            // values times the weights over 16, each rounded down.
            int32_t ww = static_cast<int32_t>(w << 12), vv = (1 << 28) - ww;
            xm = smlawb(ww, b01, smulwb(vv, a01));
            x0 = smlawt(ww, b01, smulwt(vv, a01));
            x1 = smlawb(ww, b23, smulwb(vv, a23));
            x2 = smlawt(ww, b23, smulwt(vv, a23));
#elif WAVETAB_BLEND_SSE2
            // The four values of each frame side by side, a frame's value
            // beside the other's, each pair times (v, w) and summed.
            __m128i ab = _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a - 1)),
                                            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b - 1)));
            __m128i x = _mm_srai_epi32(_mm_madd_epi16(ab, _mm_set1_epi32(static_cast<int32_t>(v | w << 16))), 2);
            xm = _mm_cvtsi128_si32(x);
            x0 = _mm_cvtsi128_si32(_mm_shuffle_epi32(x, 1));
            x1 = _mm_cvtsi128_si32(_mm_shuffle_epi32(x, 2));
            x2 = _mm_cvtsi128_si32(_mm_shuffle_epi32(x, 3));
#else
            blend_four<blend>(a, b, v, w, xm, x0, x1, x2);
#endif
        } else {
            blend_wrapped<blend>(a, b, i, v, w, xm, x0, x1, x2);
        }
        // The values are 4096 times as fine as the table's.
        return spline(xm, x0, x1, x2, at.t, 1.0f / (6.0f * 4096.0f));
    }

protected:
    // The first frame of the pair the position plays, and the later frame's
    // weight, 0 to 2^bits: the last frame is the pair before it with all
    // the weight on its second. Then a glide's position moves on.
    template <int bits>
    WAVETAB_HOT_INLINE uint32_t take_position(uint32_t& w) {
        uint32_t f = static_cast<uint32_t>(position_ >> 32);
        w = static_cast<uint32_t>(position_) >> (32 - bits);
        if (f > last_pair_) {
            f = last_pair_;
            w = pair_step_ ? 1u << bits : 0;
        }
        // Not gliding is a glide of step 0 that takes 2^32 - 1 samples: no
        // test of whether one runs.
        position_ += static_cast<uint64_t>(glide_step_);
        if (--glide_left_ == 0) end_glide();
        return f;
    }

    // The four values a[-1] to a[2], each blended with b's.
    template <int32_t (*mix)(int32_t, int32_t, uint32_t, uint32_t)>
    static WAVETAB_HOT_INLINE void blend_four(const short* a, const short* b, uint32_t v, uint32_t w, int32_t& xm,
                                              int32_t& x0, int32_t& x1, int32_t& x2) {
        xm = mix(a[-1], b[-1], v, w);
        x0 = mix(a[0], b[0], v, w);
        x1 = mix(a[1], b[1], v, w);
        x2 = mix(a[2], b[2], v, w);
    }

    // The four values around index i of frames a and b, each pair blended,
    // wrapped around the level's loop point.
    template <int32_t (*mix)(int32_t, int32_t, uint32_t, uint32_t)>
    WAVETAB_HOT_INLINE void blend_wrapped(const short* a, const short* b, uint32_t i, uint32_t v, uint32_t w,
                                          int32_t& xm, int32_t& x0, int32_t& x1, int32_t& x2) const {
        uint32_t im, i1, i2;
        wrap(i, im, i1, i2);
        xm = mix(a[im], b[im], v, w);
        x0 = mix(a[i], b[i], v, w);
        x1 = mix(a[i1], b[i1], v, w);
        x2 = mix(a[i2], b[i2], v, w);
    }

    // Moves to `target` (a position as position_ holds it, within the
    // table) over `samples` samples; see glide_position.
    void glide_to(uint64_t target, uint32_t samples) {
        glide_target_ = target;
        if (samples == 0) {
            end_glide();
            return;
        }
        int64_t distance = static_cast<int64_t>(target - position_);
        glide_step_ = distance / static_cast<int64_t>(samples);
        glide_left_ = samples;
    }

    // (v*a + w*b) / 2^bits with v + w = 2^bits, 4096 times over, rounded
    // down; a weight of 0 or 2^bits gives a frame's value exactly. With
    // WAVETAB_BLEND_ROUND_EACH (16 bits) each product over 16, each within
    // the 16-bit range times 65536, which int32 holds (65536 * -32768 is
    // exactly -2^31), formed modulo 2^32 where the unsigned weight meets a
    // negative value; else (14 bits) their sum over 4, within 2^30. At 4096
    // times the value it keeps 1/4096 of a step, far below the 16-bit floor.
    static WAVETAB_HOT_INLINE int32_t blend(int32_t a, int32_t b, uint32_t v, uint32_t w) {
#if WAVETAB_BLEND_ROUND_EACH
        return (static_cast<int32_t>(v * static_cast<uint32_t>(a)) >> 4) +
               (static_cast<int32_t>(w * static_cast<uint32_t>(b)) >> 4);
#else
        return (static_cast<int32_t>(v) * a + static_cast<int32_t>(w) * b) >> 2;
#endif
    }

#if WAVETAB_BLEND_DSP
    // (x * the low or high half of y, signed) / 65536, rounded down; and
    // that added to acc.
    static WAVETAB_HOT_INLINE int32_t smulwb(int32_t x, uint32_t y) {
        int32_t r;
        __asm__("smulwb %0, %1, %2" : "=r"(r) : "r"(x), "r"(y));
        return r;
    }
    static WAVETAB_HOT_INLINE int32_t smulwt(int32_t x, uint32_t y) {
        int32_t r;
        __asm__("smulwt %0, %1, %2" : "=r"(r) : "r"(x), "r"(y));
        return r;
    }
    static WAVETAB_HOT_INLINE int32_t smlawb(int32_t x, uint32_t y, int32_t acc) {
        int32_t r;
        __asm__("smlawb %0, %1, %2, %3" : "=r"(r) : "r"(x), "r"(y), "r"(acc));
        return r;
    }
    static WAVETAB_HOT_INLINE int32_t smlawt(int32_t x, uint32_t y, int32_t acc) {
        int32_t r;
        __asm__("smlawt %0, %1, %2, %3" : "=r"(r) : "r"(x), "r"(y), "r"(acc));
        return r;
    }
#endif

    void end_glide() {
        position_ = glide_target_;
        glide_step_ = 0;
        glide_left_ = 0xffffffffu;
    }

    void silence() {
        Kernel::silence();
        frames_ = 1;
        frame_stride_ = 0;
        pair_step_ = 0;
        last_pair_ = 0;
        glide_target_ = 0;
        end_glide();
    }

    uint64_t position_from(float position) const {
        double p = static_cast<double>(position);
        double top = static_cast<double>(frames_ - 1);
        if (!(p > 0)) p = 0;  // NaN too
        if (p > top) p = top;
        return static_cast<uint64_t>(p * 4294967296.0 + 0.5);
    }

    uint64_t clamp_position(uint64_t position) const {
        uint64_t top = static_cast<uint64_t>(frames_ - 1) << 32;
        return position > top ? top : position;
    }

    uint32_t frames_ = 1;
    uint32_t frame_stride_ = 0;
    uint32_t pair_step_ = 0;  // from a frame to the next in the pair: 0 for one frame
    uint32_t last_pair_ = 0;  // the highest first frame of a pair
    uint64_t position_ = 0;
    int64_t glide_step_ = 0;
    uint64_t glide_target_ = 0;
    uint32_t glide_left_ = 0xffffffffu;
};


// The fixed-point oscillators: the two above for a chip without an FPU (a
// Cortex-M0 such as the RP2040's, a RISC-V rv32imac), on the same levels and
// tables, each sample an integer on the 16-bit scale within a few steps of
// to_sample() of the float oscillator's (docs/sound.md measures them), and
// the same on every machine: no
// float and no 64-bit multiply in next(), nothing a compiler may round its
// own way. Their setters use the float classes' 64-bit arithmetic (and
// double, for set_frequency), once a change.
namespace detail {

// The phase where the level plays it: a position in the level, its index
// in the high word and a 32-bit fraction in the low one, moved on by the
// increment times the level's length (rounded to 2^-32 of a value): one
// add with carry a sample. It runs ahead of the float oscillator's
// position (the phase's top 32 bits times the length) by less than the
// length times 2^-32 of a value, and drifts from the exact phase by at most
// 2^-33 of a value a sample (2^-14 of a value an hour at 48 kHz); a pitch
// change keeps the position, a level change finds it again from the 64-bit
// phase. The multiplies and divisions are in retune(), set_step() and
// phase(), once a change.
class FixedPhase {
public:
    // Starts at `phase`, moving by `increment`, in a level of `length` values.
    void retune(uint64_t phase, uint64_t increment, uint32_t length) {
        position_ = times(phase, length, 0);
        set_step(increment, length);
    }
    // Moves by `increment` from here on, in the same level.
    void set_step(uint64_t increment, uint32_t length) {
        uint64_t step = times(increment, length, 0x80000000u);
        // Below the whole level, so that one subtract wraps a step.
        uint64_t most = (static_cast<uint64_t>(length) << 32) - 1;
        step_ = step > most ? most : step;
    }

    // The phase, in a level of `length` values (the one retune was given);
    // an index past the end is the next cycle, modulo 2^64.
    uint64_t phase(uint32_t length) const {
        uint64_t rest = position_ % length;
        return (position_ / length) << 32 | ((rest << 32) / length);
    }

    // The index of this sample's value (below twice the length, until
    // wrap() takes it back), and the fraction from there to the next.
    WAVETAB_HOT_INLINE uint32_t index() const { return static_cast<uint32_t>(position_ >> 32); }
    WAVETAB_HOT_INLINE uint32_t fraction() const { return static_cast<uint32_t>(position_); }
    // Takes an index past the level's end back into it. Called only where
    // the four values are not all inside the level (Kernel::inside), which
    // every index at or past the end fails: the wrap needs no test a sample
    // of its own.
    WAVETAB_HOT_INLINE uint32_t wrap(uint32_t length) {
        uint32_t i = index();
        if (i >= length) {
            i -= length;
            position_ -= static_cast<uint64_t>(length) << 32;
        }
        return i;
    }
    // The next sample's position.
    WAVETAB_HOT_INLINE void advance() { position_ += step_; }
    // The same, wrapped at once: the table oscillator's, whose loop GCC
    // made 30 instructions shorter so on a Cortex-M0.
    WAVETAB_HOT_INLINE void advance(uint32_t length) {
        uint64_t next = position_ + step_;
        uint32_t i = static_cast<uint32_t>(next >> 32);
        if (i >= length) i -= length;
        position_ = static_cast<uint64_t>(i) << 32 | static_cast<uint32_t>(next);
    }

private:
    // x * length / 2^32 (x a 64-bit fraction of a cycle: values times
    // 2^32), `round` added below the point.
    static uint64_t times(uint64_t x, uint32_t length, uint32_t round) {
        return (x >> 32) * length + ((static_cast<uint64_t>(static_cast<uint32_t>(x)) * length + round) >> 32);
    }

    uint64_t position_ = 0;  // index << 32 | fraction
    uint64_t step_ = 0;
};

// The B-spline of Kernel::spline in integers, its four weights read from
// a table rather than worked out a sample (on a Cortex-M0 that took a
// third of a sample's instructions): 2^spline_phase_bits rows, row r the
// weights of xm, x0, x1 and x2 at t = (r + 1/2) / 2^bits, the middle of
// the fractions whose top bits pick it, in 16 bits of fraction: none below
// 0, and four that sum to 2^16 exactly, so that a sample lies within its
// four values as the spline's does, and the sum of their products, the
// sample times 2^16, within int32. t is off by at most 2^-13 of a value:
// a sample, by the slope through it times that; at 2^12 rows the spurious
// power that adds stays within 3 dB of the float path's on every note, at
// 2^10 it was up to 9.5 dB more and past -85 dB where the float path is
// clean (docs/sound.md). The compiler works the table out in integers, the
// same bytes on every machine; it is kept in flash (32 KB: more rows cost
// flash, not instructions). Half would do, by the spline's symmetry (x2's
// weight is xm's at 1 - t, the mirror row, and x1's what the other three
// leave of 2^16: rounded apart, it is not x0's at 1 - t), to the same
// samples; but working out the fourth weight (or x1 times 2^16 and each
// other value less x1) cost 3 instructions a sample on rv32imac and 11 on
// a Cortex-M0, whose eight low registers ran out (with three weights a
// row, no mirror, as many): flash is the cheaper.
const int spline_phase_bits = 12;

// Row r's weight k, times 2^16, rounded: with n = 2r + 1 and d = 2^(bits
// + 1), t = n/d, and 6 d^3 times the weights are (d - n)^3, 3n^3 - 6n^2 d
// + 4d^3, what the others leave, and n^3.
constexpr uint64_t spline_cube(uint64_t x) { return x * x * x; }
constexpr uint64_t spline_d() { return static_cast<uint64_t>(2) << spline_phase_bits; }
constexpr uint32_t spline_round(uint64_t sixfold) {
    return static_cast<uint32_t>((sixfold * 65536 * 2 + 6 * spline_cube(spline_d())) / (12 * spline_cube(spline_d())));
}
constexpr uint32_t spline_outer(uint64_t n) { return spline_round(spline_cube(n)); }
constexpr uint32_t spline_inner(uint64_t n) {
    return spline_round(3 * spline_cube(n) + 4 * spline_cube(spline_d()) - 6 * n * n * spline_d());
}
constexpr uint16_t spline_weight(uint32_t r, int k) {
    return static_cast<uint16_t>(
        k == 0   ? spline_outer(spline_d() - (2 * r + 1))
        : k == 1 ? spline_inner(2 * r + 1)
        : k == 3 ? spline_outer(2 * r + 1)
                 : 65536 - spline_outer(spline_d() - (2 * r + 1)) - spline_inner(2 * r + 1) - spline_outer(2 * r + 1));
}
#define WAVETAB_SPLINE_ROW(r) {spline_weight(r, 0), spline_weight(r, 1), spline_weight(r, 2), spline_weight(r, 3)}
#define WAVETAB_SPLINE_4(r) \
    WAVETAB_SPLINE_ROW(r), WAVETAB_SPLINE_ROW((r) + 1), WAVETAB_SPLINE_ROW((r) + 2), WAVETAB_SPLINE_ROW((r) + 3)
#define WAVETAB_SPLINE_16(r) \
    WAVETAB_SPLINE_4(r), WAVETAB_SPLINE_4((r) + 4), WAVETAB_SPLINE_4((r) + 8), WAVETAB_SPLINE_4((r) + 12)
#define WAVETAB_SPLINE_64(r) \
    WAVETAB_SPLINE_16(r), WAVETAB_SPLINE_16((r) + 16), WAVETAB_SPLINE_16((r) + 32), WAVETAB_SPLINE_16((r) + 48)
#define WAVETAB_SPLINE_256(r) \
    WAVETAB_SPLINE_64(r), WAVETAB_SPLINE_64((r) + 64), WAVETAB_SPLINE_64((r) + 128), WAVETAB_SPLINE_64((r) + 192)
#define WAVETAB_SPLINE_1024(r) \
    WAVETAB_SPLINE_256(r), WAVETAB_SPLINE_256((r) + 256), WAVETAB_SPLINE_256((r) + 512), WAVETAB_SPLINE_256((r) + 768)

// The rows, in a function so that a header included by many sources holds
// one table (C++11 has no inline variables).
inline const uint16_t (*spline_weights())[4] {
    static const uint16_t rows[1 << spline_phase_bits][4] = {
        WAVETAB_SPLINE_1024(0), WAVETAB_SPLINE_1024(1024), WAVETAB_SPLINE_1024(2048), WAVETAB_SPLINE_1024(3072)};
    return rows;
}
#undef WAVETAB_SPLINE_ROW
#undef WAVETAB_SPLINE_4
#undef WAVETAB_SPLINE_16
#undef WAVETAB_SPLINE_64
#undef WAVETAB_SPLINE_256
#undef WAVETAB_SPLINE_1024

// The spline through xm, x0, x1 and x2 at `fraction` (32 bits): its sum
// times 2^15, rounded down, plus `half` (1 rounds the sample half up), over
// 2 rounded down; no constant a Cortex-M0 must build, and no sum that may
// pass int32. The shifts of a negative sum are arithmetic, as GCC and
// Clang define them.
WAVETAB_HOT_INLINE int32_t fixed_spline(int32_t xm, int32_t x0, int32_t x1, int32_t x2, uint32_t fraction,
                                        int32_t half) {
    const uint16_t* w = spline_weights()[fraction >> (32 - spline_phase_bits)];
    int32_t sum = static_cast<int32_t>(w[0]) * xm + static_cast<int32_t>(w[1]) * x0 +
                  static_cast<int32_t>(w[2]) * x1 + static_cast<int32_t>(w[3]) * x2;
    return ((sum >> 15) + half) >> 1;
}

// What both fixed-point oscillators add to a float one: the phase kept as
// FixedPhase keeps it, retuned wherever the level or the pitch changes.
template <class Float>
class Fixed : protected Float {
public:
    // As the float oscillator's (see Kernel): the phase carries on.
    void set_increment(uint64_t pitch) {
        uint64_t at = phase();
        const short* playing = this->level_;
        Float::set_increment(pitch);
        if (this->level_ == playing) fixed_.set_step(pitch, this->length_);
        else retune(at);
    }
    void set_frequency(double frequency, double sample_rate) {
        set_increment(phase_increment(frequency, sample_rate));
    }
    void set_phase(uint64_t phase) { retune(phase); }
    uint64_t phase() const { return fixed_.phase(this->length_); }
    using Float::band_limited;
    using Float::increment;
    using Float::level;

protected:
    Fixed() = default;

    // After the float oscillator changed its level: the same phase in it.
    void retune(uint64_t phase) { fixed_.retune(phase, this->increment(), this->length_); }

    FixedPhase fixed_;
};

}  // namespace detail

// Oscillator in fixed point: set_wave and the rest as Oscillator has them;
// next() the sample as an integer.
class FixedOscillator : public detail::Fixed<Oscillator> {
public:
    FixedOscillator() = default;

    bool set_wave(const Levels& levels, int w) {
        uint64_t at = phase();
        bool ok = Oscillator::set_wave(levels, w);
        retune(at);
        return ok;
    }
    bool set_wave(const short* wave, long length) {
        uint64_t at = phase();
        bool ok = Oscillator::set_wave(wave, length);
        retune(at);
        return ok;
    }

    // The next sample, -32768 to 32767: Oscillator's, rounded, within a
    // few steps; then the phase moves on.
    WAVETAB_HOT_INLINE int32_t next() {
        uint32_t i = fixed_.index();
        int32_t xm, x0, x1, x2;
        if (inside(i)) {
            // From the value before, four loads at offsets of one pointer.
            const short* p = level_ + i;
            xm = p[-1];
            x0 = p[0];
            x1 = p[1];
            x2 = p[2];
        } else {
            values_around(fixed_.wrap(length_), xm, x0, x1, x2);
        }
        int32_t sample = detail::fixed_spline(xm, x0, x1, x2, fixed_.fraction(), 1);
        fixed_.advance();
        return sample;
    }
};

// TableOscillator in fixed point. Its position setters are
// TableOscillator's (frames as a float, converted once a call), and their
// fixed-point forms, *_q16: a position in frames with 16 bits of fraction
// (frame << 16 | fraction: 0x18000 is halfway between frames 1 and 2),
// for tables of up to 65,535 frames. Either way the position is held
// within the table, a glide moves it in steps of 2^-32 of a frame and lands
// on its target exactly, and the blend weight has its top 16 bits.
class FixedTableOscillator : public detail::Fixed<TableOscillator> {
public:
    FixedTableOscillator() = default;

    WAVETAB_HOT_INLINE bool set_table(const Levels& levels, int first, int frames) {
        uint64_t at = phase();
        bool ok = TableOscillator::set_table(levels, first, frames);
        retune(at);
        return ok;
    }

    using TableOscillator::frames;
    using TableOscillator::glide_position;
    using TableOscillator::position;
    using TableOscillator::set_position;
    // Jumps to `position` (frames, 16 bits of fraction), stopping any glide.
    void set_position_q16(uint32_t position) { glide_to(q16_position(position), 0); }
    // Moves there over `samples` samples (a 64-bit division: once a block).
    void glide_position_q16(uint32_t position, uint32_t samples) { glide_to(q16_position(position), samples); }
    // The position now, in frames with 16 bits of fraction, rounded down.
    uint32_t position_q16() const { return static_cast<uint32_t>(position_ >> 16); }

    // The next sample, -32768 to 32767: TableOscillator's, rounded, within
    // a few steps; then the phase and a glide's position move on.
    WAVETAB_HOT_INLINE int32_t next() {
        uint32_t i = fixed_.index();
        uint32_t fraction = fixed_.fraction();
        fixed_.advance(length_);
        uint32_t w;
        uint32_t f = take_position<16>(w);
        const uint32_t v = 65536 - w;
        const short* a = level_ + f * frame_stride_;
        const short* b = a + pair_step_;
        int32_t xm, x0, x1, x2;
        if (inside(i)) {
            blend_four<mix>(a + i, b + i, v, w, xm, x0, x1, x2);
        } else {
            blend_wrapped<mix>(a, b, i, v, w, xm, x0, x1, x2);
        }
        // Each value rounded down, half a step low on average: half a step
        // more in the rounding, which passes the spline as it is (its
        // weights sum to 1).
        return detail::fixed_spline(xm, x0, x1, x2, fraction, 2);
    }

private:
    // (v*a + w*b) / 2^16 with v = 2^16 - w, rounded down: the sum lies
    // within int32 (-2^31 at its least, with a = b = -32768), formed modulo
    // 2^32 where an unsigned weight meets a negative value. Two products,
    // but no shift of a to make a * 2^16 + w * (b - a): on a Cortex-M0 at
    // -O3 120 instructions a sample where that took 125 (one more at -Os).
    static WAVETAB_HOT_INLINE int32_t mix(int32_t a, int32_t b, uint32_t v, uint32_t w) {
        return static_cast<int32_t>(v * static_cast<uint32_t>(a) + w * static_cast<uint32_t>(b)) >> 16;
    }

    uint64_t q16_position(uint32_t position) const { return clamp_position(static_cast<uint64_t>(position) << 16); }
};

}  // namespace wavetab

#endif
