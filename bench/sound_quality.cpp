// The sound of a bank's levels: a naive saw, a naive square and a wave of
// equal harmonics (Schroeder's phases), of 256 and 2048 values, played by
// `wavebank render` at every semitone from A0 to A8 at 48 kHz, full and
// compact levels, each note measured over one second (measure_note): the
// spread of its harmonics up to 18 kHz against the wave's own, and its
// spurious power below 20 kHz against its harmonic power and in dBFS.
// Prints the markdown tables of docs/sound.md.
//   sound_quality <wavebank binary>
// With --budget, the curve of levels within a byte budget (wavebank levels
// --budget): for budgets from the wave's own bytes to the full levels', the
// lowest note from which every note is bright within 1 dB and clean (-85 dB
// or -95 dBFS), each note played by the oscillator header from the levels
// as levels writes them; then the B-spline's spurious at fewer values a
// period than the levels hold, the reason the curve stops where it does.
//   sound_quality --budget
// With --kernels, a windowed-sinc kernel of 8 to 24 taps as integers
// (bench/fir_kernel.h, whose cost bench/fir_cost.sh counts) at the values a
// period the levels have at 4x the wave's bytes.
//   sound_quality --kernels
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include <sndfile.h>

#include <wavetab/oscillator.h>

#include "fir_kernel.h"
#include "sound/band_levels.h"
#include "sound/harmonics.h"
#include "sound/notes.h"
#include "output/wav_out.h"

namespace {

constexpr int rate = 48000, low = 21, high = 117;
constexpr size_t note_len = 57600, from = 4800, span = 48000;

std::string folder;

bool run(const std::string& command) {
    if (system(command.c_str()) == 0) return true;
    fprintf(stderr, "sound_quality: failed: %s\n", command.c_str());
    return false;
}

std::vector<short> read_wav(const std::string& path) {
    SF_INFO info;
    memset(&info, 0, sizeof info);
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) return {};
    std::vector<short> v(static_cast<size_t>(info.frames));
    sf_read_short(f, v.data(), info.frames);
    sf_close(f);
    return v;
}

bool write_wav(const std::string& path, const std::vector<short>& v) {
    WavText wav;
    wav.pcm = v;
    std::string bytes, reason;
    if (!wav_bytes(wav, &bytes, &reason)) return false;
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return fclose(f) == 0 && ok;
}

std::vector<short> wave_of(const std::string& kind, size_t n) {
    std::vector<double> v(n, 0);
    for (size_t i = 0; i < n; ++i) {
        if (kind == "saw") v[i] = 2.0 * i / n - 1;
        if (kind == "square") v[i] = i < n / 2 ? 1 : -1;
    }
    if (kind == "flat") {
        size_t top = n / 2;
        for (size_t k = 1; k <= top; ++k)
            for (size_t i = 0; i < n; ++i)
                v[i] += cos(2 * M_PI * static_cast<double>(k * i) / n + M_PI * static_cast<double>(k * k) / top);
    }
    double peak = 0;
    for (double x : v) peak = std::max(peak, fabs(x));
    std::vector<short> out(n);
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<short>(lround(v[i] * 20000 / peak));
    return out;
}

struct Figures {
    double band = 0;              // dB, the widest spread of a note's harmonics up to 18 kHz
    int dull_below = 0;           // the lowest note from which every note is within 1.6 dB
    int good_from = 0;            // the lowest from which every note is within 1 dB and at -85 dB or -95 dBFS
    double worst_db = -1e9;       // worst spurious re harmonic power, any note
    double worst_dbfs = -1e9;     // worst spurious in dBFS, any note
    int failing = 0;              // notes at neither
};

