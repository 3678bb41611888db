// What the program prints, the same on the board and on this machine.
#ifndef FIRMWARE_REPORT_H
#define FIRMWARE_REPORT_H

// Writes each wave's name, the sum of its values and its first values, then
// the wave named by FIRMWARE_WAVE if the build gives one, a line at a time
// through `put`.
void report(void (*put)(const char* text));

// Plays notes through the oscillator from the notes' bank, its first wave
// and its last, then one sweep of its waves as the frames of a wavetable,
// and writes what came out: the level, a hash of the samples and some of
// them.
void play_notes(void (*put)(const char* text));

// Decimal text of v, in *room.
const char* decimal(long v, char (&room)[24]);

#endif
