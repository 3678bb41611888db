/* Where each part of the program goes, for every chip: its memory file
   (mps2-an386.ld and the others, named by its toolchain file) states the
   FLASH and RAM regions and includes this. Code, read-only data and the
   start-up copy of .data in flash, variables in RAM, the stack at the top
   of RAM. The start-up (board-arm.cpp's vector table, board-riscv.cpp's
   first instructions) comes first: where the chip looks at reset. */
ENTRY(reset_handler)

SECTIONS
{
  .start : { KEEP(*(.isr_vector)) KEEP(*(.start)) } > FLASH
  .text : { *(.text*) } > FLASH
  .rodata : { *(.rodata*) *(.srodata*) } > FLASH
  .ARM.exidx : { *(.ARM.exidx*) } > FLASH
  .init_array : {
    init_array_start = .;
    KEEP(*(SORT(.init_array.*)))
    KEEP(*(.init_array))
    init_array_end = .;
  } > FLASH
  .data : {
    . = ALIGN(4);
    data_start = .;
    *(.data*)
    *(.sdata*)
    . = ALIGN(4);
    data_end = .;
  } > RAM AT > FLASH
  data_load = LOADADDR(.data);
  .bss (NOLOAD) : {
    . = ALIGN(4);
    bss_start = .;
    *(.bss*)
    *(.sbss*)
    *(COMMON)
    . = ALIGN(4);
    bss_end = .;
  } > RAM
  stack_top = ORIGIN(RAM) + LENGTH(RAM);
}
