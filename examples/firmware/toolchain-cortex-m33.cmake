# Cortex-M33 (v8-M mainline, an RP2350's Arm cores) with its single-precision
# FPU (fpv5-sp-d16), floats passed in FPU registers; board-arm.cpp turns the
# FPU on. Run under QEMU's mps2-an505, in the secure state it starts in
# (mps2-an505.ld).
set(FIRMWARE_CPU_FLAGS "-mcpu=cortex-m33 -mthumb -mfloat-abi=hard -mfpu=fpv5-sp-d16")
set(FIRMWARE_MEMORY mps2-an505.ld)
set(FIRMWARE_QEMU "qemu-system-arm -M mps2-an505")
include("${CMAKE_CURRENT_LIST_DIR}/arm-none-eabi.cmake")
