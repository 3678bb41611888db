// The names an import gives its waves, from the names of its input files,
// and the bank those names make before any file is read or written.
#ifndef WAVEBANK_WAVE_NAMES_H
#define WAVEBANK_WAVE_NAMES_H

#include <string>
#include <vector>

#include "bank/bank.h"
#include "import/import_model.h"
#include "cli/failure.h"

// The stem of an input's file name (the part before its last ".", a leading
// "." not counting as one) with every byte that wavetab refuses or that
// would change the wave name turned into "_": a double quote, a backslash,
// a control byte, a trigraph's second "?", a "." (which would end the wave
// name) and so a leading "." (which would hide the file).
std::string wave_stem(const std::string& file_name);

// Names each wave after its input's stem, the cycles of a file of several
// numbered "_0", "_1"... in one width, and refuses names that wavetab would
// not take or that meet: too long, "noise", one wave name twice, two wave
// files that are one to Windows. A renamed stem is noted in *notes unless
// the request is quiet. False with *failure filled in for a name refused.
bool name_waves(const ImportRequest& o, const std::vector<std::string>& files, std::vector<Wave>* waves,
                std::string* notes, Failure* failure);

// Wave files as the bank model sees them by their names alone, before any
// is written or read: the tables the names make, and what of those is
// not whole. `files` in table order.
struct NamedBank {
    std::vector<BankWave> waves;
    std::vector<BankTable> tables;
    std::vector<BankFinding> findings;
};

NamedBank named_bank(const std::vector<std::string>& files);

#endif
