// Prints a hash of every sample of glides across six frames of random
// values at four pitches: built with the SSE2 blend and with the portable
// one, the two must print the same, sample for sample.
#include <stdio.h>
#include <string.h>

#include <wavetab/oscillator.h>

namespace {
short values[6][3000];
}

int main() {
    uint32_t x = 7;
    for (auto& wave : values)
        for (auto& v : wave) {
            x = x * 1103515245u + 12345u;
            v = static_cast<short>(static_cast<int32_t>(x >> 16) - 32768);
        }
    uint32_t start[1] = {0}, length[1] = {3000}, top[1] = {1}, limit[1] = {0xffffffffu};
    const wavetab::Levels levels = {&values[0][0], 6, 1, 3000, start, length, top, limit};
    wavetab::TableOscillator osc;
    if (!osc.set_table(levels, 0, 6)) return 1;
    const double pitches[] = {30.0, 440.0, 5000.0, 17000.0};
    uint32_t h = 2166136261u;
    for (double hz : pitches) {
        osc.set_frequency(hz, 48000);
        osc.set_position(0);
        osc.glide_position(5, 200000);
        for (int i = 0; i < 200000; ++i) {
            float f = osc.next();
            uint32_t b;
            memcpy(&b, &f, sizeof b);
            h = (h ^ b) * 16777619u;
        }
    }
    printf("%08x\n", static_cast<unsigned>(h));
    return 0;
}
