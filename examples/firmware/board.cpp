// The board's start-up: the vector table, the code that turns the FPU on
// and readies memory for C++, and output through semihosting, which QEMU
// (or a debug probe) serves for the program (board.h).
#include "board.h"

extern "C" {
// From the linker script.
extern unsigned int data_start[], data_end[], data_load[], bss_start[], bss_end[];
extern void (*init_array_start[])(), (*init_array_end[])();
extern unsigned int stack_top[];
void reset_handler();
[[noreturn]] void start();
}

namespace {

constexpr int sys_write0 = 0x04;           // write a string that ends in 0
constexpr int sys_exit = 0x18;             // end the program
constexpr int application_exit = 0x20026;  // ADP_Stopped_ApplicationExit

}  // namespace

int semihosting(int operation, const void* argument) {
    register int r0 __asm__("r0") = operation;
    register const void* r1 __asm__("r1") = argument;
    __asm__ volatile("bkpt 0xab" : "+r"(r0) : "r"(r1) : "memory");
    return r0;
}

void put(const char* text) { semihosting(sys_write0, text); }

void stop() {
    semihosting(sys_exit, reinterpret_cast<const void*>(application_exit));
    for (;;) {
    }
}

namespace {

void fault_handler() {
    put("fault\n");
    stop();
}

}  // namespace

// The initial stack pointer, then the handlers: reset, NMI, hard fault and
// the other faults, all of which stop.
__attribute__((section(".isr_vector"), used)) void* const vector_table[] = {
    stack_top,
    reinterpret_cast<void*>(reset_handler),
    reinterpret_cast<void*>(fault_handler),
    reinterpret_cast<void*>(fault_handler),
    reinterpret_cast<void*>(fault_handler),
    reinterpret_cast<void*>(fault_handler),
    reinterpret_cast<void*>(fault_handler),
};

// The first code the board runs. Built for the FPU (toolchain-cortex-m4f.cmake:
// __ARM_FP), it grants full access to coprocessors 10 and 11, the FPU, in
// CPACR (bits 20 to 23; both are off at reset, and a float instruction then
// faults), and waits for the write to take effect (DSB, then ISB, so that
// no instruction after it was fetched before). Naked and in assembly, so
// that no code the compiler makes runs before: C++ may use FPU registers
// anywhere, even to copy memory.
extern "C" __attribute__((naked)) void reset_handler() {
#if defined(__ARM_FP)
    __asm__ volatile(
        "movw r0, #0xed88\n"
        "movt r0, #0xe000\n"  // CPACR, 0xe000ed88
        "ldr r1, [r0]\n"
        "orr r1, r1, #0xf00000\n"
        "str r1, [r0]\n"
        "dsb\n"
        "isb\n");
#endif
    __asm__ volatile("b start");
}

extern "C" void start() {
    // .data from its copy in flash, .bss zero: what C++ expects of memory
    // before any of its code runs. A table without --const is copied here.
    for (unsigned int *from = data_load, *to = data_start; to < data_end;) *to++ = *from++;
    for (unsigned int* p = bss_start; p < bss_end;) *p++ = 0;
    for (void (**f)() = init_array_start; f < init_array_end; ++f) (*f)();
    board_main();
}
