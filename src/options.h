// wavetab's command line: which folder to list, which to write into.
#ifndef WAVETAB_OPTIONS_H
#define WAVETAB_OPTIONS_H

enum OptionsResult {
    options_run,      // run with the folders found (null: the default)
    options_help,     // print the usage text
    options_version,  // print the version
    options_refused,  // `bad` and `reason` say why
};

struct Options {
    const char* list_dir = nullptr;
    const char* output_dir = nullptr;
    bool const_tables = false;     // --const
    const char* bad = nullptr;     // the argument refused, as given
    const char* reason = nullptr;  // why, for "wavetab: <bad>: <reason>"
};

// Reads argv[1..argc-1] left to right. -h/--help and --version answer at
// once, whatever follows them; the first argument that cannot be used stops
// the reading with options_refused.
OptionsResult parse_options(int argc, char** argv, Options* options);

inline constexpr char usage_text[] =
    "Usage: wavetab [-C DIR] [-o DIR] [--const]\n"
    "Writes waves.cpp and wavename.inc, the tables of the wave files (*.h, *.H)\n"
    "of a folder, and prints how many there are.\n"
    "\n"
    "  -C, --directory DIR  list the wave files of DIR (default: the current folder)\n"
    "  -o, --output DIR     write the two files into DIR (default: the folder listed)\n"
    "      --const          declare the tables const: extern const short waves[] and\n"
    "                       static const char *const wavenames[]\n"
    "  -h, --help           print this text and stop\n"
    "      --version        print the version and stop\n"
    "\n"
    "See wavetab(1).\n";

inline constexpr char usage_hint[] = "Try 'wavetab --help' for more information.\n";


#endif
