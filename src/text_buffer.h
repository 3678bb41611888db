// Text rendered in memory, in the form the generated files and the console
// line share: every "\n" stored as CR LF, whatever the platform.
#ifndef WAVETAB_TEXT_BUFFER_H
#define WAVETAB_TEXT_BUFFER_H

#include <stddef.h>
#include <string.h>

struct TextBuffer {
    char* data;
    size_t capacity;
    size_t len;
    bool overflow;  // some text did not fit and was dropped
};

void text_start(TextBuffer* t, char* storage, size_t capacity);

// Appends the n bytes at s unchanged. Inline: the generated files are built
// from many short pieces of known length.
inline void text_put_bytes(TextBuffer* t, const char* s, size_t n) {
    if (n > t->capacity - t->len) {
        t->overflow = true;
        return;
    }
    memcpy(t->data + t->len, s, n);
    t->len += n;
}

// Appends the n bytes at s, each "\n" as CR LF.
void text_put(TextBuffer* t, const char* s, size_t n);

// Appends zero-terminated text, each "\n" as CR LF.
void text_puts(TextBuffer* t, const char* s);

// Appends a string literal unchanged, its length known at compile time.
template <size_t N>
inline void text_put_literal(TextBuffer* t, const char (&s)[N]) {
    text_put_bytes(t, s, N - 1);
}

// Appends v in decimal.
void text_put_int(TextBuffer* t, int v);

#endif
