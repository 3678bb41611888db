/* The memory of QEMU's mps2-an386 (Cortex-M4), used as a microcontroller's:
   flash at 0, RAM at 0x20000000 (sections.ld says what goes where).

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
INCLUDE sections.ld
