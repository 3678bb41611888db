// The same program on this machine, to compare with the board's output.
#include <stdio.h>

#include "report.h"

int main() {
    auto put = [](const char* text) { fputs(text, stdout); };
    report(put);
    play_notes(put);
    return fflush(stdout) == 0 ? 0 : 1;
}
