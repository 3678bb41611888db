// wavebank import: audio files into wave files. Everything is read and
// converted in memory first; only a run that found no fault writes, and then
// all wave files at once through the placement. Notes and warnings wait for
// the run's end: a run that fails says one line.

#include <algorithm>
#include <string>
#include <vector>

#include "import/import_model.h"
#include "import/loudness_warnings.h"
#include "import/wave_names.h"
#include "import/place_waves.h"
#include "sound/audio_reader.h"
#include "bank/findings.h"
#include "bank/tables.h"
#include "bank/wave_text.h"
#include "cli/failure.h"
#include "cli/shown.h"
#include "verbs/verbs.h"
#include "bank/loudness.h"
#include "names.h"
#include "output/place_files.h"
#include "platform.h"
#include "wave_table.h"
#include "import/cycles.h"
#include "import/input_files.h"
#include "verbs/verbs.h"

namespace {

// Hands the string's bytes and size to the global shown, so option values and folder names can be
// quoted below without spelling out .data() and .size() each time.
std::string shown(const std::string& s) { return ::shown(s.data(), s.size()); }

// Always returns 0, so import_run can print its summary and return the success status in one
// statement.
int print_stdout(const std::string& text) {
    write_stdout(text.data(), text.size());
    return 0;
}

// Reads a number from lo to hi through option_number and stores it as a long long; on failure *out
// is left as it was and the caller reports the usage error.
bool parse_count(const std::string& text, long long lo, long long hi, long long* out) {
    double n = 0;
    if (!option_number(text, static_cast<double>(lo), static_cast<double>(hi), true, &n)) return false;
    *out = static_cast<long long>(n);
    return true;
}

enum {
    opt_output, opt_length, opt_channel, opt_frame_size, opt_normalize,
    opt_remove_dc, opt_replace, opt_levels, opt_quiet,
    opt_note_at, opt_frames,
};

// The id of each row is what the option loop compares; --levels keeps its row only so that it can
// be refused with a message.
const OptionRule import_options[] = {
    {opt_output, "-o", "--output", "a folder", false},
    {opt_length, "-n", nullptr, "a length", false},
    {opt_channel, nullptr, "--channel", "a channel", false},
    {opt_frame_size, nullptr, "--frame-size", "a frame count", false},
    {opt_normalize, nullptr, "--normalize", "off, wave or bank", false},
    {opt_remove_dc, nullptr, "--remove-dc", nullptr, false},
    {opt_replace, nullptr, "--replace", nullptr, false},
    {opt_levels, nullptr, "--levels", nullptr, false},
    {opt_quiet, "-q", nullptr, nullptr, false},
    {opt_note_at, nullptr, "--note-at", "a time in seconds", false},
    {opt_frames, nullptr, "--frames", "a frame count", false},
};

}  // namespace

const VerbRules import_rules = {
    "import",
    "usage: wavebank import [-q] [-o DIR] [-n LENGTH] [--channel mix|left|right|N]\n"
    "                       [--frame-size N] [--normalize off|wave|bank] [--remove-dc]\n"
    "                       [--note-at SECONDS | --frames N] [--replace] INPUT...\n",
    import_options, sizeof import_options / sizeof import_options[0]};

