/*
 * Builds journal text in the tests' own code: journal_body lays out the magic line, the count and
 * one line per entry, with_journal_sum appends a sum hashed over exactly that body, and
 * whole_journal chains the two so that a planted journal's checksum matches.
 */
#include "journal_writer.h"

#include <stdio.h>

namespace {

// FNV-1a over every byte before the sum line.
unsigned journal_checksum(const std::string& body) {
    unsigned h = 2166136261u;
    for (unsigned char c : body) {
        h ^= c;
        h *= 16777619u;
    }
    return h;
}

}  // namespace

std::string journal_body(const std::vector<JournalEntry>& entries, long count) {
    std::string body = "wavetab journal 1\n";
    body += std::to_string(count < 0 ? static_cast<long>(entries.size()) : count) + "\n";
    for (const JournalEntry& e : entries)
        body += std::string(1, e.op) + " " + std::to_string(e.name.size()) + " " + e.name + "\n";
    return body;
}

std::string with_journal_sum(const std::string& body) {
    char sum[16];
    snprintf(sum, sizeof sum, "sum %08x\n", journal_checksum(body));
    return body + sum;
}

std::string whole_journal(const std::vector<JournalEntry>& entries, long count) {
    return with_journal_sum(journal_body(entries, count));
}
