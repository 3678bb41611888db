# What a RISC-V toolchain file needs beside its FIRMWARE_CPU_FLAGS,
# FIRMWARE_MEMORY and FIRMWARE_QEMU (toolchain-rv32imac.cmake): Debian's
# gcc-riscv64-unknown-elf (which builds 32-bit code too) and
# picolibc-riscv64-unknown-elf; the rest is bare-metal.cmake's.
set(CMAKE_SYSTEM_PROCESSOR riscv32)
set(FIRMWARE_TOOLS riscv64-unknown-elf)
# The chip's own start-up: the stack, the trap vector, and the semihosting
# sequence.
set(FIRMWARE_START board-riscv.cpp)
# picolibc's specs give its headers to the compiler and its library, built
# for the same -march and -mabi, to the linker.
set(FIRMWARE_C_LIBRARY --specs=picolibc.specs)
# No linker relaxation: it would reach small data through gp, which the
# start-up then has to set.
set(FIRMWARE_LINK -Wl,--no-relax)
include("${CMAKE_CURRENT_LIST_DIR}/bare-metal.cmake")
