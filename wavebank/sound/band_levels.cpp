#include "sound/band_levels.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>

#include <wavetab/oscillator.h>

#include "names.h"
#include "sound/notes.h"
#include "sound/resample.h"

namespace {

// Spelled out: M_PI is POSIX, not C++, and mingw-w64's <math.h> leaves it
// out in strict C++17.
constexpr double pi = 3.14159265358979323846;

// Values a level holds per period of its top harmonic. The B-spline's
// images of a harmonic at r = top / length of the table's rate stand about
// (r / (1 - r))^4 below it: -84 dB at 1/12, -94 dB at 1/16. A level of a
// few harmonics has its top one's images as its own (a sine's are all
// there is); over many equal harmonics the images of the lower ones, far
// weaker, spread them out, about 9 dB below the top one's. Measured with a
// wave of equal harmonics (docs/sound.md): 16 everywhere reaches -97 dBFS,
// 12 above 128 harmonics -96, 12 above 16 only -94.5 (-88.4 dB).
// The lean lengths, which a budget takes before it gives up a harmonic,
// keep every note at -88 dB or -95 dBFS still (the semitone test's
// measure).
uint32_t values_per_period(uint32_t top, bool lean = false) { return top > (lean ? 16 : 128) ? 12 : 16; }

// The top harmonic of the level after one of `top`: the smallest that
// still keeps every harmonic up to the bright limit at the pitch where the
// level before stops playing, where its top reaches the alias limit.
uint32_t next_top(uint32_t top) {
    uint32_t t = static_cast<uint32_t>(ceil(top * (level_bright_limit / level_alias_limit)));
    return std::max<uint32_t>(1, std::min(top - 1, t));
}

// The values of a plan from `top` down, and 8 for each level: its four
// 32-bit entries in the tables beside them.
uint32_t plan_values(uint32_t top) {
    uint32_t sum = 0;
    for (;;) {
        sum += top * values_per_period(top) + 8;
        if (top == 1) return sum;
        top = next_top(top);
    }
}

// The B-spline's response to harmonic h of a table of n values: sinc^4.
double bspline_gain(double r) {
    if (r == 0) return 1;
    double x = pi * r;
    double s = sin(x) / x;
    return s * s * s * s;
}

}  // namespace

LevelPlan level_plan(size_t n, LevelSetting setting) {
    uint32_t top = static_cast<uint32_t>(n / 2);
    if (top < 1) top = 1;
    if (setting == LevelSetting::compact) {
        // The richest top whose levels, with their share of the tables
        // (counted whole for each wave), fit in twice the wave's own values.
        while (top > 1 && plan_values(top) > 2 * n) --top;
    }
    return plan_from_top(n, top, false);
}

LevelPlan plan_from_top(size_t n, uint32_t top, bool lean) {
    LevelPlan plan;
    plan.wave_top = std::max<uint32_t>(1, static_cast<uint32_t>(n / 2));
    plan.wave_length = static_cast<uint32_t>(n);
    top = std::max<uint32_t>(1, std::min(top, plan.wave_top));
    for (;;) {
        plan.top.push_back(top);
        uint32_t length = top * values_per_period(top, lean);
        plan.start.push_back(plan.stride);
        plan.length.push_back(length);
        // The increment's top 32 bits at which the top harmonic reaches
        // the alias limit: 2^32 * limit / top.
        double limit = floor(level_alias_limit * 4294967296.0 / top);
        plan.limit.push_back(limit >= 4294967295.0 ? 4294967295u : static_cast<uint32_t>(limit));
        plan.stride += length;
        if (top == 1) break;
        top = next_top(top);
    }
    // The last level, the fundamental alone, plays every pitch above.
    plan.limit.back() = 4294967295u;
    return plan;
}

uint64_t plan_bytes(const LevelPlan& plan, uint32_t waves) {
    return static_cast<uint64_t>(waves) * plan.stride * sizeof(short) + plan.top.size() * 4 * sizeof(uint32_t);
}

