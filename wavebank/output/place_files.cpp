/*
 * Writes a verb's output files through the placement transaction, or streams them to standard
 * output. place_files and place_file_streamed first check the names, then open the folder, start a
 * Placement over slots the caller holds, take the folder, add each file and commit. place_files_in
 * does the same steps on a folder that is already open. Any failure of the transaction comes back
 * only as the *what and *reason strings that placement_message builds. output_refusal and
 * placeable_name decide, before anything is written, whether a name may be used at all.
 */
#include "output/place_files.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "cli/shown.h"
#include "listing.h"
#include "placement.h"
#include "platform.h"
#include "system/system.h"
#include "replace.h"
#include "text_buffer.h"

namespace {

// Shared by names_placeable, output_refusal and placeable_name, so every refusal of one of the
// transaction's own names reads the same.
const char ours_reason[] = "a name wavetab keeps for its own files (.wavetab-...): choose another name";

// Files are named as the user named them: no "./" for none.
std::string folder_prefix(const std::string& folder) {
    return folder == "." ? "" : path_in(folder.c_str(), "");
}

}  // namespace

bool stream_to_stdout(const std::function<bool(const AppendBytes& append)>& write, std::string* what,
                      std::string* reason) {
    int error = 0;
    AppendBytes append = [&error](const char* data, size_t len) {
        // errno is cleared first so that a stale value is not blamed; when fwrite fails without
        // setting errno, EIO is recorded instead.
        errno = 0;
        if (fwrite(data, 1, len, stdout) == len) return true;
        error = errno ? errno : EIO;
        return false;
    };
    bool made = write(append);
    // The flush runs even after a failed append, so buffered bytes are still pushed out. A flush
    // error is recorded only when no append failed, so the first cause is the one reported.
    errno = 0;
    bool flushed = fflush(stdout) == 0 && !ferror(stdout);
    if (!flushed && !error) error = errno ? errno : EIO;
    // With no I/O error, `write` may still return false on its own; that false passes through with
    // *what and *reason left untouched.
    if (!error) return made;
    *what = "standard output";
    *reason = error_text(error);
    return false;
}

std::string folder_make_reason(int error) {
    if (error != EEXIST) return error_text(error);
    return "taken by another program while this run made the folder there; nothing was written";
}

void split_path(const std::string& path, std::string* folder, std::string* name) {
    // An offset of 0 means the path has no folder part: "out.h" gives "." and "out.h". Otherwise
    // the folder keeps everything before the name.
    size_t at = path_name_at(path.data(), path.size());
    *folder = at == 0 ? "." : path.substr(0, at);
    *name = path.substr(at);
}

void placement_message(const Placement& p, std::string* what, std::string* reason) {
    // Both texts get the same room, sized from the folder's length; only the bytes actually
    // written (`len`) are kept.
    size_t room = placement_text_max(p.folder ? strlen(p.folder) : 0);
    std::string where_text(room, '\0'), reason_text(room, '\0');
    TextBuffer where, why;
    text_start(&where, &where_text[0], room);
    text_start(&why, &reason_text[0], room);
    placement_failure_text(p, text_put_bytes, &where, &why);
    *what = where_text.substr(0, where.len);
    *reason = reason_text.substr(0, why.len);
}

namespace {

// The folder as a placement names it: "." is the current folder named by
// none, whose files are named alone.
const char* placement_folder(const std::string& folder) { return folder == "." ? nullptr : folder.c_str(); }

}  // namespace

namespace {

// A name the transaction keeps for its own files is refused before the
// folder is touched.
bool names_placeable(const std::string& folder, const std::vector<std::string>& names, std::string* what,
                     std::string* reason) {
    for (const std::string& name : names) {
        if (replace_name_ours(name.data(), name.size())) {
            *what = folder_prefix(folder) + name;
            *reason = ours_reason;
            return false;
        }
    }
    return true;
}

}  // namespace

bool place_files(const std::string& folder, const std::vector<std::string>& names,
                 const std::vector<std::string>& data, std::string* what, std::string* reason) {
    // Names are checked before folder_open, so a refused name leaves the folder untouched.
    if (!names_placeable(folder, names, what, reason)) return false;
    int error = 0;
    Folder dir;
    if (!folder_open(folder.c_str(), &dir, &error)) {
        *what = folder;
        *reason = error_text(error);
        return false;
    }
    bool placed = place_files_in(dir, folder, names, data, what, reason);
    // The folder is closed whether or not the files were placed.
    folder_close(dir);
    return placed;
}

