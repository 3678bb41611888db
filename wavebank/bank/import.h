// The parts of wavebank import that stand on their own.
#ifndef WAVEBANK_IMPORT_H
#define WAVEBANK_IMPORT_H

#include <stddef.h>

#include <string>

// A value on the 16-bit scale as a sample: rounded half away from zero and
// limited to -32768..32767.
short to_sample(double v);

#endif
