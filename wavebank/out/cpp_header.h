// The C++ header of a bank: how long each wave is, how many there are, and
// each wave's index by name, so that a program reaches a wave as
// waves[wave::saw * wave_length] instead of counting and comparing names.
#ifndef WAVEBANK_HEADER_H
#define WAVEBANK_HEADER_H

#include <string>
#include <utility>
#include <vector>

#include "bank/bank.h"

struct HeaderSettings {
    const char* dir = nullptr;  // the folder as given, for the first line; null: the current one
    bool const_tables = false;  // the table was written by wavetab --const
    std::string name_space;     // "" for the global namespace; "a::b" nests
    bool levels = false;        // declare wave_levels, which wavebank levels defines
};

// The identifier a wave is known by in namespace wave: its wave name with
// every byte outside [A-Za-z0-9_] as '_' and a run of '_' as one (two in a
// row are reserved to the compiler, and a letter outside ASCII is two bytes
// or more), '_' put before a leading digit, and '_' put after a word that
// cannot be an identifier (see reserved_word).
std::string wave_identifier(const std::string& wave_name);

// A word of cmake/reserved_words.inc: a C++ keyword or alternative token
// (C++20's included, so that the header outlives a change of standard), a
// GNU keyword (typeof), a name g++ or clang++ predefines as an object-like
// macro in a GNU mode or for some target (linux, i386, WIN32, _stdcall,
// ...), or a lower-case name a standard header defines as a macro (errno).
bool reserved_word(const std::string& word);

// Whether `ns` can open a namespace: identifiers joined by "::", none a
// reserved word, none holding "__" or starting with '_' and a capital, the
// outermost not starting with '_' and not std (nor std and digits) or posix.
bool namespace_name_ok(const std::string& ns);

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

// The header of a bank that check passes and whose identifiers are
// distinct. The same bank and settings give the same bytes.
std::string header_text(const Bank& bank, const HeaderSettings& settings);

// A dependency rule in Make syntax, "<target>: <dep> <dep> ...", that GNU
// Make, Ninja and CMake read. Returns false, with *refused the name and
// *fault what in it (when given), when a name holds what they do not all
// read back as itself: a line break, ';', a glob character, ..., and '='
// in the first dependency, which Make reads as an assignment there.
bool depfile_text(const std::string& target, const std::vector<std::string>& deps, std::string* text,
                  std::string* refused = nullptr, std::string* fault = nullptr);

// Whether two paths name one file of one folder, however the folder is
// named.
bool same_file(const char* a, const char* b);

// Puts the files, given as (path, contents), in place, all or none when
// they share a folder. The exit status: 0, or 1 after saying why.
int place_outputs(const std::vector<std::pair<const char*, const std::string*>>& files);

// The dependency file of `output`, made from the bank of `dir` (null: the
// current folder): the folder and every wave file. -1 with *text, or the
// exit status after saying why.
int bank_depfile(const char* dir, const Bank& bank, const char* output, std::string* text);

#endif
