// How a target reports a fault that is not a crash: one line, then abort,
// which libFuzzer takes as a crash and keeps the input for. The line goes
// to standard error as it was when the program started: libFuzzer closes
// the target's own (-close_fd_mask) once it runs, so that the programs'
// messages do not flood its output.
#ifndef WAVETAB_FUZZ_FINDING_H
#define WAVETAB_FUZZ_FINDING_H

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

inline const int fuzz_report_fd = fcntl(2, F_DUPFD_CLOEXEC, 3);

[[noreturn]] inline void fuzz_finding(const char* target, const std::string& what) {
    dprintf(fuzz_report_fd >= 0 ? fuzz_report_fd : 2, "fuzz %s: %s\n", target, what.c_str());
    abort();
}

#endif
