// The oscillator's cost per sample on a microcontroller, against a plain
// linear-interpolation oscillator on the same table: a bare-metal program
// for any chip of examples/firmware (its start-up and memory) that plays
// SAMPLES samples of one of them and stops. bench/firmware_cost.sh runs it
// twice under QEMU, counting the instructions executed, with two values of
// SAMPLES: the difference over the extra samples is the cost per sample,
// start-up and set-up left out. The same table, pitch and loop as
// bench/osc_cost.cpp, the x86 figure. "table" is the table oscillator
// gliding across two frames for the whole run, the blend and the glide in
// every sample, as on x86.
//   run as: firmware_cost KIND SAMPLES  (semihosting's command line)
//   KIND: linear, bspline, table (float: wavetab::Oscillator is "bspline",
//         TableOscillator "table"), fixed-linear, fixed-bspline, fixed-table
//         (the fixed-point classes, built with BENCH_FIXED)
#include <stdint.h>
#include <string.h>

#include <wavetab/oscillator.h>

#include "board.h"  // examples/firmware: the board's start-up
#include "board_words.h"
#include "osc_levels.h"

// Where the samples go: outside the program's own names, so that the
// compiler keeps every store, as a synth's output buffer.
float sink[256];
int32_t fixed_sink[256];

namespace {

// The frame count as a program has it, known only when it runs: a constant
// would let the compiler fold the choice of frames away.
volatile int table_frames = 2;

[[noreturn]] void fail(const char* why) {
    put(why);
    stop();
}

// The levels' values and a second frame (the first's values halved and
// negated), made when compiling: const, in flash, as a firmware's bank is.
constexpr uint32_t values = level_values();
struct Frames {
    short v[2 * values];
    constexpr Frames() : v() {
        for (uint32_t i = 0; i < values; ++i) {
            v[i] = bench_value(i);
            v[values + i] = static_cast<short>(-v[i] / 2);
        }
    }
};
constexpr Frames frames;

// The two classes, on one frame or gliding across two, in float or in
// fixed point (their setters are the same), playing `samples` samples into
// `out`, as a synth's output buffer. Each loop in a function of its own,
// as a synth's voice is: in one, the loops shared its registers, and the
// table oscillator's cost 6 instructions a sample more on a Cortex-M4.
template <class Single, class Sample>
__attribute__((noinline)) void play_single(long samples, Sample (&out)[256]) {
    const wavetab::Levels bank = {frames.v, 1, levels, values, first, size, top, limit};
    Single osc;
    osc.set_wave(bank, 0);
    osc.set_frequency(440, 48000);
    for (long i = 0; i < samples; ++i) out[i & 255] = osc.next();
}
template <class Table, class Sample>
__attribute__((noinline)) void play_table(long samples, Sample (&out)[256]) {
    const wavetab::Levels bank = {frames.v, 2, levels, values, first, size, top, limit};
    Table osc;
    osc.set_table(bank, 0, table_frames);
    osc.set_frequency(440, 48000);
    osc.glide_position(1, static_cast<uint32_t>(samples));
    for (long i = 0; i < samples; ++i) out[i & 255] = osc.next();
}

}  // namespace

void board_main() {
    // "<program> KIND SAMPLES"
    char line[80] = {};
    const char* p = board_words(line, sizeof line);
    if (!p) fail("firmware_cost: no command line\n");
    const char* kind = p;
    while (*p && *p != ' ') ++p;
    const size_t kind_length = static_cast<size_t>(p - kind);
    auto is = [&](const char* name) { return strlen(name) == kind_length && strncmp(kind, name, kind_length) == 0; };
    while (*p == ' ') ++p;
    long samples = 0;
    for (; *p >= '0' && *p <= '9'; ++p) samples = samples * 10 + (*p - '0');

    if (lay_out() != values) fail("firmware_cost: the levels do not fit the table\n");
    const uint32_t increment = static_cast<uint32_t>(wavetab::phase_increment(440, 48000) >> 32);
    if (is("linear")) {
        // The plain ones play the wave itself, as a table without levels.
        Linear osc{frames.v, static_cast<uint32_t>(length)};
        osc.increment = increment;
        for (long i = 0; i < samples; ++i) sink[i & 255] = osc.next();
    } else if (is("fixed-linear")) {
        static_assert((length & (length - 1)) == 0, "the plain fixed-point oscillator needs a power-of-two length");
        uint32_t bits = 0;
        while ((1l << bits) < length) ++bits;
        FixedLinear osc{frames.v, 32 - bits, static_cast<uint32_t>(length - 1)};
        osc.increment = increment;
        for (long i = 0; i < samples; ++i) fixed_sink[i & 255] = osc.next();
    } else if (is("bspline")) {
        play_single<wavetab::Oscillator>(samples, sink);
    } else if (is("table")) {
        play_table<wavetab::TableOscillator>(samples, sink);
#ifdef BENCH_FIXED
    } else if (is("fixed-bspline")) {
        play_single<wavetab::FixedOscillator>(samples, fixed_sink);
    } else if (is("fixed-table")) {
        play_table<wavetab::FixedTableOscillator>(samples, fixed_sink);
#endif
    } else {
        fail("firmware_cost: no such kind of oscillator\n");
    }
    stop();
}
