// The oscillator's cost per sample against a plain linear-interpolation
// oscillator on the same table: run under callgrind twice with different
// sample counts, the difference divided by the extra samples is the
// instructions per sample, set-up left out.
//   osc_cost bspline|linear SAMPLES
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <wavetab/oscillator.h>

namespace {

// The full levels of a 2048-value wave, as wavebank levels lays them out
// (tops, starts, lengths and limits as level_plan makes them).
constexpr long length = 2048;
const uint32_t top[] = {1024, 659, 424, 273, 176, 114, 74, 48, 31, 20, 13, 9, 6, 4, 3, 2, 1};
constexpr int levels = sizeof top / sizeof top[0];
uint32_t start[levels], size[levels], limit[levels];
short table[40000];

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

}  // namespace

float sink[256];

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: osc_cost bspline|linear SAMPLES\n");
        return 2;
    }
    long samples = atol(argv[2]);
    uint32_t at = 0;
    for (int j = 0; j < levels; ++j) {
        start[j] = at;
        size[j] = top[j] * (top[j] > 128 ? 12 : 16);
        limit[j] = j + 1 == levels ? 0xffffffffu : static_cast<uint32_t>(7.0 / 12 * 4294967296.0 / top[j]);
        at += size[j];
    }
    if (at > sizeof table / sizeof table[0]) return 1;
    for (uint32_t i = 0; i < at; ++i) table[i] = static_cast<short>((i * 37) % 65536 - 32768);
    bool linear = strcmp(argv[1], "linear") == 0;
    if (linear) {
        // The plain one plays the wave itself, as a table without levels.
        Linear osc{table, static_cast<uint32_t>(length)};
        osc.increment = static_cast<uint32_t>(wavetab::phase_increment(440, 48000) >> 32);
        for (long i = 0; i < samples; ++i) sink[i & 255] = osc.next();
    } else {
        const wavetab::Levels bank = {table, 1, levels, at, start, size, top, limit};
        wavetab::Oscillator osc;
        osc.set_wave(bank, 0);
        osc.set_frequency(440, 48000);
        for (long i = 0; i < samples; ++i) sink[i & 255] = osc.next();
    }
    return sink[samples & 255] > 1e9f;
}
