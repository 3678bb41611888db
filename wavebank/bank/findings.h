// A bank in words: what it holds, and its findings as the verbs say them.
#ifndef WAVEBANK_FINDINGS_H
#define WAVEBANK_FINDINGS_H

#include <string>

#include "bank/bank.h"

// "1 wave", "2 tables of 16 frames and 3 waves", "1 table of 8 to 16
// frames": what a bank (or an import) holds, counting a table's frames as
// the table and not as waves.
std::string bank_contents_text(const Bank& bank);

// A finding as one line without its line break: "<dir>/<file>:<line>:
// <reason>", "<dir>/<file>: <reason>" or "<dir>: <reason>".
std::string finding_text(const char* dir, const Bank& bank, const BankFinding& finding);

// What a verb that needs a sound bank says of one that check would refuse:
// check's first finding, and how many more there are; "" when there is none.
std::string refusal_line(const char* dir, const Bank& bank);

#endif
