#include "import/folder_bank.h"

#include <algorithm>
#include <map>
#include <memory>

#include "bank/bank.h"
#include "bank/wave_text.h"
#include "cli/shown.h"
#include "import/wave_names.h"
#include "names.h"
#include "paths.h"
#include "wave_table.h"
#include "windows_names.h"

namespace {

std::string shown(const std::string& s) { return ::shown(s.data(), s.size()); }

// What a refusal of the folder's bank says it can do instead.
const char replace_hint[] = ": give --replace to make the folder hold the new waves only";

std::string frames_text(int frames) { return std::to_string(frames) + (frames == 1 ? " frame" : " frames"); }

// The run's wave files and the folder's, as replaced_by_run weighs them.
struct Replacing {
    const ImportRequest& o;
    const std::vector<std::string>& files;
    std::vector<std::string> ours;      // the run's wave files, sorted
    std::map<std::string, int> source;  // wave file -> input
    NamedBank run, had;
    std::vector<std::string>* going;
    std::string* replaced;
    Failure* failure;
};

bool has_wave(const NamedBank& b, const std::string& name) {
    for (const BankWave& w : b.waves)
        if (w.table < 0 && w.name == name) return true;
    return false;
}

bool has_table(const NamedBank& b, const std::string& name) {
    for (const BankTable& t : b.tables)
        if (t.name == name) return true;
    return false;
}

// The folder's files that go for a name, spelled `spelled` by the run.
bool take(const Replacing& r, const std::vector<const BankWave*>& old, const std::string& spelled, int input) {
    for (const BankWave* w : old) {
        if (std::binary_search(r.ours.begin(), r.ours.end(), w->file)) continue;
        bool same = w->file.compare(0, spelled.size(), spelled) == 0 &&
                    w->file.compare(w->name.size(), std::string::npos, ".h") == 0;
        if (!same && !r.o.replace)
            return failed(r.failure, r.files[input],
                          "same name as " + shown(path_in(r.o.out_dir.c_str(), w->file)) +
                              ", already in the output folder" + replace_hint);
        r.going->push_back(w->file);
    }
    return true;
}

// What the run's wave or first frame `nw` takes the place of.
bool replace_one(const Replacing& r, const BankWave& nw) {
    const NamedBank& run = r.run;
    const NamedBank& had = r.had;
    const int input = r.source.at(nw.file);
    const bool is_table = nw.table >= 0;
    const std::string& name = is_table ? run.tables[static_cast<size_t>(nw.table)].name : nw.name;
    const std::string spelled = nw.file.substr(0, name.size());
    const int frames = is_table ? run.tables[static_cast<size_t>(nw.table)].frames : 0;
    std::vector<const BankWave*> old;
    std::string before;  // what they were, as the summary says
    for (size_t t = 0; t < had.tables.size(); ++t) {
        const BankTable& ht = had.tables[t];
        if (ht.name != name) continue;
        before += (before.empty() ? "" : " and ") + std::to_string(ht.frames);
        for (const BankWave& w : had.waves)
            if (w.table == static_cast<int>(t)) old.push_back(&w);
    }
    std::string line;
    if (is_table && !old.empty()) {
        size_t had_going = r.going->size();
        if (!take(r, old, spelled, input)) return false;
        // Frames rewritten in place, as many as before, are no news.
        if (r.going->size() != had_going || before != std::to_string(frames))
            line = "table " + shown(spelled) + ": " + before + " frames replaced by " + std::to_string(frames);
    } else if (is_table && has_wave(had, name) && !has_wave(run, name)) {
        old.clear();
        for (const BankWave& w : had.waves)
            if (w.table < 0 && w.name == name) old.push_back(&w);
        if (!take(r, old, spelled, input)) return false;
        line = "wave " + shown(spelled) + " replaced by table " + shown(spelled) + " of " + frames_text(frames);
    } else if (!is_table && !old.empty() && !has_wave(had, name) && !has_table(run, name)) {
        if (!take(r, old, spelled, input)) return false;
        line = "table " + shown(spelled) + ": " + before + " frames replaced by wave " + shown(spelled);
    }
    if (!line.empty()) *r.replaced += line + "\n";
    return true;
}

// A wave or table of this run takes the place of what the folder holds
// under its name, so that a re-import never leaves a stale frame to be
// played as one of the new table's, nor a second table of one name:
//   - a table replaces the folder's table of its name whole: its frames that
//     the run does not write go in the same transaction, whatever their
//     number and digit width;
//   - a wave replaces a table of its name, and a table a wave of its name,
//     unless the folder holds both a wave and a table of it: then each
//     replaces its own kind, as the plain wave always has.
// A file that goes must be spelled as the run spells the name (its letter
// case, ".h"): one of another spelling is refused without --replace, as a
// plain wave of another spelling is. Sets *going to the files that go, and
// says each replacement in *replaced. The run's own names must make whole
// tables too: two inputs can give frames of one table.
bool replaced_by_run(const WaveTable& table, const ImportRequest& o, const std::vector<std::string>& files,
                     const std::vector<Wave>& waves, std::vector<std::string>* going, std::string* replaced,
                     Failure* failure) {
    Replacing r = {o, files, {}, {}, {}, {}, going, replaced, failure};
    for (const Wave& w : waves) {
        r.ours.push_back(w.name + ".h");
        r.source[r.ours.back()] = w.source;
    }
    std::sort(r.ours.begin(), r.ours.end());
    r.run = named_bank(r.ours);
    if (!r.run.findings.empty()) {
        const BankFinding& f = r.run.findings[0];
        return failed(failure, files[r.source[r.run.waves[static_cast<size_t>(f.wave)].file]], f.reason);
    }
    std::vector<std::string> existing;
    for (int k = 0; k < table.count; ++k) existing.emplace_back(table_entry(table, k), table_entry_len(table, k));
    r.had = named_bank(existing);
    for (const BankWave& nw : r.run.waves) {
        if (nw.table >= 0 && nw.frame != 0) continue;
        if (!replace_one(r, nw)) return false;
    }
    std::sort(going->begin(), going->end());
    going->erase(std::unique(going->begin(), going->end()), going->end());
    return true;
}

// The names of the folder's wave files that stay: ones wavetab takes, and
// none the same wave name as another or as a new wave. Names first: they
// cost no reading.
bool check_names(const std::string& out_dir, const std::vector<std::string>& files, const std::vector<Wave>& waves,
                 const std::vector<std::string>& others, Failure* failure) {
    const std::string hint = replace_hint;
    // Names first: they cost no reading.
    std::vector<std::pair<std::string, std::string>> wave_names;  // wave name, file
    for (const std::string& name : others) {
        std::string where = path_in(out_dir.c_str(), name);
        std::vector<char> lowered(name.size() + 1);
        std::string lower(lowered.data(), wave_name(name.data(), name.size(), lowered.data()));
        if (name_fault(name.data(), name.size()) != name_ok)
            return failed(failure, where,
                          "already in the output folder, a name wavetab refuses (a double quote, backslash, control "
                          "byte or trigraph)" + hint);
        if (wave_name_is_noise(name.data(), name.size()))
            return failed(failure, where,
                          "already in the output folder, the wave name \"noise\" of the table's last entry" + hint);
        for (const Wave& w : waves) {
            if (same_wave_name(name.data(), name.size(), w.name.data(), w.name.size()))
                return failed(failure, files[w.source],
                              "same wave name as " + shown(where) + ", already in the output folder" + hint);
            std::string file = w.name + ".h";
            if (names_clash(name.data(), name.size(), file.data(), file.size()))
                return failed(failure, files[w.source],
                              "its wave file " + shown(file) + " and " + shown(where) +
                                  ", already in the output folder, are one file to Windows" + hint);
        }
        wave_names.push_back({lower, name});
    }
    std::sort(wave_names.begin(), wave_names.end());
    for (size_t k = 1; k < wave_names.size(); ++k)
        if (same_wave_name(wave_names[k].second.data(), wave_names[k].second.size(), wave_names[k - 1].second.data(),
                           wave_names[k - 1].second.size()))
            return failed(failure, path_in(out_dir.c_str(), wave_names[k].second),
                          "already in the output folder with the same wave name as " +
                              shown(wave_names[k - 1].second) + hint);
    return true;
}

// The folder's wave files that stay, read: each of the new waves' length.
bool check_lengths(Folder dir, const std::string& out_dir, const std::vector<std::string>& others,
                   long long length, Failure* failure) {
    const std::string hint = replace_hint;
    int error = 0;
    // One buffer for every file; only the pages a file fills are touched.
    std::unique_ptr<char[]> text(others.empty() ? nullptr : new char[wave_file_bytes_max + 1]);
    std::vector<int> values;
    for (const std::string& name : others) {
        std::string where = path_in(out_dir.c_str(), name);
        size_t len = 0;
        unsigned long long size = 0;
        switch (read_wave_file(dir, name, text.get(), &len, &size, &error)) {
        case read_done: break;
        case read_too_big:
            return failed(failure, where, "already in the output folder, larger than a wave file can be" + hint);
        case read_failed: return failed(failure, where, error_text(error));
        }
        values.clear();
        TextFinding finding;
        if (!parse_wave_text(text.get(), len, &values, &finding))
            return failed(failure, where + ":" + std::to_string(finding.line), finding.reason + hint);
        if (static_cast<long long>(values.size()) != length)
            return failed(failure, where,
                          "already in the output folder with " + std::to_string(values.size()) +
                              " values where the new waves have " + std::to_string(length) + hint);
    }
    return true;
}

}  // namespace

