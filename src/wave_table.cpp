/*
 * Names go into arrival slots in the order the folder listing gives them. The order array keeps
 * their slot numbers sorted by bytes, so sorting moves two-byte indexes and never the names
 * themselves. table_fill empties the table and passes each listed name to table_insert through a
 * callback.
 */
#include "wave_table.h"

#include <string.h>

int name_compare(const char* a, size_t alen, const char* b, size_t blen) {
    int c = memcmp(a, b, alen < blen ? alen : blen);  // memcmp compares unsigned bytes
    if (c != 0) return c;
    // On a shared prefix the shorter name comes first: "A" against "A.H" compares one equal byte,
    // then gives -1.
    return alen < blen ? -1 : alen > blen ? 1 : 0;
}

void table_clear(WaveTable* t) { t->count = 0; }

bool table_insert(WaveTable* t, const char* name, size_t len) {
    // Both tests come before any write, so a refused name leaves count and order untouched.
    if (t->count >= table_slots || len > platform_name_max) return false;
    int slot = t->count;
    memcpy(t->slot[slot], name, len);
    t->slot[slot][len] = '\0';
    t->len[slot] = static_cast<unsigned short>(len);

    // The first entry greater than the new name; equal names stay in
    // arrival order.
    int lo = 0, hi = t->count;
    // Finds the first entry greater than the new name. With entries "A.H" and "b.h", inserting
    // "B.H" ends at lo = 1, because 'B' (0x42) is below 'b' (0x62).
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        if (name_compare(name, len, table_entry(*t, mid), table_entry_len(*t, mid)) < 0)
            hi = mid;
        else
            lo = mid + 1;
    }
    // Shifts order[lo..count-1] up by one place. The count check above keeps order[count] inside
    // the array.
    memmove(&t->order[lo + 1], &t->order[lo], static_cast<size_t>(t->count - lo) * sizeof t->order[0]);
    t->order[lo] = static_cast<unsigned short>(slot);
    ++t->count;
    return true;
}

namespace {

bool insert_listed(void* table, const char* name, size_t len) {
    return table_insert(static_cast<WaveTable*>(table), name, len);
}

}  // namespace

FillStatus table_fill(WaveTable* t, Folder dir, int* error) {
    table_clear(t);
    // A false return from insert_listed stops the listing, and that is reported as too many names.
    switch (folder_list(dir, insert_listed, t, error)) {
    case list_done: return fill_ok;
    case list_stopped: return fill_too_many;
    case list_failed: break;
    }
    return fill_list_failed;
}
