#include "sound/harmonics.h"

#include <math.h>

#include <wavetab/oscillator.h>

#include "sound/resample.h"

namespace {

constexpr double pi = 3.14159265358979323846;

// The exact DFT bin b of x[0..n) against tables of cos and sin of 2 pi i / n:
// the angle's index steps by b modulo n, so it never drifts.
void dft_bin(const short* x, size_t n, size_t b, const std::vector<double>& c, const std::vector<double>& s,
             double* re, double* im) {
    double r = 0, q = 0;
    size_t at = 0;
    b %= n;
    for (size_t i = 0; i < n; ++i) {
        r += x[i] * c[at];
        q -= x[i] * s[at];
        at += b;
        if (at >= n) at -= n;
    }
    *re = r;
    *im = q;
}

void unit_circle(size_t n, std::vector<double>* c, std::vector<double>* s) {
    c->resize(n);
    s->resize(n);
    for (size_t i = 0; i < n; ++i) {
        (*c)[i] = cos(2 * pi * static_cast<double>(i) / static_cast<double>(n));
        (*s)[i] = sin(2 * pi * static_cast<double>(i) / static_cast<double>(n));
    }
}

}  // namespace

std::vector<double> harmonic_levels_db(const std::vector<short>& wave) {
    size_t n = wave.size();
    std::vector<double> db(n / 2 + 1, -INFINITY);
    ComplexDft dft;
    if (n == 0 || !dft.init(n, false)) return db;
    std::vector<kiss_fft_cpx> in(n), out(n);
    for (size_t i = 0; i < n; ++i) in[i] = kiss_fft_cpx{static_cast<float>(wave[i]), 0};
    dft.run(in.data(), out.data());
    for (size_t k = 0; k <= n / 2; ++k) {
        double mag = hypot(out[k].r, out[k].i) / static_cast<double>(n);
        // A harmonic's amplitude is twice its bin's, but for DC and, at an
        // even length, the Nyquist bin, which have no mirror.
        if (k != 0 && 2 * k != n) mag *= 2;
        if (mag > 0) db[k] = 20 * log10(mag / 32767.0);
    }
    return db;
}

double ToneMeasure::off_harmonic_db() const {
    double off = total - harmonic;
    if (off < 1e-30) off = 1e-30;
    return 10 * log10(off / harmonic);
}

ToneMeasure measure_tone(const short* x, int rate, int f) {
    size_t n = static_cast<size_t>(rate);
    std::vector<double> c, s;
    unit_circle(n, &c, &s);
    ToneMeasure m;
    for (size_t i = 0; i < n; ++i) m.total += static_cast<double>(x[i]) * x[i];
    m.total /= static_cast<double>(n);
    for (size_t k = 0; k * static_cast<size_t>(f) <= n / 2; ++k) {
        size_t b = k * static_cast<size_t>(f);
        double re, im;
        dft_bin(x, n, b, c, s, &re, &im);
        // Parseval: a bin and its mirror each hold |X|^2 / n^2 of the mean square.
        double p = (re * re + im * im) / (static_cast<double>(n) * static_cast<double>(n));
        if (b != 0 && 2 * b != n) p *= 2;
        m.harmonic += p;
    }
    return m;
}

double NoteSpectrum::spurious_db() const { return 10 * log10(fmax(spurious, 1e-30) / harmonic); }
double NoteSpectrum::spurious_dbfs() const { return 10 * log10(fmax(spurious, 1e-30) / (32767.0 * 32767.0 / 2)); }

