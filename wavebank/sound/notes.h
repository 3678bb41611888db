// What wavebank render shares with its tests and the benchmark.
#ifndef WAVEBANK_RENDER_H
#define WAVEBANK_RENDER_H

// The frequency of a MIDI note: A4 = 69 = 440 Hz, twelve equal steps to
// the octave.
double midi_note_frequency(int note);

#endif
