// A polyphase windowed-sinc oscillator of N taps, for measuring what a
// longer kernel than the B-spline costs and gives (bench/fir_cost.sh): the
// same struct runs on the Cortex-M4F under QEMU (bench/fir_cost.cpp, its
// instructions a sample) and on the host (bench/sound_quality.cpp --kernels,
// its spurious) with the same integer sums, wrapping at 32 bits as SMLAD
// does. Bench-only: the oscillator header has no such kernel.
#ifndef WAVETAB_BENCH_FIR_KERNEL_H
#define WAVETAB_BENCH_FIR_KERNEL_H

#include <math.h>
#include <stdint.h>
#include <string.h>

#if defined(__ARM_FEATURE_DSP)
#include <arm_acle.h>
#endif

namespace fir {

constexpr double pi = 3.14159265358979323846;  // newlib's strict C++ mode has no M_PI

// I0, the modified Bessel function of the first kind, for the Kaiser window.
inline double bessel_i0(double x) {
    double sum = 1, term = 1;
    for (int k = 1; k < 60 && term > 1e-17 * sum; ++k) {
        term *= (x / (2 * k)) * (x / (2 * k));
        sum += term;
    }
    return sum;
}

// Tap k of N at a fraction t of the way from value i to value i + 1 weighs
// value i - N/2 + 1 + k: a sinc cut off at half the level's rate, under a
// Kaiser window of `beta` as wide as the taps.
inline double tap(int taps, int k, double t, double beta) {
    double x = k - taps / 2 + 1 - t, r = x / (taps / 2.0);
    double w = r * r < 1 ? bessel_i0(beta * sqrt(1 - r * r)) / bessel_i0(beta) : 0;
    return (x == 0 ? 1 : sin(pi * x) / (pi * x)) * w;
}

// phases + 1 rows of `taps` Q15 coefficients, row p for t = p / phases (the
// last one is row 0 a value on, for blending between rows). Each row is
// scaled to a gain of 1 at DC before rounding: the rows' differing gains
// would otherwise modulate the note at the rate the phase sweeps them.
inline void make_table(int taps, int phases, double beta, int16_t* table) {
    for (int p = 0; p <= phases; ++p) {
        double row[32], sum = 0;
        for (int k = 0; k < taps; ++k) sum += row[k] = tap(taps, k, static_cast<double>(p) / phases, beta);
        for (int k = 0; k < taps; ++k) table[p * taps + k] = static_cast<int16_t>(lround(row[k] / sum * 32767));
    }
}

inline uint32_t pair(const int16_t* p) {
    uint32_t v;
    memcpy(&v, p, sizeof v);  // LDR: the Cortex-M4 loads a halfword pair from any even address
    return v;
}

// Two 16x16 products added to acc, wrapping at 32 bits: one SMLAD on a chip
// with ARM's DSP multiplies.
inline uint32_t smlad(uint32_t a, uint32_t b, uint32_t acc) {
#if defined(__ARM_FEATURE_DSP)
    return static_cast<uint32_t>(__smlad(a, b, static_cast<int32_t>(acc)));
#else
    return acc + static_cast<uint32_t>(static_cast<int16_t>(a) * static_cast<int16_t>(b)) +
           static_cast<uint32_t>(static_cast<int16_t>(a >> 16) * static_cast<int16_t>(b >> 16));
#endif
}

// N taps played from a level of `length` values; a table of 2^bits phases,
// blended linearly between two rows (Blend) or the nearest row below taken.
template <int N, bool Blend>
struct Oscillator {
    const int16_t* wave;
    uint32_t length;
    const int16_t* table;
    int bits;
    uint32_t phase = 0, increment = 0;

    __attribute__((noinline, cold)) const int16_t* gather(int32_t start, int16_t* row) const {
        uint32_t at = static_cast<uint32_t>(start < 0 ? start + static_cast<int32_t>(length) : start);
        for (int k = 0; k < N; ++k, ++at) row[k] = wave[at < length ? at : at - length];
        return row;
    }

    float next() {
        uint64_t position = static_cast<uint64_t>(phase) * length;
        phase += increment;
        uint32_t i = static_cast<uint32_t>(position >> 32), fraction = static_cast<uint32_t>(position);
        const int16_t* c = table + (fraction >> (32 - bits)) * N;
        int32_t start = static_cast<int32_t>(i) - (N / 2 - 1);
        const int16_t* x = wave + start;
        int16_t wrapped[N];
        // Near either end of the level the taps wrap round it: the values
        // gathered into a row of their own, out of line so that the common
        // path keeps its registers.
        if (start < 0 || start + N > static_cast<int32_t>(length)) x = gather(start, wrapped);
        uint32_t a = 0, b = 0;
        for (int k = 0; k < N; k += 2) {
            uint32_t v = pair(x + k);
            a = smlad(v, pair(c + k), a);
            if (Blend) b = smlad(v, pair(c + N + k), b);
        }
        int32_t y = static_cast<int32_t>(a);
        if (Blend) {
            // The fraction's bits below the row's, as 31 bits: an SMULL.
            int32_t t = static_cast<int32_t>((fraction << bits) >> 1);
            y += static_cast<int32_t>((static_cast<int64_t>(static_cast<int32_t>(b - a)) * t) >> 31);
        }
        return static_cast<float>(y) * (1.0f / 32768);
    }
};

}  // namespace fir

#endif
