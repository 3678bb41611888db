// The warnings an import gives of its waves' loudness: a DC offset, a low
// peak, a jump at the loop, a scaling down to avoid clipping.
#ifndef WAVEBANK_LEVEL_WARNINGS_H
#define WAVEBANK_LEVEL_WARNINGS_H

#include <string>
#include <vector>

#include "import/import_model.h"

// Adds to *notes the level warnings of the waves of each input: one line a
// warning for a file of one cycle; for a file of several, one line for all
// its cycles. `waves` as read, the cycles of one file together.
void warn_loudness(const std::vector<std::string>& files, const std::vector<Wave>& waves, std::string* notes);

#endif
