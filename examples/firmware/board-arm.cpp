// A Cortex-M's own start-up: the vector table, the code that turns the FPU
// on, and the debugger's services through BKPT 0xAB; the rest is board.cpp.
#include "board.h"

int semihosting(int operation, const void* argument) {
    register int r0 __asm__("r0") = operation;
    register const void* r1 __asm__("r1") = argument;
    __asm__ volatile("bkpt 0xab" : "+r"(r0) : "r"(r1) : "memory");
    return r0;
}

// The initial stack pointer, then the handlers: reset, NMI, hard fault and
// the other faults, all of which stop.
__attribute__((section(".isr_vector"), used)) void* const vector_table[] = {
    stack_top,
    reinterpret_cast<void*>(reset_handler),
    reinterpret_cast<void*>(fault),
    reinterpret_cast<void*>(fault),
    reinterpret_cast<void*>(fault),
    reinterpret_cast<void*>(fault),
    reinterpret_cast<void*>(fault),
};

// The first code the board runs. Built for the FPU (toolchain-cortex-m4f.cmake,
// -m7, -m33: __ARM_FP), it grants full access to coprocessors 10 and 11, the
// FPU, in CPACR (bits 20 to 23; both are off at reset, and a float
// instruction then faults), and waits for the write to take effect (DSB,
// then ISB, so that no instruction after it was fetched before). Naked and
// in assembly, so that no code the compiler makes runs before: C++ may use
// FPU registers anywhere, even to copy memory.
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
