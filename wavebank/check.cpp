// Placeholder until the verb is built.
#include <stdio.h>

#include "commands.h"

int check_command(int, char**) {
    fputs("wavebank: check: not built yet\n", stderr);
    return 1;
}
