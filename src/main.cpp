#include <errno.h>
#include <string.h>

#include "names.h"
#include "options.h"
#include "platform.h"
#include "run.h"
#include "text_buffer.h"

#ifndef WAVETAB_VERSION
#error "the build defines WAVETAB_VERSION, the project's version"
#endif

namespace {

constexpr int status_usage = 2;
constexpr size_t shown_argument_max = 512;

// "wavetab: <argument>: <reason>" and the hint, the argument on one line:
// control bytes as \xNN, backslashes doubled, a very long one cut short.
int refuse(const Options& options) {
    char storage[64 + 4 * shown_argument_max + 128 + sizeof usage_hint];
    TextBuffer msg;
    text_start(&msg, storage, sizeof storage);
    text_put_literal(&msg, "wavetab: ");
    size_t len = strlen(options.bad);
    put_shown_name(&msg, options.bad, len < shown_argument_max ? len : shown_argument_max);
    if (len > shown_argument_max) text_put_literal(&msg, "...");
    text_put_literal(&msg, ": ");
    text_put_bytes(&msg, options.reason, strlen(options.reason));
    text_put_literal(&msg, "\n");
    text_put_literal(&msg, usage_hint);
    write_stderr(msg.data, msg.len);
    return status_usage;
}

}  // namespace

#ifdef _WIN32
int wavetab_main(int argc, char** argv);

int wmain(int argc, wchar_t** wide) {
    char** argv = nullptr;
    Options options;
    if (!utf8_arguments(argc, wide, &argv, &options.bad)) {
        options.reason = error_text(EILSEQ);
        return refuse(options);
    }
    return wavetab_main(argc, argv);
}

int wavetab_main(int argc, char** argv) {
#else
int main(int argc, char** argv) {
#endif
    Options options;
    switch (parse_options(argc, argv, &options)) {
    case options_run:
        break;
    case options_help:
        write_stdout(usage_text, sizeof usage_text - 1);
        return 0;
    case options_version: {
        static const char version[] = "wavetab " WAVETAB_VERSION "\n";
        write_stdout(version, sizeof version - 1);
        return 0;
    }
    case options_refused:
        return refuse(options);
    }
    return run(options.list_dir, options.output_dir,
               options.const_tables ? declare_const : declare_plain);
}
