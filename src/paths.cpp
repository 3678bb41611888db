/*
 * Splits a path at its last separator and joins a folder to a name, adding '/' only when the
 * folder does not already end in a separator.
 */
#include "paths.h"

#include <string.h>

bool path_separator(char c, PathStyle style) { return c == '/' || (style == paths_windows && c == '\\'); }

size_t path_name_at(const char* path, size_t len, PathStyle style) {
    // Walks back from the end to just past the last separator: "a/b.wav" (len 7) gives 2.
    size_t at = len;
    while (at > 0 && !path_separator(path[at - 1], style)) --at;
    return at;
}

const char* path_folder(const char* dir) { return dir ? dir : "."; }

void put_path_in(TextBuffer* t, const char* dir, const char* name, size_t len, PathPartPut put,
                 PathStyle style) {
    size_t dir_len = dir ? strlen(dir) : 0;
    if (dir_len > 0) {
        put(t, dir, dir_len);
        // The literal bypasses `put`, so the joining '/' is never shown differently from how it is
        // written.
        if (!path_separator(dir[dir_len - 1], style)) text_put_literal(t, "/");
    }
    put(t, name, len);
}
