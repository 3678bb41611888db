/*
 * Reads a verb's command line against its option table plus the common help and version rules, and
 * words each usage error, failure and output line the same way for every verb. parse_command_line
 * walks argv once, sorting operands from options, finding each name through AllOptions. An unknown
 * long name gets a suggestion from nearest_name. Help and version end the parse through
 * print_text, which checks that standard output took the text. run_verb turns running out of
 * memory into a one-line failure like any other.
 */
#include "cli/options.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <new>

#include "cli/shown.h"
#include "platform.h"

namespace {

// Negative ids; parse_command_line acts on these itself and never puts them in out->options.
enum { help_id = -1, version_id = -2 };

// What every verb knows besides its own options.
const OptionRule common_options[] = {
    {help_id, "-h", "--help", nullptr, false},
    {version_id, nullptr, "--version", nullptr, false},
};

std::string shown(const std::string& s) { return ::shown(s.data(), s.size()); }

// Edits (a byte put in, left out or changed) between two texts.
size_t edit_distance(const std::string& a, const std::string& b) {
    // One row of the edit table: after pass i, row[j] is the distance from a's first i bytes to
    // b's first j, and diagonal carries the previous row's row[j-1]. Example: "--helo" against
    // "--help" gives 1, one byte changed.
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The verb's options and then the common ones, as one list.
struct AllOptions {
    const VerbRules& verb;
    // The common list adds two rules, so indexes past option_count reach help and version.
    size_t size() const { return verb.option_count + sizeof common_options / sizeof common_options[0]; }
    const OptionRule& operator[](size_t k) const {
        return k < verb.option_count ? verb.options[k] : common_options[k - verb.option_count];
    }
};

const OptionRule* find_option(const AllOptions& all, const std::string& name) {
    for (size_t k = 0; k < all.size(); ++k) {
        const OptionRule& o = all[k];
        if ((o.short_name && name == o.short_name) || (o.long_name && name == o.long_name)) return &o;
    }
    return nullptr;
}

int unknown_option(const VerbRules& verb, const AllOptions& all, const std::string& name) {
    std::string what = shown(name) + ": unknown option";
    // Only long names get a suggestion.
    if (name.compare(0, 2, "--") == 0) {
        std::vector<const char*> known;
        for (size_t k = 0; k < all.size(); ++k)
            if (all[k].long_name) known.push_back(all[k].long_name);
        std::string near = nearest_name(name, known);
        if (!near.empty()) what += " (did you mean " + near + "?)";
    }
    return usage_error(verb, what);
}

}  // namespace

int print_text(const std::string& text) {
    // Cleared so that an errno left by an earlier call is not blamed for this write.
    errno = 0;
    bool written = fwrite(text.data(), 1, text.size(), stdout) == text.size() && fflush(stdout) == 0 &&
                   !ferror(stdout);
    if (written) return exit_done;
    // When the failed write set no errno, EIO is the reason said.
    int error = errno ? errno : EIO;
    if (error == EPIPE) return exit_done;
    fprintf(stderr, "wavebank: standard output: %s\n", error_text(error));
    return exit_failed;
}

int run_verb(const VerbRules& verb, int (*run)(int argc, char** argv), int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        fprintf(stderr, "wavebank: %s: out of memory\n", verb.name);
        return exit_failed;
    }
}

int fail(const std::string& what, const std::string& reason) {
    fprintf(stderr, "wavebank: %s: %s\n", shown(what.data(), what.size()).c_str(), reason.c_str());
    return exit_failed;
}

int usage_error(const VerbRules& verb, const std::string& what) {
    fprintf(stderr, "wavebank: %s: %s\n%s", verb.name, what.c_str(), verb.usage);
    return exit_usage;
}

bool option_number(const std::string& text, double lo, double hi, bool whole, double* out) {
    // Empty text fails here, so the checks below may assume at least one byte.
    if (text.empty() || text.size() > 30) return false;
    size_t point = text.find('.');
    if (whole && point != std::string::npos) return false;
    for (size_t i = 0; i < text.size(); ++i)
        if ((text[i] < '0' || text[i] > '9') && i != point) return false;
    // find gives the first '.', so a second '.' already failed the digit loop; this refuses a
    // leading or trailing one: ".5" and "5." fail, "12.5" passes.
    if (point == 0 || point + 1 == text.size()) return false;
    // Checked as plain decimal, the text is read by strtod, which rounds it
    // correctly ("0.001" is the double nearest it); the program never sets
    // a locale, so '.' is the point.
    double value = strtod(text.c_str(), nullptr);
    if (!(value >= lo && value <= hi)) return false;
    *out = value;
    return true;
}

std::string nearest_name(const std::string& name, const std::vector<const char*>& known) {
    std::string best;
    // Starts at 3, so only names within two edits are offered; on a tie the earlier name in
    // `known` stays. Example: "--normalise" against "--normalize" is 1.
    size_t best_distance = 3;
    for (const char* k : known) {
        size_t d = edit_distance(name, k);
        if (d < best_distance) {
            best_distance = d;
            best = k;
        }
    }
    return best;
}

int parse_command_line(const VerbRules& verb, int argc, char** argv, CommandLine* out) {
    const AllOptions all{verb};
    bool options_end = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // A lone "-", any text not starting with '-', and everything after "--" are operands.
        if (options_end || a.size() < 2 || a[0] != '-') {
            out->operands.push_back(a);
            continue;
        }
        if (a == "--") {
            options_end = true;
            continue;
        }
        std::string name = a, value;
        bool attached = false;
        const OptionRule* rule = nullptr;
        if (a[1] == '-') {
            size_t eq = a.find('=');
            if (eq != std::string::npos) {
                name = a.substr(0, eq);
                value = a.substr(eq + 1);
                attached = true;
            }
            rule = find_option(all, name);
        } else {
            // A short option is matched on its first two bytes; the rest, if any, is its value.
            rule = find_option(all, a.substr(0, 2));
            if (rule && a.size() > 2) {
                // -oFILE; but -qx is not -q, nor -q -x.
                if (!rule->wants) return unknown_option(verb, all, a);
                name = a.substr(0, 2);
                value = a.substr(2);
                attached = true;
            }
        }
        if (!rule) return unknown_option(verb, all, name);
        if (!rule->wants) {
            if (attached) return usage_error(verb, shown(name) + " takes no value");
        } else {
            if (!attached) {
                if (i + 1 == argc) return usage_error(verb, name + " needs " + rule->wants);
                value = argv[++i];
            }
            // "--output=" or an empty next argument counts as no value.
            if (value.empty()) return usage_error(verb, name + " needs " + rule->wants);
            // Only options taking a value are checked for repeats; a flag without one may be given
            // again and is recorded each time.
            if (!rule->repeats)
                for (const GivenOption& g : out->options)
                    if (g.id == rule->id) return usage_error(verb, name + " given more than once");
        }
        // Help and version act where they stand: errors in earlier arguments win, and later
        // arguments are never read.
        if (rule->id == help_id) return print_text(verb.usage);
        if (rule->id == version_id) return print_text(std::string("wavebank ") + WAVETAB_VERSION + "\n");
        out->options.push_back({rule->id, name, value});
    }
    // -1: the run goes on with *out filled.
    return -1;
}
