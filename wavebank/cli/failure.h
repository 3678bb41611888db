// Why a step of a run failed, in the words of the one line the verb says
// of it on standard error (fail() in cli/options.h): the library fills it
// in and returns, and only the verb says it, once.
#ifndef WAVEBANK_FAILURE_H
#define WAVEBANK_FAILURE_H

#include <string>

struct Failure {
    std::string what;    // the file or folder it concerns, as given: shown when said
    std::string reason;  // names within it already shown
};

// Fills *failure in; false, for a step to return.
inline bool failed(Failure* failure, const std::string& what, const std::string& reason) {
    failure->what = what;
    failure->reason = reason;
    return false;
}

#endif
