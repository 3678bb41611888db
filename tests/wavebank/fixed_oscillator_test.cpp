// wavetab::FixedOscillator and FixedTableOscillator against the float
// oscillators on the levels wavebank makes: every note from A0 to A8 within
// the steps of to_sample() of the float sample that docs/sound.md states
// (the fixed spline reads its weights at 2^12 fractions), the phase kept
// within 2^-26 of a cycle through pitch and level changes, silence where a wave is refused, the
// loop point of short levels, glides, and the integer spline's weights for
// every fraction. Built with WAVETAB_BLEND_ROUND_EACH=1, so that the float
// table oscillator blends with 16-bit weights as the fixed one does (x86's
// SSE2 blend has 14, up to 3/65536 of two frames' difference apart).
#include <gtest/gtest.h>

#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include <wavetab/oscillator.h>

#include "sound/band_levels.h"
#include "sound/harmonics.h"

namespace {

const double rate = 48000;
const uint64_t start_phase = 0x0123456789abcdefull;

// The waves docs/sound.md measures: a naive saw and square of a 20000 peak,
// and a wave whose harmonics are all equal (Schroeder's phases), the
// hardest for levels and interpolation alike.
std::vector<short> make_wave(const std::string& kind, size_t n) {
    std::vector<double> v(n, 0);
    for (size_t i = 0; i < n; ++i) {
        if (kind == "saw") v[i] = 20000.0 * (2.0 * i / n - 1);
        if (kind == "square") v[i] = i < n / 2 ? 20000 : -20000;
    }
    if (kind == "flat") {
        double peak = 0;
        for (size_t k = 1; k <= n / 2; ++k) {
            double phase = M_PI * static_cast<double>(k * k) / static_cast<double>(n / 2);
            for (size_t i = 0; i < n; ++i) v[i] += cos(2 * M_PI * static_cast<double>(k * i) / n + phase);
        }
        for (double x : v) peak = std::max(peak, fabs(x));
        for (double& x : v) x *= 20000 / peak;
    }
    std::vector<short> out(n);
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<short>(lround(v[i]));
    return out;
}

BankLevels levels_of(const std::vector<short>& waves, size_t length, LevelSetting setting) {
    BankLevels bank;
    bank.plan = level_plan(length, setting);
    EXPECT_TRUE(make_levels(waves.data(), static_cast<uint32_t>(waves.size() / length), &bank));
    return bank;
}

double note_hz(int note) { return 440 * pow(2, (note - 69) / 12.0); }

// A float and a fixed oscillator on wave 0 of `levels`, at `note`.
void tune(wavetab::Oscillator& f, wavetab::FixedOscillator& x, const wavetab::Levels& levels, int note) {
    EXPECT_TRUE(f.set_wave(levels, 0));
    EXPECT_TRUE(x.set_wave(levels, 0));
    f.set_frequency(note_hz(note), rate);
    x.set_frequency(note_hz(note), rate);
}

// The most steps a fixed sample is from the float one's on the levels
// wavebank makes, as measured (docs/sound.md): the spline's fraction is
// off by up to 2^-13 of a value, times the slope through the sample (2
// measured; 6 when the weights had 2^10 rows).
const int level_steps = 2;

// How far apart two phases may be in the minute or so a test plays: 2^-26
// of a cycle (the fixed phase drifts by up to 2^-33 of a value a sample, a
// level's length times that of a cycle, and rounds a level change's to
// 2^-32 of a value; the shortest levels hold 16 values).
const uint64_t near_phase = uint64_t(1) << 38;

// How far apart two phases are, either way round the cycle.
uint64_t apart_phase(uint64_t a, uint64_t b) { return a - b < b - a ? a - b : b - a; }

// How far a fixed oscillator's samples are from the float one's, rounded
// as wavebank writes them: the largest difference and how many differ.
struct Apart {
    int worst = 0;
    long differ = 0, samples = 0;
    template <class Float, class Fixed>
    void play(Float& f, Fixed& x, long count) {
        for (long k = 0; k < count; ++k) {
            int d = abs(static_cast<int>(x.next()) - wavetab::to_sample(f.next()));
            worst = std::max(worst, d);
            differ += d != 0;
            ++samples;
        }
    }
};

}  // namespace

