// A windowed-sinc kernel's cost per sample on a Cortex-M4F, against the
// plain linear oscillator of bench/firmware_cost.cpp: a bare-metal program
// for QEMU's mps2-an386 that plays SAMPLES samples and stops.
// bench/fir_cost.sh runs it under QEMU for two values of SAMPLES and counts
// the instructions executed; the difference over the extra samples is the
// cost of one, the table's making and the start-up left out.
// The level is the one a 256-value wave's levels at 4x its bytes would play
// A0 from (366 values for 128 harmonics), played at 110 Hz; the cost does
// not depend on the number of phases, only on the taps and the blend.
//   run as: fir_cost linear SAMPLES | fir_cost TAPS blend|nearest SAMPLES
#include <stdint.h>

#include "board.h"  // examples/firmware: the board's start-up
#include "board_words.h"
#include "fir_kernel.h"
#include "osc_levels.h"

namespace {

constexpr uint32_t level_length = 366;
constexpr int phase_bits = 8;

[[noreturn]] void fail(const char* why) {
    put(why);
    stop();
}

int16_t coefficients[((1 << phase_bits) + 1) * 24];

}  // namespace

float sink[256];

namespace {

template <int N, bool Blend>
void play(uint32_t increment, long samples) {
    // Any coefficients cost the same: made in soft double (the M4F's FPU
    // is single precision), the true ones take millions of instructions
    // whose trace would dwarf the samples'. sound_quality --kernels plays
    // the true ones.
    for (uint32_t k = 0; k < sizeof coefficients / sizeof coefficients[0]; ++k)
        coefficients[k] = static_cast<int16_t>(k * 2654435761u >> 17);
    fir::Oscillator<N, Blend> osc{table, level_length, coefficients, phase_bits};
    osc.increment = increment;
    for (long i = 0; i < samples; ++i) sink[i & 255] = osc.next();
}

template <int N>
void play(bool blend, uint32_t increment, long samples) {
    if (blend) play<N, true>(increment, samples);
    else play<N, false>(increment, samples);
}

long number(const char** p) {
    long n = 0;
    while (**p == ' ') ++*p;
    for (; **p >= '0' && **p <= '9'; ++*p) n = n * 10 + (**p - '0');
    return n;
}

}  // namespace

void board_main() {
    char line[80] = {};
    const char* p = board_words(line, sizeof line);
    if (!p) fail("fir_cost: no command line\n");
    bool linear = *p == 'l';
    long taps = linear ? 0 : number(&p);
    while (*p == ' ') ++p;
    bool blend = *p == 'b';
    while (*p && *p != ' ') ++p;
    long samples = number(&p);

    for (uint32_t i = 0; i < level_length; ++i) table[i] = static_cast<short>((i * 37) % 65536 - 32768);
    const uint32_t increment = static_cast<uint32_t>(110.0 / 48000 * 4294967296.0);
    if (linear) {
        Linear osc{table, level_length};
        osc.increment = increment;
        for (long i = 0; i < samples; ++i) sink[i & 255] = osc.next();
    } else if (taps == 8) {
        play<8>(blend, increment, samples);
    } else if (taps == 12) {
        play<12>(blend, increment, samples);
    } else if (taps == 16) {
        play<16>(blend, increment, samples);
    } else if (taps == 20) {
        play<20>(blend, increment, samples);
    } else if (taps == 24) {
        play<24>(blend, increment, samples);
    } else {
        fail("fir_cost: taps are 8, 12, 16, 20 or 24\n");
    }
    stop();
}
