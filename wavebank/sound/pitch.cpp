#include "sound/pitch.h"

#include <math.h>
#include <stdio.h>

#include <algorithm>
#include <vector>

#include <kiss_fftr.h>

namespace {

constexpr double pi = 3.14159265358979323846;

// The interpolating sinc's half width in samples, and its Kaiser window's
// shape: side lobes near -90 dB, a transition of about 0.15 of the Nyquist
// frequency either side of the band's edge (wider at a narrower width).
constexpr int half_width = 32;
constexpr double kaiser_beta = 9.0;
constexpr int window_steps = 256;  // table steps over the window's half, between which it is cubic

// The fit's half width: its band's edge is no more than a guard against
// images, where the cycle taken needs every harmonic flat, and 20 taps
// rather than 64 make the fit near three times as fast; a clean note's
// period stays within 3e-5 sample.
constexpr int fit_half_width = 10;

// The fit's pass band, of the Nyquist frequency: the sound low-passed so
// that its images fall in the stop band, and it repeats as exactly as the
// sound does between samples too.
constexpr double pitch_band = 0.8;

// The fit's half width, in periods.
constexpr double fit_width = 1.0;

double bessel_i0(double x) {
    double sum = 1, term = 1;
    for (int k = 1; k < 60 && term > 1e-17 * sum; ++k) {
        term *= (x / (2 * k)) * (x / (2 * k));
        sum += term;
    }
    return sum;
}

double bessel_i1(double x) {
    double term = x / 2, sum = term;
    for (int k = 1; k < 60 && term > 1e-17 * sum; ++k) {
        term *= (x / 2) * (x / 2) / (k * (k + 1.0));
        sum += term;
    }
    return sum;
}

// The window and its slope over r = |d| / half width from 0 to 1, in table
// steps.
struct WindowTable {
    std::vector<double> value, slope;
    WindowTable() {
        const size_t size = static_cast<size_t>(window_steps) + 2;
        value.resize(size);
        slope.resize(size);
        const double norm = bessel_i0(kaiser_beta);
        for (size_t k = 0; k < size; ++k) {
            double r = std::min(1.0, static_cast<double>(k) / window_steps);
            double u = sqrt(1 - r * r);
            value[k] = bessel_i0(kaiser_beta * u) / norm;
            // d/dr I0(b u) = I1(b u) b (-r / u), whose limit at u = 0 is -b^2 r / 2.
            double i1_over_u = u > 1e-12 ? bessel_i1(kaiser_beta * u) / u : kaiser_beta / 2;
            slope[k] = -kaiser_beta * r * i1_over_u / norm;
        }
    }
};

const WindowTable& window_table() {
    static const WindowTable table;
    return table;
}

// The 2 * width weights of the samples base - width + 1 .. base + width
// for the value and slope at base + frac, as tabled. The sines of the taps
// step by a constant angle, turned rather than called.
void exact_kernel(double band, int width, double frac, double* w, double* dw) {
    const WindowTable& t = window_table();
    const double step_sin = sin(pi * band), step_cos = cos(pi * band);
    double u0 = band * (frac + width - 1);  // the first tap's
    double s_now = sin(pi * u0), c_now = cos(pi * u0);
    for (int i = -width + 1; i <= width; ++i) {
        double d = frac - i;  // from the sample to the point
        double a = fabs(d) / width * window_steps;
        size_t k = static_cast<size_t>(a);
        double f = a - static_cast<double>(k);
        double win = 0, dwin = 0;
        if (fabs(d) < width) {
            // Hermite's cubic through the two steps' values and slopes.
            const double h = 1.0 / window_steps, f2 = f * f, f3 = f2 * f;  // in r
            const double v0 = t.value[k], v1 = t.value[k + 1], s0 = t.slope[k] * h, s1 = t.slope[k + 1] * h;
            win = (2 * f3 - 3 * f2 + 1) * v0 + (f3 - 2 * f2 + f) * s0 + (3 * f2 - 2 * f3) * v1 + (f3 - f2) * s1;
            dwin = ((6 * f2 - 6 * f) * v0 + (3 * f2 - 4 * f + 1) * s0 + (6 * f - 6 * f2) * v1 + (3 * f2 - 2 * f) * s1) /
                   (h * width) * (d < 0 ? -1 : 1);
        }
        double u = band * d;
        double s = fabs(u) < 1e-9 ? 1 : s_now / (pi * u);
        double ds = fabs(u) < 1e-9 ? 0 : (c_now - s) / u;  // d sinc / du
        w[i + width - 1] = band * s * win;
        dw[i + width - 1] = band * (band * ds * win + s * dwin);
        // sin(pi (u - band)), cos(pi (u - band)) for the next tap.
        double s_next = s_now * step_cos - c_now * step_sin;
        c_now = c_now * step_cos + s_now * step_sin;
        s_now = s_next;
    }
}

std::string number(double v, int decimals) {
    char text[64];
    snprintf(text, sizeof text, "%.*f", decimals, v);
    return text;
}

// Whether a period found is one to take: `within` what was looked for,
// else *reason is `apart`; and repeating clearly, else *reason says how
// little `which` repeats.
bool clear_period(const Period& p, bool within, const char* which, const std::string& apart, std::string* reason) {
    if (!within) {
        *reason = apart;
        return false;
    }
    if (p.repeat < clear_repeat) {
        *reason = std::string("no clear pitch: ") + which + ", " + number(p.samples, 1) + " samples, repeats with only " +
                  number(p.repeat, 2) + " of its power";
        return false;
    }
    return true;
}

// The normalised square difference of x[0..n) at lags 0..top: twice the
// products of the samples `lag` apart over the power of both, through a
// real transform. False when the transform cannot be allocated.
bool square_difference(const double* x, size_t n, size_t top, std::vector<double>* nsdf) {
    double mean = 0;
    for (size_t i = 0; i < n; ++i) mean += x[i];
    mean /= static_cast<double>(n);
    // Long enough that no lag up to `top` wraps round onto the start.
    const size_t size = static_cast<size_t>(kiss_fftr_next_fast_size_real(static_cast<int>(n + top + 1)));
    // The transforms of the last two sizes are kept: the frames of a note
    // ask for the same two again and again, and making one costs a sine
    // and a cosine a point. One transform serves both ways: the power
    // spectrum is real and even, so its forward transform is the inverse.
    struct Kept {
        size_t size = 0;
        kiss_fftr_cfg forward = nullptr;
    };
    static Kept kept[2];
    if (kept[0].size != size) std::swap(kept[0], kept[1]);
    if (kept[0].size != size) {
        kiss_fftr_free(kept[0].forward);
        kept[0].forward = kiss_fftr_alloc(static_cast<int>(size), 0, nullptr, nullptr);
        kept[0].size = kept[0].forward ? size : 0;
    }
    kiss_fftr_cfg forward = kept[0].forward;
    bool ok = kept[0].size == size;
    if (ok) {
        std::vector<kiss_fft_scalar> in(size, 0);
        std::vector<kiss_fft_cpx> spectrum(size / 2 + 1);
        for (size_t i = 0; i < n; ++i) in[i] = static_cast<kiss_fft_scalar>(x[i] - mean);
        kiss_fftr(forward, in.data(), spectrum.data());
        for (size_t k = 0; k <= size / 2; ++k) {
            const kiss_fft_cpx c = spectrum[k];
            in[k] = c.r * c.r + c.i * c.i;
            if (k > 0 && k < size / 2) in[size - k] = in[k];
        }
        kiss_fftr(forward, in.data(), spectrum.data());
        for (size_t lag = 0; lag <= top && lag < n; ++lag) in[lag] = spectrum[lag].r;
        // Both ends' powers, the sums over x[0..n-lag) and x[lag..n).
        double both = 0;
        for (size_t i = 0; i < n; ++i) both += 2 * (x[i] - mean) * (x[i] - mean);
        nsdf->assign(top + 1, 0);
        for (size_t lag = 0; lag <= top && lag < n; ++lag) {
            if (lag > 0) {
                double a = x[lag - 1] - mean, b = x[n - lag] - mean;
                both -= a * a + b * b;
            }
            double r = static_cast<double>(in[lag]) / static_cast<double>(size);
            (*nsdf)[lag] = both > 0 ? 2 * r / both : 0;
        }
    }
    return ok;
}

// The first peak of nsdf[shortest..top] within 0.9 of the highest, after
// it first falls below 0 (past the peak of lag 0); -1 where there is none.
// The first, as a multiple of the period repeats about as well.
long long pick_peak(const std::vector<double>& nsdf, double shortest, double* best) {
    const size_t top = nsdf.size() - 1;
    size_t lag = 1;
    while (lag < top && nsdf[lag] > 0) ++lag;
    std::vector<size_t> peaks;
    *best = -1;
    for (; lag < top; ++lag) {
        double v = nsdf[lag];
        if (v > 0 && v >= nsdf[lag - 1] && v > nsdf[lag + 1] && static_cast<double>(lag) + 1 >= shortest) {
            peaks.push_back(lag);
            *best = std::max(*best, v);
        }
    }
    for (size_t p : peaks)
        if (nsdf[p] >= 0.9 * *best) return static_cast<long long>(p);
    return -1;
}

}  // namespace

