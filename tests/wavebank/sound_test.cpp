// From bank to sound: the oscillator header, band-limited levels, and the
// notes wavebank render plays, measured by a DFT per harmonic.
#include <math.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sndfile.h>
#include <wavetab/oscillator.h>

#include "sound/band_levels.h"
#include "bank_levels.h"
#include "bank_run.h"
#include "helpers.h"
#include "bank/read_bank.h"
#include "bank/wave_text.h"
#include "sound/notes.h"
#include "sound/harmonics.h"
#include "output/wav_out.h"
#include "bank/wave_writer.h"

namespace {

// The naive saw and square of a synth's first try, at about -4 dBFS, so
// that the ideal render with every harmonic up to Nyquist does not clip.
std::vector<short> naive_saw(size_t n) {
    std::vector<short> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<short>(lround(20000.0 * (2.0 * i / n - 1)));
    return v;
}

std::vector<short> naive_square(size_t n) {
    std::vector<short> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = i < n / 2 ? 20000 : -20000;
    return v;
}

std::vector<short> wave_values(const std::string& file) {
    std::string text = read_file(file);
    std::vector<int> ints;
    TextFinding finding;
    EXPECT_TRUE(parse_wave_text(text.data(), text.size(), &ints, &finding)) << file;
    return std::vector<short>(ints.begin(), ints.end());
}

TEST(Oscillator, ConstAndNonConstTablesPlayAlike) {
    static const short fixed[8] = {0, 9000, 16000, 9000, 0, -9000, -16000, -9000};
    short open[8];
    memcpy(open, fixed, sizeof open);
    wavetab::Oscillator a, b;
    ASSERT_TRUE(a.set_wave(fixed, 8));
    ASSERT_TRUE(b.set_wave(open, 8));
    a.set_frequency(1000, 48000);
    b.set_frequency(1000, 48000);
    for (int i = 0; i < 200; ++i) ASSERT_EQ(a.next(), b.next());
}

TEST(Oscillator, PhaseIncrementIsExact) {
    for (double f : {27.5, 55.0, 440.0, 7040.0, 12345.678}) {
        for (double rate : {44100.0, 48000.0, 96000.0}) {
            uint64_t inc = wavetab::phase_increment(f, rate);
            long double played = static_cast<long double>(inc) * rate / 18446744073709551616.0L;
            EXPECT_LT(fabsl(played - f) / f, 1e-12L) << f << " Hz at " << rate;
        }
    }
    EXPECT_EQ(wavetab::phase_increment(0, 48000), 0u);
    // A quarter of the rate is a quarter turn a sample, exactly.
    EXPECT_EQ(wavetab::phase_increment(12000, 48000), uint64_t(1) << 62);
}

// Between samples the B-spline follows a smooth wave closely: a sine of
// 64 values at a slow phase step stays within a few steps of the true sine.
TEST(Oscillator, FollowsASlowSine) {
    std::vector<short> sine(64);
    for (size_t i = 0; i < 64; ++i) sine[i] = static_cast<short>(lround(30000 * sin(2 * M_PI * i / 64)));
    wavetab::Oscillator osc;
    ASSERT_TRUE(osc.set_wave(sine.data(), 64));
    osc.set_frequency(10, 48000);
    double worst = 0;
    for (int i = 0; i < 4800; ++i) {
        double want = 30000 * sin(2 * M_PI * 10 * i / 48000.0);
        worst = std::max(worst, fabs(osc.next() - want));
    }
    // The B-spline's droop at 1/64 of its table's rate is 0.16% of 30000.
    EXPECT_LT(worst, 60);
}

// The plan of a wave's levels, for lengths from the shortest to the
// longest and both settings: tops fall to the fundamental; every level
// holds 12 values or more a period of its top harmonic (16 up to 128
// harmonics); the levels lie one after another; and just past the pitch
// where a level stops, the next still keeps every harmonic the wave holds
// up to 3/8 of the rate. The compact plan, tables included, fits in twice
// the wave's own bytes.
TEST(BandLevels, PlanKeepsEveryPitchBrightAndEveryLevelLongEnough) {
    for (size_t n : {2u, 3u, 8u, 64u, 256u, 601u, 2048u, 65536u}) {
        // The third, a plan within a budget of four times the wave's bytes.
        for (int kind = 0; kind < 3; ++kind) {
            LevelSetting setting = kind == 1 ? LevelSetting::compact : LevelSetting::full;
            SCOPED_TRACE(std::to_string(n) + (kind == 2 ? " budget" : kind == 1 ? " compact" : " full"));
            LevelPlan plan = level_plan(n, setting);
            const uint64_t budget = std::max<uint64_t>(4 * n * sizeof(short), least_budget(n, 1));
            if (kind == 2) ASSERT_TRUE(budget_plan(n, 1, budget, &plan));
            size_t count = plan.top.size();
            ASSERT_GE(count, 1u);
            ASSERT_EQ(plan.length.size(), count);
            ASSERT_EQ(plan.limit.size(), count);
            ASSERT_EQ(plan.start.size(), count);
            EXPECT_EQ(plan.wave_top, n / 2);
            if (kind == 0) EXPECT_EQ(plan.top[0], n / 2);
            EXPECT_EQ(plan.top.back(), 1u);
            EXPECT_EQ(plan.limit.back(), 0xffffffffu);
            uint32_t at = 0;
            for (size_t j = 0; j < count; ++j) {
                EXPECT_EQ(plan.start[j], at);
                // A budget's lean lengths: 12 values a period above 16 harmonics.
                EXPECT_GE(plan.length[j], plan.top[j] * (plan.top[j] > (kind == 2 ? 16 : 128) ? 12 : 16)) << j;
                at += plan.length[j];
                if (j + 1 == count) continue;
                EXPECT_LT(plan.top[j + 1], plan.top[j]) << j;
                EXPECT_LT(plan.limit[j], plan.limit[j + 1]) << j;
                // The level's top harmonic reaches 7/12 of the rate at its limit.
                EXPECT_LE(static_cast<double>(plan.limit[j]) * plan.top[j], 4294967296.0 * 7 / 12) << j;
                EXPECT_GT((plan.limit[j] + 1.0) * plan.top[j], 4294967296.0 * 7 / 12) << j;
                double next_pitch = (plan.limit[j] + 1.0) / 4294967296.0;  // of the rate
                double wanted = std::min<double>(plan.wave_top, floor(0.375 / next_pitch));
                EXPECT_GE(plan.top[j + 1], wanted) << j;
            }
            EXPECT_EQ(plan.stride, at);
            if (kind == 2) EXPECT_LE(plan_bytes(plan, 1), budget);
            if (setting == LevelSetting::compact && n >= 64)
                EXPECT_LE(plan.stride * 2 + count * 16, 2 * n * 2);
        }
    }
}

// The lowest of A0 to A8 from which `plan` keeps every note bright at
// 48 kHz; 118 when A8 is dull.
int bright_from(const LevelPlan& plan) {
    int from = 118;
    while (from > 21 && note_bright(plan, midi_note_frequency(from - 1), 48000)) --from;
    return from;
}

// Budgets for a bank of 64 waves, from below their own bytes to past the
// full levels': none below the least (the waves' own bytes); each plan
// within its budget; the first level keeps more and the notes are bright
// from lower down as the budget grows; the full levels' bytes buy the full
// plan, and more buys nothing more.
TEST(BandLevels, BudgetPlansFitAndGrowBrighterWithTheBudget) {
    for (size_t n : {256u, 2048u}) {
        SCOPED_TRACE(n);
        const uint64_t own = 64 * n * sizeof(short);
        EXPECT_EQ(least_budget(n, 64), own);
        LevelPlan plan;
        EXPECT_FALSE(budget_plan(n, 64, own - 1, &plan));
        const LevelPlan full = level_plan(n, LevelSetting::full);
        const uint64_t full_bytes = plan_bytes(full, 64);
        uint32_t top = 0;
        int from = 119;
        for (double times : {1.0, 1.5, 2.0, 3.0, 4.0, 6.0, 8.0, 12.0, 16.0, 24.0, 32.0}) {
            const uint64_t budget = static_cast<uint64_t>(times * own);
            ASSERT_TRUE(budget_plan(n, 64, budget, &plan)) << times;
            EXPECT_LE(plan_bytes(plan, 64), budget) << times;
            EXPECT_GE(plan.top[0], top) << times;
            EXPECT_LE(bright_from(plan), from) << times;
            top = plan.top[0];
            from = bright_from(plan);
            if (budget >= full_bytes) {
                EXPECT_EQ(plan.top, full.top) << times;
                EXPECT_EQ(plan.length, full.length) << times;
                EXPECT_EQ(plan.limit, full.limit) << times;
            } else {
                EXPECT_LT(plan.top[0], full.top[0]) << times;
            }
        }
        // Within the least budget some notes are dull, within the most none.
        ASSERT_TRUE(budget_plan(n, 64, own, &plan));
        EXPECT_GT(bright_from(plan), 21);
        EXPECT_EQ(from, 21);
    }
    // A wave too short for its bytes to hold a sine's level needs that
    // level's bytes.
    LevelPlan plan;
    EXPECT_EQ(least_budget(2, 64), 64 * 16 * sizeof(short) + 4 * sizeof(uint32_t));
    EXPECT_FALSE(budget_plan(2, 64, least_budget(2, 64) - 1, &plan));
    EXPECT_TRUE(budget_plan(2, 64, least_budget(2, 64), &plan));
}

// Each level holds the wave's harmonics up to its top, each raised by what
// the B-spline will take from it, and none above: for an even and an odd
// (prime) length.
TEST(BandLevels, EachLevelHoldsTheWavesHarmonicsUpToItsTop) {
    for (size_t n : {64u, 601u}) {
        std::vector<short> saw = naive_saw(n);
        LevelPlan plan = level_plan(n, LevelSetting::full);
        std::vector<short> out(plan.stride);
        double gain = 0;
        ASSERT_TRUE(make_wave_levels(saw.data(), n, plan, out.data(), &gain));
        EXPECT_EQ(gain, 1);
        std::vector<double> own = harmonic_levels_db(saw);
        for (size_t j = 0; j < plan.top.size(); ++j) {
            std::vector<short> level(out.begin() + plan.start[j], out.begin() + plan.start[j] + plan.length[j]);
            std::vector<double> db = harmonic_levels_db(level);
            for (size_t k = 1; k < db.size(); ++k) {
                if (k <= plan.top[j]) {
                    double x = M_PI * static_cast<double>(k) / static_cast<double>(level.size());
                    double droop = 80 * log10(sin(x) / x);
                    ASSERT_NEAR(db[k] + droop, own[k], 0.05) << n << " values, level " << j << ", harmonic " << k;
                } else {
                    ASSERT_LT(db[k], -95) << n << " values, level " << j << ", harmonic " << k;
                }
            }
        }
    }
}

// A full-scale square overshoots when band-limited; every level shares the
// one gain that fits the worst, so that no note is louder than another.
TEST(BandLevels, OvershootIsScaledAlikeForEveryLevel) {
    std::vector<short> square(256);
    for (size_t i = 0; i < 256; ++i) square[i] = i < 128 ? 32767 : -32767;
    LevelPlan plan = level_plan(256, LevelSetting::full);
    std::vector<short> out(plan.stride);
    double gain = 0;
    ASSERT_TRUE(make_wave_levels(square.data(), 256, plan, out.data(), &gain));
    // The fundamental alone peaks at 4/pi of the square, a little more
    // with the B-spline's droop taken out.
    EXPECT_LT(gain, M_PI / 4);
    EXPECT_GT(gain, M_PI / 4 * 0.95);
    int peak = 0;
    for (short v : out) peak = std::max(peak, abs(v));
    EXPECT_GE(peak, 32760);
    std::vector<short> first(out.begin(), out.begin() + plan.length[0]);
    std::vector<short> last(out.begin() + plan.start.back(), out.end());
    double x0 = M_PI / plan.length[0], x1 = M_PI / plan.length.back();
    EXPECT_NEAR(harmonic_levels_db(first)[1] + 80 * log10(sin(x0) / x0),
                harmonic_levels_db(last)[1] + 80 * log10(sin(x1) / x1), 0.01);
}

// The oscillator plays the richest level whose top harmonic stays below
// 7/12 of the rate, and moves on to the next just past it.
TEST(Oscillator, PicksTheLevelByPitch) {
    LevelPlan plan = level_plan(2048, LevelSetting::full);
    std::vector<short> values(2 * plan.stride, 0);
    wavetab::Levels levels = {values.data(), 2, static_cast<uint32_t>(plan.top.size()), plan.stride,
                              plan.start.data(), plan.length.data(), plan.top.data(), plan.limit.data()};
    wavetab::Oscillator osc;
    ASSERT_TRUE(osc.set_wave(levels, 1));
    osc.set_frequency(20, 48000);
    EXPECT_EQ(osc.level(), 0);
    for (size_t j = 0; j + 1 < plan.top.size(); ++j) {
        double edge = 48000.0 * 7 / 12 / plan.top[j];
        osc.set_frequency(edge * 0.9999, 48000);
        EXPECT_EQ(osc.level(), static_cast<int>(j)) << edge;
        EXPECT_TRUE(osc.band_limited());
        osc.set_frequency(edge * 1.0001, 48000);
        EXPECT_EQ(osc.level(), static_cast<int>(j + 1)) << edge;
    }
    osc.set_frequency(23999, 48000);
    EXPECT_EQ(osc.level(), static_cast<int>(plan.top.size() - 1));
    // A wave the table does not hold plays silence.
    EXPECT_FALSE(osc.set_wave(levels, 2));
    EXPECT_FALSE(osc.set_wave(levels, -1));
    EXPECT_EQ(osc.next(), 0.0f);
    // A plain table aliases where its top harmonic passes Nyquist.
    ASSERT_TRUE(osc.set_wave(values.data(), 2048));
    osc.set_frequency(20, 48000);
    EXPECT_TRUE(osc.band_limited());
    osc.set_frequency(55, 48000);
    EXPECT_FALSE(osc.band_limited());
    EXPECT_FALSE(osc.set_wave(values.data(), 1));
    EXPECT_EQ(osc.next(), 0.0f);
}

// The bank a synth developer imports: a saw and a square of `length`
// values.
void import_bank(const ScopedTempDir& dir, size_t length) {
    write_cycle_wav(dir / "saw.wav", naive_saw(length));
    write_cycle_wav(dir / "square.wav", naive_square(length));
    BankRun r = run_wavebank(dir.path(), {"import", "-q", "-o", "bank", "saw.wav", "square.wav"});
    ASSERT_EQ(r.status, 0) << r.err;
}

// A wave whose harmonics 1 to n/2 are all equal, the hardest case for
// levels and interpolation alike: nothing above decays. Their phases are
// Schroeder's, which keep the peak low; scaled to a 20000 peak.
std::vector<short> flat_wave(size_t n) {
    size_t top = n / 2;
    std::vector<double> v(n, 0);
    for (size_t k = 1; k <= top; ++k) {
        double phase = M_PI * static_cast<double>(k * k) / static_cast<double>(top);
        for (size_t i = 0; i < n; ++i) v[i] += cos(2 * M_PI * static_cast<double>(k * i) / n + phase);
    }
    double peak = 0;
    for (double x : v) peak = std::max(peak, fabs(x));
    std::vector<short> out(n);
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<short>(lround(v[i] * 20000 / peak));
    return out;
}

// Every semitone from A0 to A8 at 48 kHz, each note played 1.2 seconds by
// wavebank render and measured over the second after its first 0.1: the
// worst figures over the notes.
struct SemitoneFigures {
    double band_db = 0;          // the widest spread of a note's harmonics re the wave's own, up to 18 kHz
    int band_note = 0;
    double spurious_db = -1e9;   // the worst spurious power re harmonic power, of notes above the floor
    int spurious_note = 0;
    double floor_dbfs = -1e9;    // the worst spurious power in dBFS, of notes that are not
    int floor_note = 0;
    bool ok_clean = true;        // each note at -88 dB or -95 dBFS
    double worst_db = -1e9, worst_dbfs = -1e9;  // over every note, whichever holds
};

// The spread of a note's harmonics up to 18 kHz against the wave's own
// (`own`, harmonic_levels_db): one gain a note, so the widest difference
// between two; 0 for a note with none below 18 kHz.
double note_spread(const NoteSpectrum& m, const std::vector<double>& own, double f) {
    double loudest = *std::max_element(own.begin() + 1, own.end());
    double lo = 1e9, hi = -1e9;
    for (size_t k = 1; k < own.size() && k * f <= 18000; ++k) {
        // The harmonics the wave holds: within 100 dB of its loudest.
        if (!(own[k] > loudest - 100)) continue;
        double d = m.level_db[k] - own[k];
        lo = std::min(lo, d);
        hi = std::max(hi, d);
    }
    return hi >= lo ? hi - lo : 0;
}

SemitoneFigures measure_semitones(const ScopedTempDir& dir, const std::string& bank, const std::string& wave,
                                  const std::vector<std::string>& extra = {}, int bright_from = 0) {
    SemitoneFigures fig;
    std::string list;
    const int low = 21, high = 117;
    for (int n = low; n <= high; ++n) list += (list.empty() ? "" : ",") + std::to_string(n);
    std::vector<std::string> args = {"render", bank, "-o", "notes.wav", "--seconds", "1.2", "--note", list, wave};
    args.insert(args.end(), extra.begin(), extra.end());
    BankRun r = run_wavebank(dir.path(), args);
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<short> all = read_wav(dir / "notes.wav");
    const size_t note_len = 57600, from = 4800, span = 48000;
    EXPECT_EQ(all.size(), note_len * (high - low + 1));
    if (all.size() != note_len * (high - low + 1)) return fig;
    std::vector<double> own = harmonic_levels_db(wave_values(dir / (bank + "/" + wave + ".h")));
    for (int n = low; n <= high; ++n) {
        double f = midi_note_frequency(n);
        NoteSpectrum m;
        EXPECT_TRUE(measure_note(all.data() + (n - low) * note_len + from, span, 48000, f, 20000, &m));
        double spread = n >= bright_from ? note_spread(m, own, f) : 0;
        if (spread > fig.band_db) fig.band_db = spread, fig.band_note = n;
        bool clean = m.spurious_db() <= -88 || m.spurious_dbfs() <= -95;
        fig.worst_db = std::max(fig.worst_db, m.spurious_db());
        fig.worst_dbfs = std::max(fig.worst_dbfs, m.spurious_dbfs());
        fig.ok_clean = fig.ok_clean && clean;
        if (m.spurious_dbfs() > -95 && m.spurious_db() > fig.spurious_db) fig.spurious_db = m.spurious_db(), fig.spurious_note = n;
        if (m.spurious_db() > -88 && m.spurious_dbfs() > fig.floor_dbfs) fig.floor_dbfs = m.spurious_dbfs(), fig.floor_note = n;
    }
    return fig;
}

// Brightness and cleanliness, at every semitone a piano has and an octave
// past it, for the waves that test them hardest: every harmonic up to
// 18 kHz within 0.8 dB of the wave's own (one gain a note), and spurious
// power below 20 kHz at -88 dB of the note's, or at -95 dBFS for a note too
// quiet for 16 bits to reach that.
TEST(Sound, EverySemitoneIsBrightAndClean) {
    for (size_t length : {256u, 2048u}) {
        ScopedTempDir dir;
        write_cycle_wav(dir / "saw.wav", naive_saw(length));
        write_cycle_wav(dir / "square.wav", naive_square(length));
        write_cycle_wav(dir / "flat.wav", flat_wave(length));
        BankRun r = run_wavebank(dir.path(), {"import", "-q", "-o", "bank", "saw.wav", "square.wav", "flat.wav"});
        ASSERT_EQ(r.status, 0) << r.err;
        for (const std::string& wave : {"saw", "square", "flat"}) {
            SemitoneFigures fig = measure_semitones(dir, "bank", wave);
            printf("%zu %s: band %.2f dB (note %d), spurious %.1f dB (note %d), floor %.1f dBFS (note %d), worst %.1f dB %.1f dBFS\n", length,
                   wave.c_str(), fig.band_db, fig.band_note, fig.spurious_db, fig.spurious_note, fig.floor_dbfs,
                   fig.floor_note, fig.worst_db, fig.worst_dbfs);
            EXPECT_LE(fig.band_db, 1.6) << wave << " of " << length << " at note " << fig.band_note;
            EXPECT_TRUE(fig.ok_clean) << wave << " of " << length << ": " << fig.spurious_db << " dB at note "
                                      << fig.spurious_note << ", " << fig.floor_dbfs << " dBFS at note " << fig.floor_note;
        }
    }
}

// The compact setting, for firmware: a bank of 64 waves of 256 values has
// its levels in at most twice its own bytes, as clean as the full levels,
// bright to 18 kHz from the note the levels step and render name in their
// one warning, duller below.
TEST(Sound, CompactLevelsFitTwiceTheBankStayCleanAndSayWhereTheyAreDull) {
    ScopedTempDir dir;
    ASSERT_EQ(mkdir((dir / "in").c_str(), 0755), 0);
    std::vector<std::string> args = {"import", "-q", "-o", "bank"};
    for (int w = 0; w < 64; ++w) {
        std::vector<short> v = w % 3 == 0 ? naive_saw(256) : w % 3 == 1 ? naive_square(256) : flat_wave(256);
        // Each wave its own: a different phase.
        std::rotate(v.begin(), v.begin() + w, v.end());
        std::string name = "in/w" + std::to_string(100 + w) + ".wav";
        write_cycle_wav(dir / name, v);
        args.push_back(name);
    }
    BankRun r = run_wavebank(dir.path(), args);
    ASSERT_EQ(r.status, 0) << r.err;
    r = run_wavebank(dir.path(), {"levels", "bank", "--compact", "-o", "levels.cpp"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string warning = "wavebank: bank: warning: notes 21 to 93 are dull: the compact levels keep 9 of "
                                "the 128 harmonics a wave holds, short of 18000 Hz there (at 48 kHz)\n";
    EXPECT_EQ(r.err, warning);
    Bank bank;
    std::vector<short> table;
    std::string line;
    ASSERT_TRUE(read_whole_bank((dir / "bank").c_str(), &bank, &table, &line)) << line;
    BankLevels levels;
    ASSERT_TRUE(make_bank_levels(bank, table, LevelSetting::compact, &levels));
    const size_t bank_bytes = 64 * 256 * sizeof(short);
    printf("compact: %zu bytes of levels for a bank of %zu\n", levels_flash_bytes(levels), bank_bytes);
    EXPECT_LE(levels_flash_bytes(levels), 2 * bank_bytes);
    EXPECT_NE(read_file(dir / "levels.cpp").find("const ::wavetab::Levels wave_levels = {level_values, 64u, "),
              std::string::npos);
    for (const std::string& wave : {"w100", "w101", "w102"}) {
        SemitoneFigures fig = measure_semitones(dir, "bank", wave, {"--compact"}, 94);
        printf("compact %s: band %.2f dB from note 94, worst %.1f dB %.1f dBFS\n", wave.c_str(), fig.band_db,
               fig.worst_db, fig.worst_dbfs);
        EXPECT_LE(fig.band_db, 1.6) << wave;
        EXPECT_TRUE(fig.ok_clean) << wave << ": " << fig.spurious_db << " dB at note " << fig.spurious_note << ", "
                                  << fig.floor_dbfs << " dBFS at note " << fig.floor_note;
    }
    // Render says the same once, for the notes it plays.
    r = run_wavebank(dir.path(), {"render", "bank", "--compact", "-o", "n.wav", "--note", "60,33,100", "w100", "w101"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "wavebank: bank: warning: notes 33 to 60 are dull: the compact levels keep 9 of the 128 "
                     "harmonics a wave holds, short of 18000 Hz there\n");
    // The full levels are bright wherever the wave is: only its own 128
    // harmonics stop short, at the lowest notes.
    r = run_wavebank(dir.path(), {"render", "bank", "-o", "n.wav", "--note", "60,21,117", "w100"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "wavebank: bank: warning: note 21 is dull: a wave of 256 values holds 128 harmonics, short of "
                     "18000 Hz there (a longer wave holds more)\n");
    r = run_wavebank(dir.path(), {"render", "bank", "-o", "n.wav", "--note", "60,117", "w100"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
}

// Levels within a budget of four times a bank's bytes (64 waves of 256
// values: 131,072 bytes), as the semitone test measures them, each note
// played by the oscillator from the levels levels --budget writes: every
// note A0 to A8 clean (-88 dB, or -95 dBFS), every note from the lowest
// the plan keeps bright within 1 dB up to 18 kHz, and the note below it
// audibly dull; the report names the same note.
TEST(Sound, LevelsWithinABudgetAreCleanAndBrightFromTheNoteTheyReport) {
    for (size_t n : {256u, 2048u}) {
        SCOPED_TRACE(n);
        const std::vector<std::vector<short>> waves = {naive_saw(n), naive_square(n), flat_wave(n)};
        std::vector<short> values;
        for (const std::vector<short>& w : waves) values.insert(values.end(), w.begin(), w.end());
        BankLevels levels;
        ASSERT_TRUE(budget_plan(n, 64, 4 * 64 * n * sizeof(short), &levels.plan));
        ASSERT_TRUE(make_levels(values.data(), 3, &levels));
        const int from = bright_from(levels.plan);
        printf("%zu values within 4x: the first level keeps %u harmonics, bright from note %d\n", n,
               levels.plan.top[0], from);
        // The oscillator keeps a pointer to the levels: they outlive it.
        const wavetab::Levels view = levels.view();
        for (size_t w = 0; w < waves.size(); ++w) {
            std::vector<double> own = harmonic_levels_db(waves[w]);
            wavetab::Oscillator osc;
            ASSERT_TRUE(osc.set_wave(view, static_cast<int>(w)));
            std::vector<short> note(48000);
            for (int m = 21; m <= 117; ++m) {
                double f = midi_note_frequency(m);
                osc.set_phase(0);
                osc.set_frequency(f, 48000);
                for (short& x : note) x = wavetab::to_sample(osc.next());
                NoteSpectrum spectrum;
                ASSERT_TRUE(measure_note(note.data(), note.size(), 48000, f, 20000, &spectrum));
                EXPECT_TRUE(spectrum.spurious_db() <= -88 || spectrum.spurious_dbfs() <= -95)
                    << "wave " << w << ", note " << m << ": " << spectrum.spurious_db() << " dB, "
                    << spectrum.spurious_dbfs() << " dBFS";
                double spread = note_spread(spectrum, own, f);
                if (m >= from) EXPECT_LE(spread, 1.0) << "wave " << w << ", note " << m;
                // The square holds no even harmonic, which may be the one
                // the note below first misses.
                if (m == from - 1 && w != 1) EXPECT_GT(spread, 1.0) << "wave " << w << ", note " << m;
            }
        }
    }
    // The verb on a bank of 64 waves of 256 values: the same plan, and the
    // octave where it turns bright named in its report.
    ScopedTempDir dir;
    ASSERT_EQ(mkdir((dir / "in").c_str(), 0755), 0);
    std::vector<std::string> args = {"import", "-q", "-o", "bank"};
    for (int w = 0; w < 64; ++w) {
        std::string name = "in/w" + std::to_string(100 + w) + ".wav";
        write_cycle_wav(dir / name, naive_saw(256));
        args.push_back(name);
    }
    BankRun r = run_wavebank(dir.path(), args);
    ASSERT_EQ(r.status, 0) << r.err;
    r = run_wavebank(dir.path(), {"levels", "bank", "--budget", "131072", "-o", "levels.cpp"});
    ASSERT_EQ(r.status, 0) << r.err;
    LevelPlan plan;
    ASSERT_TRUE(budget_plan(256, 64, 131072, &plan));
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "levels: " + std::to_string(plan_bytes(plan, 64)) + " bytes, " +
                                                     std::to_string(plan.top[0]) + " of 128 harmonics at the lowest "
                                                     "notes; at 48 kHz:");
    EXPECT_NE(r.out.find("A0 to G#1: harmonic " + std::to_string(plan.top[0]) + " at A0 (" ), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("; bright from "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("A8 to G9: harmonic "), std::string::npos) << r.out;
    EXPECT_NE(read_file(dir / "levels.cpp").find("const ::wavetab::Levels wave_levels = {level_values, 64u, " +
                                                 std::to_string(plan.top.size()) + "u, " +
                                                 std::to_string(plan.stride) + "u, "),
              std::string::npos);
}

// A program of its own plays notes from the levels wavebank levels writes,
// through the names wavebank header --levels gives, and hears exactly what
// wavebank render plays, at a low, a middle and a high note (three levels)
// and under both settings: one oscillator, one way of making levels.
TEST(Sound, AProgramOnTheGeneratedLevelsPlaysWhatRenderPlays) {
    ScopedTempDir dir;
    import_bank(dir, 256);
    BankRun r = run_program(dir / "bank", WAVETAB_BINARY, {"--const"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string program =
        "#include <stdio.h>\n"
        "#include \"bank.hpp\"\n"
        "int main() {\n"
        "    wavetab::Oscillator osc;\n"
        "    if (!osc.set_wave(wave_levels, wave::square)) return 1;\n"
        "    if (osc.set_wave(wave_levels, wave_count)) return 1;\n"
        "    osc.set_wave(wave_levels, wave::square);\n"
        "    const double notes[] = {27.5, 440, 7040};\n"
        "    for (double f : notes) {\n"
        "        osc.set_phase(0);\n"
        "        osc.set_frequency(f, 48000);\n"
        "        for (int i = 0; i < 2000; ++i) {\n"
        "            float v = osc.next();\n"
        "            if (i >= 1000) printf(\"%.9g\\n\", v);\n"
        "        }\n"
        "    }\n"
        "    return 0;\n"
        "}\n";
    write_file(dir / "play.cpp", program);
    for (const std::string setting : {"", "--compact"}) {
        SCOPED_TRACE(setting);
        std::vector<std::string> args = {"levels", "bank", "-o", "levels.cpp"};
        if (!setting.empty()) args.push_back(setting);
        r = run_wavebank(dir.path(), args);
        ASSERT_EQ(r.status, 0) << r.err;
        r = run_wavebank(dir.path(), {"header", "bank", "--const", "--levels", "-o", "bank.hpp"});
        ASSERT_EQ(r.status, 0) << r.err;
        r = run_program(dir.path(), "sh",
                        {"-c", std::string(WAVETAB_CXX) + " -std=c++11 -Wall -Wextra -Werror -I" +
                                   WAVETAB_SOURCE_DIR "/include -o play play.cpp levels.cpp bank/waves.cpp"});
        ASSERT_EQ(r.status, 0) << r.err;
        BankRun play = run_program(dir.path(), dir / "play", {});
        ASSERT_EQ(play.status, 0) << play.err;
        args = {"render", "bank", "-o", "n.wav", "--note", "21,69,117", "square"};
        if (!setting.empty()) args.push_back(setting);
        r = run_wavebank(dir.path(), args);
        ASSERT_EQ(r.status, 0) << r.err;
        std::vector<short> rendered = read_wav(dir / "n.wav");
        ASSERT_EQ(rendered.size(), 3 * 48000u);
        // Past the fade-in, the same samples.
        std::istringstream lines(play.out);
        double v;
        size_t i = 0;
        for (; lines >> v; ++i) ASSERT_EQ(wavetab::to_sample(v), rendered[i / 1000 * 48000 + 1000 + i % 1000]) << i;
        EXPECT_EQ(i, 3000u);
    }
}

TEST(Render, NotesFadeInAndOutAndFollowInTurn) {
    ScopedTempDir dir;
    import_bank(dir, 256);
    BankRun r = run_wavebank(dir.path(), {"render", "bank", "-o", "n.wav", "--rate", "44100", "--seconds", "0.5",
                                          "--note", "60,72", "square", "saw"});
    ASSERT_EQ(r.status, 0) << r.err;
    int rate = 0;
    std::vector<short> all = read_wav(dir / "n.wav", &rate);
    EXPECT_EQ(rate, 44100);
    const size_t note = 22050;
    ASSERT_EQ(all.size(), 4 * note);
    for (size_t k = 0; k < 4; ++k) {
        const short* v = all.data() + k * note;
        // The fade starts near silence and ends there.
        EXPECT_LT(abs(v[0]), 100) << k;
        EXPECT_LT(abs(v[note - 1]), 100) << k;
        int peak = 0;
        for (size_t i = note / 4; i < note / 2; ++i) peak = std::max(peak, abs(v[i]));
        EXPECT_GT(peak, 15000) << k;
    }
    // Names in turn, each at every note: square at 60 and 72, then saw.
    // A square spends most of its time near its peak, a saw little; an
    // octave up crosses zero twice as often.
    for (size_t k = 0; k < 4; ++k) {
        const short* v = all.data() + k * note + note / 4;
        int peak = 0, near_peak = 0, rises = 0;
        for (size_t i = 0; i < note / 2; ++i) peak = std::max(peak, abs(v[i]));
        for (size_t i = 0; i < note / 2; ++i) {
            near_peak += abs(v[i]) > peak * 8 / 10;
            rises += i > 0 && v[i - 1] < 0 && v[i] >= 0;
        }
        bool square = k < 2;
        double f = k % 2 ? 523.25 : 261.63;
        if (square)
            EXPECT_GT(near_peak, static_cast<int>(note / 2 * 6 / 10)) << k;
        else
            EXPECT_LT(near_peak, static_cast<int>(note / 2 * 3 / 10)) << k;
        EXPECT_NEAR(rises, f * 0.25, 2) << k;
    }
}

TEST(Render, Refusals) {
    ScopedTempDir dir;
    import_bank(dir, 64);
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err_start;
    } cases[] = {
        {{"render", "bank", "--note", "60", "saw"}, 2, "wavebank: render: -o FILE.wav is required"},
        {{"render", "bank", "-o", "x.wav", "saw"}, 2, "wavebank: render: --note is required"},
        {{"render", "bank", "-o", "x.wav", "--note", "128", "saw"}, 2, "wavebank: render: --note: 128: not MIDI"},
        {{"render", "bank", "-o", "x.wav", "--note", "60,", "saw"}, 2, "wavebank: render: --note: 60,: not MIDI"},
        {{"render", "bank", "-o", "x.wav", "--note", "127.5", "saw"}, 2, "wavebank: render: --note: 127.5: not MIDI"},
        {{"render", "bank", "-o", "x.wav", "--note", "69.", "saw"}, 2, "wavebank: render: --note: 69.: not MIDI"},
        {{"render", "bank", "-o", "x.wav", "--note", "6e1", "saw"}, 2, "wavebank: render: --note: 6e1: not MIDI"},
        {{"render", "bank", "-o", "x.wav", "--hz", "0", "saw"}, 2, "wavebank: render: --hz: 0: not frequencies"},
        {{"render", "bank", "-o", "x.wav", "--hz", "-440", "saw"}, 2, "wavebank: render: --hz: -440: not frequencies"},
        {{"render", "bank", "-o", "x.wav", "--hz", "inf", "saw"}, 2, "wavebank: render: --hz: inf: not frequencies"},
        {{"render", "bank", "-o", "x.wav", "--hz", "nan", "saw"}, 2, "wavebank: render: --hz: nan: not frequencies"},
        {{"render", "bank", "-o", "x.wav", "--hz", "440,,880", "saw"}, 2, "wavebank: render: --hz: 440,,880: not frequencies"},
        {{"render", "bank", "-o", "x.wav", "--hz", "24000", "saw"}, 2,
         "wavebank: render: --hz: 24000: at or above the Nyquist"},
        {{"render", "bank", "-o", "x.wav", "--rate", "8000", "--hz", "440,3999.5,4000.5", "saw"}, 2,
         "wavebank: render: --hz: 4000.5: at or above the Nyquist"},
        {{"render", "bank", "-o", "x.wav", "--rate", "8000", "--note", "107.5", "saw"}, 2,
         "wavebank: render: --note: 107.5: at or above the Nyquist"},
        {{"render", "bank", "-o", "x.wav", "--rate", "8000", "--note", "120", "saw"},
         2, "wavebank: render: --note: 120: at or above the Nyquist"},
        {{"render", "bank", "-o", "x.wav", "--seconds", "0", "--note", "60", "saw"}, 2, "wavebank: render: --seconds: 0:"},
        // Numbers as plain decimals only: no hexadecimal, exponent or sign.
        {{"render", "bank", "-o", "x.wav", "--rate", "0x1f40", "--note", "60", "saw"}, 2, "wavebank: render: --rate: 0x1f40:"},
        {{"render", "bank", "-o", "x.wav", "--rate", "8e3", "--note", "60", "saw"}, 2, "wavebank: render: --rate: 8e3:"},
        {{"render", "bank", "-o", "x.wav", "--seconds", "+1", "--note", "60", "saw"}, 2, "wavebank: render: --seconds: +1:"},
        {{"render", "bank", "-o", "x.wav", "--note", "60"}, 2, "wavebank: render: no wave named"},
        {{"render", "bank", "-o", "x.wav", "--note", "60", "tri"}, 1, "wavebank: tri: no such wave or table in bank; it has waves saw, square"},
        {{"render", "bank", "-o", "x.wav", "--note", "60", "~01saw"}, 1, "wavebank: ~01saw: no such wave or table in bank"},
        {{"render", "bank", "-o", "x.wav", "--note", "60", "--loud", "saw"}, 2, "wavebank: render: --loud: unknown"},
        // An output that the next table would take for a wave, or that the
        // transaction would take for one of its own files.
        {{"render", "bank", "-o", ".wavetab-journal", "--note", "60", "saw"},
         1, "wavebank: .wavetab-journal: a name wavetab keeps for its own files"},
        {{"render", "bank", "-o", "bank/.wavetab-done", "--note", "60", "saw"},
         1, "wavebank: bank/.wavetab-done: a name wavetab keeps for its own files"},
        {{"render", "bank", "-o", ".wavetab-0.old", "--note", "60", "saw"},
         1, "wavebank: .wavetab-0.old: a name wavetab keeps for its own files"},
        {{"render", "bank", "-o", "bank/x.h", "--note", "60", "saw"},
         1, "wavebank: bank/x.h: would be a wave file of the bank it is made from"},
    };
    const std::vector<std::string> bank_before = list_dir(dir / "bank");
    for (const Case& c : cases) {
        BankRun r = run_wavebank(dir.path(), c.args);
        EXPECT_EQ(r.status, c.status) << c.args[3] << r.err;
        EXPECT_EQ(r.err.substr(0, c.err_start.size()), c.err_start) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(exists(dir / "x.wav"));
        EXPECT_EQ(list_dir(dir / "bank"), bank_before);
        EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"bank", "saw.wav", "square.wav"}));
    }
    // A name is found by its wave name, whatever its letter case.
    EXPECT_EQ(run_wavebank(dir.path(), {"render", "bank", "-o", "x.wav", "--note", "60", "SAW"}).status, 0);
}

// A note between semitones, or given in Hz, plays at that frequency: the
// saw's power is on its harmonics there, and off those of the whole note
// or frequency nearest it, which a parser that dropped the fraction would
// have played. A whole note and its frequency give the same bytes.
TEST(Render, FractionalNotesAndFrequenciesPlayWhereTheySay) {
    ScopedTempDir dir;
    import_bank(dir, 256);
    const struct {
        std::vector<std::string> notes;
        double f;        // what it must play
        double near_f;   // a whole note or frequency nearest it
    } cases[] = {
        {{"--note", "69.5"}, 440 * pow(2.0, 0.5 / 12), 440},
        {{"--note", "60.25"}, 440 * pow(2.0, -8.75 / 12), 440 * pow(2.0, -9.0 / 12)},
        {{"--hz", "441.5"}, 441.5, 441},
        {{"--hz", "100.125"}, 100.125, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.notes[1]);
        std::vector<std::string> args = {"render", "bank", "-o", "n.wav", "--seconds", "1.2"};
        args.insert(args.end(), c.notes.begin(), c.notes.end());
        args.push_back("saw");
        BankRun r = run_wavebank(dir.path(), args);
        ASSERT_EQ(r.status, 0) << r.err;
        std::vector<short> all = read_wav(dir / "n.wav");
        ASSERT_EQ(all.size(), 57600u);
        NoteSpectrum at, near;
        ASSERT_TRUE(measure_note(all.data() + 4800, 48000, 48000, c.f, 20000, &at));
        ASSERT_TRUE(measure_note(all.data() + 4800, 48000, 48000, c.near_f, 20000, &near));
        EXPECT_LT(at.spurious_db(), -80);
        EXPECT_GT(near.spurious_db(), -40);
    }
    for (const auto& notes : {std::vector<std::string>{"--note", "57,69"}, {"--hz", "220,440"}}) {
        std::vector<std::string> args = {"render", "bank", "-o", notes[0] + ".wav"};
        args.insert(args.end(), notes.begin(), notes.end());
        args.push_back("square");
        ASSERT_EQ(run_wavebank(dir.path(), args).status, 0);
    }
    EXPECT_EQ(read_file(dir / "--note.wav"), read_file(dir / "--hz.wav"));
}

// -o - writes the WAV to standard output, the same bytes as the file, and
// nothing else there; a write that fails is a failure, said in one line.
TEST(Render, ToStandardOutput) {
    ScopedTempDir dir;
    import_bank(dir, 64);
    BankRun file = run_wavebank(dir.path(), {"render", "bank", "-o", "n.wav", "--note", "60,72.5", "saw", "square"});
    ASSERT_EQ(file.status, 0) << file.err;
    BankRun piped = run_wavebank(dir.path(), {"render", "bank", "-o", "-", "--note", "60,72.5", "saw", "square"});
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.err, file.err);
    EXPECT_EQ(piped.out, read_file(dir / "n.wav"));
    EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"bank", "n.wav", "saw.wav", "square.wav"}));
    // Ten seconds, far more than a pipe holds: the reader that stops
    // early leaves writes to fail.
    const struct {
        const char* what;
        std::string shell;  // $0 is wavebank; its status follows its message on standard error
        std::string err;
    } cases[] = {
        {"a full disk", "\"$0\" render bank -o - --seconds 10 --note 60 saw >/dev/full; echo $? >&2",
         "wavebank: standard output: No space left on device\n1\n"},
        {"a reader gone", "(\"$0\" render bank -o - --seconds 10 --note 60 saw; echo $? >&2) | head -c 100 >/dev/null",
         "wavebank: standard output: Broken pipe\n1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BankRun r = run_program(dir.path(), "sh", {"-c", c.shell, WAVEBANK_BINARY});
        EXPECT_EQ(r.err, c.err);
    }
    // A terminal would only show the WAV as noise: refused before anything
    // is played. script (util-linux, in every Debian) gives the run one.
    BankRun tty = run_program(dir.path(), "sh",
                              {"-c", "command -v script >/dev/null || exit 77; "
                                     "script -qec \"'$0' render bank -o - --note 60 saw\" /dev/null",
                               WAVEBANK_BINARY});
    if (tty.status == 77) GTEST_SKIP() << "script is missing (util-linux)";
    EXPECT_EQ(tty.status, 1);
    EXPECT_EQ(tty.out, "wavebank: -: standard output is a terminal: pipe it into a player (| aplay) or name a file\r\n");
}

// Runs wavebank with its address space capped, so that a run that would
// hold what it renders fails rather than take the machine's memory.
BankRun run_capped(const ScopedTempDir& dir, int mib, const std::vector<std::string>& args) {
    std::string command = "ulimit -v " + std::to_string(mib * 1024) + " && exec " + shell_quoted(WAVEBANK_BINARY);
    for (const std::string& a : args) command += " " + shell_quoted(a);
    return run_program(dir.path(), "sh", {"-c", command});
}

// A WAV file says its sizes in 32 bits: the last one that fits and the
// first that does not.
TEST(Render, WavSizeStopsWhereRiffSizesDo) {
    struct Case {
        unsigned long long samples;
        bool fits;
        unsigned long long bytes;
    } cases[] = {
        {0, true, 44},
        {48000, true, 96044},
        {2147483629ull, true, 4294967302ull},  // RIFF size 0xfffffffe
        {2147483630ull, false, 0},            // RIFF size 2^32
        {1ull << 40, false, 0},
    };
    for (const Case& c : cases) {
        unsigned long long bytes = 0;
        EXPECT_EQ(wav16_size(c.samples, &bytes), c.fits) << c.samples;
        if (c.fits) EXPECT_EQ(bytes, c.bytes) << c.samples;
    }
    char header[wav16_header_len];
    wav16_header(44100, 2147483629ull, header);
    const unsigned char* h = reinterpret_cast<const unsigned char*>(header);
    EXPECT_EQ(h[4] | h[5] << 8 | h[6] << 16 | static_cast<unsigned>(h[7]) << 24, 0xfffffffeu);
    EXPECT_EQ(h[40] | h[41] << 8 | h[42] << 16 | static_cast<unsigned>(h[43]) << 24, 0xffffffdau);
}

// A render that would pass 4 GiB is refused before anything is played or
// written, with its size: here two notes of an hour at 384 kHz, under a cap
// far below what holding them would take.
TEST(Render, RefusesAWavPast4GiBUpFront) {
    ScopedTempDir dir;
    import_bank(dir, 64);
    BankRun r = run_capped(dir, 64, {"render", "bank", "-o", "x.wav", "--rate", "384000", "--seconds", "3600",
                                     "--note", "60,61", "saw"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "wavebank: x.wav: would be 5529600044 bytes (5.1 GiB), past the 4 GiB a WAV file can hold: "
                     "render fewer notes or shorter ones\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"bank", "saw.wav", "square.wav"}));
}

// Render writes its samples as it plays them: 40 s at 384 kHz (30 MB of
// WAV, which held in memory took about 8 bytes a sample) play under a
// 48 MiB address space, and every note is the one that note alone gives,
// across the boundaries of the parts it was written in.
TEST(Render, MemoryDoesNotGrowWithWhatIsPlayed) {
    ScopedTempDir dir;
    import_bank(dir, 256);
    std::string notes;
    for (int n = 60; n < 100; ++n) notes += (notes.empty() ? "" : ",") + std::to_string(n);
    BankRun r = run_capped(dir, 48, {"render", "bank", "-o", "long.wav", "--rate", "384000", "--note", notes, "saw"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "40 notes rendered in long.wav\n");
    const size_t note = 384000;
    std::string bytes = read_file(dir / "long.wav");
    ASSERT_EQ(bytes.size(), 44 + 2 * 40 * note);
    std::vector<short> all = read_wav(dir / "long.wav");
    ASSERT_EQ(all.size(), 40 * note);
    for (int n : {60, 77, 99}) {
        SCOPED_TRACE(n);
        r = run_wavebank(dir.path(), {"render", "bank", "-o", "one.wav", "--rate", "384000", "--note",
                                      std::to_string(n), "saw"});
        ASSERT_EQ(r.status, 0) << r.err;
        std::vector<short> one = read_wav(dir / "one.wav");
        ASSERT_EQ(one.size(), note);
        EXPECT_TRUE(std::equal(one.begin(), one.end(), all.begin() + static_cast<long>((n - 60) * note)));
    }
}

}  // namespace
