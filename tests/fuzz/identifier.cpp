// wavebank header turns wave names, which are file names anyone may give,
// into C++ identifiers, and takes a namespace from the command line. Every
// identifier it makes, and every namespace it accepts, must be one a
// compiler takes in any mode from C++11 to C++20 without reserving it: only
// [A-Za-z0-9_], not starting with a digit, no "__" anywhere, no '_' and a
// capital at the front, not a keyword or alternative token. The keywords
// are listed here again, from the standard, rather than taken from the
// code under test.
//
// The input is names separated by NUL bytes, each taken as a wave name and,
// where it is one, as a wave file's name; the first also serves as the
// namespace. The waves of the file names make a bank whose header is
// written too.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <set>
#include <string>
#include <vector>

#include "finding.h"
#include "output/cpp_header.h"
#include "listing.h"
#include "names.h"

namespace {

// C++20's keywords and alternative tokens, and the keyword and macros the
// GNU modes of g++ and clang++ add on this machine (typeof, linux, unix).
const std::set<std::string> keywords = {
    "typeof", "linux", "unix",
    "alignas", "alignof", "and", "and_eq", "asm", "auto", "bitand", "bitor", "bool", "break", "case",
    "catch", "char", "char8_t", "char16_t", "char32_t", "class", "compl", "concept", "const",
    "consteval", "constexpr", "constinit", "const_cast", "continue", "co_await", "co_return",
    "co_yield", "decltype", "default", "delete", "do", "double", "dynamic_cast", "else", "enum",
    "explicit", "export", "extern", "false", "float", "for", "friend", "goto", "if", "inline", "int",
    "long", "mutable", "namespace", "new", "noexcept", "not", "not_eq", "nullptr", "operator", "or",
    "or_eq", "private", "protected", "public", "register", "reinterpret_cast", "requires", "return",
    "short", "signed", "sizeof", "static", "static_assert", "static_cast", "struct", "switch",
    "template", "this", "thread_local", "throw", "true", "try", "typedef", "typeid", "typename",
    "union", "unsigned", "using", "virtual", "void", "volatile", "wchar_t", "while", "xor", "xor_eq",
};

[[noreturn]] void die(const std::string& what, const std::string& input, const std::string& got) {
    fuzz_finding("identifier", what + ": from \"" + input + "\": \"" + got + "\"");
}

// Why `id` is no identifier a program may declare; null when it is one.
const char* identifier_fault(const std::string& id) {
    if (id.empty()) return "empty";
    if (id[0] >= '0' && id[0] <= '9') return "starts with a digit";
    for (unsigned char c : id)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
            return "a byte outside [A-Za-z0-9_]";
    if (id.find("__") != std::string::npos) return "reserved: holds \"__\"";
    if (id.size() >= 2 && id[0] == '_' && id[1] >= 'A' && id[1] <= 'Z') return "reserved: '_' and a capital";
    if (keywords.count(id)) return "a keyword";
    return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> parts;
    const char* p = reinterpret_cast<const char*>(data);
    size_t start = 0;
    for (size_t i = 0; i <= size; ++i) {
        if (i == size || p[i] == '\0') {
            parts.emplace_back(p + start, i - start);
            start = i + 1;
        }
    }

    // Each part as a wave name, and as the file name that gives one.
    Bank bank;
    bank.length = 4;
    for (const std::string& part : parts) {
        // A wave name is never empty: a file name that starts with '.' is
        // no wave file.
        if (part.empty()) continue;
        std::string id = wave_identifier(part);
        if (const char* why = identifier_fault(id)) die(std::string("wave_identifier: ") + why, part, id);
        if (part.find('/') != std::string::npos || wave_entry(part.data(), part.size(), entry_file) == entry_skip ||
            bank.waves.size() >= 16)
            continue;
        std::vector<char> name(part.size() + 1);
        size_t len = wave_name(part.data(), part.size(), name.data());
        std::string wave(name.data(), len);
        id = wave_identifier(wave);
        if (const char* why = identifier_fault(id)) die(std::string("wave_identifier: ") + why, wave, id);
        BankWave w;
        w.file = part;
        w.name = wave;
        w.parsed = true;
        w.count = 4;
        bank.waves.push_back(w);
    }

    // A namespace taken is one of identifiers joined by "::".
    const std::string& ns = parts[0];
    bool ns_ok = namespace_name_ok(ns);
    if (ns_ok) {
        size_t at = 0;
        for (;;) {
            size_t next = ns.find("::", at);
            std::string part = ns.substr(at, next == std::string::npos ? std::string::npos : next - at);
            if (const char* why = identifier_fault(part)) die(std::string("namespace_name_ok took it: ") + why, ns, part);
            if (next == std::string::npos) break;
            at = next + 2;
        }
    }

    int first = -1, second = -1;
    if (!bank.waves.empty() && identifiers_distinct(bank, &first, &second)) {
        HeaderSettings settings;
        settings.name_space = ns_ok ? ns : "";
        std::string text = header_text(bank, settings);
        if (text.empty()) die("header_text gave nothing", ns, "");
    } else if (!bank.waves.empty()) {
        if (first < 0 || first >= second || second >= static_cast<int>(bank.waves.size()))
            die("identifiers_distinct named no two waves", ns, std::to_string(first) + "," + std::to_string(second));
        if (wave_identifier(bank.waves[first].name) != wave_identifier(bank.waves[second].name))
            die("identifiers_distinct named two waves of different identifiers", bank.waves[first].name,
                bank.waves[second].name);
    }
    return 0;
}
