#include "sound/resample.h"

#include <math.h>
#include <string.h>

namespace {

// kissfft has butterflies of 2, 3, 4 and 5; any other prime factor p costs
// p operations per point. Up to this one that stays cheaper than the three
// transforms of Bluestein's way.
constexpr size_t direct_prime_max = 31;

constexpr double pi = 3.14159265358979323846;

}  // namespace

bool fast_length(size_t n) {
    for (size_t f = 2; f <= direct_prime_max && n > 1; ++f)
        while (n % f == 0) n /= f;
    return n == 1;
}

ComplexDft::~ComplexDft() { release(); }

void ComplexDft::release() {
    kiss_fft_free(direct_);
    kiss_fft_free(forward_);
    kiss_fft_free(backward_);
    direct_ = forward_ = backward_ = nullptr;
    n_ = m_ = 0;
}

bool ComplexDft::init(size_t n, bool inverse) {
    release();
    if (fast_length(n)) {
        direct_ = kiss_fft_alloc(static_cast<int>(n), inverse, nullptr, nullptr);
        if (!direct_) return false;
        n_ = n;
        return true;
    }
    // X[k] = sum x[j] w^(jk) with w = e^(-+2 pi i/n), and jk = (j^2 + k^2 -
    // (k-j)^2) / 2: a chirp times the convolution of the chirped input with
    // the opposite chirp, done as a product of spectra of length m >= 2n - 1.
    size_t m = static_cast<size_t>(kiss_fft_next_fast_size(static_cast<int>(2 * n - 1)));
    forward_ = kiss_fft_alloc(static_cast<int>(m), 0, nullptr, nullptr);
    backward_ = kiss_fft_alloc(static_cast<int>(m), 1, nullptr, nullptr);
    if (!forward_ || !backward_) {
        release();
        return false;
    }
    n_ = n;
    m_ = m;
    chirp_.resize(n);
    const double sign = inverse ? 1 : -1;
    for (size_t j = 0; j < n; ++j) {
        // j^2 mod 2n keeps the angle small, so that it loses no precision.
        unsigned long long sq = static_cast<unsigned long long>(j) * j % (2 * n);
        double angle = sign * pi * static_cast<double>(sq) / static_cast<double>(n);
        chirp_[j].r = static_cast<float>(cos(angle));
        chirp_[j].i = static_cast<float>(sin(angle));
    }
    work_.assign(m, kiss_fft_cpx{0, 0});
    work2_.resize(m);
    chirp_spectrum_.resize(m);
    // The opposite chirp at offsets -(n-1)..(n-1), wrapped around m.
    for (size_t j = 0; j < n; ++j) {
        kiss_fft_cpx c = {chirp_[j].r, -chirp_[j].i};
        work_[j] = c;
        if (j > 0) work_[m - j] = c;
    }
    kiss_fft(forward_, work_.data(), chirp_spectrum_.data());
    return true;
}

void ComplexDft::run(const kiss_fft_cpx* in, kiss_fft_cpx* out) {
    if (direct_) {
        kiss_fft(direct_, in, out);
        return;
    }
    for (size_t j = 0; j < n_; ++j) {
        const kiss_fft_cpx& a = in[j];
        const kiss_fft_cpx& c = chirp_[j];
        work_[j].r = a.r * c.r - a.i * c.i;
        work_[j].i = a.r * c.i + a.i * c.r;
    }
    memset(work_.data() + n_, 0, (m_ - n_) * sizeof work_[0]);
    kiss_fft(forward_, work_.data(), work2_.data());
    for (size_t k = 0; k < m_; ++k) {
        kiss_fft_cpx a = work2_[k];
        const kiss_fft_cpx& b = chirp_spectrum_[k];
        work2_[k].r = a.r * b.r - a.i * b.i;
        work2_[k].i = a.r * b.i + a.i * b.r;
    }
    kiss_fft(backward_, work2_.data(), work_.data());
    const float scale = 1.0f / static_cast<float>(m_);
    for (size_t k = 0; k < n_; ++k) {
        const kiss_fft_cpx& a = work_[k];
        const kiss_fft_cpx& c = chirp_[k];
        out[k].r = (a.r * c.r - a.i * c.i) * scale;
        out[k].i = (a.r * c.i + a.i * c.r) * scale;
    }
}

