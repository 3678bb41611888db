// A wavetable swept from its first frame to its last while it plays, as a
// synth's position knob turns: wavebank render through the real binary,
// measured window by window for what lies off the note's harmonics.
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sndfile.h>
#include <wavetab/oscillator.h>

#include "sound/band_levels.h"
#include "bank_levels.h"
#include "bank_run.h"
#include "sound/harmonics.h"
#include "helpers.h"
#include "bank/read_bank.h"
#include "sound/notes.h"
#include "sound/resample.h"
#include "bank/wave_writer.h"

namespace {

constexpr size_t frame_length = 2048;
constexpr int table_frames = 16;
constexpr int rate = 48000;
constexpr size_t window = 16384;

// Frame k of the table: a sine morphing to a naive saw, both of a 20000
// peak and no DC, k/15 of the way. The saw falls, so that its fundamental
// is in phase with the sine's and the note keeps its loudness all the way
// (a rising one cancels the fundamental near frame 9, where the measure,
// taken against a note 9 dB quieter, finds the 16-bit floor at -81 dB).
std::vector<short> morph_frame(int k) {
    std::vector<short> v(frame_length);
    double t = k / static_cast<double>(table_frames - 1);
    for (size_t i = 0; i < frame_length; ++i) {
        double sine = sin(2 * M_PI * static_cast<double>(i) / frame_length);
        // Centred on zero: a DC that grew with the sweep would be a slow
        // drift the measure rightly finds (bin 1, -63 dB).
        double saw = 1 - (2.0 * static_cast<double>(i) + 1) / frame_length;
        v[i] = static_cast<short>(lround(20000 * ((1 - t) * sine + t * saw)));
    }
    return v;
}

std::string frame_name(int k) {
    char name[16];
    snprintf(name, sizeof name, "morph_%02d", k);
    return name;
}

// A bank of the table morph (morph_00 ... morph_15) and the waves saw and
// square, written as wave files, as import writes them.
void write_morph_bank(const std::string& bank) {
    ASSERT_EQ(mkdir(bank.c_str(), 0777), 0);
    auto put = [&](const std::string& name, const std::vector<short>& values) {
        std::string text;
        append_wave_text(values.data(), values.size(), &text);
        write_file(bank + "/" + name + ".h", text);
    };
    for (int k = 0; k < table_frames; ++k) put(frame_name(k), morph_frame(k));
    std::vector<short> saw = morph_frame(table_frames - 1), square(frame_length);
    for (size_t i = 0; i < frame_length; ++i) square[i] = i < frame_length / 2 ? 20000 : -20000;
    put("saw", saw);
    put("square", square);
}

// The power below 20 kHz farther than min(60 Hz, f0/3) from every harmonic
// of f0, relative to the power near the harmonics, in dB, of `window`
// samples from x through a 4-term Blackman-Harris window. A harmonic whose
// level changes while the window lasts spreads only within a few hertz of
// it; a click, a step or an alias spreads far wider. The window's own
// leakage past 6 bins (17.6 Hz, within f0/3 of the lowest A) sits about
// 90 dB down.
class OffHarmonic {
public:
    OffHarmonic() : taper_(window), in_(window), out_(window) {
        dft_.init(window, false);
        for (size_t i = 0; i < window; ++i) {
            double x = 2 * M_PI * static_cast<double>(i) / window;
            taper_[i] = 0.35875 - 0.48829 * cos(x) + 0.14128 * cos(2 * x) - 0.01168 * cos(3 * x);
        }
    }

