/* The memory of QEMU's mps2-an500 (Cortex-M7): its map is the AN386's,
   flash at 0 and RAM at 0x20000000, 4 MB at each under QEMU. The sizes are
   the example's mid-sized part's, as mps2-an386.ld states them; a Cortex-M7
   part (an STM32H7, a Teensy 4's i.MX RT1062) has far more of both. */
MEMORY
{
  FLASH (rx) : ORIGIN = 0x00000000, LENGTH = 256K
  RAM (rwx)  : ORIGIN = 0x20000000, LENGTH = 64K
}
INCLUDE sections.ld
