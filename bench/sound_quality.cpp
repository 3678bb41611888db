// The sound of a levelled bank: a naive saw and square imported with
// --levels, played by `wavebank render` at every A from 55 to 7040 Hz at
// 48 kHz, each note analysed over one second from the middle of three:
// power off the note's harmonics relative to power on them, next to the
// ideal render (every harmonic of the wave below Nyquist added exactly,
// rounded to 16 bits), and the note's harmonic power relative to the
// ideal's (brightness). Prints markdown tables for docs/sound.md.
//   sound_quality <wavebank binary>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include <sndfile.h>

#include "render.h"
#include "harmonics.h"
#include "wav_out.h"

namespace {

constexpr int rate = 48000;
const int notes[] = {33, 45, 57, 69, 81, 93, 105, 117};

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

struct Row {
    double off, ideal, bright;
};

// One wave of one bank at every note.
bool measure(const std::string& bin, const std::string& bank, const std::string& wave,
             const std::vector<short>& level0, std::vector<Row>* rows) {
    std::string list;
    for (int n : notes) list += (list.empty() ? "" : ",") + std::to_string(n);
    std::string out = folder + "/notes.wav";
    if (!run(bin + " render " + bank + " -o " + out + " --seconds 3 --note " + list + " " + wave + " >/dev/null 2>&1"))
        return false;
    std::vector<short> all = read_wav(out);
    size_t count = sizeof notes / sizeof notes[0];
    if (all.size() != count * 3 * rate) return false;
    for (size_t i = 0; i < count; ++i) {
        int f = static_cast<int>(lround(midi_note_frequency(notes[i])));
        ToneMeasure ours = measure_tone(all.data() + (3 * i + 1) * rate, rate, f);
        std::vector<short> ideal = ideal_render(level0, rate, f, rate);
        ToneMeasure best = measure_tone(ideal.data(), rate, f);
        rows->push_back({ours.off_harmonic_db(), best.off_harmonic_db(), 10 * log10(ours.harmonic / best.harmonic)});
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
    struct Bank {
        size_t length;
        bool levels;
    } banks[] = {{2048, true}, {256, true}, {2048, false}, {256, false}};
    for (const Bank& b : banks) {
        size_t n = b.length;
        std::vector<short> saw(n), square(n);
        for (size_t i = 0; i < n; ++i) {
            saw[i] = static_cast<short>(lround(20000.0 * (2.0 * i / n - 1)));
            square[i] = i < n / 2 ? 20000 : -20000;
        }
        std::string bank = folder + "/bank" + std::to_string(n) + (b.levels ? "l" : "");
        if (!write_wav(folder + "/saw.wav", saw) || !write_wav(folder + "/square.wav", square)) return 1;
        if (!run(bin + " import -q " + (b.levels ? "--levels " : "") + "-o " + bank + " " + folder + "/saw.wav " +
                 folder + "/square.wav >/dev/null"))
            return 1;
        std::vector<Row> saw_rows, square_rows;
        if (!measure(bin, bank, "saw", saw, &saw_rows) || !measure(bin, bank, "square", square, &square_rows)) return 1;
        printf("\n%zu values, %s: off-harmonic power (dB re harmonic power), ideal render's, brightness "
               "(dB re ideal)\n\n",
               n, b.levels ? "imported with --levels" : "imported without levels");
        printf("| note | saw | ideal | bright | square | ideal | bright |\n|---|---|---|---|---|---|---|\n");
        double lo[2] = {1e9, 1e9}, hi[2] = {-1e9, -1e9}, worst[2] = {-1e9, -1e9};
        for (size_t i = 0; i < saw_rows.size(); ++i) {
            const Row* r[2] = {&saw_rows[i], &square_rows[i]};
            printf("| %d Hz |", static_cast<int>(lround(midi_note_frequency(notes[i]))));
            for (int w = 0; w < 2; ++w) {
                printf(" %.1f | %.1f | %+.2f |", r[w]->off, r[w]->ideal, r[w]->bright);
                lo[w] = fmin(lo[w], r[w]->bright);
                hi[w] = fmax(hi[w], r[w]->bright);
                worst[w] = fmax(worst[w], r[w]->off);
            }
            printf("\n");
        }
        printf("| worst / band | %.1f | | %.2f dB | %.1f | | %.2f dB |\n", worst[0], hi[0] - lo[0], worst[1],
               hi[1] - lo[1]);
    }
    run("rm -rf " + folder);
    return 0;
}
