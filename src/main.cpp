#include "run.h"

// Arguments are ignored: the program takes none.
int main() { return run(); }
