// The start-up every chip shares, once its own start-up (board-arm.cpp,
// board-riscv.cpp) has a stack: memory readied for C++, output and the end
// of the program through semihosting, and the one fault handler (board.h).
#include "board.h"

extern "C" {
// From the linker script (sections.ld).
extern unsigned int data_start[], data_end[], data_load[], bss_start[], bss_end[];
extern void (*init_array_start[])(), (*init_array_end[])();
}

namespace {

constexpr int sys_write0 = 0x04;           // write a string that ends in 0
constexpr int sys_exit = 0x18;             // end the program
constexpr int application_exit = 0x20026;  // ADP_Stopped_ApplicationExit

}  // namespace

void put(const char* text) { semihosting(sys_write0, text); }

void stop() {
    semihosting(sys_exit, reinterpret_cast<const void*>(application_exit));
    for (;;) {
    }
}

// Any fault or trap: a line that says so, then the end, rather than a
// board that hangs until the test's timeout.
extern "C" void fault() {
    put("fault\n");
    stop();
}

extern "C" void start() {
    // .data from its copy in flash, .bss zero: what C++ expects of memory
    // before any of its code runs. A table without --const is copied here.
    for (unsigned int *from = data_load, *to = data_start; to < data_end;) *to++ = *from++;
    for (unsigned int* p = bss_start; p < bss_end;) *p++ = 0;
    for (void (**f)() = init_array_start; f < init_array_end; ++f) (*f)();
    board_main();
}
