// wavebank render [DIR] -o FILE.wav [--rate R] [--seconds S] [--compact]
// --note N[,N...] NAME...: each named wave at each note in turn, through the
// oscillator header that firmware uses and the levels that wavebank levels
// makes, as a 16-bit mono WAV, so that a bank can be heard as a program
// built with its levels plays it, without writing the program.
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include <wavetab/oscillator.h>

#include "band_levels.h"
#include "bank_reader.h"
#include "commands.h"
#include "import.h"
#include "listing.h"
#include "names.h"
#include "platform.h"
#include "system.h"
#include "render.h"
#include "place_files.h"
#include "wav_out.h"

namespace {

enum { opt_output, opt_rate, opt_seconds, opt_note, opt_compact };

// Notes given again add to those given before.
const OptionRule render_options[] = {
    {opt_output, "-o", "--output", "a file name", false},
    {opt_rate, nullptr, "--rate", "a rate", false},
    {opt_seconds, nullptr, "--seconds", "a duration", false},
    {opt_note, nullptr, "--note", "MIDI notes", true},
    {opt_compact, nullptr, "--compact", nullptr, false},
};

// A note starts and ends with a raised-cosine fade this long, so that it
// does not click, or a quarter of the note when that is shorter.
constexpr double fade_seconds = 0.005;

bool parse_notes(const char* text, std::vector<int>* notes) {
    const char* p = text;
    for (;;) {
        int n = 0, digits = 0;
        while (*p >= '0' && *p <= '9' && digits < 4) n = n * 10 + (*p++ - '0'), ++digits;
        if (digits == 0 || n > 127) return false;
        notes->push_back(n);
        if (*p == '\0') return true;
        if (*p++ != ',') return false;
    }
}

bool is_folder(const char* path) {
    bool folder = false;
    PathId id;
    int error = 0;
    return path_look(path, &folder, &id, &error) && folder;
}

// Samples are made and written this many at a time: render's memory does
// not grow with what it plays.
constexpr size_t chunk_samples = 16 * 1024;

}  // namespace

double midi_note_frequency(int note) { return 440.0 * pow(2.0, (note - 69) / 12.0); }

const VerbRules render_rules = {
    "render",
    "usage: wavebank render [DIR] -o FILE.wav [--rate R] [--seconds S] [--compact] --note N[,N...] NAME...\n",
    render_options, sizeof render_options / sizeof render_options[0]};

