// Notes: their frequency, and a list of them as the command line gives it,
// MIDI numbers or frequencies in Hz. What wavebank render plays, and what
// its tests and the benchmark measure at.
#ifndef WAVEBANK_NOTES_H
#define WAVEBANK_NOTES_H

#include <string>
#include <vector>

// The frequency of a MIDI note, whole or not: A4 = 69 = 440 Hz, twelve
// equal steps to the octave.
double midi_note_frequency(double note);

// A note to play: its frequency, and the number that gave it, as a
// message shows it.
struct Note {
    double hz = 0;
    std::string given;   // "69", "69.5", "441.5"
    bool in_hz = false;  // given as a frequency, not a MIDI note
};

// How a message names a note: "69", "69.5", "441.5 Hz".
std::string note_name(const Note& n);

// The MIDI note `note`, named by its number.
Note midi_note(int note);

// "N[,N...]", each N a MIDI note from 0 to 127, a plain decimal (69,
// 69.5; option_number), added to *notes in the order given. False when
// the text is not such a list.
bool parse_notes(const char* text, std::vector<Note>* notes);

// "F[,F...]", each F a frequency in Hz above 0, a plain decimal (441.5),
// added to *notes in the order given. False when the text is not such a
// list. The Nyquist frequency of the rate is the caller's to check.
bool parse_frequencies(const char* text, std::vector<Note>* notes);

#endif
