// The oscillator's cost per sample against a plain linear-interpolation
// oscillator on the same table: run under callgrind twice with different
// sample counts, the difference divided by the extra samples is the
// instructions per sample, set-up left out.
// "table" is the table oscillator gliding across two frames for the whole
// run, the blend and the glide in every sample.
//   osc_cost bspline|linear|table SAMPLES
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <wavetab/oscillator.h>

#include "osc_levels.h"

float sink[256];
// The frame count as a program has it, known only when it runs: a constant
// would let the compiler fold the choice of frames away.
volatile int table_frames = 2;
short frames[2 * sizeof table / sizeof table[0]];

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: osc_cost bspline|linear|table SAMPLES\n");
        return 2;
    }
    long samples = atol(argv[2]);
    uint32_t at = lay_out();
    if (at == 0) return 1;
    for (uint32_t i = 0; i < at; ++i) table[i] = bench_value(i);
    bool linear = strcmp(argv[1], "linear") == 0;
    if (linear) {
        // The plain one plays the wave itself, as a table without levels.
        Linear osc{table, static_cast<uint32_t>(length)};
        osc.increment = static_cast<uint32_t>(wavetab::phase_increment(440, 48000) >> 32);
        for (long i = 0; i < samples; ++i) sink[i & 255] = osc.next();
    } else if (strcmp(argv[1], "table") == 0) {
        for (uint32_t i = 0; i < at; ++i) {
            frames[i] = table[i];
            frames[at + i] = static_cast<short>(-table[i] / 2);
        }
        const wavetab::Levels bank = {frames, 2, levels, at, first, size, top, limit};
        wavetab::TableOscillator osc;
        osc.set_table(bank, 0, table_frames);
        osc.set_frequency(440, 48000);
        osc.glide_position(1, static_cast<uint32_t>(samples));
        for (long i = 0; i < samples; ++i) sink[i & 255] = osc.next();
    } else {
        const wavetab::Levels bank = {table, 1, levels, at, first, size, top, limit};
        wavetab::Oscillator osc;
        osc.set_wave(bank, 0);
        osc.set_frequency(440, 48000);
        for (long i = 0; i < samples; ++i) sink[i & 255] = osc.next();
    }
    return sink[samples & 255] > 1e9f;
}
