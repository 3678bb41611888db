// wavebank's command line from any arguments: main's choice of verb (and
// its answer to an unknown one), then that verb's options read by
// parse_command_line, as each verb reads them first. The verbs themselves
// are not run: they would read and write the machine's files. main.cpp is
// compiled here, its verbs bound to the reading of their options alone.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "argv.h"
#include "commands.h"
#include "finding.h"

namespace {

[[noreturn]] void die(const std::string& what) {
    fuzz_finding("wavebank_options", what);
}

// A verb's reading of its command line, and what it must give: -1 and
// what was given, or a status for a run that is over.
int read_only(const VerbRules& rules, int argc, char** argv) {
    CommandLine line;
    int status = parse_command_line(rules, argc, argv, &line);
    if (status != -1 && status != 0 && status != 1 && status != 2)
        die(std::string(rules.name) + ": status " + std::to_string(status));
    if (status != -1) return status;
    size_t given = 0;
    for (const GivenOption& o : line.options) {
        bool known = false;
        for (size_t k = 0; k < rules.option_count; ++k) {
            const OptionRule& r = rules.options[k];
            if (r.id != o.id) continue;
            known = true;
            if (r.wants && o.value.empty()) die(std::string(rules.name) + ": " + o.name + " without its value");
            if (!r.wants && !o.value.empty()) die(std::string(rules.name) + ": " + o.name + " with a value");
        }
        if (!known) die(std::string(rules.name) + ": an option of no rule: " + o.name);
        ++given;
    }
    // Every argument is an option, a value, an operand or the "--".
    if (given + line.operands.size() > static_cast<size_t>(argc)) die(std::string(rules.name) + ": more than was given");
    return 0;
}

}  // namespace

int fuzz_import_command(int argc, char** argv) { return read_only(import_rules, argc, argv); }
int fuzz_check_command(int argc, char** argv) { return read_only(check_rules, argc, argv); }
int fuzz_plot_command(int argc, char** argv) { return read_only(plot_rules, argc, argv); }
int fuzz_render_command(int argc, char** argv) { return read_only(render_rules, argc, argv); }
int fuzz_export_command(int argc, char** argv) { return read_only(export_rules, argc, argv); }
int fuzz_header_command(int argc, char** argv) { return read_only(header_rules, argc, argv); }

#define import_command fuzz_import_command
#define check_command fuzz_check_command
#define plot_command fuzz_plot_command
#define render_command fuzz_render_command
#define export_command fuzz_export_command
#define header_command fuzz_header_command
#define main wavebank_main
#include "main.cpp"
#undef main

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzArgv args("wavebank", data, size);
    int status = wavebank_main(args.argc(), args.data());
    if (status < 0 || status > 2) die("main: status " + std::to_string(status));
    return 0;
}
