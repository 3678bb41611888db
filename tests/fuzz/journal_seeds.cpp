// Writes the journal target's seeds into the folder it is given, from the
// tests' one journal writer (tests/journal_writer.h). make_seeds.py runs it;
// the build's fuzz.journal_seeds test holds the committed seeds to it.
//
// The hostile seeds carry valid checksums, so that the fuzzer starts from
// journals that recovery acts on rather than having to find the checksum.
#include <stdio.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "journal_input.h"
#include "journal_writer.h"

namespace {

// The target's input for one folder: the journal, the done file, then
// .wavetab-0, .wavetab-0.old, .wavetab-1, ... (empty: no such file).
std::string folder(const std::string& journal, const std::string& done, const std::vector<std::string>& files = {}) {
    std::string input = journal + journal_input_separator + done;
    for (const std::string& f : files) input += journal_input_separator + f;
    return input;
}

// Journals of ours cut short, mended wrong, or naming an odd set.
std::vector<std::pair<std::string, std::string>> ours_seeds() {
    const std::vector<JournalEntry> ours = {{'R', "waves.cpp"}, {'C', "wavename.inc"}};
    const std::string whole = whole_journal(ours);
    std::vector<JournalEntry> many;
    for (int k = 0; k < 1024; ++k) many.push_back({'C', "w" + std::to_string(k) + ".inc"});
    const std::string make_sums(1, journal_input_make_sums);
    return {
        {"whole-unfinished", folder(whole, "", {"new table\n", "old table\n", "new names\n"})},
        {"whole-done", folder("", whole, {"", "old table\n", "", ""})},
        {"both", folder(whole, whole_journal({{'D', "old.inc"}}), {"n", "o", "n", ""})},
        {"cut-short", folder(whole.substr(0, whole.size() - 9), "", {"n", "o"})},
        {"bad-sum", folder(whole.substr(0, whole.size() - 3) + "00\n", "", {"n", "o"})},
        {"skip-entry", folder(whole_journal({{'-', "gone.inc"}, {'D', "saw.h"}}), "", {"", "", "", "kept saw\n"})},
        {"empty-set", folder(whole_journal({}), "")},
        {"count-past-entries", folder(whole_journal(ours, 5), "")},
        {"many-entries", folder(whole_journal(many), "")},
        {"sum-made", make_sums + folder(journal_body({{'R', "waves.cpp"}}), "", {"", "old\n"})},
        {"sum-made-done", make_sums + folder("", journal_body({{'C', "wavename.inc"}}), {"", "old\n"})},
    };
}

// Journals that no run of ours writes: each names something that is not a
// plain name of the folder. Recovery must change nothing outside the bank.
struct Hostile {
    const char* name;
    std::vector<JournalEntry> entries;
    std::vector<std::string> files;  // .wavetab-0, .wavetab-0.old, ...
};

std::vector<std::pair<std::string, std::string>> hostile_seeds() {
    const std::vector<Hostile> hostile = {
        {"create-parent", {{'C', "../sentinel.txt"}}, {}},
        {"create-in-sibling", {{'C', "../sentinel/inner.txt"}}, {}},
        {"replace-parent", {{'R', "../sentinel.txt"}}, {"", "planted\n"}},
        {"remove-parent", {{'D', "../sentinel.txt"}}, {"", "planted\n"}},
        {"replace-absolute", {{'R', "/tmp/wavetab-fuzz-planted"}}, {"", "planted\n"}},
        {"create-absolute", {{'C', "/tmp/wavetab-fuzz-planted"}}, {}},
        {"dot", {{'C', "."}, {'R', ".."}}, {"", "planted\n"}},
        {"own-name", {{'C', ".wavetab-journal"}, {'R', ".wavetab-done"}}, {"", "planted\n"}},
        {"subfolder-escape", {{'C', "sub/../../sentinel.txt"}}, {}},
        {"second-entry", {{'R', "waves.cpp"}, {'C', "../../sentinel.txt"}}, {"n", "o"}},
        {"nul-in-name", {{'C', std::string("a\0b", 3)}}, {}},
    };
    std::vector<std::pair<std::string, std::string>> seeds;
    for (const Hostile& h : hostile) {
        const std::string journal = whole_journal(h.entries);
        seeds.push_back({std::string("hostile-") + h.name, folder(journal, "", h.files)});
        seeds.push_back({std::string("hostile-done-") + h.name, folder("", journal, h.files)});
    }
    return seeds;
}

}  // namespace

// Each seed is written whole or the run fails: a seed cut short would pass
// for one of the cut journals.
int main(int argc, char** argv) {
    std::vector<std::pair<std::string, std::string>> seeds = ours_seeds(), hostile = hostile_seeds();
    seeds.insert(seeds.end(), hostile.begin(), hostile.end());
    if (argc != 2) {
        fprintf(stderr, "usage: journal_seeds FOLDER\n");
        return 2;
    }
    for (const auto& seed : seeds) {
        std::string path = std::string(argv[1]) + "/" + seed.first;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(seed.second.data(), static_cast<std::streamsize>(seed.second.size()));
        out.close();
        if (!out) {
            fprintf(stderr, "journal_seeds: %s: cannot write it\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
