#include "import/input_files.h"

#include <errno.h>

#include <algorithm>

#include "cli/shown.h"
#include "cli/failure.h"
#include "listing.h"
#include "paths.h"
#include "platform.h"
#include "sound/audio_reader.h"
#include "system/system.h"

namespace {

std::string shown(const std::string& s) { return ::shown(s.data(), s.size()); }

// The names of a folder's entries that may be audio files: those of an
// extension the library reads, not hidden (macOS leaves "._x.wav" beside
// each file it copies: resource data, not audio), in byte order.
// The listing asks the file system only of the links and of entries whose
// kind it does not give.
EntryVerdict audio_entry(const char* name, size_t, EntryKind kind) {
    if (kind == entry_other || name[0] == '.' || !audio_file_name(name)) return entry_skip;
    return kind == entry_file ? entry_take : entry_ask;
}

bool collect_name(void* names, const char* name, size_t len) {
    static_cast<std::vector<std::string>*>(names)->emplace_back(name, len);
    return true;
}

bool audio_names_in(const std::string& folder, std::vector<std::string>* names, Failure* failure) {
    Folder dir;
    int error = 0;
    if (!folder_open(folder.c_str(), &dir, &error)) return failed(failure, folder, error_text(error));
    std::vector<std::string> listed;
    ListStatus status = folder_list_by(dir, audio_entry, collect_name, &listed, &error);
    folder_close(dir);
    if (status == list_failed) return failed(failure, folder, error_text(error));
    for (const std::string& name : listed) names->push_back(path_in(folder.c_str(), name));
    // std::string compares as unsigned bytes, never by locale.
    std::sort(names->begin(), names->end());
    return true;
}

}  // namespace

// The audio files named by the inputs: a file as it is, a folder as the
// audio files in it, in byte order. A file that two inputs reach is refused
// here: it would only meet itself again as a wave name. (The names of one
// folder are all different, so one input needs no look at each file.)
bool expand_inputs(const std::vector<std::string>& inputs, std::vector<std::string>* files, Failure* failure) {
    const bool several = inputs.size() > 1;
    std::vector<EntryId> ids;
    auto add = [&](const std::string& path, const EntryId& id) {
        for (size_t k = 0; several && k < ids.size(); ++k)
            if (ids[k] == id)
                return failed(failure, path,
                              (*files)[k] == path ? "given twice" : "the same file as " + shown((*files)[k]));
        ids.push_back(id);
        files->push_back(path);
        return true;
    };
    for (const std::string& input : inputs) {
        bool folder = false;
        EntryId id;
        int error = 0;
        if (!path_look(input.c_str(), &folder, &id, &error)) {
            if (input == "-" && error == ENOENT)
                return failed(failure, input, "no such file (standard input is not read: name an audio file)");
            return failed(failure, input, error_text(error));
        }
        if (!folder) {
            if (!add(input, id)) return false;
            continue;
        }
        std::vector<std::string> names;
        if (!audio_names_in(input, &names, failure)) return false;
        if (names.empty()) return failed(failure, input, "holds no audio file");
        for (const std::string& path : names) {
            if (several && !path_look(path.c_str(), &folder, &id, &error))
                return failed(failure, path, error_text(error));
            if (!add(path, id)) return false;
        }
    }
    return true;
}