// Every semitone A0 to A8, each from the same phase, for the waves and
// settings wavebank makes levels with: at most level_steps apart, and as
// often as not the same sample.
TEST(FixedOscillator, EveryNoteIsWithinLevelStepsOfTheFloatOscillator) {
    struct Case {
        const char* wave;
        size_t length;
        LevelSetting setting;
    } cases[] = {
        {"saw", 256, LevelSetting::full},     {"square", 256, LevelSetting::full},
        {"flat", 256, LevelSetting::full},    {"saw", 2048, LevelSetting::full},
        {"square", 2048, LevelSetting::full}, {"flat", 2048, LevelSetting::full},
        {"saw", 256, LevelSetting::compact},  {"flat", 2048, LevelSetting::compact},
    };
    for (const Case& c : cases) {
        bool full = c.setting == LevelSetting::full;
        SCOPED_TRACE(std::string(c.wave) + " " + std::to_string(c.length) + (full ? " full" : " compact"));
        BankLevels bank = levels_of(make_wave(c.wave, c.length), c.length, c.setting);
        wavetab::Levels levels = bank.view();
        Apart apart;
        for (int note = 21; note <= 117; ++note) {
            wavetab::Oscillator f;
            wavetab::FixedOscillator x;
            tune(f, x, levels, note);
            f.set_phase(start_phase);
            x.set_phase(start_phase);
            ASSERT_EQ(x.level(), f.level());
            apart.play(f, x, 4800);
        }
        printf("%s %zu %s: at most %d apart, %ld of %ld samples differ\n", c.wave, c.length,
               full ? "full" : "compact", apart.worst, apart.differ, apart.samples);
        EXPECT_LE(apart.worst, level_steps);
        EXPECT_LT(apart.differ, apart.samples / 2);
    }
}

// The spurious power the fixed path adds, as the semitone test measures
// it (bench/sound_quality.cpp: every note A0 to A8, one second from the
// tenth of a second on, spurious below 20 kHz against the harmonics and in
// dBFS): the fraction read at 2^12 points is a timing error of up to 1/8192
// of a value, noise that follows the slope (at 2^10 points it was up to
// 9.5 dB above the float path's and left notes past -85 dB and -95 dBFS
// that the float path plays clean; at 2^11, 6.5 dB and some such notes). Held to the float path's
// figure, note by note, within `added_db`, and clean (-85 dB or -95 dBFS)
// wherever the float path is. docs/sound.md states the figures printed.
TEST(FixedOscillator, SpuriousIsTheFloatOscillatorsOnEveryNote) {
    const double added_db = 3;
    struct Case {
        const char* wave;
        size_t length;
    } cases[] = {{"saw", 256}, {"square", 256}, {"flat", 256}, {"saw", 2048}, {"flat", 2048}};
    const size_t from = 4800, span = 48000;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.wave) + " " + std::to_string(c.length));
        BankLevels bank = levels_of(make_wave(c.wave, c.length), c.length, LevelSetting::full);
        wavetab::Levels levels = bank.view();
        double worst_float = -1e9, worst_fixed = -1e9, most_added = -1e9, fixed_dbfs = -1e9;
        int worst_note = 0;
        for (int note = 21; note <= 117; ++note) {
            wavetab::Oscillator f;
            wavetab::FixedOscillator x;
            tune(f, x, levels, note);
            std::vector<short> a(from + span), b(from + span);
            for (size_t k = 0; k < a.size(); ++k) {
                a[k] = wavetab::to_sample(f.next());
                b[k] = static_cast<short>(x.next());
            }
            NoteSpectrum sf, sx;
            ASSERT_TRUE(measure_note(a.data() + from, span, 48000, note_hz(note), 20000, &sf));
            ASSERT_TRUE(measure_note(b.data() + from, span, 48000, note_hz(note), 20000, &sx));
            bool clean = sf.spurious_db() <= -85 || sf.spurious_dbfs() <= -95;
            EXPECT_TRUE(!clean || sx.spurious_db() <= -85 || sx.spurious_dbfs() <= -95)
                << "note " << note << ": " << sx.spurious_db() << " dB, " << sx.spurious_dbfs() << " dBFS";
            EXPECT_LE(sx.spurious_db(), sf.spurious_db() + added_db) << "note " << note;
            worst_float = std::max(worst_float, sf.spurious_db());
            worst_fixed = std::max(worst_fixed, sx.spurious_db());
            fixed_dbfs = std::max(fixed_dbfs, sx.spurious_dbfs());
            if (sx.spurious_db() - sf.spurious_db() > most_added) {
                most_added = sx.spurious_db() - sf.spurious_db();
                worst_note = note;
            }
        }
        printf("%s %zu full: spurious at worst %.1f dB (float %.1f dB), %.1f dBFS; at most %.1f dB above "
               "the float path's (note %d)\n",
               c.wave, c.length, worst_fixed, worst_float, fixed_dbfs, most_added, worst_note);
    }
}

