/* The memory of QEMU's microbit (the nRF51822's Cortex-M0): 256 KB of flash
   at 0 and 16 KB of RAM at 0x20000000, all the chip has. The program's RAM
   is its stack and whatever a table without --const copies there; an
   RP2040 (Cortex-M0+, the same instructions) has 264 KB of RAM and its
   flash outside the chip. */
MEMORY
{
  FLASH (rx) : ORIGIN = 0x00000000, LENGTH = 256K
  RAM (rwx)  : ORIGIN = 0x20000000, LENGTH = 16K
}
INCLUDE sections.ld
