// A single cycle taken to another length as one period of a periodic
// signal: its spectrum, cut at the new length's Nyquist frequency, and
// synthesised again at the new length. Interpolation between samples, or a
// resampler for streams, which sees the cycle as a finite signal, would
// alias and smear the harmonics; this keeps every one that fits exactly.
#ifndef WAVEBANK_RESAMPLE_H
#define WAVEBANK_RESAMPLE_H

#include <stddef.h>

#include <vector>

#include <kiss_fft.h>
#include <kiss_fftr.h>

// A complex transform of any length, unscaled. kissfft's own costs a prime
// factor p of the length p operations per point, so a length of a large
// prime factor (a cycle of 601 or 65521 samples) would take seconds;
// those go through Bluestein's chirp, a convolution of a length kissfft
// does fast.
class ComplexDft {
public:
    ComplexDft() = default;
    ~ComplexDft();
    ComplexDft(const ComplexDft&) = delete;
    ComplexDft& operator=(const ComplexDft&) = delete;

    bool init(size_t n, bool inverse);
    // in and out hold n points each and do not overlap.
    void run(const kiss_fft_cpx* in, kiss_fft_cpx* out);

private:
    void release();
    size_t n_ = 0, m_ = 0;
    kiss_fft_cfg direct_ = nullptr, forward_ = nullptr, backward_ = nullptr;
    std::vector<kiss_fft_cpx> chirp_, chirp_spectrum_, work_, work2_;
};

class CycleResampler {
public:
    CycleResampler() = default;
    ~CycleResampler();
    CycleResampler(const CycleResampler&) = delete;
    CycleResampler& operator=(const CycleResampler&) = delete;

    // Writes out[0..l) from in[0..m): the harmonics below l/2 of the cycle
    // (and below m/2: a cycle of m samples holds no higher ones), none above.
    // m == l copies. Returns false only when the transforms cannot be
    // allocated. Transforms are kept for the next call of the same lengths.
    bool resample(const double* in, size_t m, double* out, size_t l);

private:
    bool prepare(size_t m, size_t l);
    void release();
    // kissfft's real transforms take even lengths whose half it does fast;
    // other lengths go through the complex transform.
    kiss_fftr_cfg forward_real_ = nullptr, inverse_real_ = nullptr;
    ComplexDft forward_complex_, inverse_complex_;
    size_t m_ = 0, l_ = 0;
    std::vector<kiss_fft_scalar> real_in_, real_out_;
    std::vector<kiss_fft_cpx> complex_in_, spectrum_, out_spectrum_, complex_out_;
};

// Whether kissfft transforms a complex sequence of length n fast: its
// prime factors are all small.
bool fast_length(size_t n);

#endif
