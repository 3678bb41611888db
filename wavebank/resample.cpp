#include "resample.h"

#include <string.h>

CycleResampler::~CycleResampler() {
    kiss_fft_free(forward_);
    kiss_fft_free(inverse_);
}

bool CycleResampler::prepare(size_t m, size_t l) {
    if (forward_ && m == m_ && l == l_) return true;
    kiss_fft_free(forward_);
    kiss_fft_free(inverse_);
    // Complex transforms: kissfft's real one takes even lengths only, and a
    // cycle may have any.
    forward_ = kiss_fft_alloc(static_cast<int>(m), 0, nullptr, nullptr);
    inverse_ = kiss_fft_alloc(static_cast<int>(l), 1, nullptr, nullptr);
    if (!forward_ || !inverse_) {
        kiss_fft_free(forward_);
        kiss_fft_free(inverse_);
        forward_ = inverse_ = nullptr;
        return false;
    }
    m_ = m;
    l_ = l;
    time_.resize(m);
    spectrum_.resize(m);
    out_spectrum_.resize(l);
    out_time_.resize(l);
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
    for (size_t i = 0; i < m; ++i) {
        time_[i].r = static_cast<float>(in[i] - mean);
        time_[i].i = 0;
    }
    kiss_fft(forward_, time_.data(), spectrum_.data());

    // Harmonic k of the cycle is bin k of the input's spectrum and of the
    // output's; the input's length scales the amplitude in, the output's
    // inverse transform has no scale of its own.
    memset(out_spectrum_.data(), 0, l * sizeof out_spectrum_[0]);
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
        out_spectrum_[l - k].r = c.r;
        out_spectrum_[l - k].i = -c.i;
    }
    kiss_fft(inverse_, out_spectrum_.data(), out_time_.data());
    for (size_t i = 0; i < l; ++i) out[i] = mean + out_time_[i].r;
    return true;
}