uint64_t least_budget(size_t n, uint32_t waves) {
    // A wave too short for its own bytes to hold even a sine's level asks
    // for that level's.
    return std::max<uint64_t>(static_cast<uint64_t>(waves) * n * sizeof(short),
                              plan_bytes(plan_from_top(n, 1, false), waves));
}

bool budget_plan(size_t n, uint32_t waves, uint64_t bytes, LevelPlan* out) {
    if (bytes < least_budget(n, waves)) return false;
    // From the richest top down, the first that fits, brightness before
    // margin: each top with the full plan's lengths, then the lean ones.
    // Costs do not fall with the top everywhere (12 values a period above
    // 128 harmonics, 16 below), so each top is tried.
    uint32_t top = std::max<uint32_t>(1, static_cast<uint32_t>(n / 2));
    for (;; --top) {
        for (bool lean : {false, true}) {
            *out = plan_from_top(n, top, lean);
            if (plan_bytes(*out, waves) <= bytes) return true;
        }
        if (top == 1) return true;
    }
}

bool make_wave_levels(const short* values, size_t n, const LevelPlan& plan, short* out, double* gain) {
    *gain = 1;
    ComplexDft forward;
    if (!forward.init(n, false)) return false;
    std::vector<kiss_fft_cpx> in(n), spectrum(n);
    for (size_t i = 0; i < n; ++i) in[i] = kiss_fft_cpx{static_cast<float>(values[i]), 0};
    forward.run(in.data(), spectrum.data());

    std::vector<double> exact(plan.stride);
    double peak = 0;
    for (size_t j = 0; j < plan.top.size(); ++j) {
        size_t m = plan.length[j], top = plan.top[j];
        ComplexDft inverse;
        if (!inverse.init(m, true)) return false;
        std::vector<kiss_fft_cpx> bins(m, kiss_fft_cpx{0, 0}), level(m);
        // Harmonic k of the wave, a bin of n, as a bin of m: scaled by m / n,
        // and by the inverse of what the B-spline will take from it.
        for (size_t k = 0; k <= top && k <= n / 2; ++k) {
            double scale = static_cast<double>(m) / static_cast<double>(n) /
                           bspline_gain(static_cast<double>(k) / static_cast<double>(m));
            kiss_fft_cpx b = spectrum[k];
            if (k > 0 && 2 * k == n) {
                // The wave's last harmonic when n is even: one real bin,
                // a cosine, shared out between the two bins of m.
                bins[k].r += static_cast<float>(b.r * scale / 2);
                bins[m - k].r += static_cast<float>(b.r * scale / 2);
                continue;
            }
            bins[k] = kiss_fft_cpx{static_cast<float>(b.r * scale), static_cast<float>(b.i * scale)};
            if (k > 0) bins[m - k] = kiss_fft_cpx{bins[k].r, -bins[k].i};
        }
        inverse.run(bins.data(), level.data());
        for (size_t i = 0; i < m; ++i) {
            double v = level[i].r / static_cast<double>(m);
            exact[plan.start[j] + i] = v;
            peak = std::max(peak, fabs(v));
        }
    }
    // Up to one step beyond full scale is rounding's, as import has it.
    if (peak > 32767.0 + 1) *gain = 32767.0 / peak;
    for (size_t i = 0; i < plan.stride; ++i) out[i] = wavetab::to_sample(exact[i] * *gain);
    return true;
}

wavetab::Levels BankLevels::view() const {
    return wavetab::Levels{values.data(), waves, static_cast<uint32_t>(plan.top.size()), plan.stride,
                           plan.start.data(), plan.length.data(), plan.top.data(), plan.limit.data()};
}

bool make_levels(const short* values, uint32_t waves, BankLevels* out) {
    const size_t n = out->plan.wave_length, stride = out->plan.stride;
    out->waves = waves;
    out->values.resize(static_cast<size_t>(waves) * stride);
    out->gain.assign(waves, 1);
    for (size_t w = 0; w < waves; ++w)
        if (!make_wave_levels(values + w * n, n, out->plan, out->values.data() + w * stride, &out->gain[w]))
            return false;
    return true;
}

