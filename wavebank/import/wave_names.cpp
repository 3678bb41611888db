/*
 * Turns input file names into wave names and refuses those that cannot stand, all before any file
 * is read or written. name_waves first walks the waves in runs of one source, naming each after
 * wave_stem of its file's base name and numbering cycles when a file has several. It then sorts
 * indices by wave_name_compare and checks neighbours for a name met twice, then checks every pair
 * for files Windows takes as one. named_bank gives the bank model from names alone through
 * named_wave and find_tables.
 */
#include "import/wave_names.h"

#include <algorithm>

#include "bank/tables.h"
#include "cli/shown.h"
#include "names.h"
#include "paths.h"
#include "platform.h"
#include "windows_names.h"

namespace {

std::string shown(const std::string& s) { return ::shown(s.data(), s.size()); }

std::string base_name(const std::string& path) { return path.substr(path_name_at(path.data(), path.size())); }

}  // namespace

std::string wave_stem(const std::string& file_name) {
    // A dot at 0 is no extension: ".x" keeps ".x" whole, and the loop below makes it "_x";
    // "a.b.wav" gives "a.b", then "a_b".
    size_t dot = file_name.find_last_of('.');
    std::string stem = dot == std::string::npos || dot == 0 ? file_name : file_name.substr(0, dot);
    for (size_t i = 0; i < stem.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(stem[i]);
        if (c == '.' || byte_breaks_source(c)) stem[i] = '_';
        // Left to right, each trigraph loses its second "?", which leaves
        // none behind it.
        if (trigraph_at(stem.data(), stem.size(), i)) stem[i + 1] = '_';
    }
    return stem;
}

bool name_waves(const ImportRequest& o, const std::vector<std::string>& files, std::vector<Wave>* waves,
                std::string* notes, Failure* failure) {
    size_t first = 0;
    // Each pass takes one run of consecutive waves of one source, so the cycles of a file must lie
    // together in *waves.
    while (first < waves->size()) {
        const Wave& head = (*waves)[first];
        size_t end = first;
        while (end < waves->size() && (*waves)[end].source == head.source) ++end;
        const std::string& path = files[head.source];
        std::string base = base_name(path);
        std::string stem = wave_stem(base);
        size_t count = end - first;
        // The width is that of the largest index: 12 cycles give "11", width 2, so cycle 3 is
        // named "_03"; one cycle gives width 1.
        int width = static_cast<int>(std::to_string(count - 1).size());
        for (size_t i = first; i < end; ++i) {
            Wave& w = (*waves)[i];
            w.name = stem;
            if (w.several) {
                std::string k = std::to_string(w.cycle_index);
                w.name += "_" + std::string(static_cast<size_t>(width) - k.size(), '0') + k;
            }
            // The 2 bytes are the ".h" that the wave file adds to the name.
            if (w.name.size() + 2 > platform_name_max)
                return failed(failure, path,
                              "name too long for a wave file (" + std::to_string(w.name.size() + 2) +
                                  " bytes, at most " + std::to_string(platform_name_max) + ")");
        }
        // Only the name as it differs from the input's stem is news.
        size_t dot = base.find_last_of('.');
        std::string plain = dot == std::string::npos || dot == 0 ? base : base.substr(0, dot);
        // Compared with the stem before wave_stem's replacements, so only a changed name is noted.
        if (stem != plain && !o.quiet)
            say_later(notes, path, "note: written as " + shown(stem) + (count > 1 ? "_*.h" : ".h"));
        first = end;
    }

    std::vector<size_t> order(waves->size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    auto wave_cmp = [&](size_t a, size_t b) {
        const std::string& x = (*waves)[a].name;
        const std::string& y = (*waves)[b].name;
        return wave_name_compare(x.data(), x.size(), y.data(), y.size());
    };
    // Stable, so waves whose names compare equal keep their input order, and the check below can
    // look at the neighbour alone.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return wave_cmp(a, b) < 0; });
    for (size_t i = 0; i < order.size(); ++i) {
        const Wave& w = (*waves)[order[i]];
        std::vector<char> lowered(w.name.size() + 1);
        size_t len = wave_name(w.name.data(), w.name.size(), lowered.data());
        std::string lower(lowered.data(), len);
        // Refused before the duplicate check, so a "noise" wave is named as such even when it also
        // meets another.
        if (wave_name_is_noise(w.name.data(), w.name.size()))
            return failed(failure, files[w.source],
                          "the wave name \"noise\" is the table's last entry, which has no wave file: rename the "
                          "file");
        // At i == 0 this is the wave itself, never compared since i > 0 is tested first.
        const Wave& other = (*waves)[order[i > 0 ? i - 1 : i]];
        if (i > 0 && same_wave_name(other.name.data(), other.name.size(), w.name.data(), w.name.size()))
            return failed(failure, files[w.source],
                          "same wave name \"" + shown(lower) + "\" as " + shown(files[other.source]));
    }
    // Two wave names may still give wave files that Windows takes for one
    // ("É.h", "é.h"): refused on every system, since banks are copied there.
    for (size_t i = 0; i < order.size(); ++i) {
        const Wave& w = (*waves)[order[i]];
        for (size_t k = 0; k < i; ++k) {
            const Wave& other = (*waves)[order[k]];
            if (names_clash(w.name.data(), w.name.size(), other.name.data(), other.name.size()))
                return failed(failure, files[w.source],
                              "its wave file " + shown(w.name + ".h") + " and " + shown(other.name + ".h") + " of " +
                                  shown(files[other.source]) + " are one file to Windows (rename one)");
        }
    }
    return true;
}

NamedBank named_bank(const std::vector<std::string>& files) {
    NamedBank b;
    for (const std::string& f : files) b.waves.push_back(named_wave(f));
    find_tables(&b.waves, &b.tables, &b.findings);
    return b;
}
