// Placeholder until the verb is built.
#include <stdio.h>

#include "commands.h"

int import_command(int, char**) {
    fputs("wavebank: import: not built yet\n", stderr);
    return 1;
}
