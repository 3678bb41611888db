// The sound of a bank's levels: a naive saw, a naive square and a wave of
// equal harmonics (Schroeder's phases), of 256 and 2048 values, played by
// `wavebank render` at every semitone from A0 to A8 at 48 kHz, full and
// compact levels, each note measured over one second (measure_note): the
// spread of its harmonics up to 18 kHz against the wave's own, and its
// spurious power below 20 kHz against its harmonic power and in dBFS.
// Prints the markdown tables of docs/sound.md.
//   sound_quality <wavebank binary>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include <sndfile.h>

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
    double worst_db = -1e9;       // worst spurious re harmonic power, any note
    double worst_dbfs = -1e9;     // worst spurious in dBFS, any note
    int failing = 0;              // notes at neither
};

bool measure(const std::string& bin, const std::string& bank, const std::string& wave, const std::vector<short>& own_values,
             const std::string& setting, Figures* fig) {
    std::string list;
    for (int n = low; n <= high; ++n) list += (list.empty() ? "" : ",") + std::to_string(n);
    std::string out = folder + "/notes.wav";
    if (!run(bin + " render " + bank + " -o " + out + " --seconds 1.2 " + setting + " --note " + list + " " + wave +
             " >/dev/null 2>&1"))
        return false;
    std::vector<short> all = read_wav(out);
    if (all.size() != note_len * (high - low + 1)) return false;
    std::vector<double> own = harmonic_levels_db(own_values);
    double loudest = *std::max_element(own.begin() + 1, own.end());
    fig->dull_below = low;
    for (int n = low; n <= high; ++n) {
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
        fig->worst_db = std::max(fig->worst_db, m.spurious_db());
        fig->worst_dbfs = std::max(fig->worst_dbfs, m.spurious_dbfs());
        if (m.spurious_db() > -88 && m.spurious_dbfs() > -95) ++fig->failing;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: sound_quality <wavebank binary>\n");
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
