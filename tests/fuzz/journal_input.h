// The journal target's input: a folder's files of ours in one string (see
// journal.cpp), as the target reads it and the seeds are written.
#ifndef WAVETAB_FUZZ_JOURNAL_INPUT_H
#define WAVETAB_FUZZ_JOURNAL_INPUT_H

// Between two files: .wavetab-journal, .wavetab-done, .wavetab-0, ...
constexpr char journal_input_separator[] = "\n%%\n";
// First, it asks the target to write the journal's and done file's sum lines.
constexpr char journal_input_make_sums = '!';

#endif