    double measure(const short* x, double f0) {
        for (size_t i = 0; i < window; ++i) in_[i] = kiss_fft_cpx{static_cast<float>(x[i] * taper_[i]), 0};
        dft_.run(in_.data(), out_.data());
        double near_width = std::min(60.0, f0 / 3), on = 0, off = 0;
        for (size_t b = 1; b < window / 2; ++b) {
            double f = static_cast<double>(b) * rate / window;
            double k = std::max(1.0, floor(f / f0 + 0.5));
            double p = static_cast<double>(out_[b].r) * out_[b].r + static_cast<double>(out_[b].i) * out_[b].i;
            if (fabs(f - k * f0) <= near_width)
                on += p;
            else if (f < 20000)
                off += p;
        }
        return 10 * log10((off + 1e-30) / on);
    }

private:
    std::vector<double> taper_;
    std::vector<kiss_fft_cpx> in_, out_;
    ComplexDft dft_;
};

// The worst window of each note: windows of `window` samples every half
// window from the note's start, and one ending at its end.
std::vector<double> worst_per_note(const std::vector<short>& x, const std::vector<int>& notes, size_t note_len) {
    OffHarmonic measure;
    std::vector<double> worst;
    for (size_t n = 0; n < notes.size(); ++n) {
        const short* note = x.data() + n * note_len;
        double f0 = midi_note_frequency(notes[n]);
        double w = -INFINITY;
        for (size_t at = 0;; at += window / 2) {
            if (at + window > note_len) at = note_len - window;
            w = std::max(w, measure.measure(note + at, f0));
            if (at + window == note_len) break;
        }
        worst.push_back(w);
    }
    return worst;
}

// Every A from 55 to 7040 Hz.
const std::vector<int> every_a = {33, 45, 57, 69, 81, 93, 105, 117};

// The figure a sweep must hold in every window, and how far the same
// measure puts a sweep that switches frames without blending.
constexpr double clean_db = -80;
constexpr double switched_at_least_db = -60;

// A sweep of the 16 frames from the first to the last over 3 s, at every
// A from 55 to 7040 Hz, through wavebank render with its full levels and
// its compact ones: clean in every window. The same measure on the same
// sweep played by switching to the nearest frame below, without a blend,
// finds the steps at every note.
TEST(Sweep, EveryWindowOfASweepIsCleanAndSwitchingFramesIsNot) {
    ScopedTempDir dir;
    write_morph_bank(dir / "bank");
    const double seconds = 3;
    const size_t note_len = static_cast<size_t>(seconds * rate);
    std::string list;
    for (int n : every_a) list += (list.empty() ? "" : ",") + std::to_string(n);

    for (const char* setting : {"full", "compact"}) {
        std::vector<std::string> args = {"render", "bank", "-o", "sweep.wav", "--seconds", "3", "--note", list,
                                         "--position", "0:15", "morph"};
        if (strcmp(setting, "compact") == 0) args.push_back("--compact");
        BankRun r = run_wavebank(dir.path(), args);
        ASSERT_EQ(r.status, 0) << r.err;
        std::vector<short> x = read_wav(dir / "sweep.wav");
        ASSERT_EQ(x.size(), every_a.size() * note_len);
        std::vector<double> worst = worst_per_note(x, every_a, note_len);
        for (size_t n = 0; n < every_a.size(); ++n) {
            printf("sweep, %s levels, %7.1f Hz: worst window %.1f dB\n", setting, midi_note_frequency(every_a[n]),
                   worst[n]);
            EXPECT_LE(worst[n], clean_db) << setting << ", note " << every_a[n];
        }
    }

    // The same table, levels and line of positions, each sample played
    // from the frame at or below the position alone, the phase running on.
    Bank bank;
    std::vector<short> table;
    std::string line;
    ASSERT_TRUE(read_whole_bank((dir / "bank").c_str(), &bank, &table, &line)) << line;
    ASSERT_EQ(bank.tables.size(), 1u);
    BankLevels levels;
    ASSERT_TRUE(make_bank_levels(bank, table, LevelSetting::full, &levels));
    const wavetab::Levels view = levels.view();
    wavetab::TableOscillator tosc;
    ASSERT_TRUE(tosc.set_table(view, bank.tables[0].first, bank.tables[0].frames));
    std::vector<short> stepped;
    for (int n : every_a) {
        tosc.set_phase(0);
        tosc.set_frequency(midi_note_frequency(n), rate);
        for (size_t i = 0; i < note_len; ++i) {
            double position = 15.0 * static_cast<double>(i) / static_cast<double>(note_len - 1);
            tosc.set_position(static_cast<float>(floor(position)));
            stepped.push_back(wavetab::to_sample(tosc.next()));
        }
    }
    std::vector<double> worst = worst_per_note(stepped, every_a, note_len);
    for (size_t n = 0; n < every_a.size(); ++n) {
        printf("frames switched, %7.1f Hz: worst window %.1f dB\n", midi_note_frequency(every_a[n]), worst[n]);
        EXPECT_GT(worst[n], switched_at_least_db) << "note " << every_a[n];
    }
}

// A table plays at the position given, a fraction blending the two frames
// around it: the fundamental and the second harmonic of the morph at its
// first frame, halfway and its last, against those of the blend of a sine
// and a falling saw (harmonic k of the saw at 2/(pi k) of its peak). The
// table is found by its name in any letter case.
TEST(RenderTable, PlaysAtTheFramePositionGiven) {
    ScopedTempDir dir;
    write_morph_bank(dir / "bank");
    struct Case {
        const char* position;
        const char* name;
        double t;  // of the way from the sine to the saw
    } cases[] = {{"0", "morph", 0}, {"7.5", "MORPH", 0.5}, {"15", "morph", 1}, {"3.75:3.75", "morph", 0.25}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        BankRun r = run_wavebank(dir.path(), {"render", "bank", "-o", "n.wav", "--seconds", "1.2", "--note", "57",
                                              "--position", c.position, c.name});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "1 note rendered in n.wav\n");
        std::vector<short> x = read_wav(dir / "n.wav");
        ASSERT_EQ(x.size(), 57600u);
        NoteSpectrum note;
        ASSERT_TRUE(measure_note(x.data() + 4800, 48000, rate, 220, 20000, &note));
        double h1 = 20000 * ((1 - c.t) + c.t * 2 / M_PI), h2 = 20000 * c.t / M_PI;
        EXPECT_NEAR(note.level_db[1], 20 * log10(h1 / 32767), 0.05);
        if (c.t == 0)
            EXPECT_LT(note.level_db[2], -90);
        else
            EXPECT_NEAR(note.level_db[2], 20 * log10(h2 / 32767), 0.05);
        EXPECT_LT(note.spurious_db(), -88);
    }
}

