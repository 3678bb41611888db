// The board's side: the vector table, the start-up code that readies memory
// for C++, and output through semihosting, which QEMU (or a debug probe)
// serves for the program.
#include "report.h"

extern "C" {
// From the linker script.
extern unsigned int data_start[], data_end[], data_load[], bss_start[], bss_end[];
extern void (*init_array_start[])(), (*init_array_end[])();
extern unsigned int stack_top[];
void reset_handler();
}

namespace {

// A request to the debugger: operation in r0, its argument in r1.
int semihosting(int operation, const void* argument) {
    register int r0 __asm__("r0") = operation;
    register const void* r1 __asm__("r1") = argument;
    __asm__ volatile("bkpt 0xab" : "+r"(r0) : "r"(r1) : "memory");
    return r0;
}

constexpr int sys_write0 = 0x04;           // write a string that ends in 0
constexpr int sys_exit = 0x18;             // end the program
constexpr int application_exit = 0x20026;  // ADP_Stopped_ApplicationExit

void put(const char* text) { semihosting(sys_write0, text); }

[[noreturn]] void stop() {
    semihosting(sys_exit, reinterpret_cast<const void*>(application_exit));
    for (;;) {
    }
}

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

extern "C" void reset_handler() {
    // .data from its copy in flash, .bss zero: what C++ expects of memory
    // before any of its code runs. A table without --const is copied here.
    for (unsigned int *from = data_load, *to = data_start; to < data_end;) *to++ = *from++;
    for (unsigned int* p = bss_start; p < bss_end;) *p++ = 0;
    for (void (**f)() = init_array_start; f < init_array_end; ++f) (*f)();
    report(put);
    stop();
}
