# What a RISC-V toolchain file needs beside its FIRMWARE_CPU_FLAGS,
# FIRMWARE_MEMORY and FIRMWARE_QEMU (toolchain-rv32imac.cmake): a hart
# without an operating system, with Debian's gcc-riscv64-unknown-elf (which
# builds 32-bit code too) and picolibc-riscv64-unknown-elf. wavetab and
# wavebank still run on the build machine.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR riscv32)
set(CMAKE_C_COMPILER riscv64-unknown-elf-gcc)
set(CMAKE_CXX_COMPILER riscv64-unknown-elf-g++)
# The chip's own start-up: the stack, the trap vector, and the semihosting
# sequence.
set(FIRMWARE_START board-riscv.cpp)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
# picolibc's specs give its headers to the compiler and its library, built
# for the same -march and -mabi, to the linker.
set(CMAKE_C_FLAGS_INIT "${FIRMWARE_CPU_FLAGS} --specs=picolibc.specs -ffunction-sections -fdata-sections")
set(CMAKE_CXX_FLAGS_INIT "${FIRMWARE_CPU_FLAGS} --specs=picolibc.specs -ffunction-sections -fdata-sections -fno-exceptions -fno-rtti")
# The program brings its own start-up. No linker relaxation: it would reach
# small data through gp, which the start-up then has to set.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-nostartfiles -Wl,--gc-sections -Wl,--no-relax")
# Linked by the C driver, as on the Cortex-M: nothing of libstdc++ is used.
set(CMAKE_CXX_LINK_EXECUTABLE
  "riscv64-unknown-elf-gcc <FLAGS> <CMAKE_CXX_LINK_FLAGS> <LINK_FLAGS> <OBJECTS> -o <TARGET> <LINK_LIBRARIES>")
