// The program on the board, started by board.cpp: what host.cpp prints on
// this machine, written through the debugger.
#include "board.h"
#include "report.h"

void board_main() {
    report(put);
    play_notes(put);
    stop();
}
