#include "bank/loudness.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>

namespace {

constexpr double full_scale = 32767.0;

// Whether the step from last sample to first is a cut rather than part of
// the wave's shape. A step that stands out (more than twice the largest
// inside) is still the shape's own where the wave runs on across it at the
// slope it had: a saw's reset, a pulse's edge, drawn sharp or band-limited,
// is a step added to a smooth curve. A cycle cut at the wrong length joins
// two points of its curve that do not meet: the value jumps and the slope
// bends with it. The bend, the steps just before and after the loop apart,
// is judged against the largest bend inside (twice it, and a count for the
// rounding of 16-bit values), which a band-limited step's ringing raises
// where the wave has one, and a smooth curve keeps small.
bool cut_at_loop(const int* v, size_t n) {
    if (n < 3) return false;
    long long largest_step = 0, largest_bend = 0;
    for (size_t i = 1; i < n; ++i) {
        long long step = llabs(static_cast<long long>(v[i]) - v[i - 1]);
        if (step > largest_step) largest_step = step;
        if (i + 1 < n) {
            long long bend = llabs(static_cast<long long>(v[i + 1]) - 2LL * v[i] + v[i - 1]);
            if (bend > largest_bend) largest_bend = bend;
        }
    }
    long long wrap = llabs(static_cast<long long>(v[0]) - v[n - 1]);
    if (wrap <= 2 * largest_step) return false;
    long long before = static_cast<long long>(v[n - 1]) - v[n - 2], after = static_cast<long long>(v[1]) - v[0];
    return llabs(after - before) > 2 * largest_bend + 2;
}

}  // namespace

WaveLoudness measure_loudness(const int* values, size_t n) {
    WaveLoudness l;
    l.min = values[0];
    l.max = values[0];
    // Integers: the sum is exact, so the mean does not depend on the order.
    long long sum = 0;
    for (size_t i = 0; i < n; ++i) {
        int v = values[i];
        if (v < l.min) l.min = v;
        if (v > l.max) l.max = v;
        sum += v;
    }
    l.dc = static_cast<double>(sum) / static_cast<double>(n);
    l.dc_offset = fabs(l.dc) > 0.01 * full_scale;
    int peak = l.max > -l.min ? l.max : -l.min;
    // -20 dBFS is a tenth of full scale.
    l.low_peak = peak < 0.1 * full_scale;
    l.loop_jump = cut_at_loop(values, n);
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
            "largest inside, and the slope bends across it)");
    return notes;
}
