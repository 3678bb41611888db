/*
 * Puts the files of wavebank's verbs in place through the replace transaction and turns its
 * failures into a *what* and *reason* for the user. Before anything is written, each path opens
 * the folder, locks it and lets replace_recover mend what an earlier run left (take_folder), and
 * closes the folder on each return. place_files hands whole byte strings to replace_files.
 * place_file_streamed first makes a temporary file at hidden name 0, fills it through the caller's
 * write, then hands that one made file over. Paths are reported as the user would name them, and a
 * refusal or a stranded previous file names the hidden file concerned.
 */
#include "place_files.h"

#include <errno.h>
#include <string.h>

#include "bank_reader.h"
#include "listing.h"
#include "platform.h"
#include "system.h"
#include "replace.h"
#include "text_buffer.h"

namespace {

// Shared by every replace_name_ours check, so each refusal of such a name reads alike.
const char ours_reason[] = "a name wavetab keeps for its own files (.wavetab-...): choose another name";

// Files are named as the user named them: no "./" for none.
std::string folder_prefix(const std::string& folder) {
    // "." gives "", so a file in the current folder is reported by its bare name; any other folder
    // is joined to an empty name.
    return folder == "." ? "" : path_in(folder.c_str(), "");
}

}  // namespace

std::string folder_make_reason(int error) {
    // Only EEXIST gets its own text; any other error is reported as error_text describes it.
    if (error != EEXIST) return error_text(error);
    return "taken by another program while this run made the folder there; nothing was written";
}

void split_path(const std::string& path, std::string* folder, std::string* name) {
    // When the name starts at index 0 there is no folder part, so "." stands for it; a path ending
    // in a separator yields an empty name, which callers must reject (plot reports EISDIR).
    size_t at = path_name_at(path.data(), path.size());
    *folder = at == 0 ? "." : path.substr(0, at);
    *name = path.substr(at);
}

void refusal_message(const std::string& folder, const RecoverRefusal& refusal, std::string* what,
                     std::string* reason) {
    // Sized as 64 bytes plus four for each byte of the longest name.
    char text[64 + 4 * platform_name_max];
    TextBuffer t;
    text_start(&t, text, sizeof text);
    replace_refusal_text(refusal, &t);
    *what = folder_prefix(folder) + refusal.file;
    *reason = std::string(t.data, t.len);
}

bool take_folder(Folder dir, const std::string& folder, std::string* what, std::string* reason) {
    int error = 0;
    RecoverRefusal refusal;
    // The lock comes first, so recovery runs only under it; a failed lock is reported like a
    // failed recovery, through error.
    RecoverStatus status = folder_lock(dir, &error) ? replace_recover(dir, &error, &refusal) : recover_failed;
    // recover_clean and recover_done both let placing go ahead.
    if (status == recover_clean || status == recover_done) return true;
    *what = folder;
    if (status == recover_failed) {
        *reason = error_text(error);
        return false;
    }
    // refusal_message replaces the *what set above with the refused file's path inside the folder.
    refusal_message(folder, refusal, what, reason);
    return false;
}

namespace {

// Opens, locks and mends the folder, before anything is placed in it.
bool open_folder(const std::string& folder, Folder* dir, std::string* what, std::string* reason) {
    int error = 0;
    if (!folder_open(folder.c_str(), dir, &error)) {
        *what = folder;
        *reason = error_text(error);
        return false;
    }
    if (take_folder(*dir, folder, what, reason)) return true;
    // Only a folder this function failed to take is closed here; on success the caller holds dir
    // and must close it.
    folder_close(*dir);
    return false;
}

}  // namespace

