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

const char not_audio[] = "not audio by its extension";

// A folder's skipped entries as its notes name them: the first few in byte
// order one a line, the rest counted by reason, so that a folder of
// thousands says a dozen lines and holds no more names than it shows.
constexpr size_t skips_shown = 10;

// A folder's entries, each sorted once as the one listing delivers it: the
// audio files, and when notes are asked, why each other entry is skipped.
struct Sorting {
    Folder dir;
    bool noting;
    std::vector<std::string> audio;            // names, as listed
    std::map<std::string, std::string> first;  // name -> reason, the first skips_shown
    std::map<std::string, long long> count;    // reason -> entries
};

bool skip(Sorting& s, const char* name, size_t len, const std::string& reason) {
    if (!s.noting) return true;
    ++s.count[reason];
    // Most entries of a big folder come after the first few held: they
    // cost a comparison, not a name put in and taken out again.
    if (s.first.size() == skips_shown && s.first.rbegin()->first.compare(0, std::string::npos, name, len) < 0)
        return true;
    s.first[std::string(name, len)] = reason;
    if (s.first.size() > skips_shown) s.first.erase(std::prev(s.first.end()));
    return true;
}

// An audio file is an ordinary file (or a link to one) of an extension the
// library reads, not hidden (macOS leaves "._x.wav" beside each file it
// copies: resource data, not audio). The listing's word for an ordinary
// file is enough, so that a folder of thousands of them costs no look at
// each; only an entry whose kind the listing does not settle is looked at,
// through the folder's handle, a link followed as opening it would be, and
// only where it could be taken or its reason is asked.
bool sort_entry(void* context, const char* name, size_t len, EntryKind kind) {
    Sorting& s = *static_cast<Sorting*>(context);
    if (name[0] == '.') return skip(s, name, len, "hidden");
    const bool audio_name = audio_file_name(name);
    if (kind == entry_file) {
        if (!audio_name) return skip(s, name, len, not_audio);
        s.audio.emplace_back(name, len);
        return true;
    }
    if (!s.noting && (kind == entry_other || !audio_name)) return true;
    EntryType type;
    EntryId id;
    int error = 0;
    if (!entry_reached(s.dir, name, &type, &id, &error)) return skip(s, name, len, error_text(error));
    if (type == entry_type_file && audio_name && kind != entry_other) {
        s.audio.emplace_back(name, len);
        return true;
    }
    if (type == entry_type_none) return skip(s, name, len, "a link to nothing");
    if (type == entry_type_folder) return skip(s, name, len, "a folder (an input's folders are not searched)");
    return skip(s, name, len, audio_name ? "not an ordinary file" : not_audio);
}

// Adds to *notes the entries of `folder` that were skipped.
void note_skips(Sorting& s, const std::string& folder, std::string* notes) {
    for (const auto& f : s.first) {
        say_later(notes, path_in(folder.c_str(), f.first), "note: skipped: " + f.second);
        --s.count[f.second];
    }
    for (const auto& c : s.count)
        if (c.second > 0) say_later(notes, folder, "note: " + std::to_string(c.second) + " more skipped: " + c.first);
}

// The audio files of `folder`, in byte order, from one listing; with
// `ids`, which file each is, through the folder's handle too.
bool audio_names_in(const std::string& folder, std::vector<std::string>* names, std::vector<EntryId>* ids,
                    std::string* notes, Failure* failure) {
    Sorting s = {};
    s.noting = notes != nullptr;
    int error = 0;
    if (!folder_open(folder.c_str(), &s.dir, &error)) return failed(failure, folder, error_text(error));
    ListStatus status = folder_list_kinds(s.dir, sort_entry, &s, &error);
    // std::string compares as unsigned bytes, never by locale.
    std::sort(s.audio.begin(), s.audio.end());
    if (status != list_failed && notes) note_skips(s, folder, notes);
    bool ok = status != list_failed;
    for (size_t k = 0; ok && ids && k < s.audio.size(); ++k) {
        EntryType type;
        ids->emplace_back();
        ok = entry_reached(s.dir, s.audio[k].c_str(), &type, &ids->back(), &error);
        if (ok && type == entry_type_none) {
            error = ENOENT;
            ok = false;
        }
        if (!ok) failed(failure, path_in(folder.c_str(), s.audio[k]), error_text(error));
    }
    folder_close(s.dir);
    if (status == list_failed) return failed(failure, folder, error_text(error));
    if (!ok) return false;
    for (const std::string& name : s.audio) names->push_back(path_in(folder.c_str(), name));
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
        std::vector<EntryId> found;
        if (!audio_names_in(input, &names, several ? &found : nullptr, notes, failure)) return false;
        if (names.empty()) return failed(failure, input, "holds no audio file");
        for (size_t k = 0; k < names.size(); ++k)
            if (!add(names[k], several ? found[k] : id)) return false;
    }
    return true;
}
