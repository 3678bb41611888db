#include "table_files.h"

#include "names.h"

const char wave_table_file[] = "waves.cpp";
const char wave_name_file[] = "wavename.inc";

namespace {

struct WaveNameKey {
    unsigned hash;  // FNV-1a
    size_t len;
};

// The hash and length of a name's wave name, as wave_name would give it.
WaveNameKey wave_name_key(const char* name, size_t len) {
    WaveNameKey key = {2166136261u, 0};
    for (; key.len < len && name[key.len] != '.'; ++key.len) {
        unsigned char c = static_cast<unsigned char>(name[key.len]);
        key.hash = (key.hash ^ (c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c)) * 16777619u;
    }
    return key;
}

}  // namespace

TableFault table_check(const WaveTable& t, int* entry, int* other) {
    // Entries by the hash of their wave name, to find two of one wave name
    // with about one look per entry.
    constexpr unsigned buckets = 1024;
    static_assert(buckets >= 2 * table_slots && (buckets & (buckets - 1)) == 0,
                  "a power of two, at most half full");
    short by_hash[buckets];
    unsigned hash_of[table_slots];
    for (short& b : by_hash) b = -1;
    for (int k = 0; k < t.count; ++k) {
        const char* name = table_entry(t, k);
        size_t len = table_entry_len(t, k);
        *entry = k;
        switch (name_fault(name, len)) {
        case name_ok: break;
        case name_unsafe_byte: return table_unsafe_byte;
        case name_trigraph: return table_trigraph;
        }
        WaveNameKey key = wave_name_key(name, len);
        if (key.len == sizeof noise_wave_name - 1 &&
            wave_name_compare(name, len, noise_wave_name, key.len) == 0)
            return table_noise;
        unsigned h = key.hash & (buckets - 1);
        for (; by_hash[h] >= 0; h = (h + 1) & (buckets - 1)) {
            int j = by_hash[h];
            if (hash_of[j] == key.hash &&
                wave_name_compare(name, len, table_entry(t, j), table_entry_len(t, j)) == 0) {
                *other = j;
                return table_same_wave_name;
            }
        }
        by_hash[h] = static_cast<short>(k);
        hash_of[k] = key.hash;
    }
    return table_ok;
}

// The names were checked: they hold no line break, so they and the pieces
// between them go in as they are.
void render_wave_table(const WaveTable& t, TextBuffer* out, TableDeclarations d) {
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
        char name[platform_name_max + 1];
        text_put_piece(out, name_opening);
        put_literal_name(out, name, wave_name(table_entry(t, k), table_entry_len(t, k), name));
        text_put_piece(out, name_closing);
    }
    text_put_piece(out, wave_name_closing);
}
