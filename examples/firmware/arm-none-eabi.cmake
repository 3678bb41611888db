# What the Cortex-M toolchain files share: a Cortex-M without an operating
# system, with Debian's gcc-arm-none-eabi and libnewlib-arm-none-eabi. Each
# sets FIRMWARE_CPU_FLAGS, FIRMWARE_MEMORY and FIRMWARE_QEMU first (see
# toolchain-cortex-m0.cmake). wavetab and wavebank still run on the build
# machine: the wavetab package found is the build machine's.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_C_COMPILER arm-none-eabi-gcc)
set(CMAKE_CXX_COMPILER arm-none-eabi-g++)
# The chip's own start-up: the vector table, and BKPT for semihosting.
set(FIRMWARE_START board-arm.cpp)
# No operating system to link a test program for.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
# The CPU and float flags go to the compiler and the linker alike: the
# linker picks newlib and libgcc for the same float ABI from them (a
# hard-float object linked with the soft-float libraries fails to link).
set(CMAKE_C_FLAGS_INIT "${FIRMWARE_CPU_FLAGS} -ffunction-sections -fdata-sections")
set(CMAKE_CXX_FLAGS_INIT "${FIRMWARE_CPU_FLAGS} -ffunction-sections -fdata-sections -fno-exceptions -fno-rtti")
# The program brings its own start-up code.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-nostartfiles -Wl,--gc-sections")
# Linked by the C driver: the program uses nothing of libstdc++, which
# Debian packages apart (libstdc++-arm-none-eabi-newlib). newlib's nosys
# stubs, grouped with the C library, stand in for the system calls nothing
# here makes.
set(CMAKE_CXX_LINK_EXECUTABLE
  "arm-none-eabi-gcc <FLAGS> <CMAKE_CXX_LINK_FLAGS> <LINK_FLAGS> <OBJECTS> -o <TARGET> <LINK_LIBRARIES> -Wl,--start-group -lc -lnosys -Wl,--end-group")
