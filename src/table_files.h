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

// A piece of generated text as it is written: each "\n" already CR LF.
template <size_t N>
struct Piece {
    char bytes[2 * N];
    size_t len;
};

template <size_t N>
constexpr Piece<N> piece(const char (&text)[N]) {
    Piece<N> p{};
    for (size_t i = 0; i + 1 < N; ++i) {
        if (text[i] == '\n') p.bytes[p.len++] = '\r';
        p.bytes[p.len++] = text[i];
    }
    return p;
}

template <size_t N>
inline void text_put_piece(TextBuffer* t, const Piece<N>& p) {
    text_put_bytes(t, p.bytes, p.len);
}

// The openings as existing consumers declare the arrays, and as --const
// writes them: read-only data, which a microcontroller keeps in flash, and
// names that need no cast from string literals.
constexpr auto wave_table_opening = piece("short waves[] = {\n");
constexpr auto const_wave_table_opening = piece("extern const short waves[] = {\n");
constexpr auto include_opening = piece("#include \"");
constexpr auto include_closing = piece("\"\n");
constexpr auto wave_table_closing = piece("0 };");
constexpr auto wave_name_opening = piece("static char *wavenames[] = {\n");
constexpr auto const_wave_name_opening = piece("static const char *const wavenames[] = {\n");
constexpr auto name_opening = piece("\"");
constexpr auto name_closing = piece("\",\n");
constexpr auto wave_name_closing = piece("\"noise\" };");

// Largest text either file can have: the longer opening, and every slot
// taken by a name of the longest length.
static_assert(const_wave_table_opening.len >= wave_table_opening.len &&
                  const_wave_name_opening.len >= wave_name_opening.len,
              "the const openings are the longer ones");
constexpr size_t wave_table_text_max =
    const_wave_table_opening.len +
    table_slots * (include_opening.len + platform_name_max + include_closing.len) +
    wave_table_closing.len;
// A name's bytes that are not UTF-8 go into wavename.inc as escapes of four.
constexpr size_t wave_name_text_max =
    const_wave_name_opening.len + table_slots * (name_opening.len + 4 * platform_name_max + name_closing.len) +
    wave_name_closing.len;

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

// Which openings the two files get.
enum TableDeclarations {
    declare_plain,  // short waves[], static char *wavenames[]
    declare_const,  // extern const short waves[], static const char *const wavenames[]
};

// Renders waves.cpp and wavename.inc for a table that table_check passed.
void render_wave_table(const WaveTable& t, TextBuffer* out, TableDeclarations d = declare_plain);
void render_wave_names(const WaveTable& t, TextBuffer* out, TableDeclarations d = declare_plain);

#endif
