// wavebank levels [DIR] -o FILE [--compact] [--namespace NS] [--depfile FILE]:
// the C++ source of every wave's band-limited levels, made from the bank at
// build time as its header is, for the oscillator header to play. A bank
// that check finds fault with gets none.
#include <stdio.h>
#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "sound/band_levels.h"
#include "bank/bank_reader.h"
#include "verbs/verbs.h"
#include "out/cpp_names.h"
#include "out/depfile.h"
#include "out/outputs.h"
#include "out/place_files.h"
#include "platform.h"

namespace {

enum { opt_output, opt_compact, opt_namespace, opt_depfile };

const OptionRule levels_options[] = {
    {opt_output, "-o", "--output", "a file name", false},
    {opt_compact, nullptr, "--compact", nullptr, false},
    {opt_namespace, nullptr, "--namespace", "a namespace name", false},
    {opt_depfile, nullptr, "--depfile", "a file name", false},
};

// The notes the levels step warns of: a piano's, A0 to C8, at 48 kHz.
constexpr int warn_low = 21, warn_high = 108;
constexpr double warn_rate = 48000;

}  // namespace

const VerbRules levels_rules = {
    "levels", "usage: wavebank levels [DIR] -o FILE [--compact] [--namespace NS] [--depfile FILE]\n",
    levels_options, sizeof levels_options / sizeof levels_options[0]};

int levels_command(int argc, char** argv) {
    platform_start();
    CommandLine args;
    int status = parse_command_line(levels_rules, argc, argv, &args);
    if (status >= 0) return status;
    const char* output = nullptr;
    const char* depfile = nullptr;
    LevelSetting setting = LevelSetting::full;
    std::string ns;
    for (const GivenOption& o : args.options) {
        if (o.id == opt_output) output = o.value.c_str();
        if (o.id == opt_depfile) depfile = o.value.c_str();
        if (o.id == opt_compact) setting = LevelSetting::compact;
        if (o.id == opt_namespace) {
            ns = o.value;
            if (!namespace_name_ok(ns))
                return usage_error(levels_rules, "--namespace " + shown(ns.data(), ns.size()) +
                                                     ": not a C++ namespace name");
        }
    }
    if (args.operands.size() > 1) return usage_error(levels_rules, "one folder at most");
    const char* dir = args.operands.empty() ? nullptr : args.operands[0].c_str();
    if (!output) return usage_error(levels_rules, "-o FILE is required");
    if (depfile && same_file(output, depfile))
        return usage_error(levels_rules, "-o and --depfile name one file: the rule would replace the source");
    for (const char* path : {output, depfile}) {
        std::string refused = path ? output_refusal(dir, path, ".cpp") : "";
        if (!refused.empty()) return fail(path, refused);
    }

    Bank bank;
    std::vector<short> table;
    std::string line;
    if (!read_whole_bank(dir, &bank, &table, &line)) {
        fprintf(stderr, "wavebank: %s\n", line.c_str());
        return 1;
    }
    const LevelPlan plan = level_plan(bank.length, setting);
    std::string folder, name, what, reason;
    // The dependency file first: should the source then fail, it only
    // names what the next run reads.
    if (depfile) {
        std::string deps;
        if (!bank_depfile(dir, bank, output, &deps, &what, &reason) ||
            !place_outputs({{depfile, &deps}}, &what, &reason))
            return fail(what, reason);
    }
    // One wave's levels at a time: a bank of 500 long waves has levels of
    // gigabytes.
    split_path(output, &folder, &name);
    if (!placeable_name(name, &reason)) return fail(output, reason);
    bool transformed = true;
    std::vector<short> values(plan.stride);
    auto write = [&](const AppendBytes& append) {
        std::string text = levels_source_head(plan, dir, ns);
        if (!append(text.data(), text.size())) return false;
        for (size_t w = 0; w < bank.waves.size(); ++w) {
            double gain = 1;
            transformed = make_wave_levels(table.data() + w * bank.length, bank.length, plan, values.data(), &gain);
            if (!transformed) return false;
            text = levels_source_values(values.data(), values.size());
            if (!append(text.data(), text.size())) return false;
        }
        text = levels_source_tail(plan, static_cast<uint32_t>(bank.waves.size()), ns);
        return append(text.data(), text.size());
    };
    if (!place_file_streamed(folder, name, write, &what, &reason))
        return transformed ? fail(what, reason) : fail("levels", "out of memory for the transform");
    std::vector<int> notes;
    for (int n = warn_low; n <= warn_high; ++n) notes.push_back(n);
    std::string warning = dull_notes_warning(plan, setting, notes, warn_rate);
    if (!warning.empty()) {
        const char* shown_dir = path_folder(dir);
        fprintf(stderr, "wavebank: %s: warning: %s (at 48 kHz)\n", shown(shown_dir, strlen(shown_dir)).c_str(),
                warning.c_str());
    }
    return 0;
}
