// wavetab::TableOscillator against wavetab::Oscillator on the frames it
// blends: a position on a frame plays that frame, a position between two
// plays their mean, glides are straight and land, and what it refuses or
// clamps plays something defined. The bank is made here, small and full
// scale (-32768 and 32767 among its values, where the blend's int32 is
// tightest), with two levels a frame so that a pitch change moves both
// frames' level at once.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include <wavetab/oscillator.h>

// Built three times: as the host rounds the blend (with SSE2 on x86), in
// its portable form, and as a Cortex-M4 does
// (WAVETAB_BLEND_ROUND_EACH=1), each its own test suite.
#ifndef TABLE_OSCILLATOR_SUITE
#define TABLE_OSCILLATOR_SUITE TableOscillator
#endif

namespace {

// Three frames (waves 1 to 3 of a bank of 5), each a level of 64 values
// and one of 16; the bank's other waves are there so that a table that
// does not start at wave 0, and one that runs past the bank, can be asked.
struct SmallBank {
    static constexpr uint32_t waves = 5, stride = 64 + 16;
    std::vector<short> values;
    uint32_t start[2] = {0, 64}, length[2] = {64, 16}, top[2] = {4, 1};
    // Level 0 up to 2 kHz at 48 kHz, level 1 above.
    uint32_t limit[2] = {static_cast<uint32_t>(wavetab::phase_increment(2000, 48000) >> 32), 0xffffffffu};
    wavetab::Levels levels;

    SmallBank() : values(waves * stride) {
        uint32_t x = 12345;
        for (auto& v : values) {
            x = x * 1103515245u + 12345u;
            v = static_cast<short>(static_cast<int32_t>(x >> 16) - 32768);
        }
        // The extremes, in the middle of a level and where a level wraps.
        values[1 * stride + 10] = -32768;
        values[2 * stride + 10] = 32767;
        values[2 * stride + 63] = -32768;
        values[3 * stride + 0] = 32767;
        levels = {values.data(), waves, 2, stride, start, length, top, limit};
    }
};

constexpr int first = 1, frames = 3;
// Pitches on both levels; 3 kHz reads past a level's end every few samples.
const double pitches[] = {440.0, 3000.0, 11025.0};
constexpr int samples = 700;

// Either oscillator from one phase at a pitch.
template <class Osc>
std::vector<float> play(Osc& osc, double hz) {
    osc.set_frequency(hz, 48000);
    osc.set_phase(0x123456789abcdefull);
    std::vector<float> out(samples);
    for (auto& s : out) s = osc.next();
    return out;
}

uint32_t bits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

}  // namespace

// A position on a frame plays that frame as the plain oscillator plays it,
// to the last bit: the first, a middle one and the last (where the pair is
// the one before it, all the weight on its second).
TEST(TABLE_OSCILLATOR_SUITE, OnAFramePlaysThatFrameAsOscillatorDoes) {
    SmallBank bank;
    for (int frame = 0; frame < frames; ++frame) {
        for (double hz : pitches) {
            SCOPED_TRACE(testing::Message() << "frame " << frame << " at " << hz << " Hz");
            wavetab::Oscillator one;
            ASSERT_TRUE(one.set_wave(bank.levels, first + frame));
            wavetab::TableOscillator table;
            ASSERT_TRUE(table.set_table(bank.levels, first, frames));
            table.set_position(static_cast<float>(frame));
            EXPECT_EQ(table.position(), static_cast<float>(frame));
            auto want = play(one, hz);
            auto got = play(table, hz);
            EXPECT_EQ(table.level(), one.level());
            for (int k = 0; k < samples; ++k) ASSERT_EQ(bits(got[k]), bits(want[k])) << "sample " << k;
        }
    }
}

// Halfway between two frames is the mean of what they play: the blend is
// before the spline, which is linear in its values.
TEST(TABLE_OSCILLATOR_SUITE, HalfwayIsTheMeanOfTheTwoFrames) {
    SmallBank bank;
    for (int pair = 0; pair + 1 < frames; ++pair) {
        for (double hz : pitches) {
            SCOPED_TRACE(testing::Message() << "between " << pair << " and " << pair + 1 << " at " << hz << " Hz");
            wavetab::Oscillator a, b;
            a.set_wave(bank.levels, first + pair);
            b.set_wave(bank.levels, first + pair + 1);
            wavetab::TableOscillator table;
            table.set_table(bank.levels, first, frames);
            table.set_position(pair + 0.5f);
            auto from = play(a, hz), to = play(b, hz), got = play(table, hz);
            for (int k = 0; k < samples; ++k)
                ASSERT_NEAR(got[k], (from[k] + to[k]) / 2, 0.01) << "sample " << k;
        }
    }
}

