// The C++ header of a bank: how long each wave is, how many there are, and
// each wave's index by name, so that a program reaches a wave as
// waves[wave::saw * wave_length] instead of counting and comparing names.
#ifndef WAVEBANK_HEADER_H
#define WAVEBANK_HEADER_H

#include <string>

#include "bank/bank.h"
#include "output/cpp_names.h"

struct HeaderSettings {
    const char* dir = nullptr;  // the folder as given, for the first line; null: the current one
    bool const_tables = false;  // the table was written by wavetab --const
    std::string name_space;     // "" for the global namespace; "a::b" nests
    bool levels = false;        // declare wave_levels, which wavebank levels defines
};

// Whether a wave or a table by `identifier` would be named as something the
// header itself declares in namespace `ns` (wave_length, waves, wave, table,
// frames, a part of ns, ...): it would clash with it or hide it. table and
// frames count whether or not the bank has a table, so that adding a table
// never makes a wave's name refused.
bool header_declares(const std::string& identifier, const std::string& ns);

// Finds two waves of the bank that get one identifier: false, with *first
// and *second their table entries (first < second), when there are two.
bool identifiers_distinct(const Bank& bank, int* first, int* second);

// The same for the tables of the bank, which are known by the identifiers
// of their names in namespaces table and frames: false, with *first and
// *second their Bank::tables entries, when two share one.
bool table_identifiers_distinct(const Bank& bank, int* first, int* second);

// Whether the bank of `dir` (null: the current folder) can have a header in
// namespace `ns`: every wave and every table gets an identifier of its own
// that the header does not itself declare. Else false, with *what the wave
// file to rename (as the user would name it) and *reason why.
bool header_names_ok(const char* dir, const Bank& bank, const std::string& ns, std::string* what,
                     std::string* reason);

// The header of a bank that check passes and whose identifiers are
// distinct. The same bank and settings give the same bytes.
std::string header_text(const Bank& bank, const HeaderSettings& settings);

#endif
