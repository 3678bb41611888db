/*
 * Draws random folder contents and builds them on disk. random_name mixes common bytes with rare
 * ones and wave-like extensions, and random_entries keeps only distinct names and picks a kind for
 * each. make_entries then creates each entry beside the hidden link targets. A generator in a
 * given state draws the same entries each time, so two tests seeded alike see the same folders.
 */
#include "odd_folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <stdexcept>

#include "helpers.h"

namespace {

std::string random_name(std::mt19937& rng) {
    static const std::string common = "aAzZhH09-_~. \xc3\xa9\x80\xff?";
    static const std::string rare = "\"\\\n\t\x7f\x01=";
    static const char* const extensions[] = {".h", ".H", ".hh", "", ".h.bak", ".c"};
    // About one name in a hundred is "noise" or "Noise" with a random extension, so the name the
    // tables reserve turns up.
    if (rng() % 100 == 0) return std::string(rng() % 2 ? "Noise" : "noise") + extensions[rng() % 6];
    // One name in eight starts with a dot, which makes it hidden.
    std::string name = rng() % 8 == 0 ? "." : "";
    size_t len = 1 + rng() % 10;
    for (size_t i = 0; i < len; ++i)
        name += rng() % 60 == 0 ? rare[rng() % rare.size()] : common[rng() % common.size()];
    return name + extensions[rng() % 6];
}

}  // namespace

std::vector<Entry> random_entries(std::mt19937& rng) {
    std::set<std::string> taken;
    std::vector<Entry> entries;
    size_t n = rng() % 40;
    while (entries.size() < n) {
        std::string name = random_name(rng);
        // "." and ".." already exist in every folder, and duplicates are redrawn, so the loop runs
        // until n distinct names are drawn.
        if (name == "." || name == ".." || !taken.insert(name).second) continue;
        // Six draws in ten give a plain file; the rest pick any of the five kinds, file included,
        // so files make up about 0.6 + 0.4/5 = 68%.
        Kind kind = static_cast<Kind>(rng() % 10 < 6 ? 0 : rng() % 5);
        entries.push_back({name, kind});
    }
    std::shuffle(entries.begin(), entries.end(), rng);
    return entries;
}

void make_entries(const std::string& dir, const std::vector<Entry>& entries) {
    write_file(dir + "/.target", "");
    mkdir((dir + "/.target.d").c_str(), 0755);
    for (const Entry& e : entries) {
        std::string p = dir + "/" + e.name;
        bool made = true;
        switch (e.kind) {
        case Kind::file: write_file(p, ""); break;
        case Kind::dir: made = mkdir(p.c_str(), 0755) == 0; break;
        // The link targets are relative, so they resolve against the folder holding the link.
        case Kind::link_to_file: made = symlink(".target", p.c_str()) == 0; break;
        case Kind::dangling_link: made = symlink(".missing", p.c_str()) == 0; break;
        case Kind::fifo: made = mkfifo(p.c_str(), 0644) == 0; break;
        }
        if (!made) throw std::runtime_error("cannot make " + p);
    }
}
