#include "names.h"

#include <string.h>


bool byte_breaks_source(unsigned char c) { return c < 0x20 || c == 0x7f || c == '"' || c == '\\'; }

bool trigraph_at(const char* name, size_t len, size_t i) {
    return i + 2 < len && name[i] == '?' && name[i + 1] == '?' && strchr("=/'()!<>-", name[i + 2]) &&
           name[i + 2] != '\0';
}

NameFault name_fault(const char* name, size_t len) {
    for (size_t i = 0; i < len; ++i) {
        if (byte_breaks_source(static_cast<unsigned char>(name[i]))) return name_unsafe_byte;
        if (name[i] == '?' && trigraph_at(name, len, i)) return name_trigraph;
    }
    return name_ok;
}

namespace {

unsigned char lowered(char c) {
    return static_cast<unsigned char>((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c);
}

size_t wave_name_len(const char* name, size_t len) {
    const char* dot = static_cast<const char*>(memchr(name, '.', len));
    return dot ? static_cast<size_t>(dot - name) : len;
}

}  // namespace

size_t wave_name(const char* name, size_t len, char* out) {
    size_t n = wave_name_len(name, len);
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<char>(lowered(name[i]));
    out[n] = '\0';
    return n;
}

int wave_name_compare(const char* a, size_t alen, const char* b, size_t blen) {
    alen = wave_name_len(a, alen);
    blen = wave_name_len(b, blen);
    for (size_t i = 0; i < alen && i < blen; ++i) {
        int d = lowered(a[i]) - lowered(b[i]);
        if (d != 0) return d;
    }
    return alen < blen ? -1 : alen > blen ? 1 : 0;
}

void put_shown_name(TextBuffer* t, const char* name, size_t len) {
    static const char hex[] = "0123456789abcdef";
    for (size_t i = 0; i < len; ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || c == 0x7f) {
            const char esc[4] = {'\\', 'x', hex[c >> 4], hex[c & 15]};
            text_put_bytes(t, esc, 4);
        } else if (c == '\\') {
            text_put_literal(t, "\\\\");
        } else {
            text_put_bytes(t, name + i, 1);
        }
    }
}
