/* The memory of QEMU's mps2-an505 (Cortex-M33 with TrustZone). The core
   starts in its secure state, at the vector table at 0x10000000 (its
   INITSVTOR): the secure alias of the 4 MB SSRAM that the non-secure side
   sees at 0. A secure program runs from secure addresses, so RAM too is a
   secure alias: 0x38000000, of the 2 MB SSRAM seen at 0x28000000. The sizes
   are the example's mid-sized part's (mps2-an386.ld); an RP2350 has 520 KB
   of RAM and its flash outside the chip. */
MEMORY
{
  FLASH (rx) : ORIGIN = 0x10000000, LENGTH = 256K
  RAM (rwx)  : ORIGIN = 0x38000000, LENGTH = 64K
}
INCLUDE sections.ld
