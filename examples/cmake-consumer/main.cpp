// Prints the wave table: each waveform's name and its first samples.
#include <stdio.h>

extern short waves[];
#include "wavename.inc"

constexpr int wave_length = 64;  // samples in each bundled waveform

int main() {
    const int count = static_cast<int>(sizeof wavenames / sizeof wavenames[0]) - 1;
    for (int w = 0; w < count; ++w) {
        const short* s = waves + w * wave_length;
        printf("%-10s %6d %6d %6d %6d ...\n", wavenames[w], s[0], s[1], s[2], s[3]);
    }
    printf("%d waves\n", count);
    return 0;
}
