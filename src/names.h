// The rules of wave file names: which ones reach the generated source as
// themselves, and the wave name each gives. Shared by wavetab and wavebank,
// so that what one makes the other accepts.
#ifndef WAVETAB_NAMES_H
#define WAVETAB_NAMES_H

#include <stddef.h>

#include "text_buffer.h"
#include "wave_table.h"

// The name of the table's last entry, which has no wave file behind it.
constexpr char noise_wave_name[] = "noise";

// A byte that an include line or a string literal cannot carry as itself:
// a double quote, a backslash, a control byte.
bool byte_breaks_source(unsigned char c);

// Whether a trigraph ("??" and one of = / ' ( ) ! < > -) starts at name[i].
// A compiler in C++14 mode or older replaces it, in include lines and
// string literals alike.
bool trigraph_at(const char* name, size_t len, size_t i);

enum NameFault { name_ok, name_unsafe_byte, name_trigraph };

// Whether a name can stand between the quotes of an include line and of a
// string literal as itself, and if not, why.
NameFault name_fault(const char* name, size_t len);

// The part of a name up to its first "." (the whole name if it has none),
// with "A" to "Z" lowered and every other byte kept, into out, which holds
// at least len + 1 bytes. Returns its length.
size_t wave_name(const char* name, size_t len, char* out);

// Compares the wave names of two file names as wave_name would give them,
// byte by byte as unsigned values. Returns <0, 0 or >0.
int wave_name_compare(const char* a, size_t alen, const char* b, size_t blen);

// The rule of the wave names of one table, beside name_fault: none is
// "noise", and no two are the same (as wave_name_compare finds them).
bool wave_name_is_noise(const char* name, size_t len);
bool same_wave_name(const char* a, size_t alen, const char* b, size_t blen);

// Finds a table's entries of one wave name with about one look each: the
// entries are added in table order (k = 0, 1, ...), and each added gives
// back the first entry before it of the same wave name, or -1 when it is
// the first of its wave name.
struct WaveNameIndex {
    static constexpr unsigned buckets = 1024;
    static_assert(buckets >= 2 * table_slots && (buckets & (buckets - 1)) == 0, "a power of two, at most half full");
    short by_hash[buckets];
    unsigned hash_of[table_slots];
};
// Inline, as the listing's own check of every entry: a call per entry
// cost a listing of 500 wave files 5% more instructions.
inline void wave_name_index_start(WaveNameIndex* index) {
    for (short& b : index->by_hash) b = -1;
}
inline int wave_name_index_add(WaveNameIndex* index, const WaveTable& t, int k) {
    constexpr unsigned mask = WaveNameIndex::buckets - 1;
    const char* name = table_entry(t, k);
    size_t len = table_entry_len(t, k);
    // FNV-1a of the wave name, as wave_name would give it.
    unsigned hash = 2166136261u;
    for (size_t i = 0; i < len && name[i] != '.'; ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        hash = (hash ^ (c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c)) * 16777619u;
    }
    unsigned h = hash & mask;
    for (; index->by_hash[h] >= 0; h = (h + 1) & mask) {
        int j = index->by_hash[h];
        if (index->hash_of[j] == hash && same_wave_name(name, len, table_entry(t, j), table_entry_len(t, j)))
            return j;
    }
    index->by_hash[h] = static_cast<short>(k);
    index->hash_of[k] = hash;
    return -1;
}

// Shows a file name on one terminal line: backslashes doubled, valid UTF-8
// as it is, and as \xNN each byte of a control character (C0, DEL, and C1
// as the bytes C2 80 to C2 9F) and each byte that is not part of valid
// UTF-8 (a lone 9B is the terminal's CSI in some character sets), so that a
// hostile name can neither break the line, nor command the terminal, nor
// pose as another. Takes at most 4 * len bytes.
void put_shown_name(TextBuffer* t, const char* name, size_t len);

// Puts a name checked by name_fault between the quotes of a string literal
// so that the compiler reads the same bytes back: valid UTF-8 as it is, and
// each byte that is not part of valid UTF-8 as an octal escape, which a
// compiler reading its source as UTF-8 would otherwise warn of or refuse.
// Takes at most 4 * len bytes.
void put_literal_name(TextBuffer* t, const char* name, size_t len);

#endif
