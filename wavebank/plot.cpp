// wavebank plot [DIR] [-o FILE]: the bank as one SVG picture, a panel per
// wave in table order. A bank that check finds fault with is not drawn: a
// picture of it would show a table that the compiler or the program using
// it does not see.
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <new>
#include <string>
#include <vector>

#include "band_levels.h"
#include "bank_reader.h"
#include "commands.h"
#include "place_files.h"
#include "platform.h"
#include "svg_plot.h"

namespace {

const char usage[] = "usage: wavebank plot [DIR] [-o FILE] [--spectrum]\n";

int usage_error(const char* what) {
    fprintf(stderr, "wavebank: plot: %s\n%s", what, usage);
    return 2;
}

int fail(const char* what, const std::string& reason) {
    fprintf(stderr, "wavebank: %s: %s\n", shown(what, strlen(what)).c_str(), reason.c_str());
    return 1;
}

// Draws the bank of dir into output; the exit status.
int plot(const char* dir, const char* output, bool spectrum) {
    Bank bank;
    std::string reason;
    std::vector<WaveSketch> sketches;
    auto sketch = [&sketches, spectrum](int k, const std::vector<int>& values) {
        if (sketches.size() <= static_cast<size_t>(k)) sketches.resize(static_cast<size_t>(k) + 1);
        sketches[static_cast<size_t>(k)] = sketch_wave(values.data(), values.size(), spectrum);
    };
    if (!read_bank(dir, &bank, &reason, sketch)) return fail(dir ? dir : ".", reason);
    add_band_level_findings(&bank);
    std::string refused = refusal_line(dir, bank);
    if (!refused.empty()) {
        fprintf(stderr, "wavebank: %s\n", refused.c_str());
        return 1;
    }
    std::string svg = bank_svg(bank, sketches);

    // The picture is written beside its name and put in place whole.
    std::string folder, name, what;
    split_path(output, &folder, &name);
    if (name.empty()) return fail(output, error_text(EISDIR));
    if (!place_files(folder, {name}, {svg}, &what, &reason)) return fail(what.c_str(), reason);

    std::string line = std::to_string(bank.waves.size()) + (bank.waves.size() == 1 ? " wave" : " waves") +
                       " drawn in " + shown(output, strlen(output)) + "\n";
    write_stdout(line.data(), line.size());
    return 0;
}

}  // namespace

int plot_command(int argc, char** argv) {
    // A file-size limit must fail a write, not end the run.
    platform_start();
    const char* dir = nullptr;
    const char* output = "bank.svg";
    bool options_done = false;
    bool spectrum = false;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (!options_done && strcmp(a, "--") == 0) {
            options_done = true;
        } else if (!options_done && (strcmp(a, "-h") == 0 || strcmp(a, "--help") == 0)) {
            fputs(usage, stdout);
            return fflush(stdout) == 0 && !ferror(stdout) ? 0 : 1;
        } else if (!options_done && strcmp(a, "-o") == 0) {
            if (i + 1 == argc) return usage_error("-o needs a file name");
            output = argv[++i];
            if (output[0] == '\0') return usage_error("-o needs a file name");
        } else if (!options_done && strcmp(a, "--spectrum") == 0) {
            spectrum = true;
        } else if (!options_done && strncmp(a, "-o", 2) == 0) {
            output = a + 2;
        } else if (!options_done && a[0] == '-' && a[1] != '\0') {
            std::string what = std::string(a) + ": unknown option";
            return usage_error(what.c_str());
        } else if (dir) {
            return usage_error("one folder at most");
        } else {
            dir = a;
        }
    }

    try {
        return plot(dir, output, spectrum);
    } catch (const std::bad_alloc&) {
        fprintf(stderr, "wavebank: plot: out of memory\n");
        return 2;
    }
}