// The figures of every note from low to `last`, note_len samples each in
// `all` (which holds low to high).
bool measure_notes(const std::vector<short>& all, const std::vector<short>& own_values, Figures* fig, int last = high) {
    if (all.size() != note_len * (high - low + 1)) return false;
    std::vector<double> own = harmonic_levels_db(own_values);
    double loudest = *std::max_element(own.begin() + 1, own.end());
    fig->dull_below = low;
    fig->good_from = low;
    for (int n = low; n <= last; ++n) {
        double f = midi_note_frequency(n);
        NoteSpectrum m;
        if (!measure_note(all.data() + (n - low) * note_len + from, span, rate, f, 20000, &m)) return false;
        double lo = 1e9, hi = -1e9;
        for (size_t k = 1; k < own.size() && k * f <= 18000; ++k) {
            if (!(own[k] > loudest - 100)) continue;
            lo = std::min(lo, m.level_db[k] - own[k]);
            hi = std::max(hi, m.level_db[k] - own[k]);
        }
        if (hi - lo > 1.6) fig->dull_below = n + 1;
        else fig->band = std::max(fig->band, hi - lo);
        if (hi - lo > 1 || (m.spurious_db() > -85 && m.spurious_dbfs() > -95)) fig->good_from = n + 1;
        fig->worst_db = std::max(fig->worst_db, m.spurious_db());
        fig->worst_dbfs = std::max(fig->worst_dbfs, m.spurious_dbfs());
        if (m.spurious_db() > -88 && m.spurious_dbfs() > -95) ++fig->failing;
    }
    return true;
}

bool measure(const std::string& bin, const std::string& bank, const std::string& wave, const std::vector<short>& own_values,
             const std::string& setting, Figures* fig) {
    std::string list;
    for (int n = low; n <= high; ++n) list += (list.empty() ? "" : ",") + std::to_string(n);
    std::string out = folder + "/notes.wav";
    if (!run(bin + " render " + bank + " -o " + out + " --seconds 1.2 " + setting + " --note " + list + " " + wave +
             " >/dev/null 2>&1"))
        return false;
    return measure_notes(read_wav(out), own_values, fig);
}

// Every note of wave w of `levels`, as render plays it but with no fade
// (the second measured lies clear of it).
std::vector<short> play_notes(const wavetab::Levels& levels, int w) {
    std::vector<short> all;
    all.reserve(note_len * (high - low + 1));
    wavetab::Oscillator osc;
    osc.set_wave(levels, w);
    for (int n = low; n <= high; ++n) {
        osc.set_phase(0);
        osc.set_frequency(midi_note_frequency(n), rate);
        for (size_t i = 0; i < note_len; ++i) all.push_back(wavetab::to_sample(osc.next()));
    }
    return all;
}

// The lowest note from which every note of every wave is bright and clean
// from `plan`'s levels, and the worst spurious figures over them all.
bool measure_plan(const LevelPlan& plan, const std::vector<std::vector<short>>& waves, Figures* worst, int last = high) {
    std::vector<short> values;
    for (const std::vector<short>& w : waves) values.insert(values.end(), w.begin(), w.end());
    BankLevels levels;
    levels.plan = plan;
    if (!make_levels(values.data(), static_cast<uint32_t>(waves.size()), &levels)) return false;
    *worst = Figures();
    worst->good_from = low;
    for (size_t w = 0; w < waves.size(); ++w) {
        Figures fig;
        if (!measure_notes(play_notes(levels.view(), static_cast<int>(w)), waves[w], &fig, last)) return false;
        worst->good_from = std::max(worst->good_from, fig.good_from);
        worst->failing += fig.failing;
        worst->worst_db = std::max(worst->worst_db, fig.worst_db);
        worst->worst_dbfs = std::max(worst->worst_dbfs, fig.worst_dbfs);
    }
    return true;
}

