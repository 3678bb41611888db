#include "place_files.h"

#include <sys/stat.h>

#include "listing.h"
#include "platform.h"
#include "replace.h"
#include "text_buffer.h"

namespace {

const char ours_reason[] = "a name wavetab keeps for its own files (.wavetab-...): choose another name";

// Files are named as the user named them: no "./" for none.
std::string folder_prefix(const std::string& folder) {
    return folder == "." ? "" : folder.back() == '/' ? folder : folder + "/";
}

}  // namespace

void split_path(const std::string& path, std::string* folder, std::string* name) {
    size_t slash = path.find_last_of('/');
    *folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    *name = slash == std::string::npos ? path : path.substr(slash + 1);
}

bool take_folder(Folder dir, const std::string& folder, std::string* what, std::string* reason) {
    int error = 0;
    RecoverRefusal refusal;
    RecoverStatus status = folder_lock(dir, &error) ? replace_recover(dir, &error, &refusal) : recover_failed;
    if (status == recover_clean || status == recover_done) return true;
    *what = folder;
    if (status == recover_failed) {
        *reason = error_text(error);
        return false;
    }
    char text[64 + 4 * platform_name_max];
    TextBuffer t;
    text_start(&t, text, sizeof text);
    replace_refusal_text(refusal, &t);
    *what = (folder == "." ? "" : folder.back() == '/' ? folder : folder + "/") + refusal.file;
    *reason = std::string(t.data, t.len);
    return false;
}

bool place_files(const std::string& folder, const std::vector<std::string>& names,
                 const std::vector<std::string>& data, std::string* what, std::string* reason) {
    for (const std::string& name : names) {
        if (replace_name_ours(name.data(), name.size())) {
            *what = folder_prefix(folder) + name;
            *reason = ours_reason;
            return false;
        }
    }
    Folder dir;
    int error = 0;
    if (!folder_open(folder.c_str(), &dir, &error)) {
        *what = folder;
        *reason = error_text(error);
        return false;
    }
    // Locked, and what a stopped run left mended, before anything is placed.
    if (!take_folder(dir, folder, what, reason)) {
        folder_close(dir);
        return false;
    }
    std::vector<ReplaceFile> files(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        files[i].name = names[i].c_str();
        files[i].data = data[i].data();
        files[i].len = data[i].size();
    }
    ReplaceFailure why;
    bool placed = replace_files(dir, files.data(), static_cast<int>(files.size()), &why);
    if (!placed) {
        std::string sep = folder_prefix(folder);
        if (why.stranded >= 0) {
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
    folder_close(dir);
    return placed;
}

std::string output_refusal(const char* bank_dir, const std::string& path, const char* other_name) {
    std::string folder, name;
    split_path(other_name ? path : path.substr(0, path.find_last_not_of('/') + 1), &folder, &name);
    if (replace_name_ours(name.data(), name.size())) return ours_reason;
    if (!other_name || wave_entry(name.data(), name.size(), entry_file) == entry_skip) return "";
    // The same folder however it is named ("../x" for "."), links followed
    // as the listing follows them.
    struct stat a, b;
    if (stat(bank_dir ? bank_dir : ".", &a) != 0 || stat(folder.c_str(), &b) != 0 || a.st_dev != b.st_dev ||
        a.st_ino != b.st_ino)
        return "";
    return std::string("would be a wave file of the bank it is made from (name it ") + other_name +
           ", or write it into another folder)";
}
