#include "import/recording.h"

#include <math.h>
#include <stdio.h>

#include <algorithm>

#include "sound/resample.h"

namespace {

constexpr double pi = 3.14159265358979323846;

std::string number(double v, int decimals) {
    char text[64];
    snprintf(text, sizeof text, "%.*f", decimals, v);
    return text;
}

// The cycle's values from `start`, one period long, at full band: every
// harmonic of a note below about 0.84 of the Nyquist frequency comes
// through, its images 80 dB down.
void sample_cycle(const Interpolator& full, const double* x, size_t n, double start, double period,
                  std::vector<double>* out) {
    const size_t count = out->size();
    for (size_t k = 0; k < count; ++k)
        (*out)[k] = full.at(x, n, start + period * static_cast<double>(k) / static_cast<double>(count));
}

// A file's samples taken as one cycle, the way it would play: the share of
// its power (DC apart) on harmonics that are not multiples of `times`, and
// how much of its power would fail to repeat at `lag` (a fraction of the
// file) were it played round and round, as its own harmonics say:
// sum p_h (1 - cos(2 pi h lag / n)) / sum p_h. False when the transform
// cannot be allocated.
struct AsOneCycle {
    double off_multiples = 0;
    double loss = 0;
};

bool as_one_cycle(const std::vector<double>& x, double lag, size_t times, AsOneCycle* out) {
    const size_t n = x.size();
    ComplexDft dft;
    if (!dft.init(n, false)) return false;
    std::vector<kiss_fft_cpx> in(n), bins(n);
    for (size_t i = 0; i < n; ++i) in[i] = kiss_fft_cpx{static_cast<float>(x[i]), 0};
    dft.run(in.data(), bins.data());
    auto power = [&](size_t b) {
        return static_cast<double>(bins[b].r) * bins[b].r + static_cast<double>(bins[b].i) * bins[b].i;
    };
    const double dc = power(0);
    double total = 0, off = 0, loss = 0;
    const double step = 2 * pi * lag / static_cast<double>(n);
    Turn turn(step, step);
    for (size_t h = 1; 2 * h <= n; ++h, turn.next()) {
        const double p = power(h) + (2 * h < n ? power(n - h) : 0);
        total += p;
        if (h % times) off += p;
        loss += p * (1 - turn.re);
    }
    out->off_multiples = total > 0 ? off / total : 0;
    out->loss = total + dc > 0 ? loss / (total + dc) : 0;
    return true;
}

}  // namespace

PeriodRange note_periods(int rate) {
    PeriodRange r;
    r.shortest = std::max(2.0, rate / note_hz_highest);
    r.longest = rate / note_hz_lowest;
    return r;
}

void take_cycle(const double* x, size_t n, double at, double period, size_t count, std::vector<double>* out) {
    static const Interpolator full(1.0);
    out->assign(count, 0);
    double start = at - period / 2;
    sample_cycle(full, x, n, start, period, out);
    // Its fundamental's phase, as bin 1 says it: the cycle moved on by a
    // share d of its period adds 2 pi d to it, and a sine's is -pi / 2.
    double re = 0, im = 0;
    Turn turn(0, 2 * pi / static_cast<double>(count));
    for (size_t k = 0; k < count; ++k, turn.next()) {
        re += (*out)[k] * turn.re;
        im -= (*out)[k] * turn.im;
    }
    if (re == 0 && im == 0) return;
    double share = (-pi / 2 - atan2(im, re)) / (2 * pi);
    share -= floor(share + 0.5);
    sample_cycle(full, x, n, start + share * period, period, out);
}

