// Prints the wave table: each waveform's name and its first samples. The
// header says how long a wave is, how many there are and how waves is
// declared, so nothing here depends on the bank.
#include <stdio.h>

#include "bank.hpp"
#include "wavename.inc"

int main() {
    for (int w = 0; w < wave_count; ++w) {
        const short* s = waves + w * wave_length;
        printf("%-10s %6d %6d %6d %6d ...\n", wavenames[w], s[0], s[1], s[2], s[3]);
    }
    printf("%d waves; the saw starts with %d\n", wave_count, waves[wave::saw * wave_length]);
    return 0;
}
