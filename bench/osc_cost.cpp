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

constexpr long length = 2048;
constexpr int levels = 11;
short table[length * levels];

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
    for (long i = 0; i < length * levels; ++i) table[i] = static_cast<short>((i * 37) % 65536 - 32768);
    bool linear = strcmp(argv[1], "linear") == 0;
    // 440 Hz at 48 kHz: the levelled oscillator plays level 5.
    if (linear) {
        Linear osc{table + 5 * length, static_cast<uint32_t>(length)};
        osc.increment = static_cast<uint32_t>(wavetab::phase_increment(440, 48000) >> 32);
        for (long i = 0; i < samples; ++i) sink[i & 255] = osc.next();
    } else {
        wavetab::Oscillator osc;
        osc.set_wave(table, length, levels, length);
        osc.set_frequency(440, 48000);
        for (long i = 0; i < samples; ++i) sink[i & 255] = osc.next();
    }
    return sink[samples & 255] > 1e9f;
}
