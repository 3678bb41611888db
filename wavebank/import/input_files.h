// The audio files an import's inputs name.
#ifndef WAVEBANK_INPUT_FILES_H
#define WAVEBANK_INPUT_FILES_H

#include <string>
#include <vector>

#include "cli/failure.h"

// The audio files named by the inputs: a file as it is, a folder as the
// audio files in it (not hidden, of an extension the library reads), in
// byte order. A file that two inputs reach is refused. Each entry of a
// folder that is not taken is named in *notes with why (a dozen lines at
// most a folder, the rest counted by reason); no notes when it is null.
// False with *failure filled in when a run cannot go on.
bool expand_inputs(const std::vector<std::string>& inputs, std::vector<std::string>* files, std::string* notes,
                   Failure* failure);

#endif
