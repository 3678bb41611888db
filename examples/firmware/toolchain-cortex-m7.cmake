# Cortex-M7 with its FPU of single and double precision (fpv5-d16, as QEMU's
# Cortex-M7 and an STM32H7 or a Teensy 4 have it), floats passed in FPU
# registers; board-arm.cpp turns the FPU on. Run under QEMU's mps2-an500.
set(FIRMWARE_CPU_FLAGS "-mcpu=cortex-m7 -mthumb -mfloat-abi=hard -mfpu=fpv5-d16")
set(FIRMWARE_MEMORY mps2-an500.ld)
set(FIRMWARE_QEMU "qemu-system-arm -M mps2-an500")
include("${CMAKE_CURRENT_LIST_DIR}/arm-none-eabi.cmake")
