// wavebank plot [DIR] [-o FILE]: the bank as one SVG picture, a panel per
// wave in table order. A bank that check finds fault with is not drawn: a
// picture of it would show a table that the compiler or the program using
// it does not see.
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "bank_reader.h"
#include "commands.h"
#include "platform.h"
#include "replace.h"
#include "svg_plot.h"

namespace {

const char usage[] = "usage: wavebank plot [DIR] [-o FILE]\n";

int usage_error(const char* what) {
    fprintf(stderr, "wavebank: plot: %s\n%s", what, usage);
    return 2;
}

int fail(const char* what, const std::string& reason) {
    fprintf(stderr, "wavebank: %s: %s\n", shown(what, strlen(what)).c_str(), reason.c_str());
    return 1;
}

}  // namespace

int plot_command(int argc, char** argv) {
    // A file-size limit must fail a write, not end the run.
    platform_start();
    const char* dir = nullptr;
    const char* output = "bank.svg";
    bool options_done = false;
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

    Bank bank;
    std::string reason;
    if (!read_bank(dir, true, &bank, &reason)) return fail(dir ? dir : ".", reason);
    if (!bank.findings.empty()) {
        std::string first = finding_text(dir, bank, bank.findings[0]);
        size_t more = bank.findings.size() - 1;
        if (more > 0) first += " (and " + std::to_string(more) + " more: see wavebank check)";
        fprintf(stderr, "wavebank: %s\n", first.c_str());
        return 1;
    }
    std::string svg = bank_svg(bank);

    // The picture is written beside its name and put in place whole.
    const char* slash = strrchr(output, '/');
    std::string folder = slash ? std::string(output, static_cast<size_t>(slash - output) + 1) : ".";
    const char* name = slash ? slash + 1 : output;
    if (*name == '\0') return fail(output, error_text(EISDIR));
    Folder out;
    int error = 0;
    if (!folder_open(folder.c_str(), &out, &error)) return fail(folder.c_str(), error_text(error));
    if (!folder_lock(out, &error) || replace_recover(out, &error) == recover_failed) {
        folder_close(out);
        return fail(folder.c_str(), error_text(error));
    }
    ReplaceFile file;
    file.name = name;
    file.data = svg.data();
    file.len = svg.size();
    ReplaceFailure why;
    bool placed = replace_files(out, &file, 1, &why);
    folder_close(out);
    if (!placed) return fail(output, error_text(why.error));

    std::string line = std::to_string(bank.waves.size()) + (bank.waves.size() == 1 ? " wave" : " waves") +
                       " drawn in " + shown(output, strlen(output)) + "\n";
    write_stdout(line.data(), line.size());
    return 0;
}