bool find_repeat(const double* x, size_t n, const PeriodRange& range, Period* out, std::string* reason) {
    bool moves = false;
    for (size_t i = 1; i < n && !moves; ++i) moves = x[i] != x[0];
    if (!moves) {
        *reason = "silent";
        return false;
    }
    // Lags up to two thirds of the samples: a half period at least is
    // compared with the next.
    size_t top = std::min(static_cast<size_t>(range.longest) + 2, 2 * n / 3);
    std::vector<double> nsdf;
    if (top < 3 || !square_difference(x, n, top, &nsdf)) {
        *reason = top < 3 ? "too short to repeat" : "out of memory for the transform";
        return false;
    }
    double best = 0;
    long long lag = pick_peak(nsdf, range.shortest, &best);
    if (lag < 0) {
        *reason = "no clear pitch: nothing repeats within periods of " + number(range.shortest, 0) + " to " +
                  number(static_cast<double>(top), 0) + " samples";
        return false;
    }
    double a = nsdf[lag - 1], b = nsdf[lag], c = nsdf[lag + 1];
    double bend = a - 2 * b + c;
    double shift = bend < 0 ? 0.5 * (a - c) / bend : 0;
    out->samples = static_cast<double>(lag) + shift;
    out->repeat = std::min(1.0, b - 0.25 * (a - c) * shift);
    return clear_period(*out, out->samples <= range.longest && out->samples >= range.shortest, "the best period",
                        "no clear pitch: nothing repeats within periods of " + number(range.shortest, 0) + " to " +
                            number(range.longest, 0) + " samples",
                        reason);
}