namespace {

// The top harmonic of the level that plays frequency f at `rate`.
uint32_t playing_top(const LevelPlan& plan, double f, double rate) {
    uint32_t hi = static_cast<uint32_t>(wavetab::phase_increment(f, rate) >> 32);
    size_t j = 0;
    while (j + 1 < plan.top.size() && hi > plan.limit[j]) ++j;
    return plan.top[j];
}

}  // namespace

bool note_bright(const LevelPlan& plan, double f, double rate) {
    double wanted = std::min<double>(plan.wave_top, floor(level_bright_limit * rate / f));
    return playing_top(plan, f, rate) >= wanted;
}

std::string octave_report(const LevelPlan& plan, double rate) {
    static const char* const names[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    auto name = [](int note) { return std::string(names[note % 12]) + std::to_string(note / 12 - 1); };
    std::string report;
    // A0 is MIDI note 21; an octave runs from its A to the G# above.
    for (int a = 21; a <= 117 && midi_note_frequency(a) < rate / 2; a += 12) {
        double fa = midi_note_frequency(a);
        // Of the harmonics below the Nyquist frequency: those above it
        // fold back out of hearing.
        uint32_t audible = static_cast<uint32_t>(ceil(rate / 2 / fa)) - 1;
        uint32_t kept = std::min(std::min(plan.wave_top, audible), playing_top(plan, fa, rate));
        int last = a, bright_from = a;
        for (int note = a; note < a + 12 && note <= 127 && midi_note_frequency(note) < rate / 2; ++note) {
            if (!note_bright(plan, midi_note_frequency(note), rate)) bright_from = note + 1;
            last = note;
        }
        std::string bright = bright_from == a      ? "bright"
                             : bright_from > last ? "dull"
                                                  : "bright from " + name(bright_from);
        char line[160];
        snprintf(line, sizeof line, "%s to %s: harmonic %u at %s (%.0f Hz); %s\n", name(a).c_str(),
                 name(last).c_str(), kept, name(a).c_str(), kept * fa, bright.c_str());
        report += line;
    }
    return report;
}

std::string dull_notes_warning(const LevelPlan& plan, LevelSetting setting, const std::vector<Note>& notes,
                               double rate) {
    // The lowest and highest notes of each kind, by frequency.
    const Note *plan_low = nullptr, *plan_high = nullptr, *wave_low = nullptr, *wave_high = nullptr;
    auto widen = [](const Note& n, const Note** low, const Note** high) {
        if (!*low || n.hz < (*low)->hz) *low = &n;
        if (!*high || n.hz > (*high)->hz) *high = &n;
    };
    for (const Note& note : notes) {
        double f = note.hz;
        if (f >= rate / 2) continue;
        double wanted = floor(level_bright_limit * rate / f);
        if (!note_bright(plan, f, rate)) {
            widen(note, &plan_low, &plan_high);
        } else if (plan.wave_top < wanted) {
            widen(note, &wave_low, &wave_high);
        }
    }
    char text[256];
    double bright = level_bright_limit * rate;
    auto notes_text = [](const Note* low, const Note* high) {
        if (low->hz == high->hz) return "note " + note_name(*low) + " is";
        return "notes " + note_name(*low) + " to " + note_name(*high) + " are";
    };
    if (plan_high)
        snprintf(text, sizeof text,
                 " dull: %s keep %u of the %u harmonics a wave holds, short of %.0f Hz there",
                 setting == LevelSetting::compact ? "the compact levels" : "the levels", plan.top[0], plan.wave_top,
                 bright);
    else if (wave_high)
        snprintf(text, sizeof text,
                 " dull: a wave of %u values holds %u harmonics, short of %.0f Hz there "
                 "(a longer wave holds more)",
                 plan.wave_length, plan.wave_top, bright);
    else
        return "";
    return (plan_high ? notes_text(plan_low, plan_high) : notes_text(wave_low, wave_high)) + text;
}
