#include "output/cpp_names.h"

#include <string.h>

namespace {

// Sorted by bytes, for a binary search; the list is shared with
// wavetab_generate, which checks NAMESPACE by it.
const char* const reserved_words[] = {
#include "../../cmake/reserved_words.inc"
};

bool identifier_byte(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// An identifier that is not a reserved word, nor reserved to the compiler
// and its library anywhere: none holds "__" or starts with '_' and a
// capital (__cplusplus, __null, __func__, __int128 and their kind are the
// compiler's own, and may be macros or keywords).
bool identifier_ok(const std::string& s) {
    if (s.empty() || (s[0] >= '0' && s[0] <= '9')) return false;
    for (unsigned char c : s)
        if (!identifier_byte(c)) return false;
    if (s.find("__") != std::string::npos || (s[0] == '_' && s.size() > 1 && s[1] >= 'A' && s[1] <= 'Z'))
        return false;
    return !reserved_word(s);
}

}  // namespace

std::vector<std::string> namespace_parts(const std::string& name_space) {
    std::vector<std::string> parts;
    if (name_space.empty()) return parts;
    size_t start = 0;
    for (;;) {
        size_t sep = name_space.find("::", start);
        parts.push_back(name_space.substr(start, sep == std::string::npos ? sep : sep - start));
        if (sep == std::string::npos) return parts;
        start = sep + 2;
    }
}

bool reserved_word(const std::string& word) {
    size_t lo = 0, hi = sizeof reserved_words / sizeof reserved_words[0];
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        int c = strcmp(word.c_str(), reserved_words[mid]);
        if (c == 0) return true;
        if (c < 0)
            hi = mid;
        else
            lo = mid + 1;
    }
    return false;
}

std::string wave_identifier(const std::string& wave_name) {
    std::string id;
    if (!wave_name.empty() && wave_name[0] >= '0' && wave_name[0] <= '9') id += '_';
    for (unsigned char c : wave_name) {
        char k = !identifier_byte(c) ? '_' : c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
        // Two '_' in a row would make the identifier the compiler's (a
        // letter outside ASCII is two bytes or more): a run is one.
        if (k == '_' && !id.empty() && id.back() == '_') continue;
        id += k;
    }
    if (id.empty() || reserved_word(id)) id += '_';
    return id;
}

bool namespace_name_ok(const std::string& ns) {
    std::vector<std::string> parts = namespace_parts(ns);
    if (parts.empty()) return false;
    for (const std::string& part : parts)
        if (!identifier_ok(part)) return false;
    // At the outermost level a leading '_' is the compiler's too, and std
    // (std2 and on) and posix are the standard library's.
    const std::string& outer = parts[0];
    if (outer[0] == '_' || outer == "posix") return false;
    return outer.compare(0, 3, "std") != 0 || outer.find_first_not_of("0123456789", 3) != std::string::npos;
}
