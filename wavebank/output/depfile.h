// The dependency file of an output made from a bank, in the Make syntax
// that GNU Make, Ninja and CMake read, so that a build makes the output
// again when a wave file changes, comes or goes.
#ifndef WAVEBANK_DEPFILE_H
#define WAVEBANK_DEPFILE_H

#include <string>
#include <vector>

#include "bank/bank.h"

// A dependency rule in Make syntax, "<target>: <dep> <dep> ...", that GNU
// Make, Ninja and CMake read. Returns false, with *refused the name and
// *fault what in it (when given), when a name holds what they do not all
// read back as itself: a line break, ';', a glob character, ..., and '='
// in the first dependency, which Make reads as an assignment there.
bool depfile_text(const std::string& target, const std::vector<std::string>& deps, std::string* text,
                  std::string* refused = nullptr, std::string* fault = nullptr);

// The dependency file of `output`, made from the bank of `dir` (null: the
// current folder): the folder and every wave file. False, with *what the
// name it cannot write and *reason why, when depfile_text refuses one.
bool bank_depfile(const char* dir, const Bank& bank, const char* output, std::string* text, std::string* what,
                  std::string* reason);

#endif
