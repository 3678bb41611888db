// Journals written as a run of ours writes them, for the tests that plant
// one (hostile folders, the Windows build, the fuzz target and its seeds).
// Written from the format itself, not by the code under test, so that a
// change to the format that the tests do not share shows.
#ifndef WAVETAB_TESTS_JOURNAL_WRITER_H
#define WAVETAB_TESTS_JOURNAL_WRITER_H

#include <string>
#include <vector>

// One file the journal speaks for: its op ('C' created, 'R' replaced,
// 'D' removed, '-' nothing to undo) and its name, any bytes.
struct JournalEntry {
    char op;
    std::string name;
};

// The magic line, the count and the entries: all a journal holds before
// its sum line. A count below zero is the number of entries.
std::string journal_body(const std::vector<JournalEntry>& entries, long count = -1);

// `body` with the sum line that makes it a whole journal.
std::string with_journal_sum(const std::string& body);

// A whole journal, its checksum right, so that only what it says can tell
// it from one of ours.
std::string whole_journal(const std::vector<JournalEntry>& entries, long count = -1);

#endif
