// The C++ source of a bank's levels, as wavebank levels writes it.
#ifndef WAVEBANK_LEVELS_SOURCE_H
#define WAVEBANK_LEVELS_SOURCE_H

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "sound/band_levels.h"

// The C++ source of a bank's levels, in parts so that it is written one
// wave at a time: the head (the plan's tables, the opening of the values),
// each wave's values in table order, and the tail, which defines the
// wavetab::Levels `wave_levels` the oscillator plays. In namespace
// `name_space` ("" for the global one); `dir` is the folder as given, for
// the first line.
std::string levels_source_head(const LevelPlan& plan, const char* dir, const std::string& name_space);
std::string levels_source_values(const short* values, size_t count);
std::string levels_source_tail(const LevelPlan& plan, uint32_t waves, const std::string& name_space);

#endif
