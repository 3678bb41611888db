#include "output/new_folder.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "cli/shown.h"
#include "output/place_files.h"
#include "system/system.h"

namespace {

constexpr char staged_suffix[] = ".wavebank-new";

// The longest name a folder may have on every system a bank moves to
// (NAME_MAX on Unix; NTFS counts as many UTF-16 units, never fewer).
constexpr size_t staged_name_max = 255;

// The hidden name a new folder `name` is made under: ".NAME.wavebank-new",
// or for a name too long to take 14 more bytes, as much of it as leaves room
// (never a character cut in two) and a hash of the whole name, so that two
// long names with one beginning get different ones. Still hidden, still one
// the next import into the folder finds again.
std::string staged_name(const std::string& name) {
    std::string staged = "." + name + staged_suffix;
    if (staged.size() <= staged_name_max) return staged;
    unsigned long long hash = 14695981039346656037ull;
    for (unsigned char c : name) hash = (hash ^ c) * 1099511628211ull;
    char tail[24];
    snprintf(tail, sizeof tail, "~%016llx", hash);
    size_t keep = staged_name_max - 1 - strlen(tail) - (sizeof staged_suffix - 1);
    // Not within a UTF-8 sequence: back to the byte that starts one.
    while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xc0) == 0x80) --keep;
    return "." + name.substr(0, keep) + tail + staged_suffix;
}

// The folders of a new output folder as the user would name them.
std::string staged_path(const NewFolder& f) { return path_in(f.parent == "." ? "" : f.parent.c_str(), f.staged); }
std::string target_path(const NewFolder& f) { return path_in(f.parent == "." ? "" : f.parent.c_str(), f.name); }

}  // namespace

bool missing_folder(const std::string& dir, NewFolder* f) {
    size_t pos = 0;
    while (pos < dir.size()) {
        size_t slash = pos;
        while (slash < dir.size() && !path_separator(dir[slash])) ++slash;
        std::string part = dir.substr(pos, slash - pos);
        std::string prefix = dir.substr(0, slash);
        if (!part.empty() && part != "." && part != ".." && path_absent(prefix.c_str())) {
            f->parent = pos == 0 ? "." : dir.substr(0, pos);
            f->name = part;
            f->staged = staged_name(part);
            for (size_t at = slash; at < dir.size();) {
                size_t end = at;
                while (end < dir.size() && !path_separator(dir[end])) ++end;
                std::string below = dir.substr(at, end - at);
                if (!below.empty() && below != ".") f->below.push_back(below);
                at = end + 1;
            }
            return true;
        }
        pos = slash + 1;
    }
    return false;
}

bool make_staged(const NewFolder& f, Folder* parent, Folder* dir, EntryId* made, Failure* failure) {
    int error = 0;
    if (!folder_open(f.parent.c_str(), parent, &error)) {
        *parent = -1;
        return failed(failure, f.parent, error_text(error));
    }
    if (!folder_lock(*parent, &error)) return failed(failure, f.parent, error_text(error));
    const std::string staged = staged_path(f);
    if (!tree_remove(*parent, f.staged.c_str(), &error)) {
        if (error == ENOTDIR || error == EPERM)
            return failed(failure, staged,
                          std::string(error == EPERM ? "a folder of another user's" : "not a folder") +
                              " at the name a new folder is made under, so no import of ours left it: look at it, "
                              "then remove it by hand");
        return failed(failure, staged, error_text(error));
    }
    EntryType there = entry_type_none;
    if (!entry_type(*parent, f.name.c_str(), &there, &error))
        return failed(failure, target_path(f), error_text(error));
    if (there != entry_type_none) return failed(failure, target_path(f), error_text(EEXIST));
    if (!folder_make_in(*parent, f.staged.c_str(), dir, &error))
        return failed(failure, staged, folder_make_reason(error));
    if (!folder_id(*dir, made, &error)) {
        folder_close(*dir);
        return failed(failure, staged, error_text(error));
    }
    std::string shown_path = staged;
    for (const std::string& part : f.below) {
        Folder next;
        shown_path = path_in(shown_path.c_str(), part);
        bool ok = part != ".." && folder_make_in(*dir, part.c_str(), &next, &error);
        folder_close(*dir);
        if (part == "..") return failed(failure, shown_path, "\"..\" within a folder that does not exist yet");
        if (!ok) return failed(failure, shown_path, folder_make_reason(error));
        *dir = next;
    }
    return true;
}

bool put_staged(const NewFolder& f, Folder parent, const EntryId& made, Failure* failure) {
    const std::string target = target_path(f);
    int error = 0;
    EntryId id;
    EntryType there = entry_type_none;
    if (!entry_id(parent, f.staged.c_str(), &id, &error)) return failed(failure, staged_path(f), error_text(error));
    if (id != made)
        return failed(failure, staged_path(f), "replaced by another program while the new folder was filled");
    if (!entry_type(parent, f.name.c_str(), &there, &error)) return failed(failure, target, error_text(error));
    if (there != entry_type_none) return failed(failure, target, error_text(EEXIST));
    if (!folder_rename_in(parent, f.staged.c_str(), f.name.c_str(), &error)) {
        if (error == ENOTEMPTY || error == EISDIR) error = EEXIST;
        return failed(failure, target, error_text(error));
    }
    if (!entry_id(parent, f.name.c_str(), &id, &error)) return failed(failure, target, error_text(error));
    if (id != made)
        return failed(failure, target, "replaced by another program while the new folder was put in place");
    if (!folder_sync(parent, &error)) return failed(failure, f.parent, error_text(error));
    return true;
}
