#include <stdio.h>
#include <string.h>

#include "commands.h"

namespace {

const char usage[] =
    "usage: wavebank import [options] INPUT...\n"
    "       wavebank check [DIR]\n"
    "       wavebank plot [DIR] [-o FILE] [--spectrum]\n"
    "       wavebank render [DIR] -o FILE.wav [--rate R] [--seconds S] --note N[,N...] NAME...\n"
    "       wavebank export [DIR] -o FILE.wav | --each DIR [--float]\n"
    "       wavebank header [DIR] [-o FILE] [--const] [--namespace NS] [--depfile FILE]\n"
    "       wavebank --help | --version\n";

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        fputs(usage, stderr);
        return 2;
    }
    const char* verb = argv[1];
    if (strcmp(verb, "import") == 0) return import_command(argc - 1, argv + 1);
    if (strcmp(verb, "check") == 0) return check_command(argc - 1, argv + 1);
    if (strcmp(verb, "plot") == 0) return plot_command(argc - 1, argv + 1);
    if (strcmp(verb, "render") == 0) return render_command(argc - 1, argv + 1);
    if (strcmp(verb, "export") == 0) return export_command(argc - 1, argv + 1);
    if (strcmp(verb, "header") == 0) return header_command(argc - 1, argv + 1);
    if (strcmp(verb, "-h") == 0 || strcmp(verb, "--help") == 0) {
        fputs(usage, stdout);
        return fflush(stdout) == 0 && !ferror(stdout) ? 0 : 1;
    }
    if (strcmp(verb, "--version") == 0) {
        printf("wavebank %s\n", WAVETAB_VERSION);
        return fflush(stdout) == 0 && !ferror(stdout) ? 0 : 1;
    }
    fprintf(stderr, "wavebank: %s: unknown command\n%s", verb, usage);
    return 2;
}
