// wavebank's command line from any arguments: main's choice of verb (and
// its answer to an unknown one), then that verb's options read by
// parse_command_line, as each verb reads them first. The verbs themselves
// are not run: they would read and write the machine's files. main.cpp is
// compiled here, its verbs bound to the reading of their options alone.
// Each argument is also read as a number, as the verbs read their numeric
// options' values (option_number).
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "argv.h"
#include "verbs/verbs.h"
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

namespace {

// Whether `text` is written as option_number says a number is: decimal
// digits with at most one '.' between digits (none when whole), at most 30
// bytes.
bool plain_number(const std::string& text, bool whole) {
    if (text.empty() || text.size() > 30) return false;
    size_t points = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '.') {
            if (whole || ++points > 1 || i == 0 || i + 1 == text.size()) return false;
        } else if (text[i] < '0' || text[i] > '9') {
            return false;
        }
    }
    return true;
}

// Each argument as the value of a verb's numeric option, in the ranges the
// verbs use: taken exactly when it is so written and in range.
void check_number(const std::string& text) {
    static const struct {
        double lo, hi;
        bool whole;
    } ranges[] = {{2, 65536, true}, {1, 1024, true}, {8000, 384000, true}, {0.001, 3600, false}};
    for (const auto& r : ranges) {
        double v = -1;
        bool taken = option_number(text, r.lo, r.hi, r.whole, &v);
        bool want = plain_number(text, r.whole);
        double value = want ? strtod(text.c_str(), nullptr) : 0;
        want = want && value >= r.lo && value <= r.hi;
        if (taken != want)
            die("option_number " + std::string(taken ? "took" : "refused") + " \"" + text + "\" for " +
                std::to_string(r.lo) + " to " + std::to_string(r.hi));
        if (taken && v != value) die("option_number read \"" + text + "\" as " + std::to_string(v));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzArgv args("wavebank", data, size);
    for (int i = 1; i < args.argc(); ++i) check_number(args.data()[i]);
    int status = wavebank_main(args.argc(), args.data());
    if (status < 0 || status > 2) die("main: status " + std::to_string(status));
    return 0;
}
