/*
 * Decides an entry by name, then kind: a name not ending ".h" or ".H", or starting with ".", is
 * skipped; ordinary files are taken, links and unknown kinds asked.
 */
#include "listing.h"

EntryVerdict wave_entry(const char* name, size_t len, EntryKind kind) {
    bool wave_name = len >= 2 && name[0] != '.' && name[len - 2] == '.' &&
                     (name[len - 1] == 'h' || name[len - 1] == 'H');
    if (!wave_name) return entry_skip;
    switch (kind) {
    case entry_file: return entry_take;
    case entry_link:
    case entry_unknown: return entry_ask;
    case entry_other: break;
    }
    return entry_skip;
}