bool measure_note(const short* x, size_t n, int rate, double f, double below, NoteSpectrum* out) {
    *out = NoteSpectrum();
    if (n < 2 || n % 2 || !(f > 0)) return false;
    const double beta = 20;
    auto bessel_i0 = [](double v) {
        double sum = 1, term = 1;
        for (int k = 1; k < 200 && term > 1e-17 * sum; ++k) {
            term *= (v / (2 * k)) * (v / (2 * k));
            sum += term;
        }
        return sum;
    };
    kiss_fftr_cfg cfg = kiss_fftr_alloc(static_cast<int>(n), 0, nullptr, nullptr);
    if (!cfg) return false;
    std::vector<kiss_fft_scalar> in(n);
    std::vector<kiss_fft_cpx> bins(n / 2 + 1);
    double norm = bessel_i0(beta), window_power = 0;
    for (size_t i = 0; i < n; ++i) {
        double r = 2.0 * static_cast<double>(i) / static_cast<double>(n - 1) - 1;
        double w = bessel_i0(beta * sqrt(fmax(0, 1 - r * r))) / norm;
        window_power += w * w;
        in[i] = static_cast<kiss_fft_scalar>(x[i] * w);
    }
    kiss_fftr(cfg, in.data(), bins.data());
    kiss_fft_free(cfg);
    // Parseval: a bin and its mirror together hold 2 |X|^2 / (n sum w^2) of
    // the mean square of a steady tone.
    const double hz = static_cast<double>(rate) / static_cast<double>(n);
    const double scale = 1 / (static_cast<double>(n) * window_power);
    const long lobe = 8;
    size_t top = static_cast<size_t>(rate / 2.0 / f);
    std::vector<double> power(top + 1, 0);
    for (size_t b = 1; b <= n / 2; ++b) {
        double p = (static_cast<double>(bins[b].r) * bins[b].r + static_cast<double>(bins[b].i) * bins[b].i) * scale *
                   (2 * b == n ? 1 : 2);
        double at = static_cast<double>(b) * hz;
        long k = lround(at / f);
        if (k >= 1 && static_cast<size_t>(k) <= top && fabs(at - static_cast<double>(k) * f) <= lobe * hz) {
            power[static_cast<size_t>(k)] += p;
            out->harmonic += p;
        } else if (at < below && (k != 0 || at > lobe * hz)) {
            out->spurious += p;
        }
    }
    out->level_db.assign(top + 1, -INFINITY);
    for (size_t k = 1; k <= top; ++k)
        if (power[k] > 0) out->level_db[k] = 10 * log10(2 * power[k] / (32767.0 * 32767.0));
    return true;
}

std::vector<short> ideal_render(const std::vector<short>& wave, int rate, int f, size_t samples) {
    size_t n = wave.size();
    std::vector<double> c, s;
    unit_circle(n, &c, &s);
    std::vector<double> re(n / 2 + 1), im(n / 2 + 1);
    size_t top = 0;
    for (size_t k = 0; k <= n / 2 && static_cast<double>(k) * f < rate / 2.0; ++k) {
        dft_bin(wave.data(), n, k, c, s, &re[k], &im[k]);
        top = k;
    }
    // A harmonic k of the played note turns by k f / rate of a cycle each
    // sample: index k f i modulo rate of a table of rate entries.
    std::vector<double> rc, rs;
    unit_circle(static_cast<size_t>(rate), &rc, &rs);
    std::vector<double> sum(samples, 0);
    for (size_t k = 0; k <= top; ++k) {
        double scale = (k == 0 || 2 * k == n ? 1.0 : 2.0) / static_cast<double>(n);
        double a = re[k] * scale, b = im[k] * scale;
        size_t step = k * static_cast<size_t>(f) % static_cast<size_t>(rate), at = 0;
        for (size_t i = 0; i < samples; ++i) {
            // Re((a + ib) e^(i theta)) with the bin's sign convention.
            sum[i] += a * rc[at] - b * rs[at];
            at += step;
            if (at >= static_cast<size_t>(rate)) at -= static_cast<size_t>(rate);
        }
    }
    std::vector<short> out(samples);
    for (size_t i = 0; i < samples; ++i) out[i] = wavetab::to_sample(sum[i]);
    return out;
}
