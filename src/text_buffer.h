// Text rendered in memory, in the form the generated files and the console
// line share: every "\n" stored as CR LF, whatever the platform.
#ifndef WAVETAB_TEXT_BUFFER_H
#define WAVETAB_TEXT_BUFFER_H

#include <stddef.h>

struct TextBuffer {
    char* data;
    size_t capacity;
    size_t len;
    bool overflow;  // some text did not fit and was dropped
};

void text_start(TextBuffer* t, char* storage, size_t capacity);

// Appends the n bytes at s unchanged.
void text_put_bytes(TextBuffer* t, const char* s, size_t n);

// Appends the n bytes at s, each "\n" as CR LF.
void text_put(TextBuffer* t, const char* s, size_t n);

// Appends a string literal or other zero-terminated text.
void text_puts(TextBuffer* t, const char* s);

// Appends v in decimal.
void text_put_int(TextBuffer* t, int v);

#endif