namespace {

// --note-at and --frames, one of them. Returns -1 to go on, or the exit
// status.
int parse_note(const GivenOption& g, ImportRequest* o) {
    // A note_at of 0 or more, or any note_frames, counts as a note option already given, so a
    // second one is refused, even the same option repeated.
    if (o->note_at >= 0 || o->note_frames > 0)
        return usage_error(import_rules, g.name + ": a note is taken apart once: give --note-at or --frames, once");
    if (g.id == opt_frames) {
        // A frame count runs from 1 to table_slots, the bound that the message quotes.
        if (!parse_count(g.value, 1, table_slots, &o->note_frames))
            return usage_error(import_rules, g.name + ": " + shown(g.value) + ": not a frame count from 1 to " +
                                                 std::to_string(table_slots));
        return -1;
    }
    // Seconds are taken from 0 to 1e6 and stored straight into note_at, which also marks the
    // option as given for the test above.
    if (!option_number(g.value, 0, 1e6, false, &o->note_at))
        return usage_error(import_rules, g.name + ": " + shown(g.value) + ": not a time in seconds from 0");
    return -1;
}

// Returns -1 to go on, or the exit status.
int parse_import_line(int argc, char** argv, ImportRequest* o) {
    // Unlike the other verbs, nothing keeps pointers into args: out_dir and inputs are copied out
    // of it, so args can go when this returns.
    CommandLine args;
    int status = parse_command_line(import_rules, argc, argv, &args);
    if (status >= 0) return status;
    for (const GivenOption& g : args.options) {
        const std::string& name = g.name;
        const std::string& value = g.value;
        if (g.id == opt_output) {
            o->out_dir = value;
        } else if (g.id == opt_length) {
            if (!parse_count(value, length_min, length_max, &o->length))
                return usage_error(import_rules, name + ": " + shown(value) + ": not a length from 2 to 65536");
        } else if (g.id == opt_frame_size) {
            // --frame-size shares -n's range, and a zero frame_size means it was not given, as the
            // check after the loop reads it.
            if (!parse_count(value, length_min, length_max, &o->frame_size))
                return usage_error(import_rules,
                                   name + ": " + shown(value) + ": not a frame count from 2 to 65536");
        } else if (g.id == opt_channel) {
            long long n = 0;
            if (value == "mix") {
                o->channel.pick = channel_mix;
            } else if (value == "left") {
                o->channel.pick = channel_left;
            } else if (value == "right") {
                o->channel.pick = channel_right;
            } else if (parse_count(value, 1, 1024, &n)) {
                o->channel.pick = channel_number;
                o->channel.number = static_cast<int>(n);
            } else {
                return usage_error(import_rules, name + ": " + shown(value) +
                                                    ": not mix, left, right or a channel number from 1");
            }
        } else if (g.id == opt_normalize) {
            if (value == "off") o->normalize = normalize_off;
            else if (value == "wave") o->normalize = normalize_wave;
            else if (value == "bank") o->normalize = normalize_bank;
            else return usage_error(import_rules, name + ": " + shown(value) + ": not off, wave or bank");
        } else if (g.id == opt_remove_dc) {
            o->remove_dc = true;
        } else if (g.id == opt_replace) {
            o->replace = true;
        } else if (g.id == opt_levels) {
            // Kept as a word the program knows, to say where levels went.
            return usage_error(import_rules, name + ": levels are no longer wave files of the bank: import "
                                                    "without it, and make them at build time (wavebank levels, "
                                                    "or LEVELS in wavetab_generate)");
        } else if (g.id == opt_quiet) {
            o->quiet = true;
        } else if (g.id == opt_note_at || g.id == opt_frames) {
            // parse_note returns -1 to go on; any other value is the exit status of its usage
            // error.
            status = parse_note(g, o);
            if (status >= 0) return status;
        }
    }
    // Checked after the loop, so the conflict is found whichever of the two options comes first on
    // the line.
    if ((o->note_at >= 0 || o->note_frames > 0) && o->frame_size)
        return usage_error(import_rules, "--frame-size cuts a table into frames; a recorded note is taken apart by "
                                         "its pitch: give one or the other");
    // An empty operand list is refused only after every option has been checked, so option errors
    // are reported first.
    o->inputs = args.operands;
    if (o->inputs.empty()) return usage_error(import_rules, "no input given");
    return -1;
}

// What the run wrote, in the words check uses: its tables as the bank
// model finds them by name (the cycles of a file of several are one).
std::string contents_text(const std::vector<Wave>& waves) {
    // Each name gets ".h" and the list is sorted, so named_bank groups them as it would the files
    // of a folder; only waves and tables are filled in, which is what bank_contents_text counts.
    std::vector<std::string> names;
    for (const Wave& w : waves) names.push_back(w.name + ".h");
    std::sort(names.begin(), names.end());
    NamedBank named = named_bank(names);
    Bank written;
    written.waves = std::move(named.waves);
    written.tables = std::move(named.tables);
    return bank_contents_text(written);
}

int import_run(int argc, char** argv) {
    ImportRequest o;
    int status = parse_import_line(argc, argv, &o);
    if (status >= 0) return status;

    std::vector<std::string> files;
    std::vector<Wave> waves;
    std::string notes, replaced;
    long long length = 0;
    Failure failure;
    // The stages run in order, and each runs only if the ones before it succeeded; the first to
    // fail fills failure. With -q, expand_inputs gets no notes to add to, while the later stages
    // still do.
    if (!expand_inputs(o.inputs, &files, o.quiet ? nullptr : &notes, &failure) || !read_waves(o, files, &waves, &notes, &failure) ||
        !bank_length(o, files, waves, &length, &failure) || !name_waves(o, files, &waves, &notes, &failure) ||
        !convert_waves(o, files, length, &waves, &failure))
        return fail(failure.what, failure.reason);
    // Loudness warnings are skipped under -q and are only collected here, not printed yet.
    if (!o.quiet) warn_loudness(files, waves, &notes);
    bool stops_held = false;
    // place_waves is the only step that writes. It can report that stop signals were held while
    // the new folder was made, and that flag decides whether to release them below.
    if (!place_waves(o, files, waves, length, &replaced, &stops_held, &failure)) {
        status = fail(failure.what, failure.reason);
        // A stop that came while the new folder was made ends the run only
        // now, its failure said.
        if (stops_held) stop_signals_release();
        return status;
    }
    write_stderr(notes.data(), notes.size());

    // For example, 8 waves of 256 values in "out" give the text for those waves, then " of 256
    // values in " and the quoted folder, with whatever place_waves reported as replaced on the
    // lines after it.
    return print_stdout(contents_text(waves) + " of " + std::to_string(length) + " values in " + shown(o.out_dir) +
                        "\n" + replaced);
}

}  // namespace

int import_command(int argc, char** argv) {
    // platform_start runs before the command line is read, so its setup is in place for every path
    // the run takes.
    platform_start();
    return import_run(argc, argv);
}