bool extract_cycles(const std::vector<double>& x, int rate, const Extraction& e,
                    std::vector<std::vector<double>>* cycles, std::string* reason) {
    const size_t n = x.size();
    const double seconds = static_cast<double>(n) / rate;
    std::vector<double> points;
    if (e.at_seconds >= 0) {
        if (e.at_seconds > seconds) {
            *reason = "--note-at " + number(e.at_seconds, 3) + ": past the end of its " + number(seconds, 3) +
                      " seconds";
            return false;
        }
        points.push_back(e.at_seconds * rate);
    } else {
        // Over the note, from its first sample to its last within 40 dB
        // of its peak: not the silence a recording starts or ends with.
        double peak = 0;
        for (double v : x) peak = std::max(peak, fabs(v));
        size_t first = 0, last = n;
        while (first + 1 < n && fabs(x[first]) < 0.01 * peak) ++first;
        while (last > first + 1 && fabs(x[last - 1]) < 0.01 * peak) --last;
        for (long long i = 0; i < e.frames; ++i)
            points.push_back(static_cast<double>(first) + static_cast<double>(last - first) *
                                                              (static_cast<double>(i) + 0.5) /
                                                              static_cast<double>(e.frames));
    }
    const PeriodRange range = note_periods(rate);
    std::vector<double> periods;
    double longest = 0;
    for (double at : points) {
        Period p;
        std::string why;
        // A note's pitch drifts slowly: after the first frame the repeat is
        // looked for within half as long again either way of the last
        // period, over a span that follows it rather than the longest
        // period of all (at 110 Hz a transform a quarter the size); the
        // whole range again where nothing repeats there.
        PeriodRange near = range;
        if (!periods.empty()) {
            near.shortest = std::max(range.shortest, periods.back() / 1.5);
            near.longest = std::min(range.longest, periods.back() * 1.5);
        }
        if (!find_period(x.data(), n, at, near, &p, &why) && !find_period(x.data(), n, at, range, &p, &why)) {
            *reason = "at " + number(at / rate, 3) + " seconds: " + why;
            return false;
        }
        periods.push_back(p.samples);
        longest = std::max(longest, p.samples);
    }
    // All of one length, which holds the longest period's every harmonic;
    // the bank's length comes from it through the spectral resampler.
    const size_t count = 2 * static_cast<size_t>(ceil(longest / 2));
    cycles->assign(points.size(), {});
    for (size_t i = 0; i < points.size(); ++i) {
        // Whole within the samples, as far as they go.
        double half = periods[i] / 2 + Interpolator::reach();
        double at = std::min(std::max(points[i], half), static_cast<double>(n) - half);
        take_cycle(x.data(), n, at, periods[i], count, &(*cycles)[i]);
    }
    return true;
}

bool repeats_within(const std::vector<double>& x, int rate, std::string* reason) {
    PeriodRange range;
    range.shortest = 2;
    range.longest = static_cast<double>(x.size()) / 1.5;
    Period p;
    std::string why;
    // A single cycle whose upper harmonics outweigh its fundamental repeats
    // closely too, at their period: 0.91 of a cycle whose fundamental has
    // a sixteenth of its third harmonic's power. A note repeats all but
    // exactly.
    if (!find_repeat(x.data(), x.size(), range, &p, &why) || p.repeat < 0.98) return false;
    // A cycle of harmonics k, 2k, ... alone repeats k times in the file,
    // exactly; a recording seldom does. A wave of its second or third
    // harmonics is as likely as a note cut to 2 or 3 whole periods.
    const double count = static_cast<double>(x.size()) / p.samples;
    if (fabs(count - round(count)) < 0.05 && round(count) <= 3) return false;
    // Whether the near repeat is the cycle's own. A cycle whose harmonics
    // are mostly multiples of k, or near them, repeats nearly at about its
    // k-th part, and played round it repeats there as closely as it does
    // within (its shortfalls agree to within 0.9 to 1.3 times). A note cut
    // at k + d periods repeats within all but exactly, yet not across its
    // ends: played round it falls short by 1.6 times as much at d = 0.01
    // and k = 20, by more at other k and d, by 4 times with vibrato. A note
    // of k whole periods plays round as it repeats within, and is told by
    // its spectrum: all but its noise on multiples of k (40 dB of noise
    // leaves 1e-4 off them, where a cycle repeating to 0.998 keeps 1e-3).
    const size_t times = static_cast<size_t>(round(count));
    AsOneCycle cycle;
    if (as_one_cycle(x, p.samples, times, &cycle) && cycle.off_multiples >= 3e-4 &&
        cycle.loss <= 1.45 * (1 - p.repeat))
        return false;
    *reason = "repeats every " + number(p.samples, 1) + " samples";
    if (rate > 0) *reason += " (" + number(rate / p.samples, 1) + " Hz at " + std::to_string(rate) + " Hz)";
    *reason += ", so it is a recording, not one cycle: give --frames N or --note-at SECONDS";
    return true;
}
