// The C++ header of a bank: how long each wave is, how many there are, and
// each wave's index by name, so that a program reaches a wave as
// waves[wave::saw * wave_length] instead of counting and comparing names.
#ifndef WAVEBANK_HEADER_H
#define WAVEBANK_HEADER_H

#include <string>
#include <vector>

#include "bank_reader.h"

struct HeaderSettings {
    const char* dir = nullptr;  // the folder as given, for the first line; null: the current one
    bool const_tables = false;  // the table was written by wavetab --const
    std::string name_space;     // "" for the global namespace; "a::b" nests
};

// The identifier a wave is known by in namespace wave: its wave name with
// every byte outside [A-Za-z0-9_] as '_', '_' put before a leading digit,
// and '_' put after a word that cannot be an identifier (see reserved_word).
std::string wave_identifier(const std::string& wave_name);

// A C++ keyword or alternative token (C++20's included, so that the header
// outlives a change of standard), or a lower-case name that a standard
// header or GCC in its GNU modes defines as a macro (errno, linux, ...).
bool reserved_word(const std::string& word);

// Whether `ns` can open a namespace: identifiers that are not reserved
// words, joined by "::".
bool namespace_name_ok(const std::string& ns);

// Finds two waves of the bank that get one identifier: false, with *first
// and *second their table entries (first < second), when there are two.
bool identifiers_distinct(const Bank& bank, int* first, int* second);

// The header of a bank that check passes and whose identifiers are
// distinct. The same bank and settings give the same bytes.
std::string header_text(const Bank& bank, const HeaderSettings& settings);

// A dependency rule in Make syntax, "<target>: <dep> <dep> ...", that
// Make, Ninja and CMake read. Returns false when a name holds a line break,
// which the syntax cannot carry.
bool depfile_text(const std::string& target, const std::vector<std::string>& deps, std::string* text);

#endif
