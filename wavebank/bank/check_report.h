// The report check prints of a bank: a row a wave, a line a table, and
// the count of waves and findings.
#ifndef WAVEBANK_CHECK_REPORT_H
#define WAVEBANK_CHECK_REPORT_H

#include <string>

#include "bank/bank.h"

// A row for each wave in table order (its index, name, values, minimum,
// maximum, DC and notes: its findings, then the level notes import warns
// of), the entries each table takes, and a last line that counts waves,
// tables and findings. The same bank gives the same text.
std::string check_report(const Bank& bank);

#endif
