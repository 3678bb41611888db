/*
 * Appends text to a fixed buffer that the caller owns. Text that does not fit is dropped whole and
 * sets overflow, so a caller must check the flag: a later, shorter piece may still be stored.
 */
#include "text_buffer.h"

#include <string.h>

void text_start(TextBuffer* t, char* storage, size_t capacity) {
    t->data = storage;
    t->capacity = capacity;
    t->len = 0;
    t->overflow = false;
}

void text_put(TextBuffer* t, const char* s, size_t n) {
    while (n > 0) {
        // Splits at each line break, so "a\nb" goes in as "a", "\r\n" and "b".
        const char* nl = static_cast<const char*>(memchr(s, '\n', n));
        if (!nl) {
            text_put_bytes(t, s, n);
            return;
        }
        size_t line = static_cast<size_t>(nl - s);
        text_put_bytes(t, s, line);
        text_put_bytes(t, "\r\n", 2);
        s += line + 1;
        n -= line + 1;
    }
}

void text_puts(TextBuffer* t, const char* s) { text_put(t, s, strlen(s)); }

void text_put_int(TextBuffer* t, int v) {
    char digits[12];
    size_t n = 0;
    // Negates in unsigned arithmetic, so INT_MIN gives its magnitude without signed overflow. Ten
    // digits and a sign fit in the 12 bytes.
    unsigned u = v < 0 ? 0u - static_cast<unsigned>(v) : static_cast<unsigned>(v);
    do digits[n++] = static_cast<char>('0' + u % 10); while (u /= 10);
    if (v < 0) digits[n++] = '-';
    char text[12];
    for (size_t i = 0; i < n; ++i) text[i] = digits[n - 1 - i];
    text_put_bytes(t, text, n);
}
