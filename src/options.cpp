/*
 * Reads argv into an Options one option at a time, with a folder option taking its value from the
 * same argument or the next. Every refusal goes through refuse, which records the argument and
 * reason and returns false, so take_folder_option can hand back its result directly. Folder values
 * pass through take_folder_option, which refuses a second use or an empty name.
 */
#include "options.h"

#include <string.h>

namespace {

bool refuse(Options* options, const char* bad, const char* reason) {
    options->bad = bad;
    options->reason = reason;
    return false;
}

// Stores a folder option's value. Each may be given once; an empty name is
// a mistake (an unset shell variable, say), never a folder.
bool take_folder_option(Options* options, const char** slot, const char* option, const char* value) {
    if (*slot) return refuse(options, option, "given more than once");
    if (!*value) return refuse(options, option, "empty folder name");
    *slot = value;
    return true;
}

// "--name" or "--name=value": the value after '=', or null for none.
bool long_option(const char* arg, const char* name, const char** value) {
    size_t n = strlen(name);
    // A prefix match alone would take "--outputs" for "--output"; the byte after the name must be
    // the end or "=", or this returns false.
    if (strncmp(arg, name, n) != 0) return false;
    if (arg[n] == '\0') {
        *value = nullptr;
        return true;
    }
    if (arg[n] == '=') {
        *value = arg + n + 1;
        return true;
    }
    return false;
}

}  // namespace

OptionsResult parse_options(int argc, char** argv, Options* options) {
    bool options_ended = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        // A lone "-" (arg[1] is '\0') counts as an operand, as does every argument after "--";
        // none is accepted, so each refuses.
        if (options_ended || arg[0] != '-' || arg[1] == '\0') {
            refuse(options, arg, "unexpected operand (name the folder with -C)");
            return options_refused;
        }
        if (strcmp(arg, "--") == 0) {
            options_ended = true;
            continue;
        }
        const char** slot = nullptr;
        const char* value = nullptr;
        bool attached = false;  // the value came in the same argument
        if (arg[1] == '-') {
            const char* v = nullptr;
            if (long_option(arg, "--help", &v) || long_option(arg, "--version", &v)) {
                if (v) {
                    refuse(options, arg, "takes no value");
                    return options_refused;
                }
                // Both matched names start with "--"; the third byte, 'h' or 'v', tells which one
                // it was.
                return arg[2] == 'h' ? options_help : options_version;
            }
            // A switch, not a folder: given twice it means the same.
            if (long_option(arg, "--const", &v)) {
                if (v) {
                    refuse(options, arg, "takes no value");
                    return options_refused;
                }
                options->const_tables = true;
                continue;
            }
            if (long_option(arg, "--directory", &v)) {
                slot = &options->list_dir;
            } else if (long_option(arg, "--output", &v)) {
                slot = &options->output_dir;
            } else {
                refuse(options, arg, "unknown option");
                return options_refused;
            }
            value = v;
            // "--output=" still counts as attached: v points at an empty string, which
            // take_folder_option then refuses as an empty folder name.
            attached = v != nullptr;
        } else {
            if (arg[1] == 'h' && arg[2] == '\0') return options_help;
            if (arg[1] == 'C') {
                slot = &options->list_dir;
            } else if (arg[1] == 'o') {
                slot = &options->output_dir;
            } else {
                refuse(options, arg, "unknown option");
                return options_refused;
            }
            // "-Cdir" carries its value from the third byte on; a bare "-C" takes the next
            // argument.
            attached = arg[2] != '\0';
            if (attached) value = arg + 2;
        }
        if (!attached) {
            if (i + 1 >= argc) {
                refuse(options, arg, "missing folder name after it");
                return options_refused;
            }
            // The next argument is taken whatever it looks like, so "-o -C" names a folder "-C";
            // advancing i keeps it from being read as an option.
            value = argv[++i];
        }
        if (!take_folder_option(options, slot, arg, value)) return options_refused;
    }
    return options_run;
}
