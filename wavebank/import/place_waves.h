// An import's waves into its output folder, all at once through the
// placement: the folder holds its old bank or the new one, never a part.
#ifndef WAVEBANK_PLACE_WAVES_H
#define WAVEBANK_PLACE_WAVES_H

#include <string>
#include <vector>

#include "import/import_model.h"

// Makes the output folder when it is missing (out/new_folder.h), takes its
// lock, checks the waves against the bank it holds (bank/folder_bank.h)
// and writes them, taking away in the same transaction what they replace.
// *replaced is left holding what the summary says of that, a line each.
// Returns -1 when done, or the exit status after one line on standard error.
int place_waves(const ImportRequest& o, const std::vector<std::string>& files, const std::vector<Wave>& waves,
                long long length, std::string* replaced);

#endif