int render_command(int argc, char** argv) {
    platform_start();
    CommandLine args;
    int status = parse_command_line(render_rules, argc, argv, &args);
    if (status >= 0) return status;
    const char* output = nullptr;
    double rate = 48000, seconds = 1;
    std::vector<int> notes;
    LevelSetting setting = LevelSetting::full;
    for (const GivenOption& o : args.options) {
        if (o.id == opt_compact) setting = LevelSetting::compact;
        const char* v = o.value.c_str();
        std::string value = shown(v, strlen(v));
        if (o.id == opt_output) {
            output = v;
        } else if (o.id == opt_rate) {
            if (!option_number(o.value, 8000, 384000, true, &rate))
                return usage_error(render_rules, o.name + ": " + value + ": not a whole rate from 8000 to 384000");
        } else if (o.id == opt_seconds) {
            if (!option_number(o.value, 0.001, 3600, false, &seconds))
                return usage_error(render_rules, o.name + ": " + value + ": not a duration from 0.001 to 3600");
        } else if (o.id == opt_note) {
            if (!parse_notes(v, &notes))
                return usage_error(render_rules,
                                   o.name + ": " + value + ": not MIDI notes from 0 to 127, comma-separated");
        }
    }
    if (!output) return usage_error(render_rules, "-o FILE.wav is required");
    if (notes.empty()) return usage_error(render_rules, "--note is required");
    std::vector<const char*> words;
    for (const std::string& w : args.operands) words.push_back(w.c_str());
    // The first word is the folder when it names one.
    const char* dir = nullptr;
    size_t first_name = 0;
    if (!words.empty() && is_folder(words[0])) {
        dir = words[0];
        first_name = 1;
    }
    if (first_name == words.size()) return usage_error(render_rules, "no wave named");
    for (int n : notes)
        if (midi_note_frequency(n) >= rate / 2)
            return usage_error(render_rules,
                               "--note: " + std::to_string(n) + ": at or above the Nyquist frequency of the rate");

    // Whatever is wrong with the output is said before the bank is read.
    std::string folder, name, what;
    split_path(output, &folder, &name);
    std::string reason;
    if (!placeable_name(name, &reason)) return fail(output, reason);
    reason = output_refusal(dir, output, ".wav");
    if (!reason.empty()) return fail(output, reason);
    size_t note_len = static_cast<size_t>(llround(seconds * rate));
    // A RIFF file says its size in 32 bits: libsndfile would wrap it and
    // report success. Counted before a sample is made.
    long double wanted = static_cast<long double>(words.size() - first_name) * notes.size() * note_len;
    unsigned long long bytes = 0;
    // A count far past the bound need not be whole in 64 bits to be refused.
    if (!(wanted < 4294967296.0L && wav16_size(static_cast<unsigned long long>(wanted), &bytes))) {
        char figure[80];
        long double file = wanted * 2 + wav16_header_len;
        snprintf(figure, sizeof figure, "%.0Lf bytes (%.1Lf GiB)", file, file / (1024.0L * 1024 * 1024));
        return fail(output, std::string("would be ") + figure +
                                ", past the 4 GiB a WAV file can hold: render fewer notes or shorter ones");
    }
    unsigned long long samples = static_cast<unsigned long long>(wanted);

    const char* shown_dir = dir ? dir : ".";
    Bank bank;
    std::vector<short> table;
    if (!read_whole_bank(dir, &bank, &table, &reason)) {
        fprintf(stderr, "wavebank: %s\n", reason.c_str());
        return 1;
    }

    std::vector<int> picked;
    for (size_t k = first_name; k < words.size(); ++k) {
        std::string want(strlen(words[k]) + 1, '\0');
        want.resize(wave_name(words[k], strlen(words[k]), &want[0]));
        int found = -1;
        for (size_t w = 0; w < bank.waves.size(); ++w)
            if (bank.waves[static_cast<size_t>(w)].name == want) found = static_cast<int>(w);
        if (found < 0) return fail(words[k], "no such wave in " + std::string(shown_dir));
        picked.push_back(found);
    }
    // The levels of each wave played, as wavebank levels makes them, one
    // wave's at a time: what render holds does not grow with the names.
    BankLevels levels;
    levels.plan = level_plan(bank.length, setting);
    levels.waves = 1;
    levels.values.resize(levels.plan.stride);
    const wavetab::Levels view = levels.view();
    bool transformed = true;

    size_t fade = static_cast<size_t>(fade_seconds * rate);
    if (fade > note_len / 4) fade = note_len / 4;
    // Played into a buffer that is written out each time it fills.
    auto play = [&](const AppendBytes& append) {
        char header[wav16_header_len];
        wav16_header(static_cast<int>(rate), samples, header);
        if (!append(header, sizeof header)) return false;
        std::vector<short> chunk(chunk_samples);
        std::vector<char> out(2 * chunk_samples);
        size_t filled = 0;
        auto flush = [&]() {
            wav16_samples(chunk.data(), filled, out.data());
            bool ok = append(out.data(), 2 * filled);
            filled = 0;
            return ok;
        };
        wavetab::Oscillator osc;
        for (int w : picked) {
            double gain = 1;
            transformed = make_wave_levels(table.data() + static_cast<size_t>(w) * bank.length, bank.length,
                                           levels.plan, levels.values.data(), &gain);
            if (!transformed) return false;
            osc.set_wave(view, 0);
            for (int n : notes) {
                osc.set_phase(0);
                osc.set_frequency(midi_note_frequency(n), rate);
                for (size_t i = 0; i < note_len; ++i) {
                    double v = osc.next();
                    size_t edge = i < note_len - 1 - i ? i : note_len - 1 - i;
                    if (edge < fade) v *= 0.5 - 0.5 * cos(3.14159265358979323846 * (edge + 0.5) / fade);
                    chunk[filled++] = to_sample(v);
                    if (filled == chunk_samples && !flush()) return false;
                }
            }
        }
        return filled == 0 || flush();
    };
    if (!place_file_streamed(folder, name, play, &what, &reason))
        return transformed ? fail(what, reason) : fail("render", "out of memory for the transform");

    std::string warning = dull_notes_warning(levels.plan, setting, notes, rate);
    if (!warning.empty())
        fprintf(stderr, "wavebank: %s: warning: %s\n", shown(shown_dir, strlen(shown_dir)).c_str(), warning.c_str());
    size_t count = picked.size() * notes.size();
    std::string line = std::to_string(count) + (count == 1 ? " note" : " notes") + " rendered in " +
                       shown(output, strlen(output)) + "\n";
    write_stdout(line.data(), line.size());
    return 0;
}
