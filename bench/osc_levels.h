// What bench/osc_cost.cpp (x86) and bench/firmware_cost.cpp (Cortex-M4)
// both measure: the full levels of a 2048-value wave, as wavebank levels lays
// them out (tops, starts, lengths and limits as level_plan makes them), and
// the plain linear oscillator the wavetab one is compared with. Each bench
// is one translation unit that includes this once.
#ifndef WAVETAB_BENCH_OSC_LEVELS_H
#define WAVETAB_BENCH_OSC_LEVELS_H

#include <stdint.h>

namespace {

// 71,744 bytes: past the firmware example's 64 KB of RAM, so
// bench/firmware_cost.sh links with the RAM QEMU's board has.
constexpr long length = 2048;
constexpr uint32_t top[] = {1024, 659, 424, 273, 176, 114, 74, 48, 31, 20, 13, 9, 6, 4, 3, 2, 1};
constexpr int levels = sizeof top / sizeof top[0];
uint32_t first[levels], size[levels], limit[levels];
short table[40000];

// A level's values: 16 a period of its top harmonic, 12 above 128.
constexpr uint32_t level_size(uint32_t top_harmonic) { return top_harmonic * (top_harmonic > 128 ? 12 : 16); }

// The values of all the levels, known when compiling (bench/firmware_cost.cpp
// keeps its table in flash: a Cortex-M0 has 16 KB of RAM).
constexpr uint32_t level_values() {
    uint32_t n = 0;
    for (uint32_t t : top) n += level_size(t);
    return n;
}

// A level's value i: a ramp that wraps, the same on every machine.
constexpr short bench_value(uint32_t i) { return static_cast<short>((i * 37) % 65536 - 32768); }

// The plain oscillator: a 32-bit phase, the same position arithmetic for any
// length, two values and a straight line between them.
struct Linear {
    const short* wave;
    uint32_t length, phase = 0, increment = 0;
    float next() {
        uint64_t position = static_cast<uint64_t>(phase) * length;
        phase += increment;
        uint32_t i = static_cast<uint32_t>(position >> 32);
        uint32_t i1 = i + 1 == length ? 0 : i + 1;
        float t = static_cast<float>(static_cast<int32_t>(static_cast<uint32_t>(position) >> 8)) * (1.0f / 16777216.0f);
        float x0 = wave[i];
        return x0 + (static_cast<float>(wave[i1]) - x0) * t;
    }
};

// The plain fixed-point oscillator, the reference for the fixed-point
// classes: a 32-bit phase on a wave of a power-of-two length (its top bits
// the index, the 15 below them the fraction), two values and a straight
// line between them, in integers alone: no float, no 64-bit multiply. The
// fraction has 15 bits, so that a difference of two values times it stays
// within 32 bits.
struct FixedLinear {
    const short* wave;
    uint32_t shift, mask, phase = 0, increment = 0;
    int32_t next() {
        uint32_t i = phase >> shift;
        int32_t t = static_cast<int32_t>((phase >> (shift - 15)) & 0x7fff);
        phase += increment;
        int32_t x0 = wave[i];
        return x0 + (((wave[(i + 1) & mask] - x0) * t) >> 15);
    }
};

// The levels laid out, then the oscillator on them at 440 Hz and 48 kHz,
// where it plays the level of 48 harmonics (768 values). Returns the
// values the levels hold, 0 where the table is too small. Out of line, as
// a program's levels are made elsewhere (wavebank levels writes them in a
// source of their own): inlined, the compiler knew the level a pitch picks
// and folded its length into the loop (on a Cortex-M4 its 64-bit multiply
// then became a run of shifts and adds, slower than one UMULL).
__attribute__((noinline)) uint32_t lay_out() {
    uint32_t at = 0;
    for (int j = 0; j < levels; ++j) {
        first[j] = at;
        size[j] = level_size(top[j]);
        limit[j] = j + 1 == levels ? 0xffffffffu : static_cast<uint32_t>(7.0 / 12 * 4294967296.0 / top[j]);
        at += size[j];
    }
    return at <= sizeof table / sizeof table[0] ? at : 0;
}

}  // namespace

#endif
