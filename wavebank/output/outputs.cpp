#include "output/outputs.h"

#include <errno.h>

#include <string>
#include <utility>
#include <vector>

#include "output/place_files.h"
#include "platform.h"
#include "system/system.h"

// Whether two paths name one file of one folder, however the folder is
// named ("out/x" and "./out/../out/x").
bool same_file(const char* a, const char* b) {
    std::string a_folder, a_name, b_folder, b_name;
    split_path(a, &a_folder, &a_name);
    split_path(b, &b_folder, &b_name);
    if (a_name != b_name) return false;
    bool folder = false;
    EntryId x, y;
    int error = 0;
    if (!path_look(a_folder.c_str(), &folder, &x, &error) || !path_look(b_folder.c_str(), &folder, &y, &error))
        return a_folder == b_folder;
    return x == y;
}

bool outputs_allowed(const char* bank_dir, const std::vector<const char*>& paths, const char* other_name,
                     std::string* what, std::string* reason) {
    for (const char* path : paths) {
        std::string refused = path ? output_refusal(bank_dir, path, other_name) : "";
        if (refused.empty()) continue;
        *what = path;
        *reason = refused;
        return false;
    }
    return true;
}

// In two folders the depfile (the later) goes first: should the header
// then fail, the new depfile only names what the next run reads.
bool place_outputs(const std::vector<std::pair<const char*, const std::string*>>& files, std::string* what,
                   std::string* reason) {
    struct Group {
        std::string folder;
        std::vector<std::string> names;
        std::vector<size_t> of;  // index into files
    };
    std::vector<Group> groups;
    for (size_t k = files.size(); k-- > 0;) {
        std::string folder, name;
        split_path(files[k].first, &folder, &name);
        if (name.empty()) {
            *what = files[k].first;
            *reason = error_text(EISDIR);
            return false;
        }
        Group* g = nullptr;
        for (Group& each : groups)
            if (each.folder == folder) g = &each;
        if (!g) {
            groups.push_back(Group{folder, {}, {}});
            g = &groups.back();
        }
        g->names.push_back(name);
        g->of.push_back(k);
    }
    for (const Group& g : groups) {
        std::vector<std::string> data;
        for (size_t j : g.of) data.push_back(*files[j].second);
        if (!place_files(g.folder, g.names, data, what, reason)) return false;
    }
    return true;
}

// A folder that is there already is written into, a link to one followed.
// One that is not there is made from its parent's handle, and only the
// folder made is written into: someone who swaps a link in for it makes the
// run fail, never write where the link leads.
bool place_in_folder(const char* path, const std::vector<std::string>& names, const std::vector<std::string>& data,
                     std::string* what, std::string* reason) {
    std::string trimmed = path, parent_path, name;
    while (trimmed.size() > 1 && path_separator(trimmed.back())) trimmed.pop_back();
    split_path(trimmed, &parent_path, &name);
    Folder parent = -1, dir;
    int error = 0;
    EntryType there = entry_type_folder;
    *what = path;
    if (!name.empty() && name != "." && name != "..") {
        if (!folder_open(parent_path.c_str(), &parent, &error)) {
            *reason = error_text(error);
            return false;
        }
        if (!entry_type(parent, name.c_str(), &there, &error)) there = entry_type_other;
    }
    bool made = there == entry_type_none;
    bool opened = made ? folder_make_in(parent, name.c_str(), &dir, &error) : folder_open(path, &dir, &error);
    bool placed = opened && place_files_in(dir, path, names, data, what, reason);
    if (opened) folder_close(dir);
    if (made && opened && !placed) folder_unmake(parent, name.c_str());
    if (parent != -1) folder_close(parent);
    if (!opened) *reason = made ? folder_make_reason(error) : error_text(error);
    return placed;
}
