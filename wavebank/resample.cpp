#include "resample.h"

#include <string.h>

CycleResampler::~CycleResampler() { release(); }

void CycleResampler::release() {
    kiss_fftr_free(forward_real_);
    kiss_fftr_free(inverse_real_);
    kiss_fft_free(forward_complex_);
    kiss_fft_free(inverse_complex_);
    forward_real_ = inverse_real_ = nullptr;
    forward_complex_ = inverse_complex_ = nullptr;
    m_ = l_ = 0;
}

bool CycleResampler::prepare(size_t m, size_t l) {
    if (m_ == m && l_ == l) return true;
    release();
    bool ok;
    if (m % 2 == 0) {
        forward_real_ = kiss_fftr_alloc(static_cast<int>(m), 0, nullptr, nullptr);
        ok = forward_real_ != nullptr;
    } else {
        forward_complex_ = kiss_fft_alloc(static_cast<int>(m), 0, nullptr, nullptr);
        ok = forward_complex_ != nullptr;
    }
    if (l % 2 == 0) {
        inverse_real_ = kiss_fftr_alloc(static_cast<int>(l), 1, nullptr, nullptr);
        ok = ok && inverse_real_ != nullptr;
    } else {
        inverse_complex_ = kiss_fft_alloc(static_cast<int>(l), 1, nullptr, nullptr);
        ok = ok && inverse_complex_ != nullptr;
    }
    if (!ok) {
        release();
        return false;
    }
    m_ = m;
    l_ = l;
    real_in_.resize(m);
    complex_in_.resize(m % 2 ? m : 0);
    spectrum_.resize(m % 2 ? m : m / 2 + 1);
    out_spectrum_.resize(l % 2 ? l : l / 2 + 1);
    real_out_.resize(l);
    complex_out_.resize(l % 2 ? l : 0);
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
        kiss_fft(forward_complex_, complex_in_.data(), spectrum_.data());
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
        kiss_fft(inverse_complex_, out_spectrum_.data(), complex_out_.data());
        for (size_t i = 0; i < l; ++i) out[i] = mean + complex_out_[i].r;
    }
    return true;
}
