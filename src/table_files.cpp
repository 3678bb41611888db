/*
 * Checks a filled WaveTable for names that cannot be written into C source as they stand, and
 * renders waves.cpp and wavename.inc from it. table_check walks the entries in table order and
 * stops at the first fault. The two renderers assume the table passed that check: they put the
 * names between fixed CR LF pieces with nothing else done to them here.
 */
#include "table_files.h"

#include "names.h"

const char wave_table_file[] = "waves.cpp";
const char wave_name_file[] = "wavename.inc";

TableFault table_check(const WaveTable& t, int* entry, int* other) {
    WaveNameIndex index;
    wave_name_index_start(&index);
    for (int k = 0; k < t.count; ++k) {
        const char* name = table_entry(t, k);
        size_t len = table_entry_len(t, k);
        *entry = k;
        switch (name_fault(name, len)) {
        case name_ok: break;
        case name_unsafe_byte: return table_unsafe_byte;
        case name_trigraph: return table_trigraph;
        }
        // The closing "noise" entry of wavenames would otherwise appear twice.
        if (wave_name_is_noise(name, len)) return table_noise;
        // The index collects the wave name of every entry added so far and returns the earlier
        // entry with the same wave name, or a negative value when there is none.
        int same = wave_name_index_add(&index, t, k);
        if (same >= 0) {
            *other = same;
            return table_same_wave_name;
        }
    }
    return table_ok;
}

// The names were checked: they hold no line break, so they and the pieces
// between them go in as they are.
void render_wave_table(const WaveTable& t, TextBuffer* out, TableDeclarations d) {
    // The plain opening is the default, and the other pieces are the same for both kinds of
    // declaration.
    if (d == declare_const)
        text_put_piece(out, const_wave_table_opening);
    else
        text_put_piece(out, wave_table_opening);
    for (int k = 0; k < t.count; ++k) {
        text_put_piece(out, include_opening);
        text_put_bytes(out, table_entry(t, k), table_entry_len(t, k));
        text_put_piece(out, include_closing);
    }
    text_put_piece(out, wave_table_closing);
}

void render_wave_names(const WaveTable& t, TextBuffer* out, TableDeclarations d) {
    if (d == declare_const)
        text_put_piece(out, const_wave_name_opening);
    else
        text_put_piece(out, wave_name_opening);
    for (int k = 0; k < t.count; ++k) {
        // Scratch space the size of one table slot, which wave_name writes into.
        char name[platform_name_max + 1];
        text_put_piece(out, name_opening);
        put_literal_name(out, name, wave_name(table_entry(t, k), table_entry_len(t, k), name));
        text_put_piece(out, name_closing);
    }
    text_put_piece(out, wave_name_closing);
}
