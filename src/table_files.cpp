#include "table_files.h"

#include <string.h>

const char wave_table_file[] = "waves.cpp";
const char wave_name_file[] = "wavename.inc";

bool name_fits_source(const char* name, size_t len) {
    for (size_t i = 0; i < len; ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || c == 0x7f || c == '"' || c == '\\') return false;
    }
    return true;
}

size_t wave_name(const char* name, size_t len, char* out) {
    const char* dot = static_cast<const char*>(memchr(name, '.', len));
    size_t n = dot ? static_cast<size_t>(dot - name) : len;
    for (size_t i = 0; i < n; ++i) {
        char c = name[i];
        out[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    out[n] = '\0';
    return n;
}

bool render_wave_table(const WaveTable& t, TextBuffer* out, int* bad) {
    text_puts(out, "short waves[] = {\n");
    for (int k = 0; k < t.count; ++k) {
        const char* name = table_entry(t, k);
        size_t len = table_entry_len(t, k);
        if (!name_fits_source(name, len)) {
            *bad = k;
            return false;
        }
        // The name holds no line break, so it and the pieces around it go in
        // as they are.
        text_put_bytes(out, "#include \"", 10);
        text_put_bytes(out, name, len);
        text_put_bytes(out, "\"", 1);
        text_end_line(out);
    }
    text_puts(out, "0 };");
    return true;
}

void render_wave_names(const WaveTable& t, TextBuffer* out) {
    text_puts(out, "static char *wavenames[] = {\n");
    for (int k = 0; k < t.count; ++k) {
        char name[platform_name_max + 1];
        size_t len = wave_name(table_entry(t, k), table_entry_len(t, k), name);
        text_put_bytes(out, "\"", 1);
        text_put_bytes(out, name, len);
        text_put_bytes(out, "\",", 2);
        text_end_line(out);
    }
    text_puts(out, "\"noise\" };");
}
