// The audio files an import's inputs name.
#ifndef WAVEBANK_INPUT_FILES_H
#define WAVEBANK_INPUT_FILES_H

#include <string>
#include <vector>

#include "cli/failure.h"

// The audio files named by the inputs: a file as it is, a folder as the
// audio files in it (not hidden, of an extension the library reads), in
// byte order. A file that two inputs reach is refused. False with
// *failure filled in when a run cannot go on.
bool expand_inputs(const std::vector<std::string>& inputs, std::vector<std::string>* files, Failure* failure);

#endif