namespace {

// A name the transaction keeps for its own files is refused before the
// folder is touched.
bool names_placeable(const std::string& folder, const std::vector<std::string>& names, std::string* what,
                     std::string* reason) {
    for (const std::string& name : names) {
        // Every name is checked before any is placed, so one bad name refuses the whole set.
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
    // Checked before the folder is opened, so a bad name leaves the folder untouched, not even
    // locked.
    if (!names_placeable(folder, names, what, reason)) return false;
    int error = 0;
    Folder dir;
    if (!folder_open(folder.c_str(), &dir, &error)) {
        *what = folder;
        *reason = error_text(error);
        return false;
    }
    // dir is closed whatever place_files_in returns.
    bool placed = place_files_in(dir, folder, names, data, what, reason);
    folder_close(dir);
    return placed;
}

bool place_files_in(Folder dir, const std::string& folder, const std::vector<std::string>& names,
                    const std::vector<std::string>& data, std::string* what, std::string* reason) {
    // place_files_in may be given a folder its caller opened, so it repeats the name check and
    // takes the folder itself.
    if (!names_placeable(folder, names, what, reason) || !take_folder(dir, folder, what, reason)) return false;
    std::vector<ReplaceFile> files(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        // The entries point into names and data rather than copying them: both vectors must
        // outlive replace_files, and data needs at least as many entries as names.
        files[i].name = names[i].c_str();
        files[i].data = data[i].data();
        files[i].len = data[i].size();
    }
    ReplaceFailure why;
    // Four failures are told apart below: a refusal, a previous file stranded under a kept name,
    // an error on the folder itself, and an error on file why.file.
    bool placed = replace_files(dir, files.data(), static_cast<int>(files.size()), &why);
    if (!placed) {
        std::string sep = folder_prefix(folder);
        if (why.refused) {
            refusal_message(folder, why.refusal, what, reason);
        } else if (why.stranded >= 0) {
            const ReplaceFile& f = files[static_cast<size_t>(why.stranded)];
            char kept[temp_name_max];
            replace_kept_name(why.stranded, kept, sizeof kept);
            *what = sep + f.name;
            *reason = std::string(error_text(why.stranded_error)) + "; the previous file is kept as " + sep +
                      kept + " until the next run puts it back";
        } else if (why.file == replace_folder) {
            *what = folder;
            *reason = error_text(why.error);
        } else {
            *what = sep + files[static_cast<size_t>(why.file)].name;
            *reason = error_text(why.error);
        }
    }
    return placed;
}

std::string output_refusal(const char* bank_dir, const std::string& path, const char* other_name) {
    std::string folder, name;
    // A folder's path may end in separators.
    size_t end = path.size();
    while (!other_name && end > 1 && path_separator(path[end - 1])) --end;
    split_path(path.substr(0, end), &folder, &name);
    if (replace_name_ours(name.data(), name.size())) return ours_reason;
    // With no other_name, or a name the listing skips, the output cannot be taken for a wave of
    // the bank, so nothing is refused.
    if (!other_name || wave_entry(name.data(), name.size(), entry_file) == entry_skip) return "";
    // The same folder however it is named ("../x" for "."), links followed
    // as the listing follows them.
    bool is_folder = false;
    EntryId a, b;
    int error = 0;
    // A failed look refuses nothing; only the same entry id for both folders does.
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

bool place_file_streamed(const std::string& folder, const std::string& name,
                         const std::function<bool(const AppendBytes& append)>& write, std::string* what,
                         std::string* reason) {
    std::string sep = folder_prefix(folder);
    if (!placeable_name(name, reason)) {
        *what = sep + name;
        return false;
    }
    Folder dir;
    if (!open_folder(folder, &dir, what, reason)) return false;
    int error = 0;
    char fresh[temp_name_max];
    // The one temporary file's hidden name, the same name whose entry is checked below.
    replace_new_name(0, fresh, sizeof fresh);
    ReplaceFile file = ReplaceFile();
    file.name = name.c_str();
    // data stays empty: the bytes come through file.temp, and made marks the file as already made.
    file.data = "";
    file.made = true;
    // Locked and mended, a file at the hidden name is a leftover of ours;
    // anything else there (a folder, a FIFO) no run of ours made, and is
    // refused before it is touched, as the transaction refuses it.
    EntryType there = entry_type_none;
    if (!entry_type(dir, fresh, &there, &error)) {
        folder_close(dir);
        *what = folder;
        *reason = error_text(error);
        return false;
    }
    if (there != entry_type_none && there != entry_type_file) {
        folder_close(dir);
        RecoverRefusal refusal = RecoverRefusal();
        refusal.file = fresh;
        refusal.kind = refused_not_file;
        refusal_message(folder, refusal, what, reason);
        return false;
    }
    // EEXIST here means a leftover file at the hidden name, since anything else there was refused
    // above; it is removed and the create tried once more.
    bool made = temp_create(dir, fresh, nullptr, 0, &file.temp, &error) ||
                (error == EEXIST && entry_remove(dir, fresh, &error) &&
                 temp_create(dir, fresh, nullptr, 0, &file.temp, &error));
    // write runs only when the file was made; error is captured by reference, so a failed
    // temp_append's error reaches why.error below.
    bool placed = made && write([&](const char* data, size_t len) {
        return temp_append(&file.temp, data, len, &error);
    });
    // why is preset so that a failure before replace_files lands in the last branch below, against
    // the file with the create's or append's error; a write that fails without a failed append
    // leaves error 0, for which render gives its own reason.
    ReplaceFailure why;
    why.stranded = -1;
    why.file = 0;
    why.error = error;
    why.refused = false;
    if (placed) placed = replace_files(dir, &file, 1, &why);
    if (!placed) {
        // The temporary file is closed on every failure before any entry is removed.
        temp_close(&file.temp);
        int e = 0;
        if (why.refused) {
            // Where the file was made without a name, what stands at its
            // hidden name is what was refused.
            if (made && strcmp(why.refusal.file, fresh) != 0) entry_remove(dir, fresh, &e);
            refusal_message(folder, why.refusal, what, reason);
        } else if (why.stranded >= 0) {
            // The journal stays, and the next run puts the previous file back
            // and frees the hidden names with it.
            char kept[temp_name_max];
            replace_kept_name(why.stranded, kept, sizeof kept);
            *what = sep + name;
            *reason = std::string(error_text(why.stranded_error)) + "; the previous file is kept as " + sep +
                      kept + " until the next run puts it back";
        } else {
            // With no refusal and no stranded file, nothing else needs the hidden name, so a made
            // file is removed; a failed removal, in e, is not reported.
            if (made) entry_remove(dir, fresh, &e);
            *what = why.file == replace_folder ? folder : sep + name;
            *reason = error_text(why.error);
        }
    }
    // The early returns above close dir themselves; every other path closes it here.
    folder_close(dir);
    return placed;
}
