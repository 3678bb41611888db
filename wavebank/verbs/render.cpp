// wavebank render [DIR] -o FILE.wav [--rate R] [--seconds S] [--compact]
// [--position FROM[:TO]] --note N[,N...] | --hz F[,F...] NAME...: each
// named wave or table at each note in turn (MIDI numbers, fractions too, or
// frequencies), through the oscillator header that firmware uses and the
// levels that wavebank levels makes, as a 16-bit mono WAV (on standard
// output for -o -, to pipe into a player), so that
// a bank can be heard as a program built with its levels plays it, without
// writing the program. A table plays at a frame position, or sweeps from
// one to another over each note, as a synth's position knob turns.
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "sound/band_levels.h"
#include "bank/read_bank.h"
#include "cli/shown.h"
#include "verbs/verbs.h"
#include "platform.h"
#include "system/system.h"
#include "sound/notes.h"
#include "sound/render.h"
#include "output/place_files.h"
#include "output/wav_out.h"

namespace {

enum { opt_output, opt_rate, opt_seconds, opt_note, opt_compact, opt_position, opt_hz };

// Notes given again add to those given before.
const OptionRule render_options[] = {
    {opt_output, "-o", "--output", "a file name", false},
    {opt_rate, nullptr, "--rate", "a rate", false},
    {opt_seconds, nullptr, "--seconds", "a duration", false},
    {opt_note, nullptr, "--note", "MIDI notes", true},
    {opt_compact, nullptr, "--compact", nullptr, false},
    {opt_position, nullptr, "--position", "a frame position", false},
    {opt_hz, nullptr, "--hz", "frequencies in Hz", true},
};

// The output that names standard output.
bool is_stdout(const char* output) { return strcmp(output, "-") == 0; }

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

bool is_folder(const char* path) {
    bool folder = false;
    EntryId id;
    int error = 0;
    return path_look(path, &folder, &id, &error) && folder;
}

// What the command line asks render for.
struct RenderRequest {
    const char* output = nullptr;
    const char* dir = nullptr;       // the folder, when the first word names one
    std::vector<const char*> names;  // the waves and tables to play
    double seconds = 1;
    LevelSetting setting = LevelSetting::full;
    bool positioned = false;
    Position from, to;
    Rendering rendering;  // its rate and notes, so far
};

}  // namespace

const VerbRules render_rules = {
    "render",
    "usage: wavebank render [DIR] -o FILE.wav|- [--rate R] [--seconds S] [--compact]\n"
    "                       [--position FROM[:TO]] --note N[,N...] | --hz F[,F...] NAME...\n",
    render_options, sizeof render_options / sizeof render_options[0]};

namespace {

// The options, then the words: the folder when the first names one, and
// the names to play. -1 when they make a request, else the exit status
// after the usage message.
int read_request(const CommandLine& args, RenderRequest* q) {
    Rendering& r = q->rendering;
    for (const GivenOption& o : args.options) {
        if (o.id == opt_compact) q->setting = LevelSetting::compact;
        const char* v = o.value.c_str();
        std::string value = shown(v, strlen(v));
        if (o.id == opt_output) {
            q->output = v;
        } else if (o.id == opt_rate) {
            if (!option_number(o.value, 8000, 384000, true, &r.rate))
                return usage_error(render_rules, o.name + ": " + value + ": not a whole rate from 8000 to 384000");
        } else if (o.id == opt_seconds) {
            if (!option_number(o.value, 0.001, 3600, false, &q->seconds))
                return usage_error(render_rules, o.name + ": " + value + ": not a duration from 0.001 to 3600");
        } else if (o.id == opt_note) {
            if (!parse_notes(v, &r.notes))
                return usage_error(render_rules, o.name + ": " + value +
                                                     ": not MIDI notes from 0 to 127 (plain decimals, 69.5 a "
                                                     "quarter tone up), comma-separated");
        } else if (o.id == opt_hz) {
            if (!parse_frequencies(v, &r.notes))
                return usage_error(render_rules, o.name + ": " + value +
                                                     ": not frequencies in Hz above 0 (plain decimals), "
                                                     "comma-separated");
        } else if (o.id == opt_position) {
            if (!parse_position(o.value, &q->from, &q->to))
                return usage_error(render_rules, o.name + ": " + value + ": not a frame position FROM or FROM:TO " +
                                                     "(plain decimals, 0 the first frame)");
            q->positioned = true;
        }
    }
    if (!q->output) return usage_error(render_rules, "-o FILE.wav is required");
    if (r.notes.empty()) return usage_error(render_rules, "--note is required (or --hz)");
    for (const std::string& w : args.operands) q->names.push_back(w.c_str());
    // The first word is the folder when it names one.
    if (!q->names.empty() && is_folder(q->names[0])) {
        q->dir = q->names[0];
        q->names.erase(q->names.begin());
    }
    if (q->names.empty()) return usage_error(render_rules, "no wave named");
    for (const Note& n : r.notes)
        if (n.hz >= r.rate / 2)
            return usage_error(render_rules, (n.in_hz ? "--hz: " : "--note: ") + shown(n.given.data(), n.given.size()) +
                                                 ": at or above the Nyquist frequency of the rate");
    return -1;
}

// Why the WAV must not go to standard output: a terminal, which it would
// only scramble; "" when it may.
std::string stdout_refusal() {
    if (!stdout_is_terminal()) return "";
    return "standard output is a terminal: pipe it into a player (| aplay) or name a file";
}

// "" when a 16-bit WAV of `wanted` samples can be written, their count in
// *samples; else why not. A RIFF file says its size in 32 bits:
// libsndfile would wrap it and report success. Counted before a sample is
// made.
std::string wav_size_refusal(long double wanted, unsigned long long* samples) {
    unsigned long long bytes = 0;
    // A count far past the bound need not be whole in 64 bits to be refused.
    if (!(wanted < 4294967296.0L && wav16_size(static_cast<unsigned long long>(wanted), &bytes))) {
        char figure[80];
        long double file = wanted * 2 + wav16_header_len;
        snprintf(figure, sizeof figure, "%.0Lf bytes (%.1Lf GiB)", file, file / (1024.0L * 1024 * 1024));
        return std::string("would be ") + figure +
               ", past the 4 GiB a WAV file can hold: render fewer notes or shorter ones";
    }
    *samples = static_cast<unsigned long long>(wanted);
    return "";
}

// The wave or table each name stands for, into the rendering, whose plan
// is made: -1 when every name can be played, else the exit status after
// saying why one cannot.
int pick_names(const Bank& bank, const char* shown_dir, RenderRequest* q) {
    Rendering& r = q->rendering;
    bool any_table = false;
    for (const char* word : q->names) {
        Played p;
        if (!find_played(bank, word, q->positioned, &p))
            return fail(word, "no such wave or table in " + std::string(shown_dir) + "; it has " + playable_text(bank));
        if (p.table >= 0) {
            any_table = true;
            // Every table named plays the one position: each must have it.
            const BankTable& t = bank.tables[static_cast<size_t>(p.table)];
            double last = t.frames - 1;
            for (const Position* at : {&q->from, &q->to})
                if (at->at > last)
                    return usage_error(render_rules, "--position: " + shown(at->given.data(), at->given.size()) +
                                                         ": past the last frame of " +
                                                         shown(t.name.data(), t.name.size()) + ", " +
                                                         std::to_string(t.frames - 1) + " (frames count from 0)");
        }
        r.played.push_back(p);
    }
    // A table's frames are all held while it plays, within a bound said
    // before anything is played or written.
    for (size_t k = 0; k < r.played.size(); ++k) {
        if (r.played[k].table < 0) continue;
        std::string refusal = table_levels_refusal(bank.tables[static_cast<size_t>(r.played[k].table)].frames, r.plan);
        if (!refusal.empty()) return fail(q->names[k], refusal);
    }
    if (q->positioned && !any_table)
        return usage_error(render_rules, "--position: no table named: a position is a frame of a table (the bank has " +
                                             playable_text(bank) + ")");
    r.from = q->from.at;
    r.to = q->to.at;
    return -1;
}

}  // namespace

