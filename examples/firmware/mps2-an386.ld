/* The memory of QEMU's mps2-an386 (Cortex-M4), used as a microcontroller's:
   code, read-only data and the start-up copy of .data in "flash" at 0,
   variables in RAM at 0x20000000, the stack at the top of RAM.

   Your part's sizes go here, and only here: 256 KB of flash and 64 KB of
   RAM are those of a mid-sized Cortex-M4 (an STM32F401RC, say). The board
   QEMU emulates has 4 MB at each address, so under QEMU they may grow to
   4M. A program that does not fit fails to link, naming the region that
   overflowed. */
MEMORY
{
  FLASH (rx) : ORIGIN = 0x00000000, LENGTH = 256K
  RAM (rwx)  : ORIGIN = 0x20000000, LENGTH = 64K
}
ENTRY(reset_handler)

SECTIONS
{
  .isr_vector : { KEEP(*(.isr_vector)) } > FLASH
  .text : { *(.text*) } > FLASH
  .rodata : { *(.rodata*) } > FLASH
  .ARM.exidx : { *(.ARM.exidx*) } > FLASH
  .init_array : {
    init_array_start = .;
    KEEP(*(SORT(.init_array.*)))
    KEEP(*(.init_array))
    init_array_end = .;
  } > FLASH
  .data : {
    data_start = .;
    *(.data*)
    data_end = .;
  } > RAM AT > FLASH
  data_load = LOADADDR(.data);
  .bss (NOLOAD) : {
    bss_start = .;
    *(.bss*)
    *(COMMON)
    bss_end = .;
  } > RAM
  stack_top = ORIGIN(RAM) + LENGTH(RAM);
}
