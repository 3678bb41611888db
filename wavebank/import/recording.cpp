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

// The samples i whose shortfall is summed: those where i + lag stays
// within the file, those where it goes past its end, and of those within
// the first period and the one before the samples across.
enum Stretch { within, across, first_period, period_before, stretches };

// A file's samples taken as one cycle, the way it would play round and
// round: the share of its power (DC apart) on harmonics that are not
// multiples of `times`, and how far it falls short of repeating at `lag`,
// sum (x[i + lag] - x[i])^2 / sum (x[i + lag]^2 + x[i]^2) over each
// stretch, at band-limited values between its samples. False when the
// transforms cannot be allocated.
struct AsOneCycle {
    double off_multiples = 0;
    double shortfall[stretches] = {};
};

bool as_one_cycle(const std::vector<double>& x, double lag, size_t times, AsOneCycle* out) {
    const size_t n = x.size();
    ComplexDft dft;
    if (!dft.init(n, false)) return false;
    std::vector<kiss_fft_cpx> in(n), bins(n);
    for (size_t i = 0; i < n; ++i) in[i] = kiss_fft_cpx{static_cast<float>(x[i]), 0};
    dft.run(in.data(), bins.data());
    double total = 0, off = 0;
    for (size_t b = 1; b < n; ++b) {
        const double p = static_cast<double>(bins[b].r) * bins[b].r + static_cast<double>(bins[b].i) * bins[b].i;
        total += p;
        if (std::min(b, n - b) % times) off += p;
    }
    out->off_multiples = total > 0 ? off / total : 0;
    // Moved on by `lag`: harmonic h turned by 2 pi h lag / n, its mirror
    // back by as much, a Nyquist bin (an even n's) by its real part alone;
    // then back through the same transform, conjugated, whose real part is
    // the inverse's (the values are real), n times over.
    const double step = 2 * pi * lag / static_cast<double>(n);
    Turn turn(step, step);
    for (size_t h = 1; 2 * h <= n; ++h, turn.next()) {
        kiss_fft_cpx& up = bins[h];
        kiss_fft_cpx& down = bins[n - h];
        const float re = static_cast<float>(turn.re), im = static_cast<float>(turn.im);
        if (2 * h == n) {
            up.r *= re;
            up.i *= re;
            continue;
        }
        up = kiss_fft_cpx{up.r * re - up.i * im, up.r * im + up.i * re};
        down = kiss_fft_cpx{down.r * re + down.i * im, down.i * re - down.r * im};
    }
    for (kiss_fft_cpx& b : bins) b.i = -b.i;
    dft.run(bins.data(), in.data());
    double diff[stretches] = {}, power[stretches] = {};
    const double end = static_cast<double>(n);
    for (size_t i = 0; i < n; ++i) {
        const double moved = in[i].r / end, t = static_cast<double>(i);
        const double d = (moved - x[i]) * (moved - x[i]), p = moved * moved + x[i] * x[i];
        const bool past = t + lag >= end;
        const int in_stretch[] = {past ? across : within, t < lag ? first_period : -1,
                                  !past && t + 2 * lag >= end ? period_before : -1};
        for (int r : in_stretch)
            if (r >= 0) {
                diff[r] += d;
                power[r] += p;
            }
    }
    for (int r = 0; r < stretches; ++r) out->shortfall[r] = power[r] > 0 ? diff[r] / power[r] : 0;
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
    const double start = at - period / 2;
    // Its fundamental's phase from `start`, through a Hann window two
    // periods long around the point, whose transform is zero at every
    // other harmonic: a cycle moved on by a share d of its period adds
    // 2 pi d to it, and a sine's is -pi / 2. Measured on the samples
    // themselves rather than on a first cycle taken to be taken again.
    const long long first = std::max(0LL, static_cast<long long>(ceil(at - period)));
    const long long last = std::min(static_cast<long long>(n) - 1, static_cast<long long>(floor(at + period)));
    double re = 0, im = 0;
    Turn hann(pi * (static_cast<double>(first) - at) / period, pi / period);
    Turn turn(2 * pi * (static_cast<double>(first) - start) / period, 2 * pi / period);
    for (long long i = first; i <= last; ++i, hann.next(), turn.next()) {
        const double v = x[i] * (0.5 + 0.5 * hann.re);
        re += v * turn.re;
        im -= v * turn.im;
    }
    double share = 0;
    if (re != 0 || im != 0) {
        share = (-pi / 2 - atan2(im, re)) / (2 * pi);
        share -= floor(share + 0.5);
    }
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
        // A note's pitch drifts slowly: after the first frame the fit starts
        // near the last period, the repeat not looked for again (at 30 Hz a
        // quarter of a frame's time); where the pitch has moved further,
        // the repeat within half as long again either way of the last
        // period, over a span that follows it rather than the longest period
        // of all; the whole range again where nothing repeats there.
        PeriodRange near = range;
        const double last = periods.empty() ? 0 : periods.back();
        if (last > 0) {
            near.shortest = std::max(range.shortest, last / 1.5);
            near.longest = std::min(range.longest, last * 1.5);
        }
        if (!(last > 0 && find_period(x.data(), n, at, range, &p, &why, last)) &&
            !find_period(x.data(), n, at, near, &p, &why) && !find_period(x.data(), n, at, range, &p, &why)) {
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
    // k-th part, and played round it falls short of repeating across its
    // end as it does elsewhere: over the file within, or, where it differs
    // in one place, over the period next to the end either side, which holds
    // the other half of the difference (measured: the shortfall across is
    // 0.3 to 2.1 times the most of those). A note cut at k + d periods
    // repeats within all but exactly, yet not across its end: 11 times the
    // most or more at d = 0.01, 5 times with vibrato. A note of k whole
    // periods repeats across as within, and is told by its spectrum: all
    // but its noise on multiples of k (40 dB of noise leaves 1e-4 off them,
    // where a cycle repeating to 0.998 keeps 1e-3).
    AsOneCycle cycle;
    const double* shortfall = cycle.shortfall;
    if (as_one_cycle(x, p.samples, static_cast<size_t>(round(count)), &cycle) && cycle.off_multiples >= 3e-4 &&
        shortfall[across] <= 3.2 * std::max({shortfall[within], shortfall[first_period], shortfall[period_before]}))
        return false;
    *reason = "repeats every " + number(p.samples, 1) + " samples";
    if (rate > 0) *reason += " (" + number(rate / p.samples, 1) + " Hz at " + std::to_string(rate) + " Hz)";
    *reason += ", so it is a recording, not one cycle: give --frames N or --note-at SECONDS";
    return true;
}
