// The pitch detector and extraction from a recording, on synthetic notes
// whose every harmonic and period is known: a band-limited wave played at a
// phase that the test integrates itself, with vibrato and noise.
#include <math.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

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
    double snr_db = 0;         // 0: no noise
    // Harmonics up to this share of the Nyquist frequency, at the note's
    // highest pitch.
    double band = 0.8;
    std::function<double(int k, double t)> amp = [](int k, double) { return 1.0 / k; };
    std::function<double(int k)> phase = [](int) { return 0.0; };

    double frequency(double t) const {
        return hz * exp2(vibrato_cents / 1200 * sin(2 * pi * 5 * t));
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
// note's period moves 1.2% within one of its cycles there, and is asked
// for only without vibrato: the cycles either side of the point are not of
// one length to within 0.01 sample.
TEST(Pitch, FindsThePeriodAtThePoint) {
    std::vector<PeriodCase> cases;
    for (double hz : {30.0, 55.0, 110.0, 220.0, 440.0, 1000.0, 2000.0})
        for (int rate : {44100, 48000}) {
            cases.push_back({hz, rate, 0, 0, 0.001});
            cases.push_back({hz, rate, 0, 40, 0.01});
            if (hz > 30) cases.push_back({hz, rate, 20, 40, 0.01});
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

}  // namespace
