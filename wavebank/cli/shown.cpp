#include "cli/shown.h"

#include <string.h>

#include "names.h"
#include "paths.h"
#include "text_buffer.h"

namespace {

// A name, or a file's path in a folder, as a string: the paths module's
// rule, for every message and path of wavebank.
std::string path_text(const char* dir, const char* name, size_t len, PathPartPut put) {
    std::string out(4 * ((dir ? strlen(dir) : 0) + 1 + len), '\0');
    TextBuffer t;
    text_start(&t, &out[0], out.size());
    put_path_in(&t, dir, name, len, put);
    out.resize(t.len);
    return out;
}

}  // namespace

std::string shown(const char* s, size_t len) { return path_text(nullptr, s, len, put_shown_name); }

std::string shown_path(const char* dir, const std::string& file) {
    return path_text(dir, file.data(), file.size(), put_shown_name);
}

std::string path_in(const char* dir, const std::string& file) {
    return path_text(dir, file.data(), file.size(), text_put_bytes);
}
