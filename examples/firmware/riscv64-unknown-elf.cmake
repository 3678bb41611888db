# What a RISC-V toolchain file needs beside its FIRMWARE_CPU_FLAGS,
# FIRMWARE_MEMORY and FIRMWARE_QEMU (toolchain-rv32imac.cmake): Debian's
# gcc-riscv64-unknown-elf (which builds 32-bit code too) and
# picolibc-riscv64-unknown-elf; the rest is bare-metal.cmake's.
set(CMAKE_SYSTEM_PROCESSOR riscv32)
set(FIRMWARE_TOOLS riscv64-unknown-elf)
# The chip's own start-up: the stack, the trap vector, and the semihosting
# sequence.
set(FIRMWARE_START board-riscv.cpp)
# picolibc where Debian puts it: its headers to the compiler, and to the
# linker its library built for FIRMWARE_CPU_FLAGS' -march and -mabi (the
# folder gcc names for them) with libgcc, in place of the toolchain's own
# libraries. Its thread-local data is the program's own (local-exec), as
# there is no loader.
set(picolibc /usr/lib/picolibc/riscv64-unknown-elf)
separate_arguments(cpu_flags UNIX_COMMAND "${FIRMWARE_CPU_FLAGS}")
execute_process(COMMAND riscv64-unknown-elf-gcc ${cpu_flags} -print-multi-directory
  OUTPUT_VARIABLE picolibc_folder OUTPUT_STRIP_TRAILING_WHITESPACE)
set(FIRMWARE_C_LIBRARY "-isystem ${picolibc}/include -ftls-model=local-exec")
# No linker relaxation: it would reach small data through gp, which the
# start-up then has to set.
set(FIRMWARE_LINK "-Wl,--no-relax -nodefaultlibs -L${picolibc}/lib/${picolibc_folder}")
set(FIRMWARE_LINK_TAIL "-Wl,--start-group -lc -lgcc -Wl,--end-group")
include("${CMAKE_CURRENT_LIST_DIR}/bare-metal.cmake")
