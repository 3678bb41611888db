/*
 * Splits a namespace name at each "::" into its parts, in order, and gives no parts for an empty
 * name.
 */
#include "out/cpp_names.h"

std::vector<std::string> namespace_parts(const std::string& name_space) {
    std::vector<std::string> parts;
    if (name_space.empty()) return parts;
    size_t start = 0;
    for (;;) {
        size_t sep = name_space.find("::", start);
        // For "a::" this gives "a" and then an empty part. With npos as the length, substr takes
        // the rest of the string.
        parts.push_back(name_space.substr(start, sep == std::string::npos ? sep : sep - start));
        if (sep == std::string::npos) return parts;
        start = sep + 2;
    }
}