// A glide moves by equal steps, one a sample, and is on its target after
// exactly the samples it was given, then stays; a new glide starts from
// where the position is; 0 samples jumps.
TEST(TABLE_OSCILLATOR_SUITE, GlidesAreStraightAndLandOnTheirTarget) {
    SmallBank bank;
    struct Case {
        float from, to;
        uint32_t samples;
    } cases[] = {
        {0.0f, 2.0f, 1000},    // the whole table, up
        {2.0f, 0.0f, 999},     // and down, a count the distance does not divide
        {0.25f, 1.75f, 3},     // fast
        {1.0f, 1.0f, 50},      // standing still
        {0.0f, 2.0f, 1},       // one step
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " to " << c.to << " over " << c.samples);
        wavetab::TableOscillator osc;
        osc.set_table(bank.levels, first, frames);
        osc.set_frequency(440, 48000);
        osc.set_position(c.from);
        osc.glide_position(c.to, c.samples);
        double step = (static_cast<double>(c.to) - c.from) / c.samples;
        for (uint32_t k = 1; k <= c.samples; ++k) {
            osc.next();
            if (k < c.samples) {
                ASSERT_NEAR(osc.position(), c.from + step * k, 1e-5) << "after " << k << " samples";
            }
        }
        EXPECT_EQ(osc.position(), c.to);
        for (int k = 0; k < 100; ++k) osc.next();
        EXPECT_EQ(osc.position(), c.to) << "moved on past its target";
    }

    // Landed, it plays the target frame itself.
    wavetab::Oscillator last;
    last.set_wave(bank.levels, first + 2);
    wavetab::TableOscillator osc;
    osc.set_table(bank.levels, first, frames);
    osc.glide_position(2.0f, 777);
    osc.set_frequency(3000, 48000);
    for (int k = 0; k < 777; ++k) osc.next();
    auto want = play(last, 3000), got = play(osc, 3000);
    for (int k = 0; k < samples; ++k) ASSERT_EQ(bits(got[k]), bits(want[k])) << "sample " << k;

    // Redirected halfway: from where it is, not from where it started.
    osc.set_position(0.0f);
    osc.glide_position(2.0f, 100);
    for (int k = 0; k < 50; ++k) osc.next();
    EXPECT_NEAR(osc.position(), 1.0f, 1e-5);
    osc.glide_position(0.5f, 10);
    osc.next();
    EXPECT_NEAR(osc.position(), 0.95f, 1e-5);
    for (int k = 1; k < 10; ++k) osc.next();
    EXPECT_EQ(osc.position(), 0.5f);
    osc.glide_position(1.5f, 0);
    EXPECT_EQ(osc.position(), 1.5f);
}

// Positions out of the table, NaN and infinities are held to its ends, for
// a jump and for a glide's target; each end then plays its frame.
TEST(TABLE_OSCILLATOR_SUITE, PositionsOutOfTheTableAreHeldToItsEnds) {
    SmallBank bank;
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float asked;
        int frame;
    } cases[] = {
        {-0.5f, 0}, {-inf, 0}, {std::nanf(""), 0}, {2.5f, 2}, {1e30f, 2}, {inf, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "position " << c.asked);
        wavetab::Oscillator one;
        one.set_wave(bank.levels, first + c.frame);
        auto want = play(one, 440);
        for (bool glide : {false, true}) {
            wavetab::TableOscillator osc;
            osc.set_table(bank.levels, first, frames);
            osc.set_position(1.0f);
            if (glide) {
                osc.glide_position(c.asked, 20);
                for (int k = 0; k < 20; ++k) osc.next();
            } else {
                osc.set_position(c.asked);
            }
            EXPECT_EQ(osc.position(), static_cast<float>(c.frame)) << (glide ? "glide" : "jump");
            auto got = play(osc, 440);
            for (int k = 0; k < samples; ++k) ASSERT_EQ(bits(got[k]), bits(want[k])) << "sample " << k;
        }
    }
}

// A table the bank does not hold whole is refused and plays silence, also
// after one that played; a table of one frame plays that frame anywhere; a
// smaller table holds the position to its own last frame.
TEST(TABLE_OSCILLATOR_SUITE, RefusedTablesPlaySilence) {
    SmallBank bank;
    wavetab::Levels no_values = bank.levels;
    no_values.values = nullptr;
    wavetab::Levels no_levels = bank.levels;
    no_levels.count = 0;
    struct Case {
        const char* what;
        const wavetab::Levels* levels;
        int first, frames;
    } cases[] = {
        {"first below 0", &bank.levels, -1, 2},
        {"no frames", &bank.levels, 1, 0},
        {"frames below 0", &bank.levels, 1, -3},
        {"past the bank's end", &bank.levels, 3, 3},
        {"first past the bank", &bank.levels, 5, 1},
        {"frames that wrap around", &bank.levels, 2, 0x7fffffff},
        {"no values", &no_values, 0, 2},
        {"no levels", &no_levels, 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        wavetab::TableOscillator osc;
        ASSERT_TRUE(osc.set_table(bank.levels, first, frames));
        osc.set_position(1.5f);
        EXPECT_FALSE(osc.set_table(*c.levels, c.first, c.frames));
        EXPECT_EQ(osc.frames(), 1);
        EXPECT_EQ(osc.position(), 0.0f);
        EXPECT_FALSE(osc.band_limited());
        for (double hz : pitches) {
            osc.glide_position(2.0f, 10);
            for (float s : play(osc, hz)) ASSERT_EQ(s, 0.0f);
        }
    }

    wavetab::Oscillator one;
    one.set_wave(bank.levels, 4);
    auto want = play(one, 3000);
    wavetab::TableOscillator osc;
    ASSERT_TRUE(osc.set_table(bank.levels, 4, 1));
    EXPECT_EQ(osc.frames(), 1);
    osc.set_position(0.7f);
    EXPECT_EQ(osc.position(), 0.0f);
    auto got = play(osc, 3000);
    for (int k = 0; k < samples; ++k) ASSERT_EQ(bits(got[k]), bits(want[k])) << "sample " << k;

    // From the last of three frames to a table of two: its last frame.
    wavetab::Oscillator second;
    second.set_wave(bank.levels, 2);
    want = play(second, 440);
    ASSERT_TRUE(osc.set_table(bank.levels, first, frames));
    osc.set_position(2.0f);
    ASSERT_TRUE(osc.set_table(bank.levels, 1, 2));
    EXPECT_EQ(osc.position(), 1.0f);
    got = play(osc, 440);
    for (int k = 0; k < samples; ++k) ASSERT_EQ(bits(got[k]), bits(want[k])) << "sample " << k;
}
