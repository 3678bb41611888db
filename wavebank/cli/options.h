// The command line of every wavebank verb, read one way: each verb lists its
// options in a table and gets back what was given, in order; usage, help and
// the usage errors are worded here, so that the verbs cannot drift apart.
//
// A short option with a value takes it attached (-oFILE) or as the next
// argument; a long one as --name=VALUE or the next argument. "--" ends the
// options, and "-" alone is an operand. Options and operands may mix.
// Every verb also knows -h/--help (its usage on standard output) and
// --version.
#ifndef WAVEBANK_OPTIONS_H
#define WAVEBANK_OPTIONS_H

#include <stddef.h>

#include <string>
#include <vector>

// How every run of a verb ends, decided here alone: done; failed, with one
// line on standard error and nothing written (memory that runs out is such
// a failure, for every verb); or a command line it cannot use.
enum ExitStatus { exit_done = 0, exit_failed = 1, exit_usage = 2 };

struct OptionRule {
    int id;                  // the verb's own number for it
    const char* short_name;  // "-o", or null
    const char* long_name;   // "--output", or null
    const char* wants;       // what its value is ("a file name"); null for an option without one
    bool repeats;            // may be given more than once, each value kept
};

struct VerbRules {
    const char* name;   // "check"
    const char* usage;  // the whole usage text, each line ending in "\n"
    const OptionRule* options;
    size_t option_count;
};

struct GivenOption {
    int id;
    std::string name;  // as given, for messages: "-o" or "--output"
    std::string value;
};

struct CommandLine {
    std::vector<GivenOption> options;  // in the order given
    std::vector<std::string> operands;
};

// Reads argv[1..argc-1] (argv[0] is the verb). Returns -1 when the run goes
// on with *out filled; otherwise the run is over and this is its exit
// status: exit_done after the usage or version was printed, exit_failed
// when standard output failed (said on standard error), exit_usage after a
// usage error was printed.
int parse_command_line(const VerbRules& verb, int argc, char** argv, CommandLine* out);

// "wavebank: VERB: WHAT" and the verb's usage on standard error; returns
// exit_usage.
int usage_error(const VerbRules& verb, const std::string& what);

// "wavebank: <what>: <reason>" on standard error, `what` shown as names are
// on a terminal line; returns exit_failed.
int fail(const std::string& what, const std::string& reason);

// Text on standard output, checked; returns exit_done, or exit_failed after
// saying on standard error why it could not be written. A reader that has
// gone (EPIPE) took what it wanted: exit_done.
int print_text(const std::string& text);

// The verb `verb` run on its arguments, a run that memory fails partway
// ending as any failed run does: "wavebank: VERB: out of memory", nothing
// in place, exit_failed.
int run_verb(const VerbRules& verb, int (*run)(int argc, char** argv), int argc, char** argv);

// A number given as an option's value, read one way for every verb: plain
// decimal digits with at most one '.' between digits, nothing else (no
// sign, no space, no hexadecimal "0x1f40" or exponent "8e3", no "inf"), so
// that what a user sees is the number taken. True with *out when it is so
// written and from lo to hi; when `whole`, without a '.'. At most 30 bytes:
// no value of ours needs more, and none overflows.
bool option_number(const std::string& text, double lo, double hi, bool whole, double* out);

// The one of `known` nearest to `name`, when near enough to be the one
// meant (a spelling such as --normalise, a letter left out); "" when none is.
std::string nearest_name(const std::string& name, const std::vector<const char*>& known);

#endif
