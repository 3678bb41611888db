#include "run.h"

#include <string.h>

#include "platform.h"
#include "table_files.h"
#include "text_buffer.h"
#include "wave_table.h"

namespace {

constexpr int status_failed = 255;

// Shows a file name on one terminal line: control bytes and backslashes are
// escaped, so that a hostile name can neither break the line nor pose as
// another.
void put_shown_name(TextBuffer* t, const char* name, size_t len) {
    static const char hex[] = "0123456789abcdef";
    for (size_t i = 0; i < len; ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || c == 0x7f) {
            const char esc[4] = {'\\', 'x', hex[c >> 4], hex[c & 15]};
            text_put_bytes(t, esc, 4);
        } else if (c == '\\') {
            text_put_bytes(t, "\\\\", 2);
        } else {
            text_put_bytes(t, name + i, 1);
        }
    }
}

int fail(const char* what, size_t what_len, const char* reason) {
    char storage[64 + 4 * platform_name_max + 256];
    TextBuffer msg;
    text_start(&msg, storage, sizeof storage);
    text_put_bytes(&msg, "wavetab: ", 9);
    put_shown_name(&msg, what, what_len);
    text_put_bytes(&msg, ": ", 2);
    text_put_bytes(&msg, reason, strlen(reason));
    text_put_bytes(&msg, "\n", 1);
    write_stderr(msg.data, msg.len);
    return status_failed;
}

int fail(const char* what, const char* reason) { return fail(what, strlen(what), reason); }

// Fixed storage for the whole run, sized for the fullest table.
WaveTable table;
WaveSearch search;
char wave_table_text[wave_table_text_max];
char wave_name_text[wave_name_text_max];

}  // namespace

int run(const char* list_dir, const char* output_dir) {
    (void)list_dir;
    (void)output_dir;
    platform_start();

    switch (table_fill(&table, &search)) {
    case fill_ok:
        break;
    case fill_too_many:
        return fail(".", "more than 500 wave files");
    case fill_search_failed:
        return fail(".", error_text(search.error));
    }

    TextBuffer waves, names;
    text_start(&waves, wave_table_text, sizeof wave_table_text);
    text_start(&names, wave_name_text, sizeof wave_name_text);
    int bad = 0;
    if (!render_wave_table(table, &waves, &bad))
        return fail(table_entry(table, bad), table_entry_len(table, bad),
                    "name cannot be written into C++ source (it holds a double quote, "
                    "backslash or control character)");
    render_wave_names(table, &names);
    if (waves.overflow) return fail(wave_table_file, "text longer than its buffer");
    if (names.overflow) return fail(wave_name_file, "text longer than its buffer");

    const OutputFile files[] = {
        {wave_table_file, waves.data, waves.len},
        {wave_name_file, names.data, names.len},
    };
    int failed = 0, error = 0;
    if (!replace_files(files, 2, &failed, &error))
        return fail(files[failed].name, error_text(error));

    char line_storage[32];
    TextBuffer line;
    text_start(&line, line_storage, sizeof line_storage);
    text_puts(&line, "\n");
    text_put_int(&line, table.count);
    text_puts(&line, " files\n");
    write_stdout(line.data, line.len);
    return 0;
}
