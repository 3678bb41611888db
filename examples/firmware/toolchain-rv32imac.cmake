# 32-bit RISC-V with multiply, atomics and compressed instructions and no
# FPU (rv32imac, ilp32: the instructions of an RP2350's Hazard3 cores):
# floats in libgcc's routines. Debian's gcc-riscv64-unknown-elf builds for
# it, with picolibc-riscv64-unknown-elf as its C library. Run under QEMU's
# virt machine, started at 0x80000000 with no firmware of QEMU's (-bios none).
set(FIRMWARE_CPU_FLAGS "-march=rv32imac -mabi=ilp32")
set(FIRMWARE_MEMORY virt-rv32.ld)
set(FIRMWARE_QEMU "qemu-system-riscv32 -M virt -bios none")
set(FIRMWARE_OSCILLATOR FIXED)
include("${CMAKE_CURRENT_LIST_DIR}/riscv64-unknown-elf.cmake")