// The phase is the float oscillator's within 2^-26 of a cycle, however
// long a note plays and however its pitch moves between levels (a glide of
// a synth's pitch, a setting a block): the samples never drift apart.
TEST(FixedOscillator, KeepsTheFloatPhaseThroughPitchAndLevelChanges) {
    BankLevels bank = levels_of(make_wave("saw", 2048), 2048, LevelSetting::full);
    wavetab::Levels levels = bank.view();
    wavetab::Oscillator f;
    wavetab::FixedOscillator x;
    f.set_wave(levels, 0);
    x.set_wave(levels, 0);
    f.set_phase(start_phase);
    x.set_phase(start_phase);
    EXPECT_LT(apart_phase(x.phase(), start_phase), near_phase);
    Apart apart;
    uint64_t most = 0;
    int levels_seen = 0, last_level = -1;
    // Up from A0 to past A8 in 48-sample blocks, then down again.
    for (int block = 0; block < 4000; ++block) {
        double note = 21 + 100.0 * (block < 2000 ? block : 4000 - block) / 2000;
        uint64_t increment = wavetab::phase_increment(note_hz(note), rate);
        f.set_increment(increment);
        x.set_increment(increment);
        ASSERT_EQ(x.level(), f.level()) << block;
        if (x.level() != last_level) ++levels_seen, last_level = x.level();
        apart.play(f, x, 48);
        most = std::max(most, apart_phase(x.phase(), f.phase()));
        ASSERT_LT(most, near_phase) << block;
    }
    // Ten seconds more of the lowest note, its longest level.
    f.set_frequency(note_hz(21), rate);
    x.set_frequency(note_hz(21), rate);
    apart.play(f, x, 480000);
    most = std::max(most, apart_phase(x.phase(), f.phase()));
    printf("phase: at most 2^%.1f of 2^64 apart\n", log2(static_cast<double>(most)));
    EXPECT_LT(most, near_phase);
    EXPECT_EQ(x.increment(), f.increment());
    // Up and down through a dozen levels or more each way.
    EXPECT_GE(levels_seen, 24);
    EXPECT_LE(apart.worst, level_steps);
}

