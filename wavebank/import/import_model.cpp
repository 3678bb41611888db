/*
 * Formats one note line and appends it to a run's notes.
 */
#include "import/import_model.h"

#include "cli/shown.h"

void say_later(std::string* notes, const std::string& what, const std::string& text) {
    *notes += "wavebank: " + shown(what.data(), what.size()) + ": " + text + "\n";
}