bool check_with_folder(Folder dir, const ImportRequest& o, const std::vector<std::string>& files,
                       const std::vector<Wave>& waves, long long length, std::vector<std::string>* going,
                       std::string* replaced, Failure* failure) {
    static WaveTable table;
    int error = 0;
    const std::string& out_dir = o.out_dir;
    switch (table_fill(&table, dir, &error)) {
    case fill_ok: break;
    case fill_too_many:
        return failed(failure, out_dir, "holds more than " + std::to_string(table_slots) + " wave files already");
    case fill_list_failed: return failed(failure, out_dir, error_text(error));
    }
    std::vector<std::string> ours, others;
    for (const Wave& w : waves) ours.push_back(w.name + ".h");
    std::sort(ours.begin(), ours.end());
    for (int k = 0; k < table.count; ++k) {
        std::string name(table_entry(table, k), table_entry_len(table, k));
        if (!std::binary_search(ours.begin(), ours.end(), name)) others.push_back(name);
    }
    if (!replaced_by_run(table, o, files, waves, going, replaced, failure)) return false;
    if (o.replace) {
        *going = std::move(others);
        return true;
    }
    others.erase(std::remove_if(others.begin(), others.end(),
                                [&](const std::string& name) {
                                    return std::binary_search(going->begin(), going->end(), name);
                                }),
                 others.end());
    if (!check_names(out_dir, files, waves, others, failure)) return false;
    const std::string hint = replace_hint;
    size_t total = waves.size() + others.size();
    if (total > static_cast<size_t>(table_slots))
        return failed(failure, out_dir,
                      "would hold " + std::to_string(total) + " wave files with those already in it, more than the " +
                          std::to_string(table_slots) + " a table takes" + hint);
    // The tables of the bank the run leaves must be whole, as check asks.
    std::vector<std::string> after = ours;
    after.insert(after.end(), others.begin(), others.end());
    std::sort(after.begin(), after.end());
    const NamedBank left = named_bank(after);
    if (!left.findings.empty()) {
        const BankFinding& f = left.findings[0];
        return failed(failure, path_in(out_dir.c_str(), left.waves[static_cast<size_t>(f.wave)].file),
                      f.reason + hint);
    }
    return check_lengths(dir, out_dir, others, length, failure);
}
