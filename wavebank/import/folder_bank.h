// The new waves of an import against the bank already in its output
// folder: what they replace, and whether what the run leaves is a bank.
#ifndef WAVEBANK_FOLDER_BANK_H
#define WAVEBANK_FOLDER_BANK_H

#include <string>
#include <vector>

#include "import/import_model.h"
#include "cli/failure.h"
#include "platform.h"

// The folder's wave files that this run does not write. With --replace they
// go, in the same transaction; without it they stay beside the new waves,
// but for those of a table or wave the run replaces, and the whole must
// still be a bank that wavetab takes and a program can index: names it
// accepts, no wave name twice, at most 500 waves, one length, whole tables.
// Every check runs before anything is written. *going is left holding the
// files that go, and *replaced what the summary says of them, a line each.
// False with *failure filled in when the run may not write.
bool check_with_folder(Folder dir, const ImportRequest& o, const std::vector<std::string>& files,
                       const std::vector<Wave>& waves, long long length, std::vector<std::string>* going,
                       std::string* replaced, Failure* failure);

#endif
