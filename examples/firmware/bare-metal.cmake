# What every toolchain file shares, through its family's file
# (arm-none-eabi.cmake, riscv64-unknown-elf.cmake), which sets first:
#   FIRMWARE_TOOLS      the cross tools' prefix (arm-none-eabi)
#   FIRMWARE_START      the chip's own start-up (board-arm.cpp)
#   FIRMWARE_C_LIBRARY  flags that pick the C library, if any
#   FIRMWARE_LINK       linker flags of its own, if any
#   FIRMWARE_LINK_TAIL  what ends the link line: the C library and the rest
# A chip without an operating system; wavetab and wavebank still run on
# the build machine: the wavetab package found is the build machine's.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_C_COMPILER ${FIRMWARE_TOOLS}-gcc)
set(CMAKE_CXX_COMPILER ${FIRMWARE_TOOLS}-g++)
# No operating system to link a test program for.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
# The CPU and float flags go to the compiler and the linker alike: the
# linker picks the C library and libgcc built for the same float ABI from
# them (a hard-float object linked with the soft-float libraries fails to
# link).
set(CMAKE_C_FLAGS_INIT "${FIRMWARE_CPU_FLAGS} ${FIRMWARE_C_LIBRARY} -ffunction-sections -fdata-sections")
set(CMAKE_CXX_FLAGS_INIT "${FIRMWARE_CPU_FLAGS} ${FIRMWARE_C_LIBRARY} -ffunction-sections -fdata-sections -fno-exceptions -fno-rtti")
# The program brings its own start-up code.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-nostartfiles -Wl,--gc-sections ${FIRMWARE_LINK}")
# Linked by the C driver: the program uses nothing of libstdc++, which
# Debian packages apart (libstdc++-arm-none-eabi-newlib), or not at all.
set(CMAKE_CXX_LINK_EXECUTABLE
  "${FIRMWARE_TOOLS}-gcc <FLAGS> <CMAKE_CXX_LINK_FLAGS> <LINK_FLAGS> <OBJECTS> -o <TARGET> <LINK_LIBRARIES> ${FIRMWARE_LINK_TAIL}")
