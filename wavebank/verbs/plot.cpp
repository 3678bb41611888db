// wavebank plot [DIR] [-o FILE]: the bank as one SVG picture, a panel per
// wave and one per table (its frames stacked) in table order. A bank that check finds fault with is not drawn: a
// picture of it would show a table that the compiler or the program using
// it does not see.
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "bank/findings.h"
#include "bank/read_bank.h"
#include "cli/shown.h"
#include "verbs/verbs.h"
#include "output/outputs.h"
#include "output/place_files.h"
#include "platform.h"
#include "output/svg_plot.h"

namespace {

enum { opt_output, opt_spectrum };

const OptionRule plot_options[] = {
    {opt_output, "-o", "--output", "a file name", false},
    {opt_spectrum, nullptr, "--spectrum", nullptr, false},
};

// Draws the bank of dir into output; the exit status.
int plot(const char* dir, const char* output, bool spectrum) {
    Bank bank;
    std::string reason;
    std::vector<WaveSketch> sketches;
    auto sketch = [&sketches, spectrum](int k, const std::vector<int>& values) {
        if (sketches.size() <= static_cast<size_t>(k)) sketches.resize(static_cast<size_t>(k) + 1);
        sketches[static_cast<size_t>(k)] = sketch_wave(values.data(), values.size(), spectrum);
    };
    if (!read_bank(dir, &bank, &reason, sketch)) return fail(path_folder(dir), reason);
    std::string refused = refusal_line(dir, bank);
    if (!refused.empty()) {
        fprintf(stderr, "wavebank: %s\n", refused.c_str());
        return 1;
    }
    std::string svg = bank_svg(bank, sketches);

    // The picture is written beside its name and put in place whole.
    std::string what;
    if (!place_outputs({{output, &svg}}, &what, &reason)) return fail(what, reason);

    std::string line = bank_contents_text(bank) + " drawn in " + shown(output, strlen(output)) + "\n";
    write_stdout(line.data(), line.size());
    return 0;
}

}  // namespace

const VerbRules plot_rules = {"plot", "usage: wavebank plot [DIR] [-o FILE] [--spectrum]\n", plot_options,
                            sizeof plot_options / sizeof plot_options[0]};

int plot_command(int argc, char** argv) {
    // A file-size limit must fail a write, not end the run.
    platform_start();
    CommandLine args;
    int status = parse_command_line(plot_rules, argc, argv, &args);
    if (status >= 0) return status;
    const char* output = "bank.svg";
    bool spectrum = false;
    for (const GivenOption& o : args.options) {
        if (o.id == opt_output) output = o.value.c_str();
        if (o.id == opt_spectrum) spectrum = true;
    }
    if (args.operands.size() > 1) return usage_error(plot_rules, "one folder at most");
    const char* dir = args.operands.empty() ? nullptr : args.operands[0].c_str();
    // Said before the bank is read, so that the run that would lose its
    // picture costs nothing.
    std::string refused = output_refusal(dir, output, ".svg");
    if (!refused.empty()) return fail(output, refused);
    return plot(dir, output, spectrum);
}