std::string note_text(int n) {
    static const char* const names[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    if (n > high) return "none";
    char text[48];
    snprintf(text, sizeof text, "%s%d (%.0f Hz)", names[n % 12], n / 12 - 1, midi_note_frequency(n));
    return text;
}

// What a longer kernel would do where the B-spline cannot: the
// equal-harmonic wave's 128 harmonics in a level of `length` values, played
// at each note from A0 up to where its top harmonic reaches 7/12 of the
// rate through a Kaiser-windowed sinc of `taps` taps (beta 8, cut off at
// half the level's rate), evaluated exactly in double: the least such a
// kernel gives, before any table of coefficients rounds it. The worst
// spurious over those notes, re note and in dBFS.
constexpr uint32_t kernel_top = 128;

// The equal-harmonic wave's kernel_top harmonics in a level of `length` values.
std::vector<double> flat_level(uint32_t length) {
    std::vector<double> level(length, 0);
    for (uint32_t k = 1; k <= kernel_top; ++k)
        for (uint32_t i = 0; i < length; ++i)
            level[i] += cos(2 * M_PI * k * i / length + M_PI * static_cast<double>(k * k) / kernel_top);
    double peak = 0;
    for (double v : level) peak = std::max(peak, fabs(v));
    for (double& v : level) v = v * 20000 / peak;
    return level;
}

void kernel_spurious(uint32_t length, int taps, double* worst_db, double* worst_dbfs) {
    const uint32_t top = kernel_top;
    std::vector<double> level = flat_level(length);
    const double beta = 8, half = taps / 2.0, norm = fir::bessel_i0(beta);
    *worst_db = *worst_dbfs = -1e9;
    std::vector<short> note(span);
    for (int n = low; midi_note_frequency(n) * top <= level_alias_limit * rate; ++n) {
        double f = midi_note_frequency(n), step = f * length / rate, at = 0;
        for (size_t s = 0; s < span; ++s, at = fmod(at + step, length)) {
            double base = floor(at), t = at - base, y = 0;
            for (int k = 1 - taps / 2; k <= taps / 2; ++k) {
                double x = k - t, r = x / half;
                double w = r * r < 1 ? fir::bessel_i0(beta * sqrt(1 - r * r)) / norm : 0;
                double sinc = x == 0 ? 1 : sin(M_PI * x) / (M_PI * x);
                y += level[(static_cast<uint32_t>(base) + length + k) % length] * sinc * w;
            }
            note[s] = wavetab::to_sample(y);
        }
        NoteSpectrum m;
        if (!measure_note(note.data(), span, rate, f, 20000, &m)) continue;
        *worst_db = std::max(*worst_db, m.spurious_db());
        *worst_dbfs = std::max(*worst_dbfs, m.spurious_dbfs());
    }
}

// The same level played through fir::Oscillator (bench/fir_kernel.h), the
// integer kernel whose cost bench/fir_cost.sh counts on the Cortex-M4F: N
// taps, a table of 2^bits rows of int16 coefficients (Kaiser's `beta`),
// the nearest row or two blended. The worst spurious over the notes the level plays,
// and the widest spread of their harmonics up to 18 kHz (the wave's are
// equal).
struct KernelFigures {
    double db = -1e9, dbfs = -1e9, spread = 0, beta = 0;
};

template <int N, bool Blend>
KernelFigures tabled_spurious(uint32_t length, int bits, double beta) {
    std::vector<double> exact = flat_level(length);
    std::vector<int16_t> level(length), coefficients(((1u << bits) + 1) * N);
    for (uint32_t i = 0; i < length; ++i) level[i] = static_cast<int16_t>(lround(exact[i]));
    fir::make_table(N, 1 << bits, beta, coefficients.data());
    KernelFigures fig;
    fig.beta = beta;
    std::vector<short> note(span);
    for (int n = low; midi_note_frequency(n) * kernel_top <= level_alias_limit * rate; ++n) {
        double f = midi_note_frequency(n);
        fir::Oscillator<N, Blend> osc{level.data(), length, coefficients.data(), bits};
        osc.increment = static_cast<uint32_t>(f / rate * 4294967296.0);
        for (size_t s = 0; s < span; ++s) note[s] = wavetab::to_sample(osc.next());
        NoteSpectrum m;
        if (!measure_note(note.data(), span, rate, f, 20000, &m)) continue;
        fig.db = std::max(fig.db, m.spurious_db());
        fig.dbfs = std::max(fig.dbfs, m.spurious_dbfs());
        double lo = 1e9, hi = -1e9;
        for (size_t k = 1; k <= kernel_top && k < m.level_db.size() && k * f <= 18000; ++k) {
            lo = std::min(lo, m.level_db[k]);
            hi = std::max(hi, m.level_db[k]);
        }
        fig.spread = std::max(fig.spread, hi - lo);
    }
    return fig;
}

template <int N>
KernelFigures tabled_spurious(uint32_t length, int bits, bool blend, double beta) {
    return blend ? tabled_spurious<N, true>(length, bits, beta) : tabled_spurious<N, false>(length, bits, beta);
}

// Per level (the 4x budget's first level of a 256-value wave, 2.86 values a
// period of harmonic 128, and of a 2048-value one, about 4) and per taps,
// the tabled kernel at a few table sizes, each cell the worst spurious re
// note and in dBFS at the best of six windows (a wider one trades the
// pass band's edge for a deeper stop band, and which wins depends on the
// taps); then the widest spread of the harmonics up to 18 kHz.
int kernel_table() {
    const struct {
        int bits;
        bool blend;
    } tables[] = {{6, true}, {8, true}, {8, false}, {12, false}};
    printf("| level for 128 harmonics | taps |");
    for (auto t : tables) printf(" %d rows%s |", 1 << t.bits, t.blend ? ", two blended" : ", nearest");
    printf("\n|---|---|---|---|---|---|\n");
    double widest = 0;
    for (uint32_t length : {366u, 512u}) {
        for (int taps : {8, 12, 16, 20, 24}) {
            printf("| %u values (%.2f a period) | %d |", length, length / 128.0, taps);
            for (auto t : tables) {
                KernelFigures best;
                for (double beta : {5.0, 6.0, 7.0, 8.0, 9.0, 10.0}) {
                    KernelFigures fig = taps == 8    ? tabled_spurious<8>(length, t.bits, t.blend, beta)
                                        : taps == 12 ? tabled_spurious<12>(length, t.bits, t.blend, beta)
                                        : taps == 16 ? tabled_spurious<16>(length, t.bits, t.blend, beta)
                                        : taps == 20 ? tabled_spurious<20>(length, t.bits, t.blend, beta)
                                                     : tabled_spurious<24>(length, t.bits, t.blend, beta);
                    if (best.beta == 0 || fig.db < best.db) best = fig;
                }
                printf(" %.1f dB, %.1f dBFS (β %.0f) |", best.db, best.dbfs, best.beta);
                widest = std::max(widest, best.spread);
            }
            printf("\n");
            fflush(stdout);
        }
    }
    printf("\nWidest spread of a note's harmonics up to 18 kHz, any cell: %.2f dB\n", widest);
    return 0;
}

// The curve for a bank of 64 waves (the tables' share counts as in a
// firmware's flash), then the spline at fewer values a period.
int budget_curve() {
    const uint32_t bank_waves = 64;
    printf("| values | budget, × the waves' bytes | levels' bytes (64 waves) | first level's harmonics | "
           "bright and clean from | notes at neither -88 dB nor -95 dBFS (of 3 × 97) |\n|---|---|---|---|---|---|\n");
    for (size_t n : {256u, 2048u}) {
        std::vector<std::vector<short>> waves;
        for (const char* kind : {"saw", "square", "flat"}) waves.push_back(wave_of(kind, n));
        const uint64_t own = static_cast<uint64_t>(bank_waves) * n * sizeof(short);
        for (double times : {1.0, 1.5, 2.0, 3.0, 4.0, 6.0, 8.0, 11.0, 12.0, 16.0, 18.1, 24.0}) {
            LevelPlan plan;
            if (!budget_plan(n, bank_waves, static_cast<uint64_t>(times * own), &plan)) return 1;
            Figures fig;
            if (!measure_plan(plan, waves, &fig)) return 1;
            printf("| %zu | %.1f | %llu | %u | %s | %d |\n", n, times,
                   static_cast<unsigned long long>(plan_bytes(plan, bank_waves)), plan.top[0],
                   note_text(fig.good_from).c_str(), fig.failing);
            fflush(stdout);
        }
    }
    printf("\n| values | values a period of the top harmonic of the level that plays A0 | levels, × the waves' bytes | "
           "worst spurious of the notes it plays |\n|---|---|---|---|\n");
    for (size_t n : {256u, 2048u}) {
        std::vector<std::vector<short>> waves;
        for (const char* kind : {"saw", "square", "flat"}) waves.push_back(wave_of(kind, n));
        for (uint32_t per : {3u, 4u, 6u, 8u, 10u, 12u, 16u}) {
            // The full plan with the level that plays A0 `per` values a
            // period of its top harmonic; the notes it plays measured.
            LevelPlan plan = level_plan(n, LevelSetting::full);
            size_t j = 0;
            while (j + 1 < plan.top.size() && midi_note_frequency(low) * plan.top[j] > level_alias_limit * rate) ++j;
            int32_t grown = static_cast<int32_t>(plan.top[j] * per) - static_cast<int32_t>(plan.length[j]);
            plan.length[j] += grown;
            for (size_t k = j + 1; k < plan.start.size(); ++k) plan.start[k] += grown;
            plan.stride += grown;
            int last = low;
            while (last < high && midi_note_frequency(last + 1) * plan.top[j] <= level_alias_limit * rate) ++last;
            Figures fig;
            if (!measure_plan(plan, waves, &fig, last)) return 1;
            printf("| %zu | %u | %.2f | %.1f dB, %.1f dBFS |\n", n, per,
                   static_cast<double>(plan_bytes(plan, bank_waves)) / (bank_waves * n * sizeof(short)), fig.worst_db,
                   fig.worst_dbfs);
            fflush(stdout);
        }
    }
    printf("\n| level for 128 harmonics | values a period of harmonic 128 | windowed-sinc taps | worst spurious, A0 "
           "up |\n|---|---|---|---|\n");
    for (uint32_t length : {366u, 512u}) {
        for (int taps : {4, 8, 12, 16, 24, 32}) {
            double db = 0, dbfs = 0;
            kernel_spurious(length, taps, &db, &dbfs);
            printf("| %u values | %.2f | %d | %.1f dB, %.1f dBFS |\n", length, length / 128.0, taps, db, dbfs);
            fflush(stdout);
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && strcmp(argv[1], "--budget") == 0) return budget_curve();
    if (argc == 2 && strcmp(argv[1], "--kernels") == 0) return kernel_table();
    if (argc != 2) {
        fprintf(stderr, "usage: sound_quality <wavebank binary> | --budget | --kernels\n");
        return 2;
    }
    std::string bin = argv[1];
    char tmpl[] = "/tmp/sound_quality.XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    folder = tmpl;
    for (const char* setting : {"", "--compact"}) {
        printf("\n### %s levels\n\n", *setting ? "Compact" : "Full");
        printf("| wave | values | bright to 18 kHz | spread | spurious re note | spurious | notes at neither | "
               "level values a wave |\n|---|---|---|---|---|---|---|---|\n");
        for (size_t n : {256u, 2048u}) {
            std::string bank = folder + "/bank" + std::to_string(n);
            std::string files;
            for (const char* kind : {"saw", "square", "flat"}) {
                if (!write_wav(folder + "/" + kind + ".wav", wave_of(kind, n))) return 1;
                files += " " + folder + "/" + kind + ".wav";
            }
            if (!run(bin + " import -q --replace -o " + bank + files + " >/dev/null")) return 1;
            LevelPlan plan = level_plan(n, *setting ? LevelSetting::compact : LevelSetting::full);
            for (const char* kind : {"saw", "square", "flat"}) {
                Figures fig;
                if (!measure(bin, bank, kind, wave_of(kind, n), setting, &fig)) return 1;
                std::string bright = fig.dull_below == low ? "every note" : "from note " + std::to_string(fig.dull_below);
                printf("| %s | %zu | %s | %.2f dB | %.1f dB | %.1f dBFS | %d | %u |\n", kind, n, bright.c_str(),
                       fig.band, fig.worst_db, fig.worst_dbfs, fig.failing, plan.stride);
            }
        }
    }
    run("rm -rf " + folder);
    return 0;
}
