// The text of the two generated files: waves.cpp, whose array `waves`
// includes every wave file in table order, and wavename.inc, whose array
// `wavenames` names them in the same order.
#ifndef WAVETAB_TABLE_FILES_H
#define WAVETAB_TABLE_FILES_H

#include <stddef.h>

#include "text_buffer.h"
#include "wave_table.h"

extern const char wave_table_file[];  // "waves.cpp"
extern const char wave_name_file[];   // "wavename.inc"

// Largest text either file can have: every slot taken by a name of the
// longest length.
constexpr size_t wave_table_text_max = 19 + table_slots * (10 + platform_name_max + 3) + 4;
constexpr size_t wave_name_text_max = 30 + table_slots * (1 + platform_name_max + 4) + 11;

// Whether a name can stand between the quotes of an #include line and of a
// string literal as itself: no double quote, no backslash, no control byte.
bool name_fits_source(const char* name, size_t len);

// The part of a name up to its first "." (the whole name if it has none),
// with "A" to "Z" lowered and every other byte kept, into out, which holds
// at least len + 1 bytes. Returns its length.
size_t wave_name(const char* name, size_t len, char* out);

// Renders waves.cpp for the table. Returns false, with *bad the entry, when
// an entry's name does not fit source text; nothing is then to be written.
bool render_wave_table(const WaveTable& t, TextBuffer* out, int* bad);

// Renders wavename.inc for a table whose names all fit source text.
void render_wave_names(const WaveTable& t, TextBuffer* out);

#endif
