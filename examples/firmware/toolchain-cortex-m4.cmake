# Cortex-M4 with floats done in software (libgcc's routines), as on a
# Cortex-M3, or a Cortex-M4 whose FPU is left off: about eight times the
# oscillator's cost of toolchain-cortex-m4f.cmake (docs/firmware.md). For
# a Cortex-M3 or M0, change -mcpu to cortex-m3 or cortex-m0.
set(FIRMWARE_CPU_FLAGS "-mcpu=cortex-m4 -mthumb -mfloat-abi=soft")
include("${CMAKE_CURRENT_LIST_DIR}/arm-none-eabi.cmake")
