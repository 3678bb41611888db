// From bank to sound: the oscillator header, band-limited levels, and the
// notes wavebank render plays, measured by a DFT per harmonic.
#include <math.h>
#include <string.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sndfile.h>
#include <wavetab/oscillator.h>

#include "band_levels.h"
#include "bank_run.h"
#include "helpers.h"
#include "import.h"
#include "render.h"
#include "harmonics.h"
#include "wav_out.h"
#include "wave_writer.h"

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

// The samples of a mono WAV, through libsndfile.
std::vector<short> read_wav(const std::string& path, int* rate = nullptr) {
    SF_INFO info;
    memset(&info, 0, sizeof info);
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) return {};
    std::vector<short> v(static_cast<size_t>(info.frames * info.channels));
    sf_read_short(f, v.data(), static_cast<sf_count_t>(v.size()));
    sf_close(f);
    if (rate) *rate = info.samplerate;
    return v;
}

std::vector<short> wave_values(const std::string& file) {
    std::string text = read_file(file);
    std::vector<int> ints;
    TextFinding finding;
    EXPECT_TRUE(parse_wave_text(text.data(), text.size(), &ints, &finding)) << file;
    return std::vector<short>(ints.begin(), ints.end());
}

TEST(Oscillator, LevelCountAndTopHarmonics) {
    struct Case {
        long length;
        int levels;
        long last_top;  // of the last level
    } cases[] = {{2, 1, 1}, {3, 1, 1}, {4, 2, 1}, {7, 2, 1}, {8, 3, 1}, {601, 9, 1}, {2048, 11, 1}, {65536, 16, 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(wavetab::level_count(c.length), c.levels) << c.length;
        EXPECT_EQ(wavetab::level_top_harmonic(c.length, c.levels - 1), c.last_top) << c.length;
        EXPECT_EQ(wavetab::level_top_harmonic(c.length, 0), c.length / 2) << c.length;
    }
    static_assert(wavetab::level_count(2048) == 11, "usable in constant expressions");
}

TEST(Oscillator, PicksTheFirstLevelBelowNyquistFromLevelTwo) {
    // 2048 values, 11 levels: level j keeps 1024 >> j harmonics.
    struct Case {
        double frequency;
        int levels;
        int level;
        bool band_limited;
    } cases[] = {
        {20, 11, 2, true},      // 256 * 20 Hz: the floor of level 2
        {55, 11, 2, true},      // 256 * 55 = 14080 Hz
        {110, 11, 3, true},     // 256 * 110 is past 24 kHz, 128 * 110 is not
        {187.4, 11, 3, true},   // 128 * 187.4 = 23987 Hz
        {187.6, 11, 4, true},
        {7040, 11, 9, true},    // 2 harmonics
        {20000, 11, 10, true},  // the fundamental alone
        {55, 1, 0, false},      // no levels: level 0, 1024 * 55 Hz aliases
        {20, 1, 0, true},       // 1024 * 20 Hz does not
        {7040, 2, 1, false},    // 512 harmonics, the last level there is
    };
    std::vector<short> table(2048 * 11, 0);
    wavetab::Oscillator osc;
    for (const Case& c : cases) {
        ASSERT_TRUE(osc.set_wave(table.data(), 2048, c.levels, 2048));
        osc.set_frequency(c.frequency, 48000);
        EXPECT_EQ(osc.level(), c.level) << c.frequency << " Hz, " << c.levels << " levels";
        EXPECT_EQ(osc.band_limited(), c.band_limited) << c.frequency << " Hz, " << c.levels << " levels";
    }
    EXPECT_FALSE(osc.set_wave(table.data(), 1, 1));
    EXPECT_EQ(osc.next(), 0.0f);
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

TEST(BandLevels, FileNames) {
    struct Case {
        std::string file;
        int level;
        std::string base;
    } cases[] = {
        {"~01saw.h", 1, "saw.h"}, {"~15SAW.x.H", 15, "SAW.x.H"}, {"~10a.h", 10, "a.h"},
        {"~00saw.h", 0, ""},      {"~16saw.h", 0, ""},           {"~1saw.h", 0, ""},
        {"saw.h", 0, ""},         {"~01~01saw.h", 0, ""},        {"~01", 0, ""},
    };
    for (const Case& c : cases) {
        std::string base;
        EXPECT_EQ(level_of_file(c.file, &base), c.level) << c.file;
        if (c.level) {
            EXPECT_EQ(base, c.base);
            EXPECT_EQ(level_file_name(c.level, c.base), c.file);
        }
    }
    EXPECT_TRUE(sorts_before_levels("}x.h"));
    EXPECT_FALSE(sorts_before_levels("~x.h"));
    EXPECT_FALSE(sorts_before_levels("\xc3\xa9t\xc3\xa9.h"));
}

// Each level keeps exactly the harmonics up to its top, and none above.
TEST(BandLevels, EachLevelKeepsHalfTheHarmonicsBefore) {
    for (size_t n : {64u, 601u, 2048u}) {
        std::vector<short> saw = naive_saw(n);
        std::vector<std::vector<short>> levels;
        double gain = 0;
        ASSERT_TRUE(make_band_levels(saw.data(), n, &levels, &gain));
        ASSERT_EQ(levels.size() + 1, static_cast<size_t>(wavetab::level_count(static_cast<long>(n))));
        EXPECT_EQ(gain, 1);
        std::vector<double> full = harmonic_levels_db(saw);
        for (size_t j = 0; j < levels.size(); ++j) {
            size_t top = static_cast<size_t>(wavetab::level_top_harmonic(static_cast<long>(n), static_cast<int>(j + 1)));
            std::vector<double> db = harmonic_levels_db(levels[j]);
            for (size_t k = 1; k < db.size(); ++k) {
                if (k <= top)
                    ASSERT_NEAR(db[k], full[k], 0.05) << n << " values, level " << j + 1 << ", harmonic " << k;
                else
                    ASSERT_LT(db[k], -95) << n << " values, level " << j + 1 << ", harmonic " << k;
            }
        }
    }
}

// A full-scale square overshoots when band-limited; every level shares the
// one gain that fits the worst, so that no note is louder than another.
TEST(BandLevels, OvershootIsScaledAlikeForEveryLevel) {
    std::vector<short> square(256);
    for (size_t i = 0; i < 256; ++i) square[i] = i < 128 ? 32767 : -32767;
    std::vector<std::vector<short>> levels;
    double gain = 0;
    ASSERT_TRUE(make_band_levels(square.data(), square.size(), &levels, &gain));
    // The fundamental alone peaks at 4/pi of the square.
    EXPECT_NEAR(gain, M_PI / 4, 0.01);
    int peak = 0;
    for (const auto& l : levels)
        for (short v : l) peak = std::max(peak, abs(v));
    EXPECT_GE(peak, 32760);
    std::vector<double> first = harmonic_levels_db(levels.front()), last = harmonic_levels_db(levels.back());
    EXPECT_NEAR(first[1], last[1], 0.01);
}

// The bank a synth developer imports: a saw and a square of `length`
// values, with levels.
void import_levelled(const ScopedTempDir& dir, size_t length) {
    write_cycle_wav(dir / "saw.wav", naive_saw(length));
    write_cycle_wav(dir / "square.wav", naive_square(length));
    BankRun r = run_wavebank(dir.path(), {"import", "-q", "--levels", "-o", "bank", "saw.wav", "square.wav"});
    ASSERT_EQ(r.status, 0) << r.err;
}

// The notes of wavebank render, each three seconds, measured over the
// middle second against the ideal render of the same wave at the same note.
struct NoteMeasure {
    int note;
    double off_harmonic_db, ideal_db, brightness_db;
};

std::vector<NoteMeasure> measure_render(const ScopedTempDir& dir, const std::string& wave,
                                        const std::vector<int>& notes) {
    std::string list;
    for (int n : notes) list += (list.empty() ? "" : ",") + std::to_string(n);
    BankRun r = run_wavebank(dir.path(), {"render", "bank", "-o", "notes.wav", "--seconds", "3", "--note", list, wave});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    int rate = 0;
    std::vector<short> all = read_wav(dir / "notes.wav", &rate);
    EXPECT_EQ(rate, 48000);
    EXPECT_EQ(all.size(), notes.size() * 3 * 48000);
    std::vector<short> level0 = wave_values(dir / ("bank/" + wave + ".h"));
    std::vector<NoteMeasure> out;
    for (size_t i = 0; i < notes.size() && all.size() == notes.size() * 3 * 48000; ++i) {
        int f = static_cast<int>(lround(midi_note_frequency(notes[i])));
        EXPECT_EQ(midi_note_frequency(notes[i]), f) << "an A is a whole number of hertz";
        ToneMeasure ours = measure_tone(all.data() + (3 * i + 1) * 48000, 48000, f);
        std::vector<short> ideal = ideal_render(level0, 48000, f, 48000);
        ToneMeasure best = measure_tone(ideal.data(), 48000, f);
        out.push_back({notes[i], ours.off_harmonic_db(), best.off_harmonic_db(),
                       10 * log10(ours.harmonic / best.harmonic)});
    }
    return out;
}

// The target is -85 dB off the harmonics at every A and a 1 dB band of
// brightness against the ideal render; the test holds a margin on both. A
// bank of 256 values has few harmonics for low notes, where the table's
// first levels would be played with too few values per period.
TEST(Sound, LevelledSawAndSquareStayCleanAndBright) {
    for (size_t length : {2048u, 256u}) {
        ScopedTempDir dir;
        import_levelled(dir, length);
        for (const std::string& wave : {"saw", "square"}) {
            std::vector<NoteMeasure> m = measure_render(dir, wave, {33, 45, 57, 81, 105, 117});
            ASSERT_EQ(m.size(), 6u);
            double lo = 1e9, hi = -1e9;
            for (const NoteMeasure& n : m) {
                EXPECT_LT(n.off_harmonic_db, -88) << wave << " of " << length << " at note " << n.note;
                lo = std::min(lo, n.brightness_db);
                hi = std::max(hi, n.brightness_db);
            }
            EXPECT_LT(hi - lo, 0.7) << wave << " of " << length;
            EXPECT_LT(fabs(hi), 0.7) << wave << " of " << length;
        }
    }
}

// Without levels the bank aliases, as render warns: the measure must see it.
TEST(Sound, ABankWithoutLevelsAliasesAndRenderSaysSoOnce) {
    ScopedTempDir dir;
    write_cycle_wav(dir / "saw.wav", naive_saw(2048));
    ASSERT_EQ(run_wavebank(dir.path(), {"import", "-q", "-o", "bank", "saw.wav"}).status, 0);
    BankRun r = run_wavebank(dir.path(), {"render", "bank", "-o", "n.wav", "--note", "69,93", "saw", "saw"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "wavebank: bank: warning: the bank has no levels, so high notes alias (wavebank import --levels)\n");
    EXPECT_EQ(r.out, "4 notes rendered in n.wav\n");
    std::vector<short> all = read_wav(dir / "n.wav");
    ASSERT_EQ(all.size(), 4u * 48000);
    EXPECT_GT(measure_tone(all.data() + 48000, 48000, 1760).off_harmonic_db(), -40);
    // A low note on a bank without levels is no reason to warn.
    r = run_wavebank(dir.path(), {"render", "bank", "-o", "low.wav", "--note", "0", "saw"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

// A program of its own plays a note from the generated table, finding the
// levels by the index that wavebank header is to give, and hears exactly
// what wavebank render plays: one oscillator, one table layout.
TEST(Sound, AProgramOnTheGeneratedTablePlaysWhatRenderPlays) {
    ScopedTempDir dir;
    import_levelled(dir, 256);
    BankRun r = run_program(dir / "bank", WAVETAB_BINARY, {});
    ASSERT_EQ(r.status, 0) << r.err;
    Bank bank;
    std::string reason;
    ASSERT_TRUE(read_bank((dir / "bank").c_str(), &bank, &reason)) << reason;
    LevelLayout layout = band_level_layout(bank);
    ASSERT_EQ(layout.waves, 2);
    ASSERT_EQ(layout.levels, 8);
    std::string program =
        "#include <stdio.h>\n"
        "#include <wavetab/oscillator.h>\n"
        "extern short waves[];\n"
        "constexpr int wave_length = 256;\n"
        "namespace wave { constexpr int saw = 0, square = 1; }\n" +
        level_header_text(layout) +
        "int main() {\n"
        "    wavetab::Oscillator osc;\n"
        "    const long stride = (wave::level_index(wave::square, 1) - wave::level_index(wave::square, 0)) * wave_length;\n"
        "    osc.set_wave(waves + wave::level_index(wave::square, 0) * wave_length, wave_length, wave_levels, stride);\n"
        "    osc.set_frequency(440, 48000);\n"
        "    for (int i = 0; i < 2000; ++i) {\n"
        "        float v = osc.next();\n"
        "        if (i >= 1000) printf(\"%.9g\\n\", v);\n"
        "    }\n"
        "    return 0;\n"
        "}\n";
    write_file(dir / "play.cpp", program);
    r = run_program(dir.path(), "sh", {"-c", std::string(WAVETAB_CXX) + " -std=c++17 -Wall -Wextra -Werror -I" +
                                                 WAVETAB_SOURCE_DIR "/include -o play play.cpp bank/waves.cpp"});
    ASSERT_EQ(r.status, 0) << r.err;
    BankRun play = run_program(dir.path(), dir / "play", {});
    ASSERT_EQ(play.status, 0) << play.err;
    r = run_wavebank(dir.path(), {"render", "bank", "-o", "a4.wav", "--note", "69", "square"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<short> rendered = read_wav(dir / "a4.wav");
    ASSERT_EQ(rendered.size(), 48000u);
    // Past the fade-in, the same samples.
    std::istringstream lines(play.out);
    double v;
    size_t i = 1000;
    for (; lines >> v; ++i) ASSERT_EQ(to_sample(v), rendered[i]) << i;
    EXPECT_EQ(i, 2000u);
}

TEST(Render, NotesFadeInAndOutAndFollowInTurn) {
    ScopedTempDir dir;
    import_levelled(dir, 256);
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
    import_levelled(dir, 64);
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err_start;
    } cases[] = {
        {{"render", "bank", "--note", "60", "saw"}, 2, "wavebank: render: -o FILE.wav is required"},
        {{"render", "bank", "-o", "x.wav", "saw"}, 2, "wavebank: render: --note is required"},
        {{"render", "bank", "-o", "x.wav", "--note", "128", "saw"}, 2, "wavebank: render: --note: 128: not MIDI"},
        {{"render", "bank", "-o", "x.wav", "--note", "60,", "saw"}, 2, "wavebank: render: --note: 60,: not MIDI"},
        {{"render", "bank", "-o", "x.wav", "--rate", "8000", "--note", "120", "saw"},
         2, "wavebank: render: --note: 120: at or above the Nyquist"},
        {{"render", "bank", "-o", "x.wav", "--seconds", "0", "--note", "60", "saw"}, 2, "wavebank: render: --seconds: 0:"},
        // Numbers as plain decimals only: no hexadecimal, exponent or sign.
        {{"render", "bank", "-o", "x.wav", "--rate", "0x1f40", "--note", "60", "saw"}, 2, "wavebank: render: --rate: 0x1f40:"},
        {{"render", "bank", "-o", "x.wav", "--rate", "8e3", "--note", "60", "saw"}, 2, "wavebank: render: --rate: 8e3:"},
        {{"render", "bank", "-o", "x.wav", "--seconds", "+1", "--note", "60", "saw"}, 2, "wavebank: render: --seconds: +1:"},
        {{"render", "bank", "-o", "x.wav", "--note", "60"}, 2, "wavebank: render: no wave named"},
        {{"render", "bank", "-o", "x.wav", "--note", "60", "tri"}, 1, "wavebank: tri: no such wave in bank"},
        {{"render", "bank", "-o", "x.wav", "--note", "60", "~01saw"}, 1, "wavebank: ~01saw: no such wave in bank"},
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
    import_levelled(dir, 64);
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
    import_levelled(dir, 256);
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
