# Cortex-M0 (v6-M: the instructions of an RP2040's Cortex-M0+), no FPU:
# the notes play the fixed-point oscillators (FIRMWARE_OSCILLATOR), floats
# elsewhere are libgcc's routines. Run under QEMU's microbit, whose nRF51822 has
# 16 KB of RAM and 256 KB of flash (microbit.ld).
#
# What each toolchain file sets, read by the example's CMakeLists.txt,
# tests/firmware_test.sh and bench/firmware_cost.sh alike:
#   FIRMWARE_CPU_FLAGS  the CPU and float flags, for compiler and linker
#   FIRMWARE_MEMORY     the memory file: the chip's flash and RAM
#   FIRMWARE_QEMU       the QEMU that runs the program: system and machine
# and, where the chip has no FPU, FIRMWARE_OSCILLATOR: FIXED, the notes'
# oscillators' default (NOTE_OSCILLATOR).
set(FIRMWARE_CPU_FLAGS "-mcpu=cortex-m0 -mthumb -mfloat-abi=soft")
set(FIRMWARE_MEMORY microbit.ld)
set(FIRMWARE_QEMU "qemu-system-arm -M microbit")
set(FIRMWARE_OSCILLATOR FIXED)
include("${CMAKE_CURRENT_LIST_DIR}/arm-none-eabi.cmake")
