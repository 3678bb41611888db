#include "cli/shown.h"

#include <string.h>

#include "names.h"
#include "text_buffer.h"

std::string shown(const char* s, size_t len) {
    std::string out(4 * len, '\0');
    TextBuffer t;
    text_start(&t, &out[0], out.size());
    put_shown_name(&t, s, len);
    out.resize(t.len);
    return out;
}

std::string shown_path(const char* dir, const std::string& file) {
    std::string out;
    if (dir) {
        size_t dir_len = strlen(dir);
        out = shown(dir, dir_len);
        if (dir_len == 0 || dir[dir_len - 1] != '/') out += '/';
    }
    return out + shown(file.data(), file.size());
}
