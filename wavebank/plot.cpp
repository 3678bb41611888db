// Placeholder until the verb is built.
#include <stdio.h>

#include "commands.h"

int plot_command(int, char**) {
    fputs("wavebank: plot: not built yet\n", stderr);
    return 1;
}
