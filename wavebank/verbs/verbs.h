// The verbs of wavebank, one file each; main() picks one by its first
// argument and hands it the rest (argv[0] is the verb).
#ifndef WAVEBANK_COMMANDS_H
#define WAVEBANK_COMMANDS_H

#include "cli/options.h"

// Each returns the exit status: 0 done, 1 failed (after one line on standard
// error), 2 a usage error.
int import_command(int argc, char** argv);
int check_command(int argc, char** argv);
int plot_command(int argc, char** argv);
int render_command(int argc, char** argv);
int export_command(int argc, char** argv);
int header_command(int argc, char** argv);
int levels_command(int argc, char** argv);

// Each verb's name, usage and options, beside its command.
extern const VerbRules import_rules;
extern const VerbRules check_rules;
extern const VerbRules plot_rules;
extern const VerbRules render_rules;
extern const VerbRules export_rules;
extern const VerbRules header_rules;
extern const VerbRules levels_rules;

#endif
