#include "replace.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "names.h"
#include "text_buffer.h"
#include "windows_names.h"

namespace {

const char journal_name[] = ".wavetab-journal";
static_assert(sizeof journal_name <= temp_name_max, "the journal's name fits where names of ours go");
const char done_name[] = ".wavetab-done";
const char ours_prefix[] = ".wavetab-";
const char journal_magic[] = "wavetab journal 1\n";
// A journal ends in "sum xxxxxxxx\n", the checksum of all before it.
constexpr size_t sum_line_len = 13;

// What the journal says of each file, so that undoing needs nothing else.
enum Op : int {
    op_skip = 0,     // nothing to do: a removal of a name that is free
    op_create = 'C', // no file stood at the name
    op_replace = 'R',
    op_remove = 'D',
};

// A journal entry is "<op> <length> <name>\n"; room for the largest set.
constexpr size_t journal_max =
    sizeof journal_magic + 16 + replace_files_max * (platform_name_max + 16) + 32;
char journal[journal_max];

void hidden_name(int k, bool old, char* out, size_t size) {
    snprintf(out, size, "%s%d%s", ours_prefix, k, old ? ".old" : "");
}

// FNV-1a: a journal cut short by a power cut must not read as a whole one.
unsigned checksum(const char* data, size_t len) {
    unsigned h = 2166136261u;
    for (size_t i = 0; i < len; ++i) {
        h ^= static_cast<unsigned char>(data[i]);
        h *= 16777619u;
    }
    return h;
}

// One entry of a journal as read back.
struct Entry {
    int op;
    const char* name;  // NUL-terminated within the journal buffer
};

struct Reader {
    char* at;
    char* end;
};

bool read_number(Reader* r, unsigned long long* v, char stop) {
    *v = 0;
    char* start = r->at;
    while (r->at < r->end && *r->at >= '0' && *r->at <= '9' && r->at - start < 8) {
        *v = *v * 10 + static_cast<unsigned>(*r->at - '0');
        ++r->at;
    }
    if (r->at == start || r->at >= r->end || *r->at != stop) return false;
    ++r->at;
    return true;
}

// What a journal's bytes are.
enum JournalRead {
    journal_missing,  // no file at the name
    journal_cut,      // not whole: cut short before it was flushed, so nothing was placed
    journal_whole,    // whole, and naming only plain names of the folder
    journal_foreign,  // a refusal: it was never written by a run of ours
};

// Reads the journal in journal[0..len) into its entries, terminating each
// name in place. A journal whose checksum holds was written whole, by us or
// on purpose: anything in it that no run of ours writes makes it foreign,
// with *bad the entry at fault (or null).
JournalRead parse_journal(size_t len, int* n, Entry* entries, const char** bad, size_t* bad_len) {
    *bad = nullptr;
    *bad_len = 0;
    size_t magic = sizeof journal_magic - 1;
    if (len < magic + sum_line_len || memcmp(journal, journal_magic, magic) != 0) return journal_cut;
    size_t body = len - sum_line_len;
    char sum[16];
    snprintf(sum, sizeof sum, "sum %08x\n", checksum(journal, body));
    if (memcmp(journal + body, sum, sum_line_len) != 0) return journal_cut;
    Reader r{journal + magic, journal + body};
    unsigned long long count;
    if (!read_number(&r, &count, '\n') || count > replace_files_max) return journal_foreign;
    for (unsigned long long k = 0; k < count; ++k) {
        if (r.end - r.at < 2) return journal_foreign;
        char op = *r.at;
        if ((op != op_create && op != op_replace && op != op_remove && op != '-') || r.at[1] != ' ')
            return journal_foreign;
        r.at += 2;
        unsigned long long name_len;
        if (!read_number(&r, &name_len, ' ') || name_len == 0 || name_len > platform_name_max ||
            static_cast<unsigned long long>(r.end - r.at) < name_len + 1 || r.at[name_len] != '\n')
            return journal_foreign;
        // Every step of undoing acts on this name: one that could reach
        // beyond the folder, or one of ours, makes the whole journal foreign.
        if (!replace_name_plain(r.at, name_len)) {
            *bad = r.at;
            *bad_len = name_len;
            return journal_foreign;
        }
        entries[k].op = op == '-' ? static_cast<int>(op_skip) : op;
        entries[k].name = r.at;
        r.at[name_len] = '\0';
        r.at += name_len + 1;
    }
    *n = static_cast<int>(count);
    return r.at == r.end ? journal_whole : journal_foreign;
}

bool missing(int error) { return error == ENOENT; }

// Puts back what file k of a journal changed: the previous file at its
// name, or no file where there was none. Each step can be taken again, so a
// run stopped in here leaves work the next one finishes.
bool undo(Folder dir, int k, int op, const char* name, int* error) {
    char fresh[temp_name_max], old[temp_name_max];
    hidden_name(k, false, fresh, sizeof fresh);
    hidden_name(k, true, old, sizeof old);
    int e = 0;
    switch (op) {
    case op_replace:
    case op_remove:
        // The kept file may still share its name's file (kept, not yet
        // replaced): the rename then does nothing and the name goes.
        if (entry_rename(dir, old, name, &e)) {
            if (!entry_remove(dir, old, &e) && !missing(e)) break;
        } else if (!missing(e)) {
            break;
        }
        e = 0;
        break;
    case op_create:
        // Nothing stood there under the lock: what stands there is ours.
        if (!entry_remove(dir, name, &e) && !missing(e)) break;
        e = 0;
        break;
    default: break;
    }
    if (e == 0 && !entry_remove(dir, fresh, &e) && missing(e)) e = 0;
    if (e != 0) *error = e;
    return e == 0;
}

EntryVerdict ours_rule(const char* name, size_t len, EntryKind kind) {
    return kind != entry_other && replace_name_ours(name, len) ? entry_take : entry_skip;
}

struct Sweep {
    Folder dir;
    const char* spare;  // the journal, which goes last
    int error;
};

bool sweep_one(void* context, const char* name, size_t len) {
    Sweep* s = static_cast<Sweep*>(context);
    (void)len;
    if (strcmp(name, s->spare) == 0) return true;
    int e = 0;
    if (entry_remove(s->dir, name, &e) || missing(e)) return true;
    // No run of ours makes a folder: one at such a name is left as it is.
    EntryType type;
    int te = 0;
    if (!entry_type(s->dir, name, &type, &te) || type != entry_type_folder) s->error = e;
    return true;
}

// Removes every file of ours but `spare`: what a run stopped before its
// journal was whole may have left.
bool sweep(Folder dir, const char* spare, int* error) {
    Sweep s{dir, spare, 0};
    int e = 0;
    if (folder_list_by(dir, ours_rule, sweep_one, &s, &e) == list_failed) s.error = e;
    if (s.error != 0) *error = s.error;
    return s.error == 0;
}

Entry entries[replace_files_max];

// Reads the journal or done file at `name`, without waiting on anything
// that is not a regular file. False with *error when it cannot be read;
// journal_foreign with *refusal filled when it is not ours.
bool load(Folder dir, const char* name, int* n, JournalRead* read, Owner* owner,
          RecoverRefusal* refusal, int* error) {
    refusal->file = name;
    refusal->entry = nullptr;
    refusal->entry_len = 0;
    EntryType type;
    if (!entry_type(dir, name, &type, error)) return false;
    if (type == entry_type_none) {
        *read = journal_missing;
        return true;
    }
    // A link or FIFO put there after the look is refused all the same.
    int e = 0;
    size_t len = 0;
    if (type != entry_type_file ||
        (!file_read(dir, name, journal, sizeof journal, &len, owner, &e) &&
         (e == ELOOP || e == EINVAL))) {
        refusal->kind = refused_not_file;
        *read = journal_foreign;
        return true;
    }
    if (e == EFBIG) {
        // Larger than any journal of ours, cut short or whole.
        refusal->kind = refused_not_journal;
        *read = journal_foreign;
        return true;
    }
    if (missing(e)) {
        *read = journal_missing;
        return true;
    }
    if (e != 0) {
        *error = e;
        return false;
    }
    *read = parse_journal(len, n, entries, &refusal->entry, &refusal->entry_len);
    refusal->kind = refusal->entry ? refused_entry : refused_not_journal;
    return true;
}

// Whether `name` is one the set's own files take: ".wavetab-<k>" or
// ".wavetab-<k>.old".
bool set_name(const char* name, size_t len) {
    size_t at = sizeof ours_prefix - 1;
    if (len <= at || !replace_name_ours(name, len)) return false;
    size_t digits = at;
    while (at < len && name[at] >= '0' && name[at] <= '9') ++at;
    if (at == digits || at - digits > 9) return false;
    return at == len || (len - at == 4 && memcmp(name + at, ".old", 4) == 0);
}

// Where a refusal's names are kept: an entry listed is gone after its visit.
char refused_file[temp_name_max];
char refused_entry_name[platform_name_max + 1];

void refuse_not_file(RecoverRefusal* refusal, const char* name, size_t len) {
    memcpy(refused_file, name, len);
    refused_file[len] = '\0';
    refusal->file = refused_file;
    refusal->kind = refused_not_file;
    refusal->entry = nullptr;
    refusal->entry_len = 0;
}

// Who a journal or done file speaks for. Anyone who could put it in a
// folder could remove or rename any entry of it, unless the folder lets
// only owners do that (a sticky one): then its owner's word reaches only
// the entries that owner owns, unless they own the folder too or may
// change anything anyway.
struct Authority {
    const char* file;  // the journal or done file
    bool limited;
    Owner owner;
};

bool authority_of(Folder dir, const char* file, Owner owner, Authority* who, int* error) {
    bool only = false;
    Owner folder_owner = 0;
    if (!folder_owners_only(dir, &only, &folder_owner, error)) return false;
    who->file = file;
    who->owner = owner;
    who->limited = only && owner != folder_owner && !owner_privileged(owner);
    return true;
}

// Whether recovery, on the word of `who`, may change the entry at `name`:
// at a name of the set (`of_set`) only a regular file of ours stands, if
// anything; and where `who` is limited, its owner owns the entry (a folder
// is never removed nor renamed over: the step that meets one fails). False
// with *error when the folder cannot tell; *refused with *refusal filled.
bool judge_entry(Folder dir, const Authority& who, const char* name, size_t len, bool of_set,
                 RecoverRefusal* refusal, bool* refused, int* error) {
    *refused = false;
    if (!of_set && !who.limited) return true;
    EntryType type;
    Owner owner;
    if (!entry_owner(dir, name, &type, &owner, error)) return false;
    if (of_set && type != entry_type_none && type != entry_type_file) {
        refuse_not_file(refusal, name, len);
        *refused = true;
    } else if (who.limited && type != entry_type_none && type != entry_type_folder &&
               owner != who.owner) {
        memcpy(refused_entry_name, name, len);
        refused_entry_name[len] = '\0';
        refusal->file = who.file;
        refusal->kind = refused_owner;
        refusal->entry = refused_entry_name;
        refusal->entry_len = len;
        *refused = true;
    }
    return true;
}

struct Judge {
    Folder dir;
    const Authority* who;
    RecoverRefusal* refusal;
    bool refused;
    int error;
};

bool judge_one(void* context, const char* name, size_t len) {
    Judge* j = static_cast<Judge*>(context);
    if (strcmp(name, j->who->file) == 0) return true;
    return judge_entry(j->dir, *j->who, name, len, set_name(name, len), j->refusal, &j->refused,
                       &j->error) &&
           !j->refused;
}

EntryVerdict all_ours_rule(const char* name, size_t len, EntryKind) {
    return replace_name_ours(name, len) ? entry_take : entry_skip;
}

// Before recovery changes anything: whether each entry it may change is
// one that `who` may change, and each file of ours it finds at a name of
// the set a regular file. The journal's entries are those in the buffer,
// n of them, when it is whole (n < 0 otherwise). False with *error when
// the folder cannot tell; *refused with *refusal filled.
bool judge(Folder dir, const Authority& who, int n, RecoverRefusal* refusal, bool* refused,
           int* error) {
    Judge j{dir, &who, refusal, false, 0};
    int e = 0;
    if (folder_list_by(dir, all_ours_rule, judge_one, &j, &e) == list_failed) j.error = e;
    if (j.error != 0) {
        *error = j.error;
        return false;
    }
    for (int k = 0; !j.refused && k < n; ++k) {
        if (entries[k].op == op_skip) continue;
        if (!judge_entry(dir, who, entries[k].name, strlen(entries[k].name), false, refusal,
                         &j.refused, error))
            return false;
    }
    *refused = j.refused;
    return true;
}

bool undo_all(Folder dir, int n, int* error) {
    bool ok = true;
    for (int k = n - 1; k >= 0; --k)
        if (!undo(dir, k, entries[k].op, entries[k].name, error)) ok = false;
    return ok;
}

// Removes the kept files of a finished set, then its done file.
bool clear_done(Folder dir, int n, bool whole, int* error) {
    bool ok = true;
    if (whole) {
        for (int k = n - 1; k >= 0; --k) {
            char old[temp_name_max];
            hidden_name(k, true, old, sizeof old);
            int e = 0;
            if (!entry_remove(dir, old, &e) && !missing(e)) {
                *error = e;
                ok = false;
            }
        }
    } else if (!sweep(dir, done_name, error)) {
        ok = false;
    }
    int e = 0;
    if (ok && !entry_remove(dir, done_name, &e) && !missing(e)) {
        *error = e;
        ok = false;
    }
    return ok;
}

}  // namespace

