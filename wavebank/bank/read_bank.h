// Reading a bank from its folder (see bank.h), for the verbs that look at
// one, play one or write one whole.
#ifndef WAVEBANK_READ_BANK_H
#define WAVEBANK_READ_BANK_H

#include <functional>
#include <string>
#include <vector>

#include "bank/bank.h"

// Called with the values of each wave whose text is a plain list of them,
// while the bank is read: a caller that needs more than the measures keeps
// what it needs of them, rather than the bank keeping them all.
typedef std::function<void(int wave, const std::vector<int>& values)> WaveValuesSeen;

// Lists the wave files of `dir` (a null dir is the current folder) exactly
// as wavetab would and reads each one, handing its values to `seen` when
// given. Returns false, with *reason, when the folder cannot be listed or
// holds more wave files than the table takes: there is no bank to look at.
// Everything else is a finding. Throws std::bad_alloc when memory runs out.
bool read_bank(const char* dir, Bank* bank, std::string* reason, const WaveValuesSeen& seen = nullptr);

// Reads the bank as read_bank does, keeping every wave's values one after
// another in table order, 16 bits as the table holds them: for the verbs
// that play or write a bank whole.
bool read_bank_table(const char* dir, Bank* bank, std::string* reason, std::vector<short>* table);

// For a verb that plays or writes a bank whole: the bank of `dir` and its
// values (read_bank_table). False, with *line the message to say after
// "wavebank: ", when the folder cannot be read or check would refuse it.
bool read_whole_bank(const char* dir, Bank* bank, std::vector<short>* table, std::string* line);

// For the end of wavebank import: whether the wave files now in `dir` all
// hold the same number of values. When they do not (or the folder can no
// longer be read as a bank), returns false and sets *warning to one line,
// without the program's name or a line break, for
// "wavebank: <dir>: warning: <warning>".
bool bank_lengths_agree(const char* dir, std::string* warning);

#endif
