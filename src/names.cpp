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

bool wave_name_is_noise(const char* name, size_t len) {
    // Asked of every entry a listing takes: most are told apart by the
    // byte after the first five alone.
    const size_t n = sizeof noise_wave_name - 1;
    if (len < n || (len > n && name[n] != '.')) return false;
    for (size_t i = 0; i < n; ++i)
        if (lowered(name[i]) != static_cast<unsigned char>(noise_wave_name[i])) return false;
    return true;
}

bool same_wave_name(const char* a, size_t alen, const char* b, size_t blen) {
    return wave_name_compare(a, alen, b, blen) == 0;
}


namespace {

// The length of the UTF-8 sequence at s[i] when it is valid (not overlong,
// not a surrogate, at most U+10FFFF), with its code point; 0 otherwise.
size_t utf8_at(const unsigned char* s, size_t len, size_t i, unsigned long* code) {
    unsigned char c = s[i];
    size_t n;
    unsigned long cp;
    if (c >= 0xc2 && c <= 0xdf) {
        n = 2;
        cp = c & 0x1fu;
    } else if (c >= 0xe0 && c <= 0xef) {
        n = 3;
        cp = c & 0x0fu;
    } else if (c >= 0xf0 && c <= 0xf4) {
        n = 4;
        cp = c & 0x07u;
    } else {
        return 0;
    }
    if (n > len - i) return 0;
    for (size_t k = 1; k < n; ++k) {
        if ((s[i + k] & 0xc0) != 0x80) return 0;
        cp = (cp << 6) | (s[i + k] & 0x3fu);
    }
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10ffff))) return 0;
    if (cp >= 0xd800 && cp <= 0xdfff) return 0;
    *code = cp;
    return n;
}

// As utf8_at, but 0 too for a C1 control (U+0080 to U+009F), which a
// terminal takes as a command just as it takes the C0 ones.
size_t shown_utf8_at(const unsigned char* s, size_t len, size_t i) {
    unsigned long cp = 0;
    size_t n = utf8_at(s, len, i, &cp);
    return n > 0 && cp > 0x9f ? n : 0;
}

}  // namespace

void put_shown_name(TextBuffer* t, const char* name, size_t len) {
    static const char hex[] = "0123456789abcdef";
    const unsigned char* u = reinterpret_cast<const unsigned char*>(name);
    for (size_t i = 0; i < len;) {
        unsigned char c = u[i];
        if (c >= 0x20 && c < 0x7f) {
            if (c == '\\') text_put_literal(t, "\\\\");
            else text_put_bytes(t, name + i, 1);
            ++i;
            continue;
        }
        size_t n = c < 0x80 ? 0 : shown_utf8_at(u, len, i);
        if (n > 0) {
            text_put_bytes(t, name + i, n);
            i += n;
        } else {
            // A control byte, or a byte that is not part of a character
            // shown as itself: each byte of it on its own.
            const char esc[4] = {'\\', 'x', hex[c >> 4], hex[c & 15]};
            text_put_bytes(t, esc, 4);
            ++i;
        }
    }
}

void put_literal_name(TextBuffer* t, const char* name, size_t len) {
    const unsigned char* u = reinterpret_cast<const unsigned char*>(name);
    for (size_t i = 0; i < len;) {
        unsigned long cp = 0;
        size_t n = u[i] < 0x80 ? 1 : utf8_at(u, len, i, &cp);
        if (n > 0) {
            text_put_bytes(t, name + i, n);
            i += n;
            continue;
        }
        // Three octal digits always: a digit that follows cannot join it.
        const char esc[4] = {'\\', static_cast<char>('0' + (u[i] >> 6)),
                             static_cast<char>('0' + ((u[i] >> 3) & 7)), static_cast<char>('0' + (u[i] & 7))};
        text_put_bytes(t, esc, 4);
        ++i;
    }
}
