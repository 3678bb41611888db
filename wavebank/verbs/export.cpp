// wavebank export [DIR] -o FILE.wav [--float] [--each DIR]: the bank's
// full-band waves as a wavetable WAV, one frame per wave in table order
// (a table's frames among them, where they stand), with the 'clm ' chunk
// "<!>LENGTH" that wavetable synthesizers (and wavebank import) read for the
// frame size; or one WAV per table, its frames with the same chunk, and one
// per wave, each named by its table or wave name, so that names and tables
// survive a round trip. An output named *.wt is a .wt file of the same
// frames (Surge XT, Bitwig); --waveedit writes the 64 x 256 bank of
// WaveEdit, the E352/E370 modules' editor, in the one form it reads.
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <string>
#include <vector>

#include "bank/findings.h"
#include "bank/read_bank.h"
#include "cli/shown.h"
#include "verbs/verbs.h"
#include "platform.h"
#include "output/bank_export.h"
#include "output/outputs.h"
#include "output/place_files.h"
#include "platform.h"
#include "verbs/verbs.h"

namespace {

enum { opt_output, opt_each, opt_float, opt_waveedit };

const OptionRule export_options[] = {
    {opt_output, "-o", "--output", "a file name", false},
    {opt_each, nullptr, "--each", "a folder", false},
    {opt_float, nullptr, "--float", nullptr, false},
    {opt_waveedit, nullptr, "--waveedit", nullptr, false},
};

// Where the command line says to write, and how.
struct Command {
    const char* dir = nullptr;
    const char* output = nullptr;  // the one WAV, or null
    const char* each = nullptr;    // the folder of a WAV a table and a wave, or null
    bool is_float = false;
    bool waveedit = false;
    bool wt = false;  // the one file is a .wt file, by its name
};

// Reads the command line into *c. Returns the exit status when it ends the
// run (--help, a usage error), -1 to go on.
int parse(int argc, char** argv, CommandLine* args, Command* c) {
    int status = parse_command_line(export_rules, argc, argv, args);
    if (status >= 0) return status;
    for (const GivenOption& o : args->options) {
        if (o.id == opt_output) c->output = o.value.c_str();
        if (o.id == opt_each) c->each = o.value.c_str();
        if (o.id == opt_float) c->is_float = true;
        if (o.id == opt_waveedit) c->waveedit = true;
    }
    if (args->operands.size() > 1) return usage_error(export_rules, "one folder at most");
    c->dir = args->operands.empty() ? nullptr : args->operands[0].c_str();
    if (!c->output == !c->each) return usage_error(export_rules, "one of -o FILE.wav and --each DIR is required");
    const size_t n = c->output ? strlen(c->output) : 0;
    c->wt = n > 3 && strcasecmp(c->output + n - 3, ".wt") == 0;
    if (c->waveedit && (!c->output || c->wt || c->is_float))
        return usage_error(export_rules, "--waveedit writes one 16-bit WAV: -o FILE.wav, without --float");
    return -1;
}

}  // namespace

const VerbRules export_rules = {"export", "usage: wavebank export [DIR] -o FILE.wav|FILE.wt | --each DIR [--float]\n"
                              "       wavebank export [DIR] -o FILE.wav --waveedit\n",
                              export_options, sizeof export_options / sizeof export_options[0]};

int export_command(int argc, char** argv) {
    platform_start();
    CommandLine args;
    Command c;
    int status = parse(argc, argv, &args, &c);
    if (status >= 0) return status;
    // Said before the bank is read, so that the run that would lose its
    // output costs nothing.
    std::string refused =
        c.output ? output_refusal(c.dir, c.output, ".wav") : output_refusal(c.dir, c.each, nullptr);
    if (!refused.empty()) return fail(c.output ? c.output : c.each, refused);

    Bank bank;
    std::string reason;
    std::vector<short> table;
    if (!read_whole_bank(c.dir, &bank, &table, &reason)) {
        fprintf(stderr, "wavebank: %s\n", reason.c_str());
        return 1;
    }
    // Everything is made before anything is written.
    std::string table_bytes, what;
    if (c.output) {
        bool made = c.waveedit ? bank_waveedit(bank, table, &table_bytes, &reason)
                    : c.wt     ? bank_wt(bank, table, c.is_float, &table_bytes, &reason)
                               : bank_wav(bank, table, c.is_float, &table_bytes, &reason);
        if (!made) return fail(c.output, reason);
    }
    std::vector<std::string> names, bytes;
    if (c.each && !bank_wavs(bank, table, c.is_float, c.each, &names, &bytes, &what, &reason))
        return fail(what, reason);

    if (c.each && !place_in_folder(c.each, names, bytes, &what, &reason)) return fail(what, reason);
    if (c.output) {
        std::string folder, name;
        split_path(c.output, &folder, &name);
        if (name.empty()) return fail(c.output, "names a folder, not a file");
        if (!place_files(folder, {name}, {table_bytes}, &what, &reason)) return fail(what, reason);
    }
    std::string line = bank_contents_text(bank) + " exported";
    if (c.output) line += " to " + shown(c.output, strlen(c.output));
    if (c.each) line += " to " + shown(c.each, strlen(c.each)) + "/";
    line += "\n";
    write_stdout(line.data(), line.size());
    return 0;
}