bool replace_name_ours(const char* name, size_t len) {
    size_t prefix = sizeof ours_prefix - 1;
    return len >= prefix && memcmp(name, ours_prefix, prefix) == 0;
}

bool replace_name_plain(const char* name, size_t len) {
    if (len == 0 || len > platform_name_max || memchr(name, '\0', len) || memchr(name, '/', len))
        return false;
    if ((len == 1 && name[0] == '.') || (len == 2 && name[0] == '.' && name[1] == '.')) return false;
#ifdef _WIN32
    if (memchr(name, '\\', len) || memchr(name, ':', len)) return false;
    if (name[len - 1] == '.' || name[len - 1] == ' ' || windows_reserved_name(name, len)) return false;
#endif
    return !replace_name_ours(name, len);
}

void replace_kept_name(int k, char* out, size_t size) { hidden_name(k, true, out, size); }

void replace_new_name(int k, char* out, size_t size) { hidden_name(k, false, out, size); }

bool replace_inspect(Folder dir, FolderState* state, RecoverRefusal* refusal, int* error) {
    int n = 0;
    JournalRead read;
    Owner owner = 0;
    if (!load(dir, journal_name, &n, &read, &owner, refusal, error)) return false;
    if (read == journal_missing && !load(dir, done_name, &n, &read, &owner, refusal, error))
        return false;
    // What recovery would refuse, a listing says too.
    if (read == journal_whole || read == journal_cut) {
        const char* file = refusal->file;
        Authority who;
        bool refused = false;
        if (!authority_of(dir, file, owner, &who, error) ||
            !judge(dir, who, read == journal_whole && file == journal_name ? n : -1, refusal,
                   &refused, error))
            return false;
        if (refused) {
            *state = folder_refused;
            return true;
        }
        refusal->file = file;
    } else if (read == journal_missing) {
        // Nothing to recover, but what stands at a name of the set would
        // be refused by the next run that writes here.
        Authority nobody{"", false, 0};
        bool refused = false;
        if (!judge(dir, nobody, -1, refusal, &refused, error)) return false;
        if (refused) {
            *state = folder_refused;
            return true;
        }
    }
    // A done file stands beside a whole new set: only a journal means the
    // folder is half changed.
    *state = read == journal_foreign ? folder_refused
             : read == journal_missing || refusal->file == done_name ? folder_whole
                                                                    : folder_pending;
    return true;
}

