#include "import/input_files.h"

#include <errno.h>

#include <algorithm>
#include <iterator>
#include <map>

#include "cli/shown.h"
#include "cli/failure.h"
#include "import/import_model.h"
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

// Ordinary files without an audio name: the listing's word for their kind
// is enough, and a folder of thousands of them costs no look at each.
EntryVerdict plain_not_audio(const char* name, size_t, EntryKind kind) {
    return kind == entry_file && name[0] != '.' && !audio_file_name(name) ? entry_take : entry_skip;
}

// Every other entry but the folder and its parent: the skipped ones among
// them are what is left once the audio files are taken.
EntryVerdict other_entry(const char* name, size_t len, EntryKind kind) {
    bool self = name[0] == '.' && (len == 1 || (len == 2 && name[1] == '.'));
    return self || plain_not_audio(name, len, kind) == entry_take ? entry_skip : entry_take;
}

const char not_audio[] = "not audio by its extension";

// A folder's skipped entries as its notes name them: the first few in byte
// order one a line, the rest counted by reason, so that a folder of
// thousands says a dozen lines and holds no more names than it shows.
constexpr size_t skips_shown = 10;

struct Skips {
    const std::string& folder;
    const std::vector<std::string>& taken;  // names, sorted
    const char* reason;                     // of every entry listed; null: look at each
    std::map<std::string, std::string> first;  // name -> reason, the first skips_shown
    std::map<std::string, long long> count;    // reason -> entries
};

// Why an entry the audio rule did not take was skipped. Only the skipped
// cost a look, and only those that are not hidden.
std::string skip_reason(const std::string& path, const char* name) {
    if (name[0] == '.') return "hidden";
    bool folder = false;
    EntryId id;
    int error = 0;
    if (!path_look(path.c_str(), &folder, &id, &error)) return error == ENOENT ? "a link to nothing" : error_text(error);
    if (folder) return "a folder (an input's folders are not searched)";
    if (!audio_file_name(name)) return not_audio;
    return "not an ordinary file";
}

bool count_skip(void* context, const char* name, size_t len) {
    Skips& s = *static_cast<Skips*>(context);
    std::string entry(name, len);
    if (std::binary_search(s.taken.begin(), s.taken.end(), entry)) return true;
    std::string reason = s.reason ? s.reason : skip_reason(path_in(s.folder.c_str(), entry), entry.c_str());
    ++s.count[reason];
    s.first[entry] = reason;
    if (s.first.size() > skips_shown) s.first.erase(std::prev(s.first.end()));
    return true;
}

// Adds to *notes the entries of `folder` that are not among `taken`.
bool note_skips(Folder dir, const std::string& folder, const std::vector<std::string>& taken, std::string* notes,
                int* error) {
    Skips s = {folder, taken, not_audio, {}, {}};
    if (folder_list_by(dir, plain_not_audio, count_skip, &s, error) == list_failed) return false;
    s.reason = nullptr;
    if (folder_list_by(dir, other_entry, count_skip, &s, error) == list_failed) return false;
    for (const auto& f : s.first) {
        say_later(notes, path_in(folder.c_str(), f.first), "note: skipped: " + f.second);
        --s.count[f.second];
    }
    for (const auto& c : s.count)
        if (c.second > 0) say_later(notes, folder, "note: " + std::to_string(c.second) + " more skipped: " + c.first);
    return true;
}

bool audio_names_in(const std::string& folder, std::vector<std::string>* names, std::string* notes,
                    Failure* failure) {
    Folder dir;
    int error = 0;
    if (!folder_open(folder.c_str(), &dir, &error)) return failed(failure, folder, error_text(error));
    std::vector<std::string> listed;
    ListStatus status = folder_list_by(dir, audio_entry, collect_name, &listed, &error);
    // std::string compares as unsigned bytes, never by locale.
    std::sort(listed.begin(), listed.end());
    bool noted = status == list_failed || !notes || note_skips(dir, folder, listed, notes, &error);
    folder_close(dir);
    if (status == list_failed || !noted) return failed(failure, folder, error_text(error));
    for (const std::string& name : listed) names->push_back(path_in(folder.c_str(), name));
    std::sort(names->begin(), names->end());
    return true;
}

}  // namespace

// The audio files named by the inputs: a file as it is, a folder as the
// audio files in it, in byte order. A file that two inputs reach is refused
// here: it would only meet itself again as a wave name. (The names of one
// folder are all different, so one input needs no look at each file.)
bool expand_inputs(const std::vector<std::string>& inputs, std::vector<std::string>* files, std::string* notes,
                   Failure* failure) {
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
        if (!audio_names_in(input, &names, notes, failure)) return false;
        if (names.empty()) return failed(failure, input, "holds no audio file");
        for (const std::string& path : names) {
            if (several && !path_look(path.c_str(), &folder, &id, &error))
                return failed(failure, path, error_text(error));
            if (!add(path, id)) return false;
        }
    }
    return true;
}