int render_command(int argc, char** argv) {
    platform_start();
    CommandLine args;
    int status = parse_command_line(render_rules, argc, argv, &args);
    if (status >= 0) return status;
    RenderRequest q;
    status = read_request(args, &q);
    if (status >= 0) return status;
    const char* output = q.output;
    const char* dir = q.dir;
    Rendering& r = q.rendering;

    // Whatever is wrong with the output is said before the bank is read.
    const bool to_stdout = is_stdout(output);
    std::string folder, name, what;
    split_path(output, &folder, &name);
    std::string reason = to_stdout ? stdout_refusal() : output_refusal(dir, output, ".wav");
    if (!to_stdout && !placeable_name(name, &reason)) return fail(output, reason);
    if (!reason.empty()) return fail(output, reason);
    r.note_len = static_cast<size_t>(llround(q.seconds * r.rate));
    unsigned long long samples = 0;
    reason = wav_size_refusal(static_cast<long double>(q.names.size()) * r.notes.size() * r.note_len, &samples);
    if (!reason.empty()) return fail(output, reason);

    const char* shown_dir = path_folder(dir);
    Bank bank;
    std::vector<short> wave_values;
    if (!read_whole_bank(dir, &bank, &wave_values, &reason)) {
        fprintf(stderr, "wavebank: %s\n", reason.c_str());
        return 1;
    }
    // Each name's levels as wavebank levels makes them.
    r.plan = level_plan(bank.length, q.setting);
    status = pick_names(bank, shown_dir, &q);
    if (status >= 0) return status;

    // The file is written as it is played.
    bool transformed = true;
    auto play = [&](const AppendBytes& append) {
        Wav16Stream wav(append);
        auto take = [&wav](const short* part, size_t n) { return wav.add(part, n); };
        return wav.start(static_cast<int>(r.rate), samples) && render_notes(bank, wave_values, r, take, &transformed);
    };
    bool written = to_stdout ? stream_to_stdout(play, &what, &reason)
                             : place_file_streamed(folder, name, play, &what, &reason);
    if (!written) return transformed ? fail(what, reason) : fail("render", "out of memory for the transform");

    std::string warning = dull_notes_warning(r.plan, q.setting, r.notes, r.rate);
    if (!warning.empty())
        fprintf(stderr, "wavebank: %s: warning: %s\n", shown(shown_dir, strlen(shown_dir)).c_str(), warning.c_str());
    size_t count = r.played.size() * r.notes.size();
    std::string line = std::to_string(count) + (count == 1 ? " note" : " notes") + " rendered in " +
                       shown(output, strlen(output)) + "\n";
    // Standard output held the WAV: nothing follows it there.
    if (!to_stdout) write_stdout(line.data(), line.size());
    return 0;
}
