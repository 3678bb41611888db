// Plays every wave of the table at A4 (440 Hz) for a second at 48 kHz
// through its band-limited levels, and prints each wave's name, the level
// the oscillator picks (0 the richest) and the note's peak: the header
// declares the levels and includes the oscillator, and nothing here
// depends on the bank.
#include <math.h>
#include <stdio.h>

#include "bank.hpp"
#include "wavename.inc"

int main() {
    for (int w = 0; w < wave_count; ++w) {
        wavetab::Oscillator osc;
        osc.set_wave(wave_levels, w);
        osc.set_frequency(440.0, 48000.0);
        float peak = 0;
        for (int i = 0; i < 48000; ++i) peak = fmaxf(peak, fabsf(osc.next()));
        printf("%-10s level %2d, peak %5.0f\n", wavenames[w], osc.level(), peak);
    }
    return 0;
}