namespace {

// The fit around a point: the samples either side of each j near `at`,
// half a lag away, against each other, weighted by a Hann window of
// `half` samples either side. The lag may change along the window, as a
// note's with vibrato does: lag(j) = c0 + c1 d, d = (j - at) / half, so
// that where the sound's changes weigh on one side of the point (a saw's
// resets) the lag found is still the one at the point. A bend (d^2) would
// follow vibrato further, but it takes ten times the noise into c0.
struct CycleFit {
    const Interpolator* sinc;
    const double* x;
    size_t n;
    double at, half;
};

constexpr int terms = 2;

struct FitSums {
    double diff = 0, power = 0;
    double normal[terms][terms] = {};  // the Gauss-Newton curvature
    double slope[terms] = {};
};

void fit_sums(const CycleFit& f, const double* c, FitSums* sums) {
    *sums = FitSums();
    const long long first = static_cast<long long>(ceil(f.at - f.half)), last = static_cast<long long>(floor(f.at + f.half));
    Turn hann(pi * (static_cast<double>(first) - f.at) / f.half, pi / f.half);
    for (long long j = first; j <= last; ++j, hann.next()) {
        const double d = (static_cast<double>(j) - f.at) / f.half;
        const double w = 0.5 + 0.5 * hann.re;
        const double a = (c[0] + d * c[1]) / 2;
        const double ahead = static_cast<double>(j) + a, back = static_cast<double>(j) - a;
        double slope_ahead, slope_back;
        const double y_ahead = f.sinc->at(f.x, f.n, ahead, &slope_ahead), y_back = f.sinc->at(f.x, f.n, back, &slope_back);
        const double r = y_ahead - y_back;
        const double g = 0.5 * (slope_ahead + slope_back);
        const double grad[terms] = {g, g * d};
        sums->diff += w * r * r;
        sums->power += w * (y_ahead * y_ahead + y_back * y_back);
        for (int p = 0; p < terms; ++p) {
            sums->slope[p] += w * r * grad[p];
            for (int q = 0; q < terms; ++q) sums->normal[p][q] += w * grad[p] * grad[q];
        }
    }
}

// Solves m x = v by elimination with partial pivoting; false when m is
// singular.
bool solve(double m[terms][terms], double* v, double* x) {
    for (int col = 0; col < terms; ++col) {
        int pivot = col;
        for (int row = col + 1; row < terms; ++row)
            if (fabs(m[row][col]) > fabs(m[pivot][col])) pivot = row;
        if (!(fabs(m[pivot][col]) > 0)) return false;
        std::swap(m[col], m[pivot]);
        std::swap(v[col], v[pivot]);
        for (int row = col + 1; row < terms; ++row) {
            double k = m[row][col] / m[col][col];
            for (int q = col; q < terms; ++q) m[row][q] -= k * m[col][q];
            v[row] -= k * v[col];
        }
    }
    for (int row = terms - 1; row >= 0; --row) {
        double sum = v[row];
        for (int q = row + 1; q < terms; ++q) sum -= m[row][q] * x[q];
        x[row] = sum / m[row][row];
    }
    return true;
}

// The period at the point from the fitted lag: the lag of a cycle centred
// on j is the period 1 / f there less f'' / (24 f^4), which with the lag's
// slope s per sample (and no bend) is s^2 c0 / 12.
double period_from_lag(const CycleFit& f, const double* c) {
    const double slope = c[1] / f.half;
    return c[0] + slope * slope * c[0] / 12;
}

// The lag and its slope by Gauss-Newton steps from `start`, each moving
// the lag at the window's ends by at most half a sample; *sums those of
// the last.
void fit_lag(const CycleFit& fit, const double* start, double* c, FitSums* sums) {
    for (int p = 0; p < terms; ++p) c[p] = start[p];
    for (int step = 0; step < 16; ++step) {
        fit_sums(fit, c, sums);
        double move[terms], minus[terms];
        for (int p = 0; p < terms; ++p) minus[p] = -sums->slope[p];
        if (!solve(sums->normal, minus, move)) break;
        double largest = 0;
        for (int p = 0; p < terms; ++p) largest = std::max(largest, fabs(move[p]));
        const double scale = largest > 0.5 ? 0.5 / largest : 1;
        for (int p = 0; p < terms; ++p) c[p] += scale * move[p];
        if (largest < 1e-3) break;
    }
}

// The integer lag within `reach` of `lag` where the samples either side
// of the point differ least, refined by a parabola: a start for the fit
// within its basin where the pitch moves within the few periods the
// repeat was measured over.
double nearest_match(const CycleFit& f, double lag, long long reach) {
    const long long centre = static_cast<long long>(lround(lag));
    std::vector<double> diff(static_cast<size_t>(2 * reach + 1), 0);
    const long long first = static_cast<long long>(ceil(f.at - f.half)), last = static_cast<long long>(floor(f.at + f.half));
    std::vector<double> hann;
    for (Turn t(pi * (static_cast<double>(first) - f.at) / f.half, pi / f.half); hann.size() < static_cast<size_t>(last - first + 1); t.next())
        hann.push_back(0.5 + 0.5 * t.re);
    // Every few samples of a long window only: a start within the fit's
    // basin needs no more, and the search is over many lags.
    const long long stride = std::min(8LL, std::max(1LL, (last - first) / 256));
    for (long long k = -reach; k <= reach; ++k) {
        const long long l = centre + k, back = l / 2, ahead = l - back;
        double sum = 0;
        for (long long j = first; j <= last; j += stride) {
            double r = f.x[j + ahead] - f.x[j - back];
            sum += hann[static_cast<size_t>(j - first)] * r * r;
        }
        diff[static_cast<size_t>(k + reach)] = sum;
    }
    size_t best = static_cast<size_t>(std::min_element(diff.begin(), diff.end()) - diff.begin());
    double start = static_cast<double>(centre - reach) + static_cast<double>(best);
    if (best > 0 && best + 1 < diff.size()) {
        double a = diff[best - 1], b = diff[best], c = diff[best + 1];
        if (a - 2 * b + c > 0) start += 0.5 * (a - c) / (a - 2 * b + c);
    }
    return start;
}

// Where the fit starts: the lag at the point, and its slope from the
// lags over each half of the window, each within 1% of the first (the 1.2%
// of a 30 Hz period under 20 cents of vibrato at 5 Hz over the window, as
// a half sees it). Under vibrato a long period moves by tens of samples
// from one end of the window to the other, more than the steps of the fit
// would cross from a constant lag.
std::vector<double> fit_start(const CycleFit& f, double lag, long long reach) {
    std::vector<double> c(terms, 0);
    c[0] = nearest_match(f, lag, reach);
    CycleFit side = f;
    side.half = f.half / 2;
    side.at = f.at - side.half;
    const long long near = static_cast<long long>(ceil(0.01 * c[0])) + 2;
    const double before = nearest_match(side, c[0], near);
    side.at = f.at + side.half;
    c[1] = nearest_match(side, c[0], near) - before;
    return c;
}

// The share of the power of x[0..n) in the first two harmonics of a
// period, through a Hann window. A chord repeats at the period its notes
// share, whose own first harmonics it has not.
double fundamental_share(const double* x, size_t n, double period) {
    double mean = 0;
    for (size_t i = 0; i < n; ++i) mean += x[i];
    mean /= static_cast<double>(n);
    double weights = 0, power = 0, re[2] = {0, 0}, im[2] = {0, 0};
    Turn window(pi / static_cast<double>(n), 2 * pi / static_cast<double>(n));
    Turn first(0, 2 * pi / period), second(0, 4 * pi / period);
    for (size_t i = 0; i < n; ++i) {
        const double w = 0.5 - 0.5 * window.re;
        const double v = (x[i] - mean) * w;
        weights += w;
        power += v * (x[i] - mean);
        re[0] += v * first.re;
        im[0] -= v * first.im;
        re[1] += v * second.re;
        im[1] -= v * second.im;
        window.next();
        first.next();
        second.next();
    }
    if (!(power > 0)) return 0;
    double harmonic = 0;
    for (int k = 0; k < 2; ++k) harmonic += 2 * (re[k] * re[k] + im[k] * im[k]) / (weights * weights);
    return harmonic / (power / weights);
}

// The repeat over one and a half of the longest periods around the
// point, the least that holds the longest lag find_repeat looks at: a
// period within the reach of the fit's start wherever the pitch moves as
// vibrato moves it. A note's first frame asks for the longest of all, and
// the transform is most of the time a point takes.
bool find_coarse(const double* x, size_t n, double at, const PeriodRange& range, Period* coarse,
                 std::string* reason) {
    const size_t span = std::min(n, static_cast<size_t>(1.5 * range.longest) + 3);
    const long long start = std::min(static_cast<long long>(n - span), std::max(0LL, llround(at - span / 2.0)));
    if (!find_repeat(x + start, span, range, coarse, reason)) return false;
    if (fundamental_share(x + start, span, coarse->samples) < 0.01) {
        *reason = "no clear pitch: the best period, " + number(coarse->samples, 1) +
                  " samples, has almost none of the power in its first two harmonics, as a chord has";
        return false;
    }
    return true;
}

}  // namespace

