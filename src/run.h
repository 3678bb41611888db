// One run of wavetab in the current directory.
#ifndef WAVETAB_RUN_H
#define WAVETAB_RUN_H

// Lists the wave files of the current directory and replaces waves.cpp and
// wavename.inc with their tables, then prints the count. Returns the exit
// status: 0 when both files were put in place, 255 after saying on standard
// error why nothing was changed.
int run();

#endif
