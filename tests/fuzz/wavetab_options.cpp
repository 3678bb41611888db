// wavetab's command line (parse_options), from any arguments: it must not
// fault, and what it returns must point into the arguments it was given.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include "argv.h"
#include "finding.h"
#include "options.h"

namespace {

[[noreturn]] void die(const char* what) {
    fuzz_finding("wavetab_options", what);
}

// Whether p is the start of one of the arguments, or within one.
bool in_argv(FuzzArgv& args, const char* p) {
    for (int i = 1; i < args.argc(); ++i) {
        const char* a = args.data()[i];
        if (p >= a && p <= a + strlen(a)) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzArgv args("wavetab", data, size);
    Options options;
    OptionsResult r = parse_options(args.argc(), args.data(), &options);
    switch (r) {
    case options_run:
        if (options.list_dir && (!*options.list_dir || !in_argv(args, options.list_dir)))
            die("a folder to list that is empty or not of the arguments");
        if (options.output_dir && (!*options.output_dir || !in_argv(args, options.output_dir)))
            die("a folder to write that is empty or not of the arguments");
        break;
    case options_refused:
        if (!options.bad || !options.reason || !*options.reason) die("a refusal that does not say what or why");
        if (!in_argv(args, options.bad)) die("a refusal naming what is not of the arguments");
        break;
    case options_help:
    case options_version:
        break;
    default: die("an answer that is none of the four");
    }
    return 0;
}
