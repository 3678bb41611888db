// The audio files an import's inputs name.
#ifndef WAVEBANK_INPUT_FILES_H
#define WAVEBANK_INPUT_FILES_H

#include <string>
#include <vector>

// The audio files named by the inputs: a file as it is, a folder as the
// audio files in it (not hidden, of an extension the library reads), in
// byte order. A file that two inputs reach is refused. Returns -1 to go
// on, or the exit status after one line on standard error.
int expand_inputs(const std::vector<std::string>& inputs, std::vector<std::string>* files);

#endif