// A position is checked against every table named, needs a table to play,
// and is a plain decimal; a name that is neither a wave nor a table is
// answered with what the bank has, on one line, a long list cut short; a
// table whose levels would take more memory than render holds is refused
// before a sample is made.
TEST(RenderTable, Refusals) {
    ScopedTempDir dir;
    write_morph_bank(dir / "bank");
    ASSERT_EQ(mkdir((dir / "many").c_str(), 0777), 0);
    std::vector<short> short_wave(64, 0);
    std::string text;
    append_wave_text(short_wave.data(), short_wave.size(), &text);
    for (int k = 1; k <= 7; ++k) {
        write_file(dir / ("many/w" + std::to_string(k) + ".h"), text);
        if (k <= 6)
            for (int f = 0; f < 2; ++f)
                write_file(dir / ("many/t" + std::to_string(k) + "_" + std::to_string(f) + ".h"), text);
    }
    // A table whose frames' levels render would not hold: 10 frames of
    // 65536 values, 2.1 MiB of levels each.
    ASSERT_EQ(mkdir((dir / "huge").c_str(), 0777), 0);
    std::vector<short> long_wave(65536, 0);
    text.clear();
    append_wave_text(long_wave.data(), long_wave.size(), &text);
    for (int f = 0; f < 10; ++f) write_file(dir / ("huge/big_" + std::to_string(f) + ".h"), text);
    const std::string not_position = ": not a frame position FROM or FROM:TO (plain decimals, 0 the first frame)";
    struct Case {
        std::vector<std::string> args;  // after render -o x.wav --note 60
        int status;
        std::string first_line;
    } cases[] = {
        {{"bank", "--position", "16", "morph"}, 2,
         "wavebank: render: --position: 16: past the last frame of morph, 15 (frames count from 0)"},
        {{"bank", "--position", "0:15.5", "saw", "morph"}, 2,
         "wavebank: render: --position: 15.5: past the last frame of morph, 15 (frames count from 0)"},
        // Past the last frame by less than a shortened figure would show:
        // the value as given.
        {{"bank", "--position", "15.0000000001", "morph"}, 2,
         "wavebank: render: --position: 15.0000000001: past the last frame of morph, 15 (frames count from 0)"},
        {{"bank", "--position", "0:0015.000001000", "morph"}, 2,
         "wavebank: render: --position: 0015.000001000: past the last frame of morph, 15 (frames count from 0)"},
        {{"bank", "--position", "7.5", "saw"}, 2,
         "wavebank: render: --position: no table named: a position is a frame of a table (the bank has table morph "
         "(16 frames) and waves saw, square)"},
        {{"bank", "--position", "-1", "morph"}, 2, "wavebank: render: --position: -1" + not_position},
        {{"bank", "--position", "1:", "morph"}, 2, "wavebank: render: --position: 1:" + not_position},
        {{"bank", "--position", ":3", "morph"}, 2, "wavebank: render: --position: :3" + not_position},
        {{"bank", "--position", "1:2:3", "morph"}, 2, "wavebank: render: --position: 1:2:3" + not_position},
        {{"bank", "--position", "1e1", "morph"}, 2, "wavebank: render: --position: 1e1" + not_position},
        {{"bank", "tri"}, 1, "wavebank: tri: no such wave or table in bank; it has table morph (16 frames) and waves saw, square"},
        {{"bank", "morph_16"}, 1, "wavebank: morph_16: no such wave or table in bank; it has table morph (16 frames) and waves saw, square"},
        {{"huge", "big"}, 1,
         "wavebank: big: its 10 frames' levels would take 21.0 MiB, more than the 20 MiB render holds for a table "
         "(it holds 9 frames of this length)"},
        {{"many", "x"}, 1,
         "wavebank: x: no such wave or table in many; it has tables t1 (2 frames), t2 (2 frames), t3 (2 frames), "
         "t4 (2 frames), t5 (2 frames), ... (6 in all) and waves w1, w2, w3, w4, w5, ... (7 in all)"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"render", "-o", "x.wav", "--note", "60"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        BankRun r = run_wavebank(dir.path(), args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.first_line);
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(exists(dir / "x.wav"));
    }
}

}  // namespace
