# What the Cortex-M toolchain files share: Debian's gcc-arm-none-eabi and
# libnewlib-arm-none-eabi. Each sets FIRMWARE_CPU_FLAGS, FIRMWARE_MEMORY and
# FIRMWARE_QEMU first (see toolchain-cortex-m0.cmake); the rest is
# bare-metal.cmake's.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(FIRMWARE_TOOLS arm-none-eabi)
# The chip's own start-up: the vector table, and BKPT for semihosting.
set(FIRMWARE_START board-arm.cpp)
# newlib's nosys stubs, grouped with the C library, stand in for the
# system calls nothing here makes.
set(FIRMWARE_LINK_TAIL "-Wl,--start-group -lc -lnosys -Wl,--end-group")
include("${CMAKE_CURRENT_LIST_DIR}/bare-metal.cmake")