bool place_files_in(Folder dir, const std::string& folder, const std::vector<std::string>& names,
                    const std::vector<std::string>& data, std::string* what, std::string* reason) {
    // Checked again here because callers may come straight to this function with an open folder.
    if (!names_placeable(folder, names, what, reason)) return false;
    // Each name gets one slot. The placement works in this vector, so it must live until the
    // commit.
    std::vector<PlacementSlot> slots(names.size());
    Placement p;
    placement_start(&p, dir, placement_folder(folder), slots.data(), static_cast<int>(slots.size()));
    bool placed = placement_take(&p);
    // A precondition is that data has at least as many entries as names. Once an add fails, the &&
    // stops any further adds.
    for (size_t i = 0; i < names.size(); ++i)
        placed = placed && placement_add(&p, names[i].c_str(), data[i].data(), data[i].size());
    if (placed && placement_commit(&p)) return true;
    // Reached when the take, an add or the commit failed; the failure recorded in p becomes the
    // message.
    placement_message(p, what, reason);
    return false;
}

std::string output_refusal(const char* bank_dir, const std::string& path, const char* other_name) {
    std::string folder, name;
    // A folder's path may end in separators.
    size_t end = path.size();
    while (!other_name && end > 1 && path_separator(path[end - 1])) --end;
    split_path(path.substr(0, end), &folder, &name);
    if (replace_name_ours(name.data(), name.size())) return ours_reason;
    // A folder output, or a name the listing skips, cannot become one of the bank's wave files.
    if (!other_name || wave_entry(name.data(), name.size(), entry_file) == entry_skip) return "";
    // The same folder however it is named ("../x" for "."), links followed
    // as the listing follows them.
    bool is_folder = false;
    EntryId a, b;
    int error = 0;
    // If either folder cannot be looked up, nothing is refused; the write itself will report any
    // trouble.
    if (!path_look(path_folder(bank_dir), &is_folder, &a, &error) ||
        !path_look(folder.c_str(), &is_folder, &b, &error) || a != b)
        return "";
    return std::string("would be a wave file of the bank it is made from (name it ") + other_name +
           ", or write it into another folder)";
}

bool placeable_name(const std::string& name, std::string* reason) {
    if (replace_name_ours(name.data(), name.size())) {
        *reason = ours_reason;
        return false;
    }
    if (name.empty() || name == "." || name == "..") {
        *reason = "names a folder, not a file";
        return false;
    }
    // What else a name of the folder cannot be, a path's last part is only
    // by its length.
    if (!replace_name_plain(name.data(), name.size())) {
        *reason = error_text(ENAMETOOLONG);
        return false;
    }
    return true;
}

namespace {

// Hands the writer of a streamed file the appends it makes.
bool write_streamed(Placement* p, void* context) {
    // context is the std::function that place_file_streamed passed in; each append goes straight
    // to placement_append on p.
    const auto& write = *static_cast<const std::function<bool(const AppendBytes& append)>*>(context);
    return write([p](const char* data, size_t len) { return placement_append(p, data, len); });
}

}  // namespace

bool place_file_streamed(const std::string& folder, const std::string& name,
                         const std::function<bool(const AppendBytes& append)>& write, std::string* what,
                         std::string* reason) {
    // Also rejects "", ".", ".." and over-long names, which names_placeable does not.
    if (!placeable_name(name, reason)) {
        *what = folder_prefix(folder) + name;
        return false;
    }
    int error = 0;
    Folder dir;
    if (!folder_open(folder.c_str(), &dir, &error)) {
        *what = folder;
        *reason = error_text(error);
        return false;
    }
    PlacementSlot slot;
    Placement p;
    placement_start(&p, dir, placement_folder(folder), &slot, 1);
    // The const is cast away only to carry the function through void*; write_streamed reads it
    // back as const.
    void* context = const_cast<void*>(static_cast<const void*>(&write));
    // `write` runs inside placement_add_streamed, after the folder is taken, and only the commit
    // names the file.
    bool placed = placement_take(&p) && placement_add_streamed(&p, name.c_str(), write_streamed, context) &&
                  placement_commit(&p);
    if (!placed) placement_message(p, what, reason);
    folder_close(dir);
    return placed;
}
