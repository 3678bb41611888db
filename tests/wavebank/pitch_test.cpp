// The pitch detector and extraction from a recording, on synthetic notes
// whose every harmonic and period is known: a band-limited wave played at a
// phase that the test integrates itself, with vibrato and noise.
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "import/recording.h"
#include "sound/pitch.h"

namespace {

constexpr double pi = 3.14159265358979323846;

// A note: harmonic k of amplitude amp(k, t) at phase k * cycles(t), where
// t is in seconds; cycles(t) is the count of periods played by t.
struct Note {
    int rate = 44100;
    double seconds = 0.2;
    double hz = 440;
    double vibrato_cents = 0;  // its depth either way, at 5 Hz
    double glide_octaves = 0;  // how far it rises over its length
    double snr_db = 0;         // 0: no noise
    // Harmonics up to this share of the Nyquist frequency, at the note's
    // highest pitch.
    double band = 0.8;
    std::function<double(int k, double t)> amp = [](int k, double) { return 1.0 / k; };
    std::function<double(int k)> phase = [](int) { return 0.0; };

    double frequency(double t) const {
        return hz * exp2(vibrato_cents / 1200 * sin(2 * pi * 5 * t) + glide_octaves * t / seconds);
    }
    int harmonics() const {
        return static_cast<int>(band * rate / 2 / (hz * exp2(vibrato_cents / 1200)));
    }
};

// The periods played by each sample's time, integrated by Simpson's rule
// in steps of a quarter sample.
std::vector<double> cycles_at(const Note& n, size_t count) {
    std::vector<double> c(count);
    double sum = 0;
    const double h = 1.0 / n.rate;
    for (size_t i = 0; i < count; ++i) {
        c[i] = sum;
        const double t = static_cast<double>(i) * h;
        for (int q = 0; q < 4; ++q) {
            double a = t + q * h / 4, b = a + h / 4;
            sum += h / 24 * (n.frequency(a) + 4 * n.frequency((a + b) / 2) + n.frequency(b));
        }
    }
    return c;
}

std::vector<double> play(const Note& n) {
    const size_t count = static_cast<size_t>(n.seconds * n.rate);
    const std::vector<double> cycles = cycles_at(n, count);
    const int top = n.harmonics();
    std::vector<double> x(count, 0);
    std::vector<double> turn_re(top + 1), turn_im(top + 1);
    for (int k = 1; k <= top; ++k) {
        turn_re[k] = cos(n.phase(k));
        turn_im[k] = sin(n.phase(k));
    }
    double power = 0;
    for (size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / n.rate;
        // e^(i k theta) by repeated turns of e^(i theta).
        const double step_re = cos(2 * pi * cycles[i]), step_im = sin(2 * pi * cycles[i]);
        double re = 1, im = 0, v = 0;
        for (int k = 1; k <= top; ++k) {
            double next = re * step_re - im * step_im;
            im = re * step_im + im * step_re;
            re = next;
            v += n.amp(k, t) * (re * turn_im[k] + im * turn_re[k]);
        }
        x[i] = v;
        power += v * v;
    }
    if (n.snr_db > 0) {
        std::mt19937_64 random(7);
        const double sd = sqrt(power / static_cast<double>(count) * pow(10, -n.snr_db / 10));
        for (size_t i = 0; i < count; i += 2) {
            // Box and Muller, on the generator's bits alone.
            double u = (static_cast<double>(random() >> 11) + 1) / 0x1p53, w = static_cast<double>(random() >> 11) / 0x1p53;
            double r = sd * sqrt(-2 * log(u));
            x[i] += r * cos(2 * pi * w);
            if (i + 1 < count) x[i + 1] += r * sin(2 * pi * w);
        }
    }
    return x;
}

PeriodRange note_range(int rate) {
    PeriodRange r;
    r.shortest = 2;
    r.longest = rate / 25.0;
    return r;
}

struct PeriodCase {
    double hz;
    int rate;
    double vibrato_cents, snr_db, within;
};

// The period where the pitch moves fastest under vibrato (the point is at
// a zero of the 5 Hz sine), against the note's own 1 / f there. A 30 Hz
// saw's period moves 36 samples over the fit's window there, and its
// repeat is told mostly by its two or three resets in it, wherever they
// fall: a period within 0.057 sample of 1 / f is what is found at 30 Hz,
// 0.027 at 40 Hz (the rows of 55 Hz and up are within 0.01).
TEST(Pitch, FindsThePeriodAtThePoint) {
    std::vector<PeriodCase> cases;
    for (double hz : {30.0, 40.0, 55.0, 110.0, 220.0, 440.0, 1000.0, 2000.0})
        for (int rate : {44100, 48000}) {
            cases.push_back({hz, rate, 0, 0, 0.001});
            cases.push_back({hz, rate, 0, 40, 0.01});
            cases.push_back({hz, rate, 20, 40, hz >= 55 ? 0.01 : 0.065});
        }
    for (const PeriodCase& c : cases) {
        Note n;
        n.hz = c.hz;
        n.rate = c.rate;
        n.vibrato_cents = c.vibrato_cents;
        n.snr_db = c.snr_db;
        std::vector<double> x = play(n);
        const double at = 0.1 * c.rate;
        Period p;
        std::string reason;
        ASSERT_TRUE(find_period(x.data(), x.size(), at, note_range(c.rate), &p, &reason)) << c.hz << " Hz: " << reason;
        const double want = c.rate / n.frequency(at / c.rate);
        EXPECT_NEAR(p.samples, want, c.within) << c.hz << " Hz at " << c.rate << ", vibrato " << c.vibrato_cents
                                               << " cents, snr " << c.snr_db << " dB; repeat " << p.repeat;
    }
}

// The amplitude of each harmonic of a cycle, by a direct transform in
// doubles: bin k of cycle.size() values.
std::vector<double> harmonic_amplitudes(const std::vector<double>& cycle) {
    const size_t m = cycle.size();
    std::vector<double> amp(m / 2 + 1);
    for (size_t k = 0; k <= m / 2; ++k) {
        double re = 0, im = 0;
        for (size_t i = 0; i < m; ++i) {
            double angle = 2 * pi * static_cast<double>(k * i % m) / static_cast<double>(m);
            re += cycle[i] * cos(angle);
            im -= cycle[i] * sin(angle);
        }
        amp[k] = hypot(re, im) / static_cast<double>(m) * (k == 0 || 2 * k == m ? 1 : 2);
    }
    return amp;
}

// Every harmonic of the note at `t` seconds within 0.1 dB in the cycle,
// and the rest (DC, harmonics the note has not) at -60 dB of its power or
// below.
void expect_harmonics(const Note& n, double t, const std::vector<double>& cycle) {
    std::vector<double> amp = harmonic_amplitudes(cycle);
    double power = 0, rest = 0;
    const int top = n.harmonics();
    ASSERT_LT(top, static_cast<int>(amp.size()));
    for (int k = 1; k <= top; ++k) {
        double want = n.amp(k, t);
        power += want * want / 2;
        EXPECT_NEAR(20 * log10(amp[k] / want), 0, 0.1) << "harmonic " << k << " at " << t << " s";
    }
    for (size_t k = 0; k < amp.size(); ++k)
        if (k == 0 || k > static_cast<size_t>(top)) rest += amp[k] * amp[k] / (k == 0 ? 1 : 2);
    EXPECT_LE(10 * log10(rest / power + 1e-30), -60) << "at " << t << " s";
}

// A known wave of a non-integer period, with harmonics of every phase.
Note known_wave(double hz, int rate) {
    Note n;
    n.hz = hz;
    n.rate = rate;
    n.phase = [](int k) { return 0.7 * k * k; };
    return n;
}

TEST(Extract, OneCycleHasTheWavesHarmonics) {
    for (double hz : {55.0, 110.0, 441.5, 1234.5})
        for (int rate : {44100, 48000}) {
            SCOPED_TRACE(std::to_string(hz) + " Hz at " + std::to_string(rate));
            Note n = known_wave(hz, rate);
            std::vector<double> x = play(n);
            Extraction e;
            e.at_seconds = 0.1;
            std::vector<std::vector<double>> cycles;
            std::string reason;
            ASSERT_TRUE(extract_cycles(x, rate, e, &cycles, &reason)) << reason;
            ASSERT_EQ(cycles.size(), 1u);
            expect_harmonics(n, 0.1, cycles[0]);
            // It starts where its fundamental rises through zero: bin 1 a sine's.
            double re = 0, im = 0;
            const size_t m = cycles[0].size();
            for (size_t i = 0; i < m; ++i) {
                re += cycles[0][i] * cos(2 * pi * i / m);
                im -= cycles[0][i] * sin(2 * pi * i / m);
            }
            EXPECT_NEAR(atan2(im, re), -pi / 2, 1e-4);
        }
}

// The `frames` frames extracted from x, none where extraction fails.
std::vector<std::vector<double>> frames_of(const std::vector<double>& x, int rate, long long frames) {
    Extraction e;
    e.frames = frames;
    std::vector<std::vector<double>> cycles;
    std::string reason;
    EXPECT_TRUE(extract_cycles(x, rate, e, &cycles, &reason)) << reason;
    return cycles;
}

// A note whose brightness fades (its upper harmonics by up to 30% over
// the half second): each frame has the harmonics of the
// note at its own time, and neighbours are in phase, so that a morph
// between them keeps their power.
TEST(Extract, FramesFollowTheNote) {
    Note n = known_wave(220.5, 44100);
    n.seconds = 0.5;
    const int top = n.harmonics();
    n.amp = [top](int k, double t) { return (1 - 0.6 * t * k / top) / k; };
    const std::vector<std::vector<double>> cycles = frames_of(play(n), n.rate, 6);
    ASSERT_EQ(cycles.size(), 6u);
    for (size_t i = 0; i < cycles.size(); ++i) {
        expect_harmonics(n, n.seconds * (i + 0.5) / 6, cycles[i]);
        if (i == 0) continue;
        double a = 0, b = 0, mix = 0;
        for (size_t j = 0; j < cycles[i].size(); ++j) {
            a += cycles[i - 1][j] * cycles[i - 1][j];
            b += cycles[i][j] * cycles[i][j];
            double m = (cycles[i - 1][j] + cycles[i][j]) / 2;
            mix += m * m;
        }
        EXPECT_GT(mix, 0.99 * (a + b) / 2) << "frames " << i - 1 << " and " << i;
    }
}

// A note that glides half an octave: each frame's period is looked for
// afresh where it has moved too far from the last frame's for the fit to
// start from it, and each frame holds the note's pitch at its time, its
// fundamental the strongest of its harmonics and the rest of the power
// where the harmonics are.
TEST(Extract, FramesFollowAGlide) {
    Note n = known_wave(200, 48000);
    n.seconds = 0.5;
    n.glide_octaves = 0.5;
    n.band = 0.8 / exp2(n.glide_octaves);
    const std::vector<std::vector<double>> cycles = frames_of(play(n), n.rate, 4);
    ASSERT_EQ(cycles.size(), 4u);
    for (size_t i = 0; i < cycles.size(); ++i) {
        std::vector<double> amp = harmonic_amplitudes(cycles[i]);
        double all = 0, harmonic = 0;
        for (size_t k = 1; k < amp.size(); ++k) all += amp[k] * amp[k];
        for (int k = 1; k <= n.harmonics(); ++k) harmonic += amp[k] * amp[k];
        EXPECT_NEAR(20 * log10(amp[1]), 0, 0.1) << "frame " << i;
        EXPECT_LE(10 * log10(1 - harmonic / all + 1e-30), -40) << "frame " << i;
    }
}

// Frames are spread over the note, not over the silence around it, where
// there is no pitch to find.
TEST(Extract, FramesSkipTheSilenceAroundTheNote) {
    Note n = known_wave(330, 48000);
    std::vector<double> x(n.rate / 10, 0.0), note = play(n);
    x.insert(x.end(), note.begin(), note.end());
    x.insert(x.end(), n.rate / 10, 0.0);
    Extraction e;
    e.frames = 4;
    std::vector<std::vector<double>> cycles;
    std::string reason;
    ASSERT_TRUE(extract_cycles(x, n.rate, e, &cycles, &reason)) << reason;
    for (size_t i = 0; i < cycles.size(); ++i) expect_harmonics(n, n.seconds * (i + 0.5) / 4, cycles[i]);
}

// What has no clear pitch is refused, saying what was measured.
TEST(Extract, RefusesWhatHasNoClearPitch) {
    const int rate = 44100;
    std::mt19937_64 random(3);
    std::vector<double> noise(rate / 4);
    for (double& v : noise) v = static_cast<double>(random() >> 11) / 0x1p53 - 0.5;
    std::vector<double> chord(rate / 4);
    for (size_t i = 0; i < chord.size(); ++i)
        for (double hz : {261.63, 329.63, 392.00})
            chord[i] += sin(2 * pi * hz * static_cast<double>(i) / rate);
    Note short_note = known_wave(110, rate);
    short_note.seconds = 0.015;
    const struct {
        const char* what;
        std::vector<double> x;
        const char* reason;
    } cases[] = {
        {"noise", noise, "at 0.125 seconds: no clear pitch: the best period, "},
        {"chord", chord, "at 0.125 seconds: no clear pitch: the best period, "},
        {"silence", std::vector<double>(rate / 4, 0.0), "at 0.125 seconds: silent"},
        {"too short", play(short_note), "at 0.007 seconds: too short: 661 samples, where a period of 400.9 needs "},
    };
    for (const auto& c : cases) {
        Extraction e;
        e.frames = 1;
        std::vector<std::vector<double>> cycles;
        std::string reason;
        EXPECT_FALSE(extract_cycles(c.x, rate, e, &cycles, &reason)) << c.what;
        EXPECT_EQ(reason.substr(0, strlen(c.reason)), c.reason) << c.what << ": " << reason;
    }
}

// A file read as one cycle that repeats well within itself: a note cut from
// a recording (k whole periods or k + d, clean, with noise or vibrato) is
// refused; a cycle whose harmonics are mostly multiples of k, or near them,
// repeats nearly as closely within and is one.
TEST(Recording, RepeatsWithinTellsANoteFromACycle) {
    const int rate = 44100;
    struct Case {
        std::string what;
        std::vector<double> x;
        bool note;
    };
    std::vector<Case> cases;
    // Harmonics k, 2k, 3k and a weaker one j off their multiples, whose
    // share of the power p_j / sum p makes the repeat at 600 / k fall short
    // by p_j / sum p (1 - cos(2 pi j / k)): 0.015 down to 0.002. In 16-bit
    // values, as a file holds them.
    auto on_16_bits = [](std::vector<double> x) {
        for (double& v : x) v = round(v * 16000) / 32768;
        return x;
    };
    for (int k : {4, 7, 13, 20})
        for (int j : {1, k + 1, 2 * k - 1})
            for (double shortfall : {0.015, 0.005, 0.002}) {
                const double base = (1 + 0.25 + 0.09) / 2, off = shortfall / (1 - cos(2 * pi * j / k));
                const double a = sqrt(2 * base * off / (1 - off));
                std::vector<double> x(600);
                for (size_t i = 0; i < x.size(); ++i) {
                    const double t = 2 * pi * static_cast<double>(i) / 600;
                    x[i] = 0.5 * (sin(k * t) + 0.5 * sin(2 * k * t + 1) + 0.3 * sin(3 * k * t + 2) + a * sin(j * t + 0.3));
                }
                cases.push_back({"a cycle of harmonics of " + std::to_string(k) + " and " + std::to_string(j) +
                                     ", repeating to 1 - " + std::to_string(shortfall),
                                 on_16_bits(x), false});
            }
    // Cycles of the import benchmark: four harmonics of 600, (26, 39, 12,
    // 25) for wave 15, near multiples of 13 or 14 (13.5: 14, 27, 40, 13).
    for (int w : {15, 137, 156, 381}) {
        std::vector<double> x(600, 0.0);
        for (int j = 0; j < 4; ++j)
            for (size_t i = 0; i < x.size(); ++i)
                x[i] += 0.5 / (j + 1) *
                        sin(2 * pi * (1 + (w * 7 + j * 13) % 40) * static_cast<double>(i) / 600 + (w + j) * 0.7);
        cases.push_back({"the benchmark's wave " + std::to_string(w), on_16_bits(x), false});
    }
    // Ten bumps, the first or the last one taller: they repeat but where
    // the taller one meets its neighbour, which falls next to the file's
    // end, either side of it.
    for (int taller : {0, 9}) {
        std::vector<double> x(600);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = (static_cast<int>(i / 60) == taller ? 0.6 : 0.5) * pow(sin(pi * static_cast<double>(i % 60) / 60), 4);
        cases.push_back({"ten bumps, number " + std::to_string(taller + 1) + " taller", on_16_bits(x), false});
    }
    // Notes of a saw at about 220 Hz, k + d periods long.
    for (int k = 4; k <= 20; ++k)
        for (double d : {0.0, 0.01, 0.1, 0.3, 0.5})
            for (int kind = 0; kind < 3; ++kind) {
                const double periods = k + d, samples = round(periods * rate / 220.0);
                Note n;
                n.hz = periods * rate / samples;
                n.seconds = (samples + 0.5) / rate;
                n.snr_db = kind == 1 ? 40 : 0;
                n.vibrato_cents = kind == 2 ? 20 : 0;
                cases.push_back({"a note of " + std::to_string(periods) + " periods" +
                                     (kind == 1 ? ", 40 dB of noise" : kind == 2 ? ", vibrato" : ""),
                                 play(n), true});
            }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each repeats within as closely as the check looks at.
        PeriodRange range;
        range.longest = static_cast<double>(c.x.size()) / 1.5;
        Period p;
        std::string reason;
        ASSERT_TRUE(find_repeat(c.x.data(), c.x.size(), range, &p, &reason)) << reason;
        EXPECT_GE(p.repeat, 0.98);
        reason.clear();
        EXPECT_EQ(repeats_within(c.x, rate, &reason), c.note) << reason;
        if (c.note) EXPECT_EQ(reason.substr(0, 14), "repeats every ");
    }
}

}  // namespace