RecoverStatus replace_recover(Folder dir, int* error, RecoverRefusal* refusal) {
    // Both files are judged before anything changes, so that a foreign one
    // leaves the folder as it is. The done file first: the journal's entries
    // must be the ones left in the buffer.
    int done_n = 0, n = 0;
    JournalRead done, read;
    Owner done_owner = 0, owner = 0;
    if (!load(dir, done_name, &done_n, &done, &done_owner, refusal, error)) return recover_failed;
    if (done == journal_foreign) return recover_refused;
    if (!load(dir, journal_name, &n, &read, &owner, refusal, error)) return recover_failed;
    if (read == journal_foreign) return recover_refused;
    if (read == journal_missing && done == journal_missing) return recover_clean;
    // Whatever recovery changes, it changes on the word of the journal, or
    // where none stands, of the done file: everything of ours goes, and the
    // journal's own entries are undone.
    Authority who;
    bool refused = false;
    bool by_journal = read != journal_missing;
    if (!authority_of(dir, by_journal ? journal_name : done_name, by_journal ? owner : done_owner,
                      &who, error) ||
        !judge(dir, who, read == journal_whole ? n : -1, refusal, &refused, error))
        return recover_failed;
    if (refused) return recover_refused;

    stop_signals_hold();
    bool ok = true;
    if (read != journal_missing) {
        // A journal that is not whole was never flushed, so nothing was put
        // in place after it: only our files are to go.
        // Then whatever else of ours is left, such as a copy cut short.
        ok = (read != journal_whole || undo_all(dir, n, error)) && sweep(dir, journal_name, error);
        // The previous set must be back on the disk before the journal that
        // could bring it back goes.
        if (ok) ok = folder_sync(dir, error);
        if (ok && !entry_remove(dir, journal_name, error) && !missing(*error)) ok = false;
    }
    // A finished run's kept files may remain beside the unfinished one (the
    // sweep took them then, and clearing finds nothing left).
    if (ok && done != journal_missing) ok = clear_done(dir, done_n, done == journal_whole, error);
    if (ok && read == journal_missing) ok = sweep(dir, journal_name, error);
    stop_signals_release();
    return ok ? recover_done : recover_failed;
}

