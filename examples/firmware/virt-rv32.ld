/* The memory of QEMU's virt machine as a 32-bit RISC-V microcontroller's:
   QEMU starts the hart at 0x80000000, the start of its RAM (-bios none), so
   "flash" is there and RAM after it. The sizes are the example's mid-sized
   part's (mps2-an386.ld); an RP2350 has 520 KB of RAM and its flash outside
   the chip. */
MEMORY
{
  FLASH (rx) : ORIGIN = 0x80000000, LENGTH = 256K
  RAM (rwx)  : ORIGIN = 0x80100000, LENGTH = 64K
}
INCLUDE sections.ld