// A wave the levels do not hold, and a plain table too short, play silence
// (also after a wave that played), as the float oscillator does.
TEST(FixedOscillator, RefusedWavesPlaySilence) {
    BankLevels bank = levels_of(make_wave("square", 256), 256, LevelSetting::full);
    wavetab::Levels levels = bank.view();
    wavetab::Levels no_values = levels;
    no_values.values = nullptr;
    wavetab::Levels no_levels = levels;
    no_levels.count = 0;
    const short one[1] = {1000};
    struct Case {
        const char* what;
        const wavetab::Levels* levels;
        int wave;
        const short* values;
        long length;
    } cases[] = {
        {"past the last wave", &levels, 1, nullptr, 0}, {"below 0", &levels, -1, nullptr, 0},
        {"no values", &no_values, 0, nullptr, 0},        {"no levels", &no_levels, 0, nullptr, 0},
        {"a table of one value", nullptr, 0, one, 1},    {"no table", nullptr, 0, nullptr, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        wavetab::FixedOscillator x;
        ASSERT_TRUE(x.set_wave(levels, 0));
        x.set_frequency(1000, rate);
        int loud = 0;
        for (int k = 0; k < 100; ++k) loud = std::max(loud, abs(x.next()));
        EXPECT_GT(loud, 10000);
        EXPECT_FALSE(c.levels ? x.set_wave(*c.levels, c.wave) : x.set_wave(c.values, c.length));
        for (double hz : {27.5, 1000.0, 20000.0}) {
            x.set_frequency(hz, rate);
            for (int k = 0; k < 500; ++k) ASSERT_EQ(x.next(), 0) << hz;
        }
    }
}

// Plain tables of 2 to 5 values, every read near their loop point, at
// pitches that step over it in every way: the four values wrapped as the
// float oscillator wraps them (a wrong value is thousands of steps off;
// the steep slopes of a sine of 12000 over a few values, times the
// fraction's 2^-13 of a value, make 2, as measured).
TEST(FixedOscillator, WrapsAtTheEndsOfShortTables) {
    Apart all;
    for (long length = 2; length <= 5; ++length) {
        std::vector<short> table(length);
        for (long i = 0; i < length; ++i) table[i] = static_cast<short>(lround(12000 * sin(2 * M_PI * (i + 0.3) / length)));
        for (double hz : {5.0, 1234.5, 9000.0, 23999.0}) {
            SCOPED_TRACE(std::to_string(length) + " values at " + std::to_string(hz) + " Hz");
            wavetab::Oscillator f;
            wavetab::FixedOscillator x;
            ASSERT_TRUE(f.set_wave(table.data(), length));
            ASSERT_TRUE(x.set_wave(table.data(), length));
            f.set_frequency(hz, rate);
            x.set_frequency(hz, rate);
            Apart apart;
            apart.play(f, x, 20000);
            EXPECT_LE(apart.worst, 2);
            all.worst = std::max(all.worst, apart.worst);
        }
    }
    printf("tables of 2 to 5 values: at most %d apart\n", all.worst);
}

// A plain table of full-scale noise, values no level holds (neighbours
// up to 65535 apart), at every A: within the 5 steps docs/sound.md states.
TEST(FixedOscillator, NoiseIsWithinFiveStepsOfTheFloatOscillator) {
    std::vector<short> noise(256);
    uint32_t seed = 12345;
    for (short& v : noise) {
        seed = seed * 1103515245u + 12345u;
        v = static_cast<short>(static_cast<int32_t>(seed >> 16) - 32768);
    }
    Apart apart;
    for (int note = 21; note <= 117; note += 12) {
        wavetab::Oscillator f;
        wavetab::FixedOscillator x;
        f.set_wave(noise.data(), 256);
        x.set_wave(noise.data(), 256);
        f.set_frequency(note_hz(note), rate);
        x.set_frequency(note_hz(note), rate);
        apart.play(f, x, 48000);
    }
    printf("noise: at most %d apart, %ld of %ld samples differ\n", apart.worst, apart.differ, apart.samples);
    EXPECT_LE(apart.worst, 5);
}

// A table of 16 frames, a sine morphing to a saw, swept from the first
// frame to the last over a second at every note A0 to A8, in blocks of 48
// samples as a knob is read (floats and *_q16 alike), and set on frames
// and between them: within level_steps of the float table oscillator.
TEST(FixedTableOscillator, SweepsWithinLevelStepsOfTheFloatOscillator) {
    for (size_t n : {256u, 2048u}) {
        std::vector<short> frames(16 * n);
        for (size_t k = 0; k < 16; ++k)
            for (size_t i = 0; i < n; ++i) {
                double sine = 20000 * sin(2 * M_PI * i / n), saw = 20000.0 * (1 - 2.0 * i / n);
                frames[k * n + i] = static_cast<short>(lround(sine + (saw - sine) * k / 15));
            }
        BankLevels bank = levels_of(frames, n, LevelSetting::full);
        wavetab::Levels levels = bank.view();
        Apart apart;
        for (int note = 21; note <= 117; ++note) {
            SCOPED_TRACE(std::to_string(n) + " values, note " + std::to_string(note));
            wavetab::TableOscillator f;
            wavetab::FixedTableOscillator x;
            ASSERT_TRUE(f.set_table(levels, 0, 16));
            ASSERT_TRUE(x.set_table(levels, 0, 16));
            f.set_frequency(note_hz(note), rate);
            x.set_frequency(note_hz(note), rate);
            f.set_phase(start_phase);
            x.set_phase(start_phase);
            for (int block = 1; block <= 1000; ++block) {
                uint32_t q16 = static_cast<uint32_t>(15 * 65536.0 * block / 1000);
                float at = static_cast<float>(q16 / 65536.0);
                f.glide_position(at, 48);
                if (note % 2) x.glide_position_q16(q16, 48);
                else x.glide_position(at, 48);
                apart.play(f, x, 48);
                ASSERT_EQ(x.position_q16(), q16);
            }
            EXPECT_EQ(x.position(), 15.0f);
            for (uint32_t q16 : {0u, 0x18000u, 0x7fffffu, 0xe0001u}) {
                f.set_position(static_cast<float>(std::min(q16, 15u << 16) / 65536.0));
                x.set_position_q16(q16);
                apart.play(f, x, 64);
            }
        }
        printf("table of %zu values: at most %d apart, %ld of %ld samples differ\n", n, apart.worst, apart.differ,
               apart.samples);
        EXPECT_LE(apart.worst, level_steps);
    }
}

// The weights of the integer spline, for every fraction, on the hardest
// values, full scale and apart by up to 65535 a step: a sample stays within
// its four values (no weight below 0, none past 2^16 in all), and within a
// two steps of the exact spline at the middle of the fractions its row of
// weights serves (the weights rounded to 2^-16 and the sum to a step: 1.86
// measured).
TEST(FixedOscillator, SplineStaysWithinItsValuesAtEveryFraction) {
    const int32_t extremes[2] = {-32768, 32767};
    const int bits = wavetab::detail::spline_phase_bits;
    double worst = 0;
    for (uint32_t t = 0; t < 65536; ++t) {
        double u = ((t >> (16 - bits)) + 0.5) / (1 << bits);
        double w[4] = {pow(1 - u, 3) / 6, (3 * u * u * u - 6 * u * u + 4) / 6,
                       (-3 * u * u * u + 3 * u * u + 3 * u + 1) / 6, u * u * u / 6};
        for (int pattern = 0; pattern < 16; ++pattern) {
            int32_t x[4];
            for (int k = 0; k < 4; ++k) x[k] = extremes[(pattern >> k) & 1];
            int32_t y = wavetab::detail::fixed_spline(x[0], x[1], x[2], x[3], t << 16, 1);
            ASSERT_GE(y, *std::min_element(x, x + 4)) << t << " " << pattern;
            ASSERT_LE(y, *std::max_element(x, x + 4)) << t << " " << pattern;
            double exact = w[0] * x[0] + w[1] * x[1] + w[2] * x[2] + w[3] * x[3];
            worst = std::max(worst, fabs(y - exact));
        }
    }
    printf("full-scale values: at most %.2f steps from the exact spline\n", worst);
    EXPECT_LT(worst, 2.0);
}
