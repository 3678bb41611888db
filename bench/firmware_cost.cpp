// The oscillator's cost per sample on a Cortex-M4, against a plain
// linear-interpolation oscillator on the same table: a bare-metal program
// for QEMU's mps2-an386 that plays SAMPLES samples of one of them and stops.
// bench/firmware_cost.sh runs it twice under QEMU, counting the
// instructions executed, with two values of SAMPLES: the difference over
// the extra samples is the cost per sample, start-up and set-up left out.
// The same table, pitch and loop as bench/osc_cost.cpp, the x86 figure.
// "table" is the table oscillator gliding across two frames for the whole
// run, the blend and the glide in every sample, as on x86.
//   run as: firmware_cost bspline|linear|table SAMPLES  (semihosting's command line)
#include <stdint.h>

#include <wavetab/oscillator.h>

#include "board.h"  // examples/firmware: the board's start-up
#include "board_words.h"
#include "osc_levels.h"

namespace {

[[noreturn]] void fail(const char* why) {
    put(why);
    stop();
}

}  // namespace

float sink[256];
// The frame count as a program has it, known only when it runs: a constant
// would let the compiler fold the choice of frames away.
volatile int table_frames = 2;
short frames[2 * sizeof table / sizeof table[0]];

void board_main() {
    // "<program> bspline|linear|table SAMPLES"
    char line[80] = {};
    const char* p = board_words(line, sizeof line);
    if (!p) fail("firmware_cost: no command line\n");
    bool linear = *p == 'l';
    bool table_oscillator = *p == 't';
    while (*p && *p != ' ') ++p;
    while (*p == ' ') ++p;
    long samples = 0;
    for (; *p >= '0' && *p <= '9'; ++p) samples = samples * 10 + (*p - '0');

    uint32_t values = lay_out();
    if (values == 0) fail("firmware_cost: the levels do not fit the table\n");
    for (uint32_t i = 0; i < values; ++i) table[i] = static_cast<short>((i * 37) % 65536 - 32768);
    if (linear) {
        // The plain one plays the wave itself, as a table without levels.
        Linear osc{table, static_cast<uint32_t>(length)};
        osc.increment = static_cast<uint32_t>(wavetab::phase_increment(440, 48000) >> 32);
        for (long i = 0; i < samples; ++i) sink[i & 255] = osc.next();
    } else if (table_oscillator) {
        for (uint32_t i = 0; i < values; ++i) {
            frames[i] = table[i];
            frames[values + i] = static_cast<short>(-table[i] / 2);
        }
        const wavetab::Levels bank = {frames, 2, levels, values, first, size, top, limit};
        wavetab::TableOscillator osc;
        osc.set_table(bank, 0, table_frames);
        osc.set_frequency(440, 48000);
        osc.glide_position(1, static_cast<uint32_t>(samples));
        for (long i = 0; i < samples; ++i) sink[i & 255] = osc.next();
    } else {
        const wavetab::Levels bank = {table, 1, levels, values, first, size, top, limit};
        wavetab::Oscillator osc;
        osc.set_wave(bank, 0);
        osc.set_frequency(440, 48000);
        for (long i = 0; i < samples; ++i) sink[i & 255] = osc.next();
    }
    stop();
}
