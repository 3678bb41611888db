// How the C++ names wavebank writes are put together, for every output
// that writes them.
#ifndef WAVEBANK_CPP_NAMES_H
#define WAVEBANK_CPP_NAMES_H

#include <string>
#include <vector>

// The parts of "a::b::c", in order; none for "".
std::vector<std::string> namespace_parts(const std::string& name_space);

#endif
