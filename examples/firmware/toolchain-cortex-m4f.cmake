# Cortex-M4F: the Cortex-M4 with its single-precision FPU in use, floats
# passed in FPU registers (-mfloat-abi=hard). The start-up code
# (board.cpp) turns the FPU on before any float is touched; a program
# built with this file and started without that faults at its first float
# instruction.
set(FIRMWARE_CPU_FLAGS "-mcpu=cortex-m4 -mthumb -mfloat-abi=hard -mfpu=fpv4-sp-d16")
include("${CMAKE_CURRENT_LIST_DIR}/arm-none-eabi.cmake")
