# Cortex-M4F: the Cortex-M4 with its single-precision FPU in use, floats
# passed in FPU registers (-mfloat-abi=hard). The start-up code
# (board-arm.cpp) turns the FPU on before any float is touched; a program
# built with this file and started without that faults at its first float
# instruction.
set(FIRMWARE_CPU_FLAGS "-mcpu=cortex-m4 -mthumb -mfloat-abi=hard -mfpu=fpv4-sp-d16")
set(FIRMWARE_MEMORY mps2-an386.ld)
set(FIRMWARE_QEMU "qemu-system-arm -M mps2-an386")
include("${CMAKE_CURRENT_LIST_DIR}/arm-none-eabi.cmake")
