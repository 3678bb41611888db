// wavebank header [DIR] [-o FILE] [--const] [--namespace NS] [--depfile FILE]:
// the C++ header of a bank, for the program that compiles its table. A bank
// that check finds fault with gets no header: its indices and length would
// describe a table the compiler does not see.
#include <errno.h>
#include <stdio.h>

#include <string>
#include <utility>
#include <vector>

#include "output/cpp_names.h"
#include "bank/findings.h"
#include "bank/read_bank.h"
#include "cli/shown.h"
#include "verbs/verbs.h"
#include "listing.h"
#include "output/place_files.h"
#include "output/cpp_header.h"
#include "output/depfile.h"
#include "output/outputs.h"
#include "paths.h"
#include "platform.h"
#include "verbs/verbs.h"

namespace {

enum { opt_output, opt_const, opt_namespace, opt_depfile, opt_levels };

const OptionRule header_options[] = {
    {opt_output, "-o", "--output", "a file name", false},
    {opt_const, nullptr, "--const", nullptr, false},
    {opt_namespace, nullptr, "--namespace", "a namespace name", false},
    {opt_depfile, nullptr, "--depfile", "a file name", false},
    {opt_levels, nullptr, "--levels", nullptr, false},
};

}  // namespace

const VerbRules header_rules = {
    "header", "usage: wavebank header [DIR] [-o FILE] [--const] [--namespace NS] [--depfile FILE] [--levels]\n",
    header_options, sizeof header_options / sizeof header_options[0]};

namespace {

// Where the command line says to write, and what.
struct Command {
    const char* dir = nullptr;
    const char* output = nullptr;   // null: standard output
    const char* depfile = nullptr;
    HeaderSettings settings;
};

// Reads the command line into *c. Returns the exit status when it ends the
// run (--help, a usage error, an output it must not write), -1 to go on.
int parse(int argc, char** argv, CommandLine* args, Command* c) {
    int status = parse_command_line(header_rules, argc, argv, args);
    if (status >= 0) return status;
    bool ns_given = false;
    std::string ns;
    for (const GivenOption& o : args->options) {
        if (o.id == opt_output) c->output = o.value.c_str();
        if (o.id == opt_depfile) c->depfile = o.value.c_str();
        if (o.id == opt_const) c->settings.const_tables = true;
        if (o.id == opt_levels) c->settings.levels = true;
        if (o.id == opt_namespace) {
            ns_given = true;
            ns = o.value;
        }
    }
    if (args->operands.size() > 1) return usage_error(header_rules, "one folder at most");
    if (!args->operands.empty()) c->dir = args->operands[0].c_str();
    if (ns_given && !namespace_name_ok(ns))
        return usage_error(header_rules, "--namespace " + shown(ns.data(), ns.size()) + ": not a C++ namespace name");
    if (c->depfile && !c->output)
        return usage_error(header_rules, "--depfile needs -o: the rule names the header it is for");
    if (c->depfile && same_file(c->output, c->depfile))
        return usage_error(header_rules, "-o and --depfile name one file: the rule would replace the header");
    c->settings.name_space = ns;
    c->settings.dir = c->dir;
    std::string what, reason;
    if (!outputs_allowed(c->dir, {c->output, c->depfile}, ".hpp", &what, &reason)) return fail(what, reason);
    return -1;
}

}  // namespace

int header_command(int argc, char** argv) {
    // A file-size limit must fail a write, not end the run.
    platform_start();
    CommandLine args;
    Command c;
    int status = parse(argc, argv, &args, &c);
    if (status >= 0) return status;

    std::string what, reason;
    Bank bank;
    if (!read_bank(c.dir, &bank, &reason)) return fail(path_folder(c.dir), reason);
    std::string refused = refusal_line(c.dir, bank);
    if (!refused.empty()) {
        fprintf(stderr, "wavebank: %s\n", refused.c_str());
        return 1;
    }
    if (!header_names_ok(c.dir, bank, c.settings.name_space, &what, &reason)) return fail(what, reason);
    std::string header = header_text(bank, c.settings);

    if (!c.output) {
        errno = 0;
        bool written = fwrite(header.data(), 1, header.size(), stdout) == header.size() &&
                       fflush(stdout) == 0 && !ferror(stdout);
        if (!written) return fail("standard output", error_text(errno ? errno : EIO));
        return 0;
    }

    std::vector<std::pair<const char*, const std::string*>> files = {{c.output, &header}};
    std::string depfile;
    if (c.depfile) {
        if (!bank_depfile(c.dir, bank, c.output, &depfile, &what, &reason)) return fail(what, reason);
        files.push_back({c.depfile, &depfile});
    }
    return place_outputs(files, &what, &reason) ? 0 : fail(what, reason);
}
