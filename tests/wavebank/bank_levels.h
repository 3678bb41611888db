// A whole bank's levels at once, for the tests that measure them; wavebank
// itself makes them a wave (levels) or a table (render) at a time.
#ifndef WAVEBANK_TESTS_BANK_LEVELS_H
#define WAVEBANK_TESTS_BANK_LEVELS_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "bank/bank.h"
#include "sound/band_levels.h"

// The levels of every wave of a bank whose values are `values` (wave after
// wave, bank.length each).
inline bool make_bank_levels(const Bank& bank, const std::vector<short>& values, LevelSetting setting,
                             BankLevels* out) {
    out->plan = level_plan(bank.length, setting);
    return make_levels(values.data(), static_cast<uint32_t>(bank.waves.size()), out);
}

// The flash a bank's levels take: the values and the four tables.
inline size_t levels_flash_bytes(const BankLevels& levels) {
    return levels.values.size() * sizeof(short) + 4 * levels.plan.top.size() * sizeof(uint32_t);
}

#endif
