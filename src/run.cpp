#include "run.h"

#include <string.h>

#include "names.h"
#include "paths.h"
#include "placement.h"
#include "platform.h"
#include "replace.h"
#include "table_files.h"
#include "text_buffer.h"
#include "wave_table.h"

namespace {

constexpr int status_failed = 255;

// Fixed storage for the whole run, sized for the fullest table.
WaveTable table;
char wave_table_text[wave_table_text_max];
char wave_name_text[wave_name_text_max];
PlacementSlot output_slots[2];
char message_storage[64 + 4 * (2 * platform_name_max + temp_name_max) + 4096];
char reason_storage[placement_text_max(4096)];

// A name within a folder as the user gave the folder: the name alone for the
// current folder given as none.
void put_path(TextBuffer* t, const char* dir, const char* name, size_t len) {
    put_path_in(t, dir, name, len, put_shown_name);
}

// "wavetab: " to start a message; the caller adds what and why.
void start_message(TextBuffer* t) {
    text_start(t, message_storage, sizeof message_storage);
    text_put_literal(t, "wavetab: ");
}

// Ends the line (a terminal line: LF alone) and says it.
int say(TextBuffer* t) {
    text_put_literal(t, "\n");
    write_stderr(t->data, t->len);
    return status_failed;
}

int end_message(TextBuffer* t, const char* reason) {
    text_put_literal(t, ": ");
    text_put_bytes(t, reason, strlen(reason));
    return say(t);
}

// A folder as the user gave it, "." for the current one given as none.
void put_folder(TextBuffer* t, const char* dir) {
    const char* shown = path_folder(dir);
    put_shown_name(t, shown, strlen(shown));
}

int fail_folder(const char* dir, const char* reason) {
    TextBuffer msg;
    start_message(&msg);
    put_folder(&msg, dir);
    return end_message(&msg, reason);
}

int fail_file(const char* dir, const char* name, size_t len, const char* reason) {
    TextBuffer msg;
    start_message(&msg);
    put_path(&msg, dir, name, len);
    return end_message(&msg, reason);
}

int fail_table(const char* dir, TableFault fault, int entry, int other) {
    TextBuffer msg;
    start_message(&msg);
    put_path(&msg, dir, table_entry(table, entry), table_entry_len(table, entry));
    text_put_literal(&msg, ": ");
    switch (fault) {
    case table_ok:
    case table_unsafe_byte:
        text_put_literal(&msg, "name cannot be written into C++ source (it holds a double quote, "
                               "backslash or control character)");
        break;
    case table_trigraph:
        text_put_literal(&msg, "name cannot be written into C++ source (it holds a trigraph, "
                               "which older compilers replace)");
        break;
    case table_noise:
        text_put_literal(&msg, "the wave name \"noise\" is the table's last entry, which has no wave file");
        break;
    case table_same_wave_name:
        text_put_literal(&msg, "same wave name as ");
        put_shown_name(&msg, table_entry(table, other), table_entry_len(table, other));
        break;
    }
    return say(&msg);
}

int fail_too_many(const char* dir) {
    TextBuffer msg;
    start_message(&msg);
    put_folder(&msg, dir);
    text_put_literal(&msg, ": more than ");
    text_put_int(&msg, table_slots);
    text_put_literal(&msg, " wave files");
    return say(&msg);
}

// The outputs could not be placed: the folder is as it was, or the message
// says where a previous output is kept until the next run puts it back.
int fail_placement(const Placement& p) {
    TextBuffer msg, reason;
    start_message(&msg);
    text_start(&reason, reason_storage, sizeof reason_storage);
    placement_failure_text(p, put_shown_name, &msg, &reason);
    text_put_literal(&msg, ": ");
    text_put_bytes(&msg, reason.data, reason.len);
    return say(&msg);
}

// What a stopped run left could not be undone; only a run that may write
// in the folder can, and the listing must not see a half-changed folder.
int fail_recover(const char* dir, int error) {
    TextBuffer msg;
    start_message(&msg);
    put_folder(&msg, dir);
    text_put_literal(&msg, ": cannot undo the unfinished change of a stopped run (");
    const char* reason = error_text(error);
    text_put_bytes(&msg, reason, strlen(reason));
    text_put_literal(&msg, "); run wavetab or wavebank import there as a user who may write to it");
    return say(&msg);
}

// A file at a name of ours that no run of ours left: the folder stays as it
// is until its user has looked.
int fail_refused(const char* dir, const RecoverRefusal& refusal) {
    TextBuffer msg;
    start_message(&msg);
    put_path(&msg, dir, refusal.file, strlen(refusal.file));
    text_put_literal(&msg, ": ");
    replace_refusal_text(refusal, &msg);
    return say(&msg);
}

// Locks the folder the run lists or writes and brings back what a stopped
// run of ours left in it, as placement_take does, with what only a listing
// needs. A folder only listed was never locked before it could be mended:
// where its file system takes no lock, it is listed as it was, unless a
// journal stands in it. Where only a finished run's done file is left, the
// set is whole: a user who may only read lists it all the same. A change
// that cannot be undone is said with who can undo it.
int take_run_folder(Folder dir, const char* shown_dir, bool only_listed) {
    int error = 0;
    RecoverRefusal refusal;
    FolderState state = folder_pending;
    if (!folder_lock(dir, &error)) {
        int lock_error = error;
        if (only_listed && !replace_inspect(dir, &state, &refusal, &error))
            return fail_folder(shown_dir, error_text(error));
        if (state == folder_refused) return fail_refused(shown_dir, refusal);
        if (state != folder_whole) return fail_folder(shown_dir, error_text(lock_error));
        return 0;
    }
    switch (replace_recover(dir, &error, &refusal)) {
    case recover_clean:
    case recover_done: return 0;
    case recover_refused: return fail_refused(shown_dir, refusal);
    case recover_failed: break;
    }
    int inspect_error = 0;
    if (only_listed && replace_inspect(dir, &state, &refusal, &inspect_error) && state == folder_whole)
        return 0;
    return fail_recover(shown_dir, error);
}

// Lists the folder, locked and recovered, into the table.
int fill(Folder list, const char* list_dir) {
    int error = 0;
    switch (table_fill(&table, list, &error)) {
    case fill_ok: break;
    case fill_too_many: return fail_too_many(list_dir);
    case fill_list_failed: return fail_folder(list_dir, error_text(error));
    }
    int entry = 0, other = 0;
    TableFault fault = table_check(table, &entry, &other);
    if (fault != table_ok) return fail_table(list_dir, fault, entry, other);
    return 0;
}

// Writes the two files for the table into the folder, locked and recovered.
int write_tables(Folder out, const char* out_dir, TableDeclarations declarations) {
    TextBuffer waves, names;
    text_start(&waves, wave_table_text, sizeof wave_table_text);
    text_start(&names, wave_name_text, sizeof wave_name_text);
    render_wave_table(table, &waves, declarations);
    render_wave_names(table, &names, declarations);
    // The buffers hold the fullest table: an overflow is a fault of ours.
    if (waves.overflow || names.overflow)
        return fail_file(out_dir, wave_table_file, strlen(wave_table_file), "text longer than its buffer");

    Placement outputs;
    placement_start(&outputs, out, out_dir, output_slots, 2);
    placement_add(&outputs, wave_table_file, waves.data, waves.len);
    placement_add(&outputs, wave_name_file, names.data, names.len);
    if (!placement_commit(&outputs)) return fail_placement(outputs);

    TextBuffer line;
    text_start(&line, message_storage, sizeof message_storage);
    text_puts(&line, "\n");
    text_put_int(&line, table.count);
    text_puts(&line, " files\n");
    write_stdout(line.data, line.len);
    return 0;
}

}  // namespace

int run(const char* list_dir, const char* output_dir, TableDeclarations declarations) {
    platform_start();
    if (!output_dir) output_dir = list_dir;

    int error = 0;
    Folder list, out;
    if (!folder_open(path_folder(list_dir), &list, &error)) return fail_folder(list_dir, error_text(error));
    // A folder is listed only under its lock and once no unfinished change
    // of ours stands in it. The output folder's lock is held from before its
    // listing, where it is the same, until the outputs are in place, so that
    // overlapping runs each leave a pair made from one listing; a run holds
    // one lock at a time, so that two runs cannot wait on each other.
    int status = take_run_folder(list, list_dir, output_dir != list_dir);
    if (status == 0) status = fill(list, list_dir);
    if (status != 0 || output_dir == list_dir) {
        if (status == 0) status = write_tables(list, list_dir, declarations);
        folder_close(list);
        return status;
    }
    folder_close(list);
    if (!folder_open(output_dir, &out, &error)) return fail_folder(output_dir, error_text(error));
    status = take_run_folder(out, output_dir, false);
    if (status == 0) status = write_tables(out, output_dir, declarations);
    folder_close(out);
    return status;
}
