// wavebank's command lines: the one parser on its own, and every verb
// through the real binary answering help, version and usage errors alike.
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bank_run.h"
#include "verbs/verbs.h"
#include "helpers.h"
#include "cli/options.h"

namespace {

enum { o_output, o_flag, o_each, o_note };

const OptionRule fixture_options[] = {
    {o_output, "-o", "--output", "a file name", false},
    {o_flag, "-q", "--flag", nullptr, false},
    {o_each, nullptr, "--each", "a folder", false},
    {o_note, nullptr, "--note", "notes", true},
};
const VerbRules fixture = {"fixture", "usage: wavebank fixture\n", fixture_options,
                          sizeof fixture_options / sizeof fixture_options[0]};

// What a command line was read as, in one line: "name=value" for each
// option and "[operand]" for each operand, in order within each kind.
std::string read_as(std::vector<std::string> args) {
    args.insert(args.begin(), "fixture");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    CommandLine line;
    int status = parse_command_line(fixture, static_cast<int>(argv.size()), argv.data(), &line);
    if (status != -1) return "status " + std::to_string(status);
    std::string text;
    for (const GivenOption& g : line.options) {
        const OptionRule* rule = nullptr;
        for (const OptionRule& o : fixture_options)
            if (o.id == g.id) rule = &o;
        // The id must be the one of the option whose name was given.
        bool named = rule && ((rule->short_name && g.name == rule->short_name) ||
                              (rule->long_name && g.name == rule->long_name));
        text += (named ? g.name : "?" + g.name) + "=" + g.value + " ";
    }
    for (const std::string& o : line.operands) text += "[" + o + "] ";
    return text;
}

TEST(Options, FormsOfAValueAndOfAnOperand) {
    struct Case {
        std::vector<std::string> args;
        std::string read_as;
    } cases[] = {
        {{}, ""},
        {{"-o", "x"}, "-o=x "},
        {{"-ox"}, "-o=x "},
        {{"--output", "x"}, "--output=x "},
        {{"--output=x"}, "--output=x "},
        {{"--output=a=b"}, "--output=a=b "},
        // A value is taken as it is, even one that looks like an option.
        {{"-o", "-q"}, "-o=-q "},
        {{"--each", "--"}, "--each=-- "},
        {{"-o=x"}, "-o==x "},
        // Options and operands mix; operands keep their order.
        {{"a", "-q", "b", "--flag"}, "-q= --flag= [a] [b] "},
        // "-" is an operand; after "--" everything is.
        {{"-", "--", "-q", "--help", "--"}, "[-] [-q] [--help] [--] "},
        // Only a value-less option may come again; a repeating one keeps
        // every value.
        {{"-q", "--flag", "-q"}, "-q= --flag= -q= "},
        {{"--note", "1", "--note=2,3"}, "--note=1 --note=2,3 "},
    };
    for (const Case& c : cases) EXPECT_EQ(read_as(c.args), c.read_as) << ::testing::PrintToString(c.args);
}

// Every verb, as its users meet it: what it prints and its exit status.
TEST(Options, EveryVerbAnswersAlike) {
    const std::string version = std::string("wavebank ") + WAVETAB_VERSION + "\n";
    struct Case {
        const VerbRules* verb;
        std::vector<std::string> args;  // after the verb
        int status;
        std::string out;
        std::string err;  // "" or the usage error's WHAT, the usage following
    };
    std::vector<Case> cases;
    for (const VerbRules* v : {&import_rules, &check_rules, &plot_rules, &render_rules, &export_rules, &header_rules}) {
        std::vector<Case> common = {
            {v, {"--help"}, 0, v->usage, ""},
            {v, {"-h"}, 0, v->usage, ""},
            {v, {"--version"}, 0, version, ""},
            {v, {"-h", "--bogus"}, 0, v->usage, ""},
            {v, {"--bogus", "-h"}, 2, "", "--bogus: unknown option"},
            {v, {"--bogus=1"}, 2, "", "--bogus: unknown option"},
            {v, {"-Z"}, 2, "", "-Z: unknown option"},
            {v, {"-hx"}, 2, "", "-hx: unknown option"},
            {v, {"--hlep"}, 2, "", "--hlep: unknown option (did you mean --help?)"},
            {v, {"--verison"}, 2, "", "--verison: unknown option (did you mean --version?)"},
            {v, {"--help=yes"}, 2, "", "--help takes no value"},
            {v, {"-\x1b[2J"}, 2, "", "-\\x1b[2J: unknown option"},
        };
        cases.insert(cases.end(), common.begin(), common.end());
    }
    std::vector<Case> own = {
        {&import_rules, {}, 2, "", "no input given"},
        {&import_rules, {"--normalise", "wave", "in"}, 2, "", "--normalise: unknown option (did you mean --normalize?)"},
        {&import_rules, {"--replce", "in"}, 2, "", "--replce: unknown option (did you mean --replace?)"},
        {&import_rules, {"in", "-o"}, 2, "", "-o needs a folder"},
        {&import_rules, {"--output=", "in"}, 2, "", "--output needs a folder"},
        {&import_rules, {"-n", "", "in"}, 2, "", "-n needs a length"},
        {&import_rules, {"-o", "a", "--output=b", "in"}, 2, "", "--output given more than once"},
        {&import_rules, {"-qx", "in"}, 2, "", "-qx: unknown option"},
        {&import_rules, {"--levels=yes", "in"}, 2, "", "--levels takes no value"},
        {&import_rules, {"-n0", "in"}, 2, "", "-n: 0: not a length from 2 to 65536"},
        {&check_rules, {"a", "b"}, 2, "", "one folder at most"},
        {&check_rules, {"-o", "x"}, 2, "", "-o: unknown option"},
        {&plot_rules, {"-o"}, 2, "", "-o needs a file name"},
        {&plot_rules, {"--spectrum=1"}, 2, "", "--spectrum takes no value"},
        {&plot_rules, {"--spectrun"}, 2, "", "--spectrun: unknown option (did you mean --spectrum?)"},
        {&plot_rules, {"-oa.svg", "-ob.svg"}, 2, "", "-o given more than once"},
        {&render_rules, {"--note"}, 2, "", "--note needs MIDI notes"},
        {&render_rules, {"--rate="}, 2, "", "--rate needs a rate"},
        {&render_rules, {"--rate", "8000", "--rate", "9000"}, 2, "", "--rate given more than once"},
        {&render_rules, {"--note", "60", "a"}, 2, "", "-o FILE.wav is required"},
        {&render_rules, {"-o", "x.wav", "--note=60", "--seconds", "x", "a"}, 2, "", "--seconds: x: not a duration from 0.001 to 3600"},
        {&export_rules, {"--flaot", "-o", "x.wav"}, 2, "", "--flaot: unknown option (did you mean --float?)"},
        {&export_rules, {"--each"}, 2, "", "--each needs a folder"},
        {&export_rules, {"-o", "a.wav", "--each", "e"}, 2, "", "one of -o FILE.wav and --each DIR is required"},
        {&header_rules, {"--namespace="}, 2, "", "--namespace needs a namespace name"},
        {&header_rules, {"--const=1"}, 2, "", "--const takes no value"},
        {&header_rules, {"--depfile", "x.d", "--depfile", "y.d", "-o", "x.hpp"}, 2, "", "--depfile given more than once"},
    };
    cases.insert(cases.end(), own.begin(), own.end());
    ScopedTempDir dir;
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), c.verb->name);
        SCOPED_TRACE(::testing::PrintToString(args));
        BankRun r = run_wavebank(dir.path(), args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err.empty() ? "" : "wavebank: " + std::string(c.verb->name) + ": " + c.err + "\n" + c.verb->usage);
    }
    // Nothing was written by any of them.
    EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{});
}

