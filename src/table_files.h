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

// The pieces of the two files, "\n" standing for a line break (CR LF).
constexpr char wave_table_opening[] = "short waves[] = {\n";
constexpr char include_opening[] = "#include \"";
constexpr char include_closing[] = "\"\n";
constexpr char wave_table_closing[] = "0 };";
constexpr char wave_name_opening[] = "static char *wavenames[] = {\n";
constexpr char name_opening[] = "\"";
constexpr char name_closing[] = "\",\n";
constexpr char wave_name_closing[] = "\"noise\" };";

// Bytes of a piece as written: one more for each line break.
constexpr size_t written_len(const char* s) {
    return *s == '\0' ? 0 : (*s == '\n' ? 2 : 1) + written_len(s + 1);
}

// Largest text either file can have: every slot taken by a name of the
// longest length.
constexpr size_t wave_table_text_max =
    written_len(wave_table_opening) +
    table_slots * (written_len(include_opening) + platform_name_max + written_len(include_closing)) +
    written_len(wave_table_closing);
constexpr size_t wave_name_text_max =
    written_len(wave_name_opening) +
    table_slots * (written_len(name_opening) + platform_name_max + written_len(name_closing)) +
    written_len(wave_name_closing);

// Why a table cannot be written into source as it stands.
enum TableFault {
    table_ok,
    table_unsafe_byte,       // a name holds a double quote, backslash or control byte
    table_trigraph,          // a name holds a trigraph
    table_noise,             // a wave name is "noise", which the last entry already is
    table_same_wave_name,    // two names give one wave name
};

// Looks at every entry in table order and gives the first fault: *entry is
// the entry at fault, and for table_same_wave_name *other is the earlier
// entry of the same wave name.
TableFault table_check(const WaveTable& t, int* entry, int* other);

// Renders waves.cpp and wavename.inc for a table that table_check passed.
void render_wave_table(const WaveTable& t, TextBuffer* out);
void render_wave_names(const WaveTable& t, TextBuffer* out);

#endif
