// The new waves of an import against the bank already in its output
// folder: what they replace, and whether what the run leaves is a bank.
#ifndef WAVEBANK_FOLDER_BANK_H
#define WAVEBANK_FOLDER_BANK_H

#include <string>
#include <vector>

#include "import/import_model.h"
#include "platform.h"

// The folder's wave files that this run does not write. With --replace they
// go, in the same transaction; without it they stay beside the new waves,
// but for those of a table or wave the run replaces, and the whole must
// still be a bank that wavetab takes and a program can index: names it
// accepts, no wave name twice, at most 500 waves, one length, whole tables.
// Every check runs before anything is written. *going is left holding the
// files that go, and *replaced what the summary says of them, a line each.
// Returns -1 to go on, or the exit status after one line on standard error.
int check_with_folder(Folder dir, const ImportRequest& o, const std::vector<std::string>& files,
                      const std::vector<Wave>& waves, long long length, std::vector<std::string>* going,
                      std::string* replaced);

#endif