CycleResampler::~CycleResampler() { release(); }

void CycleResampler::release() {
    kiss_fftr_free(forward_real_);
    kiss_fftr_free(inverse_real_);
    forward_real_ = inverse_real_ = nullptr;
    m_ = l_ = 0;
}

bool CycleResampler::prepare(size_t m, size_t l) {
    if (m_ == m && l_ == l) return true;
    release();
    bool ok;
    if (m % 2 == 0 && fast_length(m / 2)) {
        forward_real_ = kiss_fftr_alloc(static_cast<int>(m), 0, nullptr, nullptr);
        ok = forward_real_ != nullptr;
    } else {
        ok = forward_complex_.init(m, false);
    }
    if (l % 2 == 0 && fast_length(l / 2)) {
        inverse_real_ = kiss_fftr_alloc(static_cast<int>(l), 1, nullptr, nullptr);
        ok = ok && inverse_real_ != nullptr;
    } else {
        ok = ok && inverse_complex_.init(l, true);
    }
    if (!ok) {
        release();
        return false;
    }
    m_ = m;
    l_ = l;
    real_in_.resize(m);
    complex_in_.resize(forward_real_ ? 0 : m);
    spectrum_.resize(forward_real_ ? m / 2 + 1 : m);
    out_spectrum_.resize(inverse_real_ ? l / 2 + 1 : l);
    real_out_.resize(l);
    complex_out_.resize(inverse_real_ ? 0 : l);
    return true;
}

bool CycleResampler::resample(const double* in, size_t m, double* out, size_t l) {
    if (m == l) {
        memcpy(out, in, m * sizeof *out);
        return true;
    }
    if (!prepare(m, l)) return false;
    // The mean comes off before the transform and goes back after it, so
    // that the float transform works on the part that varies only.
    double mean = 0;
    for (size_t i = 0; i < m; ++i) mean += in[i];
    mean /= static_cast<double>(m);
    if (forward_real_) {
        for (size_t i = 0; i < m; ++i) real_in_[i] = static_cast<float>(in[i] - mean);
        kiss_fftr(forward_real_, real_in_.data(), spectrum_.data());
    } else {
        for (size_t i = 0; i < m; ++i) {
            complex_in_[i].r = static_cast<float>(in[i] - mean);
            complex_in_[i].i = 0;
        }
        forward_complex_.run(complex_in_.data(), spectrum_.data());
    }

    // Harmonic k of the cycle is bin k of the input's spectrum and of the
    // output's; the input's length scales the amplitude in, the output's
    // inverse transform has no scale of its own.
    memset(out_spectrum_.data(), 0, out_spectrum_.size() * sizeof out_spectrum_[0]);
    const size_t below_out = (l - 1) / 2;  // the highest harmonic under l/2
    const size_t below_in = m / 2;         // the highest one a cycle of m holds
    size_t top = below_in < below_out ? below_in : below_out;
    const float gain = 1.0f / static_cast<float>(m);
    for (size_t k = 1; k <= top; ++k) {
        kiss_fft_cpx c = spectrum_[k];
        c.r *= gain;
        c.i *= gain;
        // The input's own Nyquist bin, k == m/2 of an even m, is both +k and
        // -k at once: a cosine whose whole amplitude is in the one bin.
        if (2 * k == m) {
            c.r *= 0.5f;
            c.i = 0;
        }
        out_spectrum_[k] = c;
        if (!inverse_real_) {
            out_spectrum_[l - k].r = c.r;
            out_spectrum_[l - k].i = -c.i;
        }
    }
    if (inverse_real_) {
        kiss_fftri(inverse_real_, out_spectrum_.data(), real_out_.data());
        for (size_t i = 0; i < l; ++i) out[i] = mean + real_out_[i];
    } else {
        inverse_complex_.run(out_spectrum_.data(), complex_out_.data());
        for (size_t i = 0; i < l; ++i) out[i] = mean + complex_out_[i].r;
    }
    return true;
}