bool find_period(const double* x, size_t n, double at, const PeriodRange& range, Period* out,
                 std::string* reason, double seed) {
    Period coarse;
    coarse.samples = seed;
    if (!(seed >= range.shortest && seed <= range.longest) && !find_coarse(x, n, at, range, &coarse, reason))
        return false;
    const long long reach = static_cast<long long>(ceil(0.03 * coarse.samples)) + 2;
    static const Interpolator sinc(pitch_band, fit_half_width);
    CycleFit fit = {&sinc, x, n, at, std::max(fit_width * coarse.samples, 64.0)};
    // The point moves inwards as far as the cycles either side and the
    // interpolator need.
    const double margin = fit.half + coarse.samples / 2 + static_cast<double>(reach) + half_width + 2;
    if (static_cast<double>(n) < 2 * margin) {
        *reason = "too short: " + std::to_string(n) + " samples, where a period of " + number(coarse.samples, 1) +
                  " needs " + number(ceil(2 * margin), 0);
        return false;
    }
    fit.at = std::min(std::max(at, margin), static_cast<double>(n) - margin);
    double c[terms];
    FitSums sums;
    fit_lag(fit, fit_start(fit, coarse.samples, reach).data(), c, &sums);
    const double lag = period_from_lag(fit, c);
    out->samples = lag;
    out->repeat = sums.power > 0 ? std::max(0.0, 1 - sums.diff / sums.power) : 0;
    const bool within =
        lag >= range.shortest && lag <= range.longest && fabs(lag - coarse.samples) <= static_cast<double>(reach);
    return clear_period(*out, within, "the period at the point",
                        "no clear pitch: the period at the point, " + number(lag, 1) + " samples, stands apart from the " +
                            number(coarse.samples, 1) + " around it",
                        reason);
}

