// Decoded audio into the cycles of an import, and cycles into samples at
// the bank's length.
#ifndef WAVEBANK_CYCLES_H
#define WAVEBANK_CYCLES_H

#include <string>
#include <vector>

#include "import/import_model.h"
#include "cli/failure.h"

// Reads each file into one wave a cycle: by --frame-size, else by a file's
// 'clm ' chunk, else by the frame size another record of it gives (a .wt
// header, sound/wav_hints.h), else the whole file as one cycle (noted in *notes when its
// samples look like frames of a table, unless the request is quiet). A file
// is refused from its header alone when its cycles do not fit the bank.
// False with *failure filled in when a run cannot go on.
bool read_waves(const ImportRequest& o, const std::vector<std::string>& files, std::vector<Wave>* waves,
                std::string* notes, Failure* failure);

// The bank's length: -n's, else the cycles' own, which must all be one and
// more than one sample. False with *failure filled in when they are not.
bool bank_length(const ImportRequest& o, const std::vector<std::string>& files, const std::vector<Wave>& waves,
                 long long* length, Failure* failure);

// Takes each wave's cycle to `length` values, band-limited, without its DC
// when the request asks, and into samples at the gain --normalize asks
// for (or scaled down where band-limiting raised a peak past full scale).
// False with *failure filled in when a run cannot go on.
bool convert_waves(const ImportRequest& o, const std::vector<std::string>& files, long long length,
                   std::vector<Wave>* waves, Failure* failure);

#endif
