// What the program prints, the same on the board and on this machine.
#ifndef FIRMWARE_REPORT_H
#define FIRMWARE_REPORT_H

// Writes each wave's name, the sum of its values and its first values, then
// two waves found by name, a line at a time through `put`.
void report(void (*put)(const char* text));

#endif
