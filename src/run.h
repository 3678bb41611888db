// One run of wavetab: list the wave files of one folder, write the two
// tables into another.
#ifndef WAVETAB_RUN_H
#define WAVETAB_RUN_H

#include "table_files.h"

// Lists the wave files of `list_dir` and replaces waves.cpp and wavename.inc
// in `output_dir` with their tables, declared as `declarations` says, then
// prints the count. A null list_dir
// is the current folder; a null output_dir is the folder listed. Messages
// name the folders as given ("." for the current one). Returns the exit
// status: 0 when both files were put in place, 255 after saying on standard
// error why nothing was changed.
int run(const char* list_dir, const char* output_dir, TableDeclarations declarations);

#endif