void replace_refusal_text(const RecoverRefusal& refusal, TextBuffer* t) {
    switch (refusal.kind) {
    case refused_entry:
        text_put_literal(t, "names ");
        put_shown_name(t, refusal.entry, refusal.entry_len);
        text_put_literal(t, ", which is no file of this folder, so no run of ours wrote it");
        break;
    case refused_not_file:
        text_put_literal(t, "not a regular file, so no run of ours made it");
        break;
    case refused_not_journal:
        text_put_literal(t, "not a journal that a run of ours writes");
        break;
    case refused_owner:
        text_put_literal(t, "its owner may not change ");
        put_shown_name(t, refusal.entry, refusal.entry_len);
        text_put_literal(t, " in this sticky folder, so no run of ours left it");
        break;
    }
    text_put_literal(t, "; nothing was changed: look at it, then remove it by hand");
}

namespace {

// Makes the journal of files[0..n) in `journal`; false when it does not fit.
bool write_journal(const ReplaceFile* files, int n, size_t* len) {
    TextBuffer w;
    text_start(&w, journal, sizeof journal);
    text_put_literal(&w, journal_magic);
    text_put_int(&w, n);
    text_put_literal(&w, "\n");
    for (int k = 0; k < n; ++k) {
        char op = files[k].op == op_skip ? '-' : static_cast<char>(files[k].op);
        size_t name_len = strlen(files[k].name);
        text_put_bytes(&w, &op, 1);
        text_put_literal(&w, " ");
        text_put_int(&w, static_cast<int>(name_len));
        text_put_literal(&w, " ");
        text_put_bytes(&w, files[k].name, name_len);
        text_put_literal(&w, "\n");
    }
    char sum[16];
    snprintf(sum, sizeof sum, "sum %08x\n", checksum(w.data, w.len));
    text_put_bytes(&w, sum, sum_line_len);
    *len = w.len;
    return !w.overflow;
}

// A hidden name of ours found taken when the journal was clean can only be
// left from a folder copied in the middle of a run: under the lock it is
// ours to free.
bool free_taken(Folder dir, const char* hidden, int* error) {
    if (*error != EEXIST) return false;
    return entry_remove(dir, hidden, error);
}

bool name_new(Folder dir, TempFile* t, const char* fresh, int* error) {
    if (temp_name(dir, t, fresh, error)) return true;
    return free_taken(dir, fresh, error) && temp_name(dir, t, fresh, error);
}

// How far placing a file went, so that a failed run undoes just that.
enum Stage { stage_none, stage_kept, stage_placed };

// Puts the new file k in place, or removes the file there, keeping the
// previous file under its hidden name.
bool place(Folder dir, ReplaceFile* f, int k, int* error) {
    char fresh[temp_name_max], old[temp_name_max];
    hidden_name(k, false, fresh, sizeof fresh);
    hidden_name(k, true, old, sizeof old);
    switch (f->op) {
    case op_create:
        if (!name_new(dir, &f->temp, fresh, error) || !entry_rename(dir, fresh, f->name, error))
            return false;
        break;
    case op_replace:
        if (!name_new(dir, &f->temp, fresh, error)) return false;
        if (!entry_keep(dir, f->name, old, error) &&
            !(free_taken(dir, old, error) && entry_keep(dir, f->name, old, error)))
            return false;
        f->stage = stage_kept;
        if (!entry_rename(dir, fresh, f->name, error)) return false;
        break;
    case op_remove:
        if (!entry_rename(dir, f->name, old, error)) return false;
        break;
    default: break;
    }
    f->stage = stage_placed;
    return true;
}

// Undoes file k of a failed run, knowing how far it went: a previous file
// that was only kept still stands at its name.
bool put_back(Folder dir, ReplaceFile* f, int k, int* error) {
    if (f->stage == stage_placed) return undo(dir, k, f->op, f->name, error);
    char fresh[temp_name_max], old[temp_name_max];
    hidden_name(k, false, fresh, sizeof fresh);
    hidden_name(k, true, old, sizeof old);
    int e = 0;
    if (f->stage == stage_kept && !entry_remove(dir, old, &e)) {
        *error = e;
        return false;
    }
    if (f->data) entry_remove(dir, fresh, &e);
    return true;
}

// Decides each file's step from what stands at its name now.
bool plan(Folder dir, ReplaceFile* files, int n, ReplaceFailure* why) {
    for (int k = 0; k < n; ++k) {
        ReplaceFile& f = files[k];
        EntryType type;
        if (!entry_type(dir, f.name, &type, &why->error)) {
            why->file = k;
            return false;
        }
        if (type == entry_type_folder) {
            why->file = k;
            why->error = EISDIR;
            return false;
        }
        bool there = type != entry_type_none;
        f.op = f.data ? (there ? op_replace : op_create) : (there ? op_remove : op_skip);
        if (!f.made) {
            f.temp.handle = -1;
            f.temp.state = 0;
        }
        f.stage = stage_none;
        // The hidden names the file takes: a file there is a leftover of
        // ours, freed when it is taken; anything else no run of ours made.
        for (int old = 0; old < 2; ++old) {
            char hidden[temp_name_max];
            hidden_name(k, old != 0, hidden, sizeof hidden);
            if (!entry_type(dir, hidden, &type, &why->error)) {
                why->file = k;
                return false;
            }
            if (type != entry_type_none && type != entry_type_file) {
                refuse_not_file(&why->refusal, hidden, strlen(hidden));
                why->refused = true;
                why->file = k;
                why->error = 0;
                return false;
            }
        }
    }
    return true;
}

// Makes the journal of journal_len bytes (write_journal) and every new file
// of files[0..n) under its hidden name, in that order; *created counts the
// files made, for a failed run to remove. False, with why->file and
// why->error, at the first that could not be made.
bool make_new(Folder dir, ReplaceFile* files, int n, TempFile* log, size_t journal_len, int* created,
              ReplaceFailure* why) {
    if (!temp_create(dir, journal_name, journal, journal_len, log, &why->error)) {
        why->file = 0;
        return false;
    }
    while (*created < n) {
        ReplaceFile& f = files[*created];
        char fresh[temp_name_max];
        hidden_name(*created, false, fresh, sizeof fresh);
        // A file the caller made was made before the journal: on Linux it
        // has no name yet; elsewhere a run killed meanwhile leaves only its
        // hidden name, which the next run frees as any leftover of ours.
        if (!f.data || f.made || temp_create(dir, fresh, f.data, f.len, &f.temp, &why->error) ||
            (free_taken(dir, fresh, &why->error) &&
             temp_create(dir, fresh, f.data, f.len, &f.temp, &why->error))) {
            ++*created;
        } else {
            why->file = *created;
            return false;
        }
    }
    return true;
}

// The journal and every new file on the disk, and the journal's name with
// them, before the first previous file is touched. Where files have names
// from the start, the journal had its name first. False, with why->file
// and why->error, at the first step that failed.
bool make_durable(Folder dir, ReplaceFile* files, int n, TempFile* log, ReplaceFailure* why) {
    if (!temp_flush(log, &why->error)) {
        why->file = 0;
        return false;
    }
    for (int k = 0; k < n; ++k) {
        if (files[k].data && !temp_flush(&files[k].temp, &why->error)) {
            why->file = k;
            return false;
        }
    }
    if (!temp_name(dir, log, journal_name, &why->error)) {
        why->file = 0;
        return false;
    }
    if (!folder_sync(dir, &why->error)) {
        why->file = replace_folder;
        return false;
    }
    return true;
}

// Places files[0..n) in order; *placed counts those placed. False, with
// why->file and why->error, at the first that could not be.
bool place_all(Folder dir, ReplaceFile* files, int n, int* placed, ReplaceFailure* why) {
    for (; *placed < n; ++*placed) {
        if (!place(dir, &files[*placed], *placed, &why->error)) {
            why->file = *placed;
            return false;
        }
    }
    return true;
}

// Done: from here the next run clears rather than undoes. The new set must
// be on the disk before its previous files go. False, with why->file and
// why->error, the journal back at its name when it had left it.
bool mark_done(Folder dir, ReplaceFailure* why) {
    if (!entry_rename(dir, journal_name, done_name, &why->error)) {
        why->file = 0;
        return false;
    }
    if (!folder_sync(dir, &why->error)) {
        why->file = replace_folder;
        int e = 0;
        // Undone like any unfinished set, so the journal must be back.
        entry_rename(dir, done_name, journal_name, &e);
        return false;
    }
    return true;
}

// Undoes a failed set: files[last] down to files[0] put back, the hidden
// names of files[last + 1 .. created) removed, and the journal removed when
// every previous file is back. The first file that could not be put back
// is why->stranded.
void roll_back(Folder dir, ReplaceFile* files, int last, int created, ReplaceFailure* why) {
    bool undone = true;
    for (int k = last; k >= 0; --k) {
        int e = 0;
        if (!put_back(dir, &files[k], k, &e)) {
            undone = false;
            if (why->stranded < 0) {
                why->stranded = k;
                why->stranded_error = e;
            }
        }
    }
    for (int k = last + 1; k < created; ++k) {
        char fresh[temp_name_max];
        hidden_name(k, false, fresh, sizeof fresh);
        int e = 0;
        if (files[k].data) entry_remove(dir, fresh, &e);
    }
    // Kept while a previous file is still aside: the next run puts it back.
    int e = 0;
    if (undone) entry_remove(dir, journal_name, &e);
}

}  // namespace

