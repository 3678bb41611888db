# Cortex-M4 with floats done in software (libgcc's routines), as on a
# Cortex-M3, or a Cortex-M4 whose FPU is left off: about eight times the
# oscillator's cost of toolchain-cortex-m4f.cmake (docs/firmware.md). The
# Cortex-M0 has toolchain-cortex-m0.cmake.
set(FIRMWARE_CPU_FLAGS "-mcpu=cortex-m4 -mthumb -mfloat-abi=soft")
set(FIRMWARE_MEMORY mps2-an386.ld)
set(FIRMWARE_QEMU "qemu-system-arm -M mps2-an386")
include("${CMAKE_CURRENT_LIST_DIR}/arm-none-eabi.cmake")
