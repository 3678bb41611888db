// How the C++ names wavebank writes are put together, for every output
// that writes them: the identifier a wave or a table is known by, and the
// namespace the user names for them.
#ifndef WAVEBANK_CPP_NAMES_H
#define WAVEBANK_CPP_NAMES_H

#include <string>
#include <vector>

// The parts of "a::b::c", in order; none for "".
std::vector<std::string> namespace_parts(const std::string& name_space);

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

#endif
