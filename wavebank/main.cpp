#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "cli/shown.h"
#include "verbs/verbs.h"
#include "platform.h"
#include "system/system.h"

namespace {

const struct {
    const VerbRules* rule;
    int (*run)(int argc, char** argv);
} verbs[] = {
    {&import_rules, import_command}, {&check_rules, check_command},   {&plot_rules, plot_command},
    {&render_rules, render_command}, {&export_rules, export_command}, {&header_rules, header_command},
    {&levels_rules, levels_command},
};

// Every verb's own usage, one after the other under one "usage:".
std::string usage() {
    std::string text;
    for (const auto& v : verbs) text += v.rule->usage;
    text += "usage: wavebank --help | --version\n";
    for (size_t at = text.find("usage: ", 1); at != std::string::npos; at = text.find("usage: ", at))
        text.replace(at, 7, "       ");
    return text;
}

int usage_error(const std::string& what) {
    fprintf(stderr, "wavebank: %s\n%s", what.c_str(), usage().c_str());
    return exit_usage;
}

}  // namespace

#ifdef _WIN32
int wavebank_main(int argc, char** argv);

int wmain(int argc, wchar_t** wide) {
    system_start();
    char** argv = nullptr;
    const char* bad = nullptr;
    if (!utf8_arguments(argc, wide, &argv, &bad))
        return usage_error(shown(bad, strlen(bad)) + ": " + error_text(EILSEQ));
    return wavebank_main(argc, argv);
}

int wavebank_main(int argc, char** argv) {
#else
int main(int argc, char** argv) {
    system_start();
#endif
    if (argc < 2) return usage_error("no command given");
    std::string verb = argv[1];
    for (const auto& v : verbs) {
        if (verb == v.rule->name) return run_verb(*v.rule, v.run, argc - 1, argv + 1);
    }
    if (verb == "-h" || verb == "--help") return print_text(usage());
    if (verb == "--version") return print_text(std::string("wavebank ") + WAVETAB_VERSION + "\n");
    std::vector<const char*> names;
    for (const auto& v : verbs) names.push_back(v.rule->name);
    std::string near = nearest_name(verb, names);
    std::string what = shown(verb.data(), verb.size()) +
                       (verb[0] == '-' ? ": unknown option" : ": unknown command");
    if (!near.empty()) what += " (did you mean " + near + "?)";
    return usage_error(what);
}
