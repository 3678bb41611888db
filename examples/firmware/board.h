// The board's start-up (board.cpp, and the chip's own: board-arm.cpp or
// board-riscv.cpp): the vector table, the code that turns the FPU on and
// readies memory for C++, and the debugger's services through semihosting. Shared by this example and bench/firmware_cost.cpp,
// whose programs differ only in their board_main.
#ifndef FIRMWARE_BOARD_H
#define FIRMWARE_BOARD_H

// The program, which the start-up calls once .data is copied, .bss is zero
// and the constructors have run. It ends with stop(): a function that does
// not return saves no registers for its caller, and so leaves them all to
// its loops (bench/firmware_cost.cpp counts a loop's instructions).
[[noreturn]] void board_main();

// A request to the debugger: operation in r0, its argument in r1; returns
// what the debugger puts in r0.
int semihosting(int operation, const void* argument);

// Writes text, up to its closing 0, through the debugger.
void put(const char* text);

// Ends the program: QEMU exits.
[[noreturn]] void stop();

// The start-up's own names, which board.cpp and each chip's start-up
// (board-arm.cpp, board-riscv.cpp) share.
extern "C" {
extern unsigned int stack_top[];  // the top of RAM (sections.ld)
void reset_handler();             // the first code the chip runs
void start();                     // memory readied for C++, then board_main
void fault();                     // any fault or trap: prints "fault", stops
}

#endif
