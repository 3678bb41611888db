// The wave file table: the names of the wave files found in a folder, in
// ascending order of their bytes.
#ifndef WAVETAB_WAVE_TABLE_H
#define WAVETAB_WAVE_TABLE_H

#include <stddef.h>

#include "platform.h"

constexpr int table_slots = 500;

struct WaveTable {
    // Names in the order they arrived, each zero-terminated.
    char slot[table_slots][platform_name_max + 1];
    unsigned short len[table_slots];
    // order[k] is the slot of entry k; entries ascend.
    unsigned short order[table_slots];
    int count;
};

// Compares two names byte by byte as unsigned values; a name that is a prefix
// of the other is the smaller. Returns <0, 0 or >0.
int name_compare(const char* a, size_t alen, const char* b, size_t blen);

void table_clear(WaveTable* t);

// Adds a name after every entry that is not greater, keeping the entries
// ascending. Returns false, leaving the table as it was, when all slots are
// taken (or, which the search never delivers, the name is longer than
// platform_name_max bytes).
bool table_insert(WaveTable* t, const char* name, size_t len);

enum FillStatus { fill_ok, fill_too_many, fill_list_failed };

// Empties the table and fills it with every wave file of the folder. On
// fill_too_many one more name came than the table holds; on
// fill_list_failed, *error says why.
FillStatus table_fill(WaveTable* t, Folder dir, int* error);

inline const char* table_entry(const WaveTable& t, int k) { return t.slot[t.order[k]]; }
inline size_t table_entry_len(const WaveTable& t, int k) { return t.len[t.order[k]]; }

#endif