// The forms the parser reads reach each verb: every spelling of a value, an
// option after the folder, a note given twice, "--" before a folder.
TEST(Options, EveryVerbTakesEveryForm) {
    struct Case {
        std::vector<std::string> args;
        std::string out;
        std::string written;  // the file or folder the run makes, "" for none
    } cases[] = {
        {{"check", "--", "bank"}, "", ""},
        {{"plot", "bank", "-ox.svg"}, "1 wave drawn in x.svg\n", "x.svg"},
        {{"plot", "--output=x.svg", "--spectrum", "bank"}, "1 wave drawn in x.svg\n", "x.svg"},
        {{"render", "bank", "--output", "x.wav", "--note=60,72", "--note", "69", "--seconds=0.01", "a"},
         "3 notes rendered in x.wav\n", "x.wav"},
        {{"export", "--each=e", "bank"}, "1 wave exported to e/\n", "e"},
        {{"export", "bank", "-ox.wav", "--float"}, "1 wave exported to x.wav\n", "x.wav"},
        {{"header", "--output", "x.hpp", "--const", "--namespace=n", "bank"}, "", "x.hpp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        ScopedTempDir dir;
        ASSERT_EQ(mkdir((dir / "bank").c_str(), 0755), 0);
        write_file(dir / "bank/a.h", "0, 1000, 0, -1000,\n");
        BankRun r = run_wavebank(dir.path(), c.args);
        EXPECT_EQ(r.status, 0) << r.err;
        if (c.args[0] == "check")
            EXPECT_EQ(r.out.substr(0, 5), "index");
        else
            EXPECT_EQ(r.out, c.out);
        std::vector<std::string> expected = {"bank"};
        if (!c.written.empty()) expected.push_back(c.written);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(list_dir(dir.path()), expected);
    }
}

// The whole program's usage is every verb's, and a word that is no verb
// is answered as an unknown option is.
TEST(Options, TheProgramsUsageHoldsEveryVerbs) {
    ScopedTempDir dir;
    BankRun help = run_wavebank(dir.path(), {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    for (const VerbRules* v : {&import_rules, &check_rules, &plot_rules, &render_rules, &export_rules, &header_rules}) {
        std::string usage = v->usage;
        std::string indented = "       " + usage.substr(7);
        EXPECT_TRUE(help.out.find(usage) != std::string::npos || help.out.find(indented) != std::string::npos)
            << v->name;
    }
    struct Case {
        std::vector<std::string> args;
        std::string first_line;
    } cases[] = {
        {{}, "wavebank: no command given"},
        {{"improt"}, "wavebank: improt: unknown command (did you mean import?)"},
        {{"frobnicate"}, "wavebank: frobnicate: unknown command"},
        {{"-x"}, "wavebank: -x: unknown option"},
    };
    for (const Case& c : cases) {
        BankRun r = run_wavebank(dir.path(), c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.first_line + "\n" + help.out);
    }
}

// Help that cannot be written is a failure, said on standard error.
TEST(Options, HelpThatCannotBeWrittenFails) {
    struct stat st;
    if (stat("/dev/full", &st) != 0) GTEST_SKIP() << "no /dev/full";
    ScopedTempDir dir;
    for (const char* args : {"check --help", "import -h", "render --version", "--help"}) {
        std::string command = std::string(WAVEBANK_BINARY) + " " + args + " >/dev/full 2>" + (dir / "err");
        int status = system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1) << args;
        EXPECT_EQ(read_file(dir / "err"), "wavebank: standard output: No space left on device\n") << args;
    }
}

// Numbers are read as a user reads them: decimal digits, nothing a C
// library would also take (hexadecimal, a sign, spaces, an exponent, "inf",
// a number past what a double holds exactly).
TEST(Options, NumbersAreDecimalOnly) {
    struct Case {
        const char* text;
        bool whole;
        bool taken;
        double value;
    } cases[] = {
        {"8000", true, true, 8000},     {"0x1f40", true, false, 0},  {"0x1f40", false, false, 0},
        {"+8000", true, false, 0},      {" 8000", true, false, 0},   {"8000 ", true, false, 0},
        {"-1", false, false, 0},        {"8e3", false, false, 0},    {"inf", false, false, 0},
        {"nan", false, false, 0},       {"08000", true, true, 8000}, {"8000.0", true, false, 0},
        {"0.001", false, true, 0.001},  {"1.5", false, true, 1.5},   {".5", false, false, 0},
        {"5.", false, false, 0},        {"1.2.3", false, false, 0},  {"", true, false, 0},
        {"99999999999999999999999999999999", true, false, 0},        {"4000", true, false, 0},
        {"384001", true, false, 0},     {"384000", true, true, 384000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("[") + c.text + "]" + (c.whole ? " whole" : ""));
        double v = -1;
        EXPECT_EQ(option_number(c.text, c.whole ? 8000 : 0.001, 384000, c.whole, &v), c.taken);
        if (c.taken) EXPECT_EQ(v, c.value);
    }
}

}  // namespace
