#include "sound/notes.h"

#include <math.h>

double midi_note_frequency(int note) { return 440.0 * pow(2.0, (note - 69) / 12.0); }

bool parse_notes(const char* text, std::vector<int>* notes) {
    const char* p = text;
    for (;;) {
        int n = 0, digits = 0;
        while (*p >= '0' && *p <= '9' && digits < 4) n = n * 10 + (*p++ - '0'), ++digits;
        if (digits == 0 || n > 127) return false;
        notes->push_back(n);
        if (*p == '\0') return true;
        if (*p++ != ',') return false;
    }
}
