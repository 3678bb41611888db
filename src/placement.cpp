#include "placement.h"

#include <errno.h>
#include <string.h>

#include "names.h"
#include "paths.h"

namespace {

void put_text(TextBuffer* t, const char* s) { text_put_bytes(t, s, strlen(s)); }

// Frees the files the placement made itself, once it failed: one made
// without a name goes as it is closed, a named one is removed, but for the
// name of something refused, which no run of ours made. After a previous
// file could not be put back, the journal stays, and the next run frees the
// hidden names with it.
void free_made(Placement* p) {
    for (int k = 0; k < p->count; ++k) {
        PlacementSlot& f = p->files[k];
        if (!f.made) continue;
        temp_close(&f.temp);
        char hidden[temp_name_max];
        replace_new_name(k, hidden, sizeof hidden);
        bool refused_here = p->why.refused && strcmp(p->why.refusal.file, hidden) == 0;
        int e = 0;
        if (p->why.stranded < 0 && !refused_here) entry_remove(p->dir, hidden, &e);
    }
}

// Fails the placement, freeing what it made; the failure's other fields are
// set by the caller.
bool fail(Placement* p) {
    p->failed = true;
    free_made(p);
    return false;
}

bool fail_folder(Placement* p, int error) {
    p->why.file = replace_folder;
    p->why.error = error;
    return fail(p);
}

bool fail_file(Placement* p, int k, int error) {
    p->why.file = k;
    p->why.error = error;
    return fail(p);
}

// The next slot, its name set; null, the placement failed, when none is left.
PlacementSlot* next_slot(Placement* p, const char* name) {
    if (p->failed) return nullptr;
    if (p->count == p->room) {
        fail_folder(p, E2BIG);
        return nullptr;
    }
    PlacementSlot* f = &p->files[p->count];
    *f = PlacementSlot();
    f->name = name;
    return f;
}

}  // namespace

void placement_start(Placement* p, Folder dir, const char* folder, PlacementSlot* slots, int room) {
    p->dir = dir;
    p->folder = folder;
    p->files = slots;
    p->room = room;
    p->count = 0;
    p->failed = false;
    p->why = ReplaceFailure();
    p->why.stranded = -1;
    p->made_at[0] = '\0';
}

bool placement_take(Placement* p) {
    if (p->failed) return false;
    int error = 0;
    RecoverStatus status =
        folder_lock(p->dir, &error) ? replace_recover(p->dir, &error, &p->why.refusal) : recover_failed;
    if (status == recover_clean || status == recover_done) return true;
    if (status == recover_refused) {
        p->why.refused = true;
        return fail(p);
    }
    return fail_folder(p, error);
}

bool placement_add(Placement* p, const char* name, const char* data, size_t len) {
    PlacementSlot* f = next_slot(p, name);
    if (!f) return false;
    f->data = data;
    f->len = len;
    ++p->count;
    return true;
}

bool placement_add_removal(Placement* p, const char* name) { return placement_add(p, name, nullptr, 0); }

bool placement_add_streamed(Placement* p, const char* name, PlacementWrite write, void* context) {
    PlacementSlot* f = next_slot(p, name);
    if (!f) return false;
    int k = p->count;
    replace_new_name(k, p->made_at, sizeof p->made_at);
    // The folder locked and mended, a file at the hidden name is a leftover
    // of ours; anything else there (a folder, a FIFO) no run of ours made.
    EntryType there = entry_type_none;
    int error = 0;
    if (!entry_type(p->dir, p->made_at, &there, &error)) return fail_folder(p, error);
    if (there != entry_type_none && there != entry_type_file) {
        p->why.refused = true;
        p->why.refusal = RecoverRefusal();
        p->why.refusal.file = p->made_at;
        p->why.refusal.kind = refused_not_file;
        return fail(p);
    }
    f->data = "";
    if (!temp_create(p->dir, p->made_at, nullptr, 0, &f->temp, &error) &&
        !(error == EEXIST && entry_remove(p->dir, p->made_at, &error) &&
          temp_create(p->dir, p->made_at, nullptr, 0, &f->temp, &error))) {
        temp_close(&f->temp);
        return fail_file(p, k, error);
    }
    f->made = true;
    ++p->count;
    if (write(p, context)) return true;
    // A writer fails only where an append did, which failed the placement.
    return p->failed ? false : fail_file(p, k, EIO);
}

bool placement_append(Placement* p, const char* data, size_t len) {
    int k = p->count - 1;
    int error = 0;
    if (temp_append(&p->files[k].temp, data, len, &error)) return true;
    return fail_file(p, k, error);
}

bool placement_commit(Placement* p) {
    if (p->failed) return false;
    if (replace_files(p->dir, p->files, p->count, &p->why)) return true;
    return fail(p);
}

void placement_failure_text(const Placement& p, PathPartPut put, TextBuffer* where, TextBuffer* reason) {
    const ReplaceFailure& why = p.why;
    if (why.refused) {
        put_path_in(where, p.folder, why.refusal.file, strlen(why.refusal.file), put);
        replace_refusal_text(why.refusal, reason);
    } else if (why.stranded >= 0) {
        char kept[temp_name_max];
        replace_kept_name(why.stranded, kept, sizeof kept);
        put_path_in(where, p.folder, p.files[why.stranded].name, strlen(p.files[why.stranded].name), put);
        put_text(reason, error_text(why.stranded_error));
        text_put_literal(reason, "; the previous file is kept as ");
        put_path_in(reason, p.folder, kept, strlen(kept), put_shown_name);
        text_put_literal(reason, " until the next run puts it back");
    } else if (why.file == replace_folder) {
        const char* shown = path_folder(p.folder);
        put(where, shown, strlen(shown));
        put_text(reason, error_text(why.error));
    } else {
        put_path_in(where, p.folder, p.files[why.file].name, strlen(p.files[why.file].name), put);
        put_text(reason, error_text(why.error));
    }
}
