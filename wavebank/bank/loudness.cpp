#include "bank/loudness.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>

namespace {

constexpr double full_scale = 32767.0;

}  // namespace

WaveLoudness measure_loudness(const int* values, size_t n) {
    WaveLoudness l;
    l.min = values[0];
    l.max = values[0];
    // Integers: the sum is exact, so the mean does not depend on the order.
    long long sum = 0;
    int largest_step = 0;
    for (size_t i = 0; i < n; ++i) {
        int v = values[i];
        if (v < l.min) l.min = v;
        if (v > l.max) l.max = v;
        sum += v;
        if (i > 0) {
            int step = abs(v - values[i - 1]);
            if (step > largest_step) largest_step = step;
        }
    }
    l.dc = static_cast<double>(sum) / static_cast<double>(n);
    l.dc_offset = fabs(l.dc) > 0.01 * full_scale;
    int peak = l.max > -l.min ? l.max : -l.min;
    // -20 dBFS is a tenth of full scale.
    l.low_peak = peak < 0.1 * full_scale;
    int wrap = abs(values[0] - values[n - 1]);
    l.loop_jump = wrap > 2 * largest_step;
    return l;
}

std::string loudness_notes(const WaveLoudness& levels) {
    std::string notes;
    char text[96];
    auto add = [&notes](const char* note) {
        if (!notes.empty()) notes += "; ";
        notes += note;
    };
    if (levels.dc_offset) {
        snprintf(text, sizeof text, "DC offset of %.1f%% of full scale", 100 * levels.dc / full_scale);
        add(text);
    }
    if (levels.low_peak) {
        int peak = levels.max > -levels.min ? levels.max : -levels.min;
        if (peak == 0)
            snprintf(text, sizeof text, "silent");
        else
            snprintf(text, sizeof text, "peak at %.1f dBFS", 20 * log10(peak / full_scale));
        add(text);
    }
    if (levels.loop_jump)
        add("does not loop cleanly (the step from last sample to first is more than twice the "
            "largest inside)");
    return notes;
}
