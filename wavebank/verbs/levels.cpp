// wavebank levels [DIR] -o FILE [--compact | --budget BYTES] [--namespace NS]
// [--depfile FILE]: the C++ source of every wave's band-limited levels, made
// from the bank at build time as its header is, for the oscillator header
// to play. A bank that check finds fault with gets none. With --budget the
// brightest levels within that many bytes, and per octave what they keep.
#include <stdio.h>
#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "output/levels_source.h"
#include "sound/band_levels.h"
#include "bank/read_bank.h"
#include "cli/shown.h"
#include "verbs/verbs.h"
#include "output/cpp_names.h"
#include "output/depfile.h"
#include "output/outputs.h"
#include "output/place_files.h"
#include "platform.h"

namespace {

enum { opt_output, opt_compact, opt_namespace, opt_depfile, opt_budget };

const OptionRule levels_options[] = {
    {opt_output, "-o", "--output", "a file name", false},
    {opt_compact, nullptr, "--compact", nullptr, false},
    {opt_namespace, nullptr, "--namespace", "a namespace name", false},
    {opt_depfile, nullptr, "--depfile", "a file name", false},
    {opt_budget, nullptr, "--budget", "a number of bytes", false},
};

// The most a budget may say: the largest whole number a double holds
// exactly, far past any flash.
constexpr double budget_most = 9007199254740992.0;

// The notes the levels step warns of: a piano's, A0 to C8, at 48 kHz.
constexpr int warn_low = 21, warn_high = 108;
constexpr double warn_rate = 48000;

}  // namespace

const VerbRules levels_rules = {
    "levels",
    "usage: wavebank levels [DIR] -o FILE [--compact | --budget BYTES] [--namespace NS] [--depfile FILE]\n",
    levels_options, sizeof levels_options / sizeof levels_options[0]};

namespace {

// Where the command line says to write, and what.
struct Command {
    const char* dir = nullptr;
    const char* output = nullptr;
    const char* depfile = nullptr;
    LevelSetting setting = LevelSetting::full;
    bool budgeted = false;
    double budget = 0;  // bytes, with budgeted
    std::string ns;
};

// Reads the command line into *c. Returns the exit status when it ends the
// run (--help, a usage error, an output it must not write), -1 to go on.
int parse(int argc, char** argv, CommandLine* args, Command* c) {
    int status = parse_command_line(levels_rules, argc, argv, args);
    if (status >= 0) return status;
    for (const GivenOption& o : args->options) {
        if (o.id == opt_output) c->output = o.value.c_str();
        if (o.id == opt_depfile) c->depfile = o.value.c_str();
        if (o.id == opt_compact) c->setting = LevelSetting::compact;
        if (o.id == opt_budget) {
            c->budgeted = true;
            if (!option_number(o.value, 1, budget_most, true, &c->budget))
                return usage_error(levels_rules, "--budget " + shown(o.value.data(), o.value.size()) +
                                                     ": not a whole number of bytes");
        }
        if (o.id == opt_namespace) {
            c->ns = o.value;
            if (!namespace_name_ok(c->ns))
                return usage_error(levels_rules, "--namespace " + shown(c->ns.data(), c->ns.size()) +
                                                     ": not a C++ namespace name");
        }
    }
    if (c->budgeted && c->setting == LevelSetting::compact)
        return usage_error(levels_rules, "--compact and --budget: give one");
    if (args->operands.size() > 1) return usage_error(levels_rules, "one folder at most");
    c->dir = args->operands.empty() ? nullptr : args->operands[0].c_str();
    if (!c->output) return usage_error(levels_rules, "-o FILE is required");
    if (c->depfile && same_file(c->output, c->depfile))
        return usage_error(levels_rules, "-o and --depfile name one file: the rule would replace the source");
    std::string what, reason;
    if (!outputs_allowed(c->dir, {c->output, c->depfile}, ".cpp", &what, &reason)) return fail(what, reason);
    return -1;
}

}  // namespace

int levels_command(int argc, char** argv) {
    platform_start();
    CommandLine args;
    Command c;
    int status = parse(argc, argv, &args, &c);
    if (status >= 0) return status;

    Bank bank;
    std::vector<short> table;
    std::string line;
    if (!read_whole_bank(c.dir, &bank, &table, &line)) {
        fprintf(stderr, "wavebank: %s\n", line.c_str());
        return 1;
    }
    LevelPlan plan = level_plan(bank.length, c.setting);
    const uint32_t waves = static_cast<uint32_t>(bank.waves.size());
    if (c.budgeted && !budget_plan(bank.length, waves, static_cast<uint64_t>(c.budget), &plan)) {
        return fail("--budget", std::to_string(static_cast<uint64_t>(c.budget)) + " bytes: the levels of " +
                                    std::to_string(waves) + " waves of " + std::to_string(bank.length) +
                                    " values need at least " + std::to_string(least_budget(bank.length, waves)));
    }
    std::string folder, name, what, reason;
    // The dependency file first: should the source then fail, it only
    // names what the next run reads.
    if (c.depfile) {
        std::string deps;
        if (!bank_depfile(c.dir, bank, c.output, &deps, &what, &reason) ||
            !place_outputs({{c.depfile, &deps}}, &what, &reason))
            return fail(what, reason);
    }
    // One wave's levels at a time: a bank of 500 long waves has levels of
    // gigabytes.
    split_path(c.output, &folder, &name);
    if (!placeable_name(name, &reason)) return fail(c.output, reason);
    bool transformed = true;
    std::vector<short> values(plan.stride);
    auto write = [&](const AppendBytes& append) {
        std::string text = levels_source_head(plan, c.dir, c.ns);
        if (!append(text.data(), text.size())) return false;
        for (size_t w = 0; w < bank.waves.size(); ++w) {
            double gain = 1;
            transformed = make_wave_levels(table.data() + w * bank.length, bank.length, plan, values.data(), &gain);
            if (!transformed) return false;
            text = levels_source_values(values.data(), values.size());
            if (!append(text.data(), text.size())) return false;
        }
        text = levels_source_tail(plan, waves, c.ns);
        return append(text.data(), text.size());
    };
    if (!place_file_streamed(folder, name, write, &what, &reason))
        return transformed ? fail(what, reason) : fail("levels", "out of memory for the transform");
    if (c.budgeted) {
        std::string report = "levels: " + std::to_string(plan_bytes(plan, waves)) + " bytes, " +
                             std::to_string(plan.top[0]) + " of " + std::to_string(plan.wave_top) +
                             " harmonics at the lowest notes; at 48 kHz:\n" + octave_report(plan, warn_rate);
        write_stdout(report.data(), report.size());
    }
    std::vector<Note> notes;
    for (int n = warn_low; n <= warn_high; ++n) notes.push_back(midi_note(n));
    std::string warning = dull_notes_warning(plan, c.setting, notes, warn_rate);
    if (!warning.empty()) {
        const char* shown_dir = path_folder(c.dir);
        fprintf(stderr, "wavebank: %s: warning: %s (at 48 kHz)\n", shown(shown_dir, strlen(shown_dir)).c_str(),
                warning.c_str());
    }
    return 0;
}
