// wavebank render [DIR] -o FILE.wav [--rate R] [--seconds S] [--compact]
// [--position FROM[:TO]] --note N[,N...] NAME...: each named wave or table
// at each note in turn, through the oscillator header that firmware uses
// and the levels that wavebank levels makes, as a 16-bit mono WAV, so that
// a bank can be heard as a program built with its levels plays it, without
// writing the program. A table plays at a frame position, or sweeps from
// one to another over each note, as a synth's position knob turns.
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include <wavetab/oscillator.h>

#include "sound/band_levels.h"
#include "bank/read_bank.h"
#include "cli/shown.h"
#include "verbs/verbs.h"
#include "bank/import.h"
#include "listing.h"
#include "names.h"
#include "platform.h"
#include "system/system.h"
#include "sound/notes.h"
#include "out/place_files.h"
#include "out/wav_out.h"

namespace {

enum { opt_output, opt_rate, opt_seconds, opt_note, opt_compact, opt_position };

// Notes given again add to those given before.
const OptionRule render_options[] = {
    {opt_output, "-o", "--output", "a file name", false},
    {opt_rate, nullptr, "--rate", "a rate", false},
    {opt_seconds, nullptr, "--seconds", "a duration", false},
    {opt_note, nullptr, "--note", "MIDI notes", true},
    {opt_compact, nullptr, "--compact", nullptr, false},
    {opt_position, nullptr, "--position", "a frame position", false},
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

// A frame position: its value, and its text as the user gave it, which a
// message shows (3.0000000001 is past frame 3, though "%g" says 3).
struct Position {
    double at = 0;
    std::string given;
};

// FROM or FROM:TO, each a plain decimal (option_number); TO is FROM when
// not given. The frames a table has are checked once the bank is read.
bool parse_position(const std::string& text, Position* from, Position* to) {
    size_t colon = text.find(':');
    constexpr double most = 1e9;
    from->given = text.substr(0, colon);
    if (!option_number(from->given, 0, most, false, &from->at)) return false;
    if (colon == std::string::npos) {
        *to = *from;
        return true;
    }
    to->given = text.substr(colon + 1);
    return option_number(to->given, 0, most, false, &to->at);
}

// What a name played stands for: a wave, or a table of frames.
struct Played {
    int wave = -1;
    int table = -1;
};

// "table morph (16 frames) and waves saw, square": what a bank holds to be
// played, on one line. Frames are named by their table; a long list
// shows its first names and how many there are.
std::string playable_text(const Bank& bank) {
    constexpr size_t shown_most = 5;
    std::string tables, waves;
    size_t wave_count = 0;
    for (size_t t = 0; t < bank.tables.size(); ++t) {
        if (t == shown_most) {
            tables += ", ...";
            break;
        }
        const BankTable& table = bank.tables[t];
        tables += (t ? ", " : "") + shown(table.name.data(), table.name.size()) + " (" +
                  std::to_string(table.frames) + " frames)";
    }
    if (bank.tables.size() > shown_most) tables += " (" + std::to_string(bank.tables.size()) + " in all)";
    for (const BankWave& w : bank.waves) {
        if (w.table >= 0) continue;
        if (wave_count < shown_most) waves += (wave_count ? ", " : "") + shown(w.name.data(), w.name.size());
        if (wave_count == shown_most) waves += ", ...";
        ++wave_count;
    }
    if (wave_count > shown_most) waves += " (" + std::to_string(wave_count) + " in all)";
    std::string text;
    if (!bank.tables.empty()) text = (bank.tables.size() == 1 ? "table " : "tables ") + tables;
    if (wave_count > 0)
        text += (text.empty() ? "" : " and ") + std::string(wave_count == 1 ? "wave " : "waves ") + waves;
    return text;
}

bool is_folder(const char* path) {
    bool folder = false;
    PathId id;
    int error = 0;
    return path_look(path, &folder, &id, &error) && folder;
}

// A table plays from the levels of all its frames at once, as a firmware
// holds them in flash; render holds at most this much of them, so that its
// peak stays under 128 MiB whatever the bank (a table of 256 frames of 2048
// values takes 18 MiB of full levels; of 65536-value frames, 9 fit).
constexpr size_t table_levels_most = 20u * 1024 * 1024;

// Samples are made and written this many at a time: render's memory does
// not grow with what it plays.
constexpr size_t chunk_samples = 16 * 1024;

}  // namespace

double midi_note_frequency(int note) { return 440.0 * pow(2.0, (note - 69) / 12.0); }

const VerbRules render_rules = {
    "render",
    "usage: wavebank render [DIR] -o FILE.wav [--rate R] [--seconds S] [--compact]\n"
    "                       [--position FROM[:TO]] --note N[,N...] NAME...\n",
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
    bool positioned = false;
    Position from, to;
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
        } else if (o.id == opt_position) {
            if (!parse_position(o.value, &from, &to))
                return usage_error(render_rules, o.name + ": " + value + ": not a frame position FROM or FROM:TO " +
                                                     "(plain decimals, 0 the first frame)");
            positioned = true;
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

    // A name that is both a wave and a table is the table when a position
    // is given, else the wave, as it played before tables were.
    std::vector<Played> picked;
    bool any_table = false;
    for (size_t k = first_name; k < words.size(); ++k) {
        std::string want(strlen(words[k]) + 1, '\0');
        want.resize(wave_name(words[k], strlen(words[k]), &want[0]));
        Played p;
        for (size_t w = 0; w < bank.waves.size(); ++w)
            if (bank.waves[w].name == want) p.wave = static_cast<int>(w);
        for (size_t t = 0; t < bank.tables.size(); ++t)
            if (bank.tables[t].name == want && (p.wave < 0 || positioned)) p.table = static_cast<int>(t);
        if (p.table >= 0) p.wave = -1;
        if (p.wave < 0 && p.table < 0)
            return fail(words[k],
                        "no such wave or table in " + std::string(shown_dir) + "; it has " + playable_text(bank));
        if (p.table >= 0) {
            any_table = true;
            // Every table named plays the one position: each must have it.
            const BankTable& t = bank.tables[static_cast<size_t>(p.table)];
            double last = t.frames - 1;
            for (const Position* at : {&from, &to})
                if (at->at > last)
                    return usage_error(render_rules, "--position: " + shown(at->given.data(), at->given.size()) +
                                                         ": past the last frame of " +
                                                         shown(t.name.data(), t.name.size()) + ", " +
                                                         std::to_string(t.frames - 1) + " (frames count from 0)");
        }
        picked.push_back(p);
    }
    // The levels of each wave or table played, as wavebank levels makes
    // them, one name's at a time: what render holds does not grow with the
    // names. A table's frames are all held while it plays, within a bound
    // said before anything is played or written.
    BankLevels levels;
    levels.plan = level_plan(bank.length, setting);
    size_t frame_bytes = sizeof(short) * levels.plan.stride;
    for (size_t k = 0; k < picked.size(); ++k) {
        if (picked[k].table < 0) continue;
        int frames = bank.tables[static_cast<size_t>(picked[k].table)].frames;
        if (static_cast<size_t>(frames) * frame_bytes > table_levels_most) {
            char mib[40];
            snprintf(mib, sizeof mib, "%.1f", static_cast<double>(frames) * frame_bytes / (1024.0 * 1024));
            return fail(words[first_name + k], "its " + std::to_string(frames) + " frames' levels would take " + mib +
                                                   " MiB, more than the " + std::to_string(table_levels_most >> 20) +
                                                   " MiB render holds for a table (it holds " +
                                                   std::to_string(table_levels_most / frame_bytes) +
                                                   " frames of this length)");
        }
    }
    if (positioned && !any_table)
        return usage_error(render_rules, "--position: no table named: a position is a frame of a table (the bank has " +
                                             playable_text(bank) + ")");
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
        wavetab::TableOscillator tosc;
        for (const Played& p : picked) {
            // A wave is a table of one frame here: its levels are made alike.
            int first = p.wave, frames = 1;
            if (p.table >= 0) {
                first = bank.tables[static_cast<size_t>(p.table)].first;
                frames = bank.tables[static_cast<size_t>(p.table)].frames;
            }
            levels.waves = static_cast<uint32_t>(frames);
            levels.values.resize(static_cast<size_t>(frames) * levels.plan.stride);
            for (int f = 0; f < frames; ++f) {
                double gain = 1;
                short* out = levels.values.data() + static_cast<size_t>(f) * levels.plan.stride;
                transformed = make_wave_levels(table.data() + static_cast<size_t>(first + f) * bank.length,
                                               bank.length, levels.plan, out, &gain);
                if (!transformed) return false;
            }
            const wavetab::Levels view = levels.view();
            if (p.table >= 0)
                tosc.set_table(view, 0, frames);
            else
                osc.set_wave(view, 0);
            for (int n : notes) {
                if (p.table >= 0) {
                    // One glide over the note, set once: the first sample
                    // plays FROM and the last TO. A synth that reads its
                    // knob once a block glides block by block along the
                    // same line, to within a millionth of a frame.
                    tosc.set_phase(0);
                    tosc.set_frequency(midi_note_frequency(n), rate);
                    tosc.set_position(static_cast<float>(from.at));
                    tosc.glide_position(static_cast<float>(to.at), static_cast<uint32_t>(note_len - 1));
                } else {
                    osc.set_phase(0);
                    osc.set_frequency(midi_note_frequency(n), rate);
                }
                for (size_t i = 0; i < note_len; ++i) {
                    double v = p.table >= 0 ? tosc.next() : osc.next();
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
