// The same program on this machine, to compare with the board's output.
#include <stdio.h>

#include "report.h"

int main() {
    report([](const char* text) { fputs(text, stdout); });
    return fflush(stdout) == 0 ? 0 : 1;
}
