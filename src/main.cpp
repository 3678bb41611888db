#include <string.h>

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
    static const char hex[] = "0123456789abcdef";
    char storage[64 + 4 * shown_argument_max + 128 + sizeof usage_hint];
    TextBuffer msg;
    text_start(&msg, storage, sizeof storage);
    text_put_bytes(&msg, "wavetab: ", 9);
    size_t len = strlen(options.bad);
    for (size_t i = 0; i < len && i < shown_argument_max; ++i) {
        unsigned char c = static_cast<unsigned char>(options.bad[i]);
        if (c < 0x20 || c == 0x7f) {
            const char esc[4] = {'\\', 'x', hex[c >> 4], hex[c & 15]};
            text_put_bytes(&msg, esc, 4);
        } else if (c == '\\') {
            text_put_bytes(&msg, "\\\\", 2);
        } else {
            text_put_bytes(&msg, options.bad + i, 1);
        }
    }
    if (len > shown_argument_max) text_put_bytes(&msg, "...", 3);
    text_put_bytes(&msg, ": ", 2);
    text_put_bytes(&msg, options.reason, strlen(options.reason));
    text_put_bytes(&msg, "\n", 1);
    text_put_bytes(&msg, usage_hint, sizeof usage_hint - 1);
    write_stderr(msg.data, msg.len);
    return status_usage;
}

}  // namespace

int main(int argc, char** argv) {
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
    return run(options.list_dir, options.output_dir);
}
