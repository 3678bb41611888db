#include "replace.h"

bool replace_files(Folder dir, ReplaceFile* files, int n, ReplaceFailure* why) {
    why->file = 0;
    why->error = 0;
    why->stranded = -1;
    why->stranded_error = 0;

    // A signal that ends the process while a temporary has a name would
    // leave it behind; held, it takes effect once they are gone.
    stop_signals_hold();
    int created = 0;
    bool ok = true;
    while (ok && created < n) {
        ReplaceFile& f = files[created];
        if (temp_create(dir, f.name, f.data, f.len, &f.temp, &why->error)) {
            ++created;
        } else {
            ok = false;
            why->file = created;
        }
    }
    for (int i = 0; ok && i < n; ++i) {
        if (!temp_flush(&files[i].temp, &why->error)) {
            ok = false;
            why->file = i;
        }
    }
    int placed = 0;
    while (ok && placed < n) {
        ReplaceFile& f = files[placed];
        // The last file's previous version is never to be put back: it can
        // go at once, so that no hidden copy of it outlives the rename.
        bool last = placed == n - 1;
        if (temp_place(dir, &f.temp, f.name, !last, &why->error)) {
            ++placed;
        } else {
            ok = false;
            why->file = placed;
        }
    }
    while (!ok && placed > 0) {
        ReplaceFile& f = files[--placed];
        int error = 0;
        if (!temp_put_back(dir, &f.temp, f.name, &error) && f.temp.kept[0] && why->stranded < 0) {
            why->stranded = placed;
            why->stranded_error = error;
        }
    }
    // After a failure, a previous file still kept aside is one that could
    // not be put back: its only copy, so it stays.
    for (int i = 0; i < created; ++i) temp_discard(dir, &files[i].temp, !ok);
    stop_signals_release();
    return ok;
}
