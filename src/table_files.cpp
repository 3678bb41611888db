#include "table_files.h"

#include <string.h>

#include "names.h"

const char wave_table_file[] = "waves.cpp";
const char wave_name_file[] = "wavename.inc";

TableFault table_check(const WaveTable& t, int* entry, int* other) {
    // Entries ordered by wave name, to find two of one name without
    // comparing every pair.
    unsigned short by_wave_name[table_slots];
    for (int k = 0; k < t.count; ++k) {
        const char* name = table_entry(t, k);
        size_t len = table_entry_len(t, k);
        *entry = k;
        switch (name_fault(name, len)) {
        case name_ok: break;
        case name_unsafe_byte: return table_unsafe_byte;
        case name_trigraph: return table_trigraph;
        }
        if (wave_name_compare(name, len, noise_wave_name, sizeof noise_wave_name - 1) == 0)
            return table_noise;
        int lo = 0, hi = k;
        while (lo < hi) {
            int mid = (lo + hi) / 2;
            int c = wave_name_compare(name, len, table_entry(t, by_wave_name[mid]),
                                      table_entry_len(t, by_wave_name[mid]));
            if (c == 0) {
                *other = by_wave_name[mid];
                return table_same_wave_name;
            }
            if (c < 0) hi = mid;
            else lo = mid + 1;
        }
        memmove(&by_wave_name[lo + 1], &by_wave_name[lo],
                static_cast<size_t>(k - lo) * sizeof by_wave_name[0]);
        by_wave_name[lo] = static_cast<unsigned short>(k);
    }
    return table_ok;
}

// The names were checked: they hold no line break, so they and the pieces
// between them go in as they are.
void render_wave_table(const WaveTable& t, TextBuffer* out) {
    text_put_literal(out, wave_table_opening);
    for (int k = 0; k < t.count; ++k) {
        text_put_literal(out, include_opening);
        text_put_bytes(out, table_entry(t, k), table_entry_len(t, k));
        text_put_literal(out, include_closing);
    }
    text_put_literal(out, wave_table_closing);
}

void render_wave_names(const WaveTable& t, TextBuffer* out) {
    text_put_literal(out, wave_name_opening);
    for (int k = 0; k < t.count; ++k) {
        char name[platform_name_max + 1];
        text_put_literal(out, name_opening);
        text_put_bytes(out, name, wave_name(table_entry(t, k), table_entry_len(t, k), name));
        text_put_literal(out, name_closing);
    }
    text_put_literal(out, wave_name_closing);
}