bool replace_files(Folder dir, ReplaceFile* files, int n, ReplaceFailure* why) {
    why->file = 0;
    why->error = 0;
    why->stranded = -1;
    why->stranded_error = 0;
    why->refused = false;
    if (n > replace_files_max) {
        why->error = E2BIG;
        return false;
    }
    if (n == 0) return true;
    if (!plan(dir, files, n, why)) return false;
    size_t journal_len = 0;
    if (!write_journal(files, n, &journal_len)) {
        why->file = 0;
        why->error = ENAMETOOLONG;
        return false;
    }

    // A signal that ends the process now would leave the work of undoing to
    // the next run; held, it takes effect once the folder holds one set.
    stop_signals_hold();
    TempFile log;
    log.handle = -1;
    log.state = 0;
    int created = 0, placed = 0;
    bool placing = make_new(dir, files, n, &log, journal_len, &created, why) && make_durable(dir, files, n, &log, why);
    bool ok = placing && place_all(dir, files, n, &placed, why) && mark_done(dir, why);
    for (int k = 0; k < n; ++k) temp_close(&files[k].temp);
    temp_close(&log);
    if (ok) {
        int e = 0;
        clear_done(dir, n, true, &e);
    } else {
        // The file that failed is undone too: it may be half placed. Those
        // after it have at most their own hidden names.
        roll_back(dir, files, placing ? (placed < n ? placed : n - 1) : -1, created, why);
    }
    stop_signals_release();
    return ok;
}
