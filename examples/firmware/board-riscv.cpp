// A 32-bit RISC-V's own start-up (QEMU's virt machine, an RP2350's Hazard3):
// the stack, a trap vector, and the debugger's services through the
// semihosting sequence; the rest is board.cpp.
#include "board.h"

// RISC-V semihosting: operation in a0, its argument in a1, then EBREAK
// between two instructions that do nothing (a shift of x0 left by 31,
// right by 7), which tell the debugger that this EBREAK is a request.
// The three must be uncompressed, so that the debugger finds them at the
// offsets it reads, and in one page, hence the alignment.
int semihosting(int operation, const void* argument) {
    register int a0 __asm__("a0") = operation;
    register const void* a1 __asm__("a1") = argument;
    __asm__ volatile(
        ".option push\n"
        ".option norvc\n"
        ".balign 16\n"
        "slli x0, x0, 0x1f\n"
        "ebreak\n"
        "srai x0, x0, 7\n"
        ".option pop\n"
        : "+r"(a0)
        : "r"(a1)
        : "memory");
    return a0;
}

// The first code the hart runs, at the start of flash (sections.ld's
// .start): the stack, every trap to fault() (mtvec's mode 0, direct: its
// address must be a multiple of 4), then C++. Naked and in assembly, as
// there is no stack before it.
extern "C" __attribute__((naked, section(".start"))) void reset_handler() {
    __asm__ volatile(
        "la sp, stack_top\n"
        "la t0, trap\n"
        // csrw mtvec, t0, written out: the assembler takes CSR
        // instructions only with zicsr in -march, which would change the
        // library picolibc picks for rv32imac.
        ".insn i 0x73, 1, x0, t0, 0x305\n"
        "j start\n"
        ".balign 4\n"
        "trap: j fault\n");
}
