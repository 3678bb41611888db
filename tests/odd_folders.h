// Folders of random odd names: wave files, links, folders and FIFOs named
// with bytes beyond ASCII, control characters, quotes and trigraphs. The
// property test checks wavetab on them against a model; the layers test
// checks that two platform layers answer them alike.
#ifndef WAVETAB_TESTS_ODD_FOLDERS_H
#define WAVETAB_TESTS_ODD_FOLDERS_H

#include <random>
#include <string>
#include <vector>

enum class Kind { file, dir, link_to_file, dangling_link, fifo };

struct Entry {
    std::string name;
    Kind kind;
};

// Up to 40 entries of distinct names, in a random order.
std::vector<Entry> random_entries(std::mt19937& rng);

// Makes the entries in the folder at `dir`, beside the hidden ".target" file
// and ".target.d" folder that the links lead to. Throws when one cannot be made.
void make_entries(const std::string& dir, const std::vector<Entry>& entries);

#endif
