// A program built around the generated tables: waves.cpp is compiled
// beside it, and wavename.inc is included here. It shows every waveform
// under its name with a small text plot.
#include <stdio.h>

#include "../wave_length.h"

extern short waves[];
#include "wavename.inc"

namespace {

constexpr int rows = 9;

void plot(const short* samples) {
    for (int r = 0; r < rows; ++r) {
        // Row r shows the samples nearest to this level, top row highest.
        long level = 32767L - r * 65535L / (rows - 1);
        char line[wave_length + 1];
        for (int i = 0; i < wave_length; ++i) {
            long d = samples[i] - level;
            line[i] = (d < 0 ? -d : d) <= 65535L / (rows - 1) / 2 ? '*' : (r == rows / 2 ? '-' : ' ');
        }
        line[wave_length] = '\0';
        printf("  |%s\n", line);
    }
}

}  // namespace

int main() {
    // The last name, "noise", has no samples behind it.
    const int count = static_cast<int>(sizeof wavenames / sizeof wavenames[0]) - 1;
    for (int w = 0; w < count; ++w) {
        const short* samples = waves + w * wave_length;
        printf("%s: wave %d of %d, first %d, last %d\n", wavenames[w], w + 1, count, samples[0],
               samples[wave_length - 1]);
        plot(samples);
    }
    printf("%s: no samples; the table ends with %d\n", wavenames[count], waves[count * wave_length]);
    return 0;
}
