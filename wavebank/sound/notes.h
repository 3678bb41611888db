// MIDI notes: their frequency, and a list of them as the command line gives
// it. What wavebank render plays, and what its tests and the benchmark
// measure at.
#ifndef WAVEBANK_NOTES_H
#define WAVEBANK_NOTES_H

#include <vector>

// The frequency of a MIDI note: A4 = 69 = 440 Hz, twelve equal steps to
// the octave.
double midi_note_frequency(int note);

// "N[,N...]", each N a MIDI note from 0 to 127 in at most four digits,
// added to *notes in the order given. False when the text is not such a
// list.
bool parse_notes(const char* text, std::vector<int>* notes);

#endif