constexpr int kernel_steps = 16;

Turn::Turn(double start, double step)
    : re(cos(start)), im(sin(start)), step_re(cos(step)), step_im(sin(step)) {}

Interpolator::Interpolator(double band, int width) : width_(std::max(1, std::min(width, half_width))) {
    const size_t taps = 2 * static_cast<size_t>(width_);
    value_.resize((kernel_steps + 1) * taps);
    slope_.resize((kernel_steps + 1) * taps);
    for (int k = 0; k <= kernel_steps; ++k)
        exact_kernel(band, width_, static_cast<double>(k) / kernel_steps, &value_[k * taps], &slope_[k * taps]);
}

int Interpolator::reach() { return half_width; }

double Interpolator::at(const double* x, size_t n, double t, double* slope) const {
    const double base = floor(t), at = (t - base) * kernel_steps;
    const int k = std::min(kernel_steps - 1, static_cast<int>(at));
    const double f = at - k, f2 = f * f, f3 = f2 * f, h = 1.0 / kernel_steps;
    // The taps of the two table steps either side, each against the
    // samples, then Hermite's cubic through their values and slopes (the
    // slope in frac is the slope in t), the slope itself straight between
    // them: four sums a value rather than a kernel built for each.
    const size_t taps = 2 * static_cast<size_t>(width_);
    const double* v0 = &value_[static_cast<size_t>(k) * taps];
    const double* s0 = &slope_[static_cast<size_t>(k) * taps];
    const double* v1 = v0 + taps;
    const double* s1 = s0 + taps;
    const long long first = static_cast<long long>(base) - width_ + 1;
    double sv0 = 0, ss0 = 0, sv1 = 0, ss1 = 0;
    if (first >= 0 && first + static_cast<long long>(taps) <= static_cast<long long>(n)) {
        const double* p = x + first;
        for (size_t i = 0; i < taps; ++i) {
            sv0 += p[i] * v0[i];
            ss0 += p[i] * s0[i];
            sv1 += p[i] * v1[i];
            ss1 += p[i] * s1[i];
        }
    } else {
        for (size_t i = 0; i < taps; ++i) {
            const long long j = first + static_cast<long long>(i);
            if (j < 0 || j >= static_cast<long long>(n)) continue;
            sv0 += x[j] * v0[i];
            ss0 += x[j] * s0[i];
            sv1 += x[j] * v1[i];
            ss1 += x[j] * s1[i];
        }
    }
    if (slope) *slope = ss0 + f * (ss1 - ss0);
    return (2 * f3 - 3 * f2 + 1) * sv0 + (f3 - 2 * f2 + f) * h * ss0 + (3 * f2 - 2 * f3) * sv1 + (f3 - f2) * h * ss1;
}
