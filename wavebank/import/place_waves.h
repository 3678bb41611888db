// An import's waves into its output folder, all at once through the
// placement: the folder holds its old bank or the new one, never a part.
#ifndef WAVEBANK_PLACE_WAVES_H
#define WAVEBANK_PLACE_WAVES_H

#include <string>
#include <vector>

#include "import/import_model.h"
#include "cli/failure.h"

// Makes the output folder when it is missing (out/new_folder.h), takes its
// lock, checks the waves against the bank it holds (bank/folder_bank.h)
// and writes them, taking away in the same transaction what they replace.
// *replaced is left holding what the summary says of that, a line each.
// True when done; false with *failure filled in. A missing folder is made
// with the stop signals held (platform.h); a run that then fails leaves
// them held, and *stops_held set, for its caller to release once it has
// said the failure: a stop that came meanwhile ends the run after its one
// line, never before it.
bool place_waves(const ImportRequest& o, const std::vector<std::string>& files, const std::vector<Wave>& waves,
                 long long length, std::string* replaced, bool* stops_held, Failure* failure);

#endif
