// The wavetables of a bank: which waves' names make frames of one table.
#ifndef WAVEBANK_TABLES_H
#define WAVEBANK_TABLES_H

#include <string>
#include <vector>

#include "bank/bank.h"

// A wave file as the bank lists it before its text is read: its file name
// and the wave name that gives, which is all find_tables looks at.
BankWave named_wave(const std::string& file);

// The tables that the waves' names make (see BankTable), adding a finding
// for each table that is not whole: a frame missing, a wave standing among
// its frames, its frames out of order, or two tables of one name. A finding
// of a table concerns the entry of its frame 0.
// Sets each frame's table and frame.
void find_tables(std::vector<BankWave>* waves, std::vector<BankTable>* tables, std::vector<BankFinding>* findings);

#endif
