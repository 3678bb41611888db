// wavebank check [DIR]: whether the wave files of a folder make a table that
// compiles and that a program can index, and how each wave stands.
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "bank/findings.h"
#include "bank/read_bank.h"
#include "cli/shown.h"
#include "verbs/verbs.h"
#include "bank/loudness.h"
#include "paths.h"
#include "bank/check_report.h"
#include "platform.h"
#include "verbs/verbs.h"

namespace {

bool put(FILE* f, const std::string& text) {
    return fwrite(text.data(), 1, text.size(), f) == text.size();
}

// Reports on the bank of dir; the exit status.
int check(const char* dir) {
    Bank bank;
    std::string reason;
    if (!read_bank(dir, &bank, &reason)) {
        fprintf(stderr, "wavebank: %s: %s\n", shown(path_folder(dir), strlen(path_folder(dir))).c_str(),
                reason.c_str());
        return 1;
    }
    // The table first, then the findings, so that a terminal shows the
    // findings last, where the eye lands.
    errno = 0;
    bool written = put(stdout, check_report(bank)) && fflush(stdout) == 0 && !ferror(stdout);
    int write_error = errno ? errno : EIO;
    for (const BankFinding& f : bank.findings)
        fprintf(stderr, "wavebank: %s\n", finding_text(dir, bank, f).c_str());
    // A reader that stopped reading (check | head) has what it wanted; the
    // findings and the status still tell the bank's state. A table that
    // could not be written is a failure.
    if (!written && write_error != EPIPE) {
        fprintf(stderr, "wavebank: standard output: %s\n", error_text(write_error));
        return 1;
    }
    return bank.findings.empty() ? 0 : 1;
}

}  // namespace

const VerbRules check_rules = {"check", "usage: wavebank check [DIR]\n", nullptr, 0};

int check_command(int argc, char** argv) {
    // A reader of the table that has gone must not end the run before the
    // findings are out.
    platform_start();
    CommandLine args;
    int status = parse_command_line(check_rules, argc, argv, &args);
    if (status >= 0) return status;
    if (args.operands.size() > 1) return usage_error(check_rules, "one folder at most");
    return check(args.operands.empty() ? nullptr : args.operands[0].c_str());
}
