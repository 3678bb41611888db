// wavebank header [DIR] [-o FILE] [--const] [--namespace NS] [--depfile FILE]:
// the C++ header of a bank, for the program that compiles its table. A bank
// that check finds fault with gets no header: its indices and length would
// describe a table the compiler does not see.
#include "out/cpp_header.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "out/cpp_names.h"
#include "bank/findings.h"
#include "bank/read_bank.h"
#include "cli/shown.h"
#include "verbs/verbs.h"
#include "listing.h"
#include "out/place_files.h"
#include "platform.h"
#include "system/system.h"

namespace {

enum { opt_output, opt_const, opt_namespace, opt_depfile, opt_levels };

const OptionRule header_options[] = {
    {opt_output, "-o", "--output", "a file name", false},
    {opt_const, nullptr, "--const", nullptr, false},
    {opt_namespace, nullptr, "--namespace", "a namespace name", false},
    {opt_depfile, nullptr, "--depfile", "a file name", false},
    {opt_levels, nullptr, "--levels", nullptr, false},
};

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

// The header guard: WAVEBANK_BANK_H, or for a namespace each part after its
// length, "synth::tables" -> WAVEBANK_BANK_5synth6tables_H. A part never
// starts with a digit, so the lengths make the guards of two namespaces
// differ whenever the namespaces do, letter case included ("a_::b" and
// "a::_b" too); and since no part holds "__", neither does the guard.
std::string guard_of(const std::string& ns) {
    std::string g = "WAVEBANK_BANK_";
    for (const std::string& part : namespace_parts(ns)) g += std::to_string(part.size()) + part;
    if (!ns.empty() && g.back() != '_') g += '_';
    return g + "H";
}

// One line of the header, and the comment above it ("" for none).
struct Line {
    std::string comment;
    std::string text;
};

void put_lines(std::string* out, const std::vector<Line>& lines) {
    for (const Line& l : lines) {
        if (!l.comment.empty()) *out += "// " + l.comment + "\n";
        *out += l.text + "\n";
    }
}

Line constant(const std::string& comment, const std::string& name, size_t value) {
    return Line{comment, "constexpr int " + name + " = " + std::to_string(value) + ";"};
}

// A name in the dependency syntax, as GNU Make and Ninja both read it back:
// ' ', '#' and ':' after a backslash (with the backslashes right before a
// space doubled, since both halve them there), '$' doubled, the rest as it
// is. Returns false, with *fault, for a name they do not both read as
// itself: Make ends a rule's names at ';' and '|', globs '*', '?' and '[',
// takes "lib(member)" for an archive, a target holding '%' for a pattern
// and one holding '=' for a variable; Ninja ends a name at a control byte
// and at & ' " ` ^ < >; and the two read a backslash before '#' or ':', or
// at a name's end, each its own way.
bool make_escaped(const std::string& name, bool target, std::string* out, std::string* fault) {
    std::string e;
    for (size_t i = 0; i < name.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        const char* refused = c < 0x20 || c == 0x7f ? "a control character"
                              : strchr(";|*?[&'\"`^<>", c)   ? ""
                              : target && (c == '%' || c == '=') ? ""
                                                                 : nullptr;
        if (c == '\\' && (i + 1 == name.size() || name[i + 1] == '#' || name[i + 1] == ':'))
            refused = i + 1 == name.size() ? "a backslash at its end" : "a backslash before '#' or ':'";
        if (refused) {
            *fault = *refused ? refused : "'" + std::string(1, static_cast<char>(c)) + "'";
            return false;
        }
        if (c == ' ') {
            size_t k = e.size();
            while (k > 0 && e[k - 1] == '\\') --k;
            e.append(e.size() - k, '\\');
        }
        if (c == ' ' || c == '#' || c == ':') e += '\\';
        if (c == '$') e += '$';
        e += static_cast<char>(c);
    }
    if (!name.empty() && name.back() == ')' && name.find('(') != std::string::npos) {
        *fault = "a name that ends in ')' after a '('";
        return false;
    }
    *out = e;
    return true;
}

// Where the command line says to write, and what.
struct Command {
    const char* dir = nullptr;
    const char* output = nullptr;   // null: standard output
    const char* depfile = nullptr;
    HeaderSettings settings;
};

}  // namespace

const VerbRules header_rules = {
    "header", "usage: wavebank header [DIR] [-o FILE] [--const] [--namespace NS] [--depfile FILE] [--levels]\n",
    header_options, sizeof header_options / sizeof header_options[0]};

// Whether two paths name one file of one folder, however the folder is
// named ("out/x" and "./out/../out/x").
bool same_file(const char* a, const char* b) {
    std::string a_folder, a_name, b_folder, b_name;
    split_path(a, &a_folder, &a_name);
    split_path(b, &b_folder, &b_name);
    if (a_name != b_name) return false;
    bool folder = false;
    EntryId x, y;
    int error = 0;
    if (!path_look(a_folder.c_str(), &folder, &x, &error) || !path_look(b_folder.c_str(), &folder, &y, &error))
        return a_folder == b_folder;
    return x == y;
}

namespace {

// Reads the command line into *c. Returns the exit status when it ends the
// run (--help, a usage error), -1 to go on.
int parse(int argc, char** argv, CommandLine* args, Command* c) {
    int status = parse_command_line(header_rules, argc, argv, args);
    if (status >= 0) return status;
    bool ns_given = false;
    std::string ns;
    for (const GivenOption& o : args->options) {
        if (o.id == opt_output) c->output = o.value.c_str();
        if (o.id == opt_depfile) c->depfile = o.value.c_str();
        if (o.id == opt_const) c->settings.const_tables = true;
        if (o.id == opt_levels) c->settings.levels = true;
        if (o.id == opt_namespace) {
            ns_given = true;
            ns = o.value;
        }
    }
    if (args->operands.size() > 1) return usage_error(header_rules, "one folder at most");
    if (!args->operands.empty()) c->dir = args->operands[0].c_str();
    if (ns_given && !namespace_name_ok(ns))
        return usage_error(header_rules, "--namespace " + shown(ns.data(), ns.size()) + ": not a C++ namespace name");
    if (c->depfile && !c->output)
        return usage_error(header_rules, "--depfile needs -o: the rule names the header it is for");
    if (c->depfile && same_file(c->output, c->depfile))
        return usage_error(header_rules, "-o and --depfile name one file: the rule would replace the header");
    c->settings.name_space = ns;
    c->settings.dir = c->dir;
    return -1;
}

}  // namespace

// In two folders the depfile (the later) goes first: should the header
// then fail, the new depfile only names what the next run reads.
int place_outputs(const std::vector<std::pair<const char*, const std::string*>>& files) {
    struct Group {
        std::string folder;
        std::vector<std::string> names;
        std::vector<size_t> of;  // index into files
    };
    std::vector<Group> groups;
    for (size_t k = files.size(); k-- > 0;) {
        std::string folder, name;
        split_path(files[k].first, &folder, &name);
        if (name.empty()) return fail(files[k].first, error_text(EISDIR));
        Group* g = nullptr;
        for (Group& each : groups)
            if (each.folder == folder) g = &each;
        if (!g) {
            groups.push_back(Group{folder, {}, {}});
            g = &groups.back();
        }
        g->names.push_back(name);
        g->of.push_back(k);
    }
    for (const Group& g : groups) {
        std::vector<std::string> data;
        for (size_t j : g.of) data.push_back(*files[j].second);
        std::string what, reason;
        if (!place_files(g.folder, g.names, data, &what, &reason)) return fail(what, reason);
    }
    return 0;
}

int bank_depfile(const char* dir, const Bank& bank, const char* output, std::string* text) {
    // What the output was made from: the folder, whose time stamp changes
    // when a wave file comes or goes, and every wave file.
    std::vector<std::string> deps = {path_folder(dir)};
    for (const BankWave& w : bank.waves) deps.push_back(path_in(dir, w.file));
    std::string refused, fault;
    if (!depfile_text(output, deps, text, &refused, &fault))
        return fail(refused, "holds " + fault +
                                 ", which Make and Ninja do not both read in a dependency file (rename "
                                 "it, or leave out --depfile)");
    return -1;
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

bool header_declares(const std::string& identifier, const std::string& ns) {
    static const char* const own[] = {"frames", "table", "wave", "wave_count", "wave_length", "wave_levels", "waves"};
    for (const char* name : own)
        if (identifier == name) return true;
    for (const std::string& part : namespace_parts(ns))
        if (identifier == part) return true;
    return false;
}

namespace {

// Whether the names name(0) to name(count - 1) all get identifiers of their
// own; else the first two that share one, by index.
template <class Name>
bool names_distinct(size_t count, Name name, int* first, int* second) {
    std::map<std::string, int> seen;
    for (size_t k = 0; k < count; ++k) {
        auto placed = seen.emplace(wave_identifier(name(k)), static_cast<int>(k));
        if (!placed.second) {
            *first = placed.first->second;
            *second = static_cast<int>(k);
            return false;
        }
    }
    return true;
}

}  // namespace

bool identifiers_distinct(const Bank& bank, int* first, int* second) {
    return names_distinct(bank.waves.size(), [&](size_t k) { return bank.waves[k].name; }, first, second);
}

bool table_identifiers_distinct(const Bank& bank, int* first, int* second) {
    return names_distinct(bank.tables.size(), [&](size_t t) { return bank.tables[t].name; }, first, second);
}

std::string header_text(const Bank& bank, const HeaderSettings& settings) {
    const char* dir = path_folder(settings.dir);
    const std::string guard = guard_of(settings.name_space);
    // The folder is quoted, so that no backslash can end the comment's line
    // and carry the comment over the next one.
    std::string out = "// Generated by wavebank header from \"" + shown(dir, strlen(dir)) +
                      "\"; do not edit.\n";
    out += "#ifndef " + guard + "\n#define " + guard + "\n\n";
    if (settings.levels) out += "#include <wavetab/oscillator.h>\n\n";
    // One namespace a line, not "namespace a::b", which needs C++17.
    const std::vector<std::string> parts = namespace_parts(settings.name_space);
    for (const std::string& part : parts) out += "namespace " + part + " {\n";
    if (!parts.empty()) out += "\n";

    const size_t named = bank.waves.size();
    put_lines(&out, {
        constant("Values in every wave: wave k starts at waves[k * wave_length].", "wave_length",
                 bank.length),
        constant("Waves in the table; the last name of wavenames, \"noise\", has none.", "wave_count", named),
    });
    out += "\n";

    std::vector<Line> indices;
    indices.push_back(Line{"Each wave's index, in table order: wave <name> starts at "
                           "waves[wave::<name> * wave_length].",
                           "namespace wave {"});
    for (size_t k = 0; k < named; ++k)
        indices.push_back(constant("", wave_identifier(bank.waves[k].name), k));
    indices.push_back(Line{"", "}  // namespace wave"});
    put_lines(&out, indices);
    out += "\n";
    // A bank without tables keeps the header it always had.
    if (!bank.tables.empty()) {
        std::vector<Line> tables;
        tables.push_back(Line{"Each table's frame 0: the frames of table <name> are waves table::<name> to "
                              "table::<name> + frames::<name> - 1.",
                              "namespace table {"});
        for (const BankTable& t : bank.tables) tables.push_back(constant("", wave_identifier(t.name), t.first));
        tables.push_back(Line{"", "}  // namespace table"});
        tables.push_back(Line{"How many frames each table has.", "namespace frames {"});
        for (const BankTable& t : bank.tables) tables.push_back(constant("", wave_identifier(t.name), t.frames));
        tables.push_back(Line{"", "}  // namespace frames"});
        put_lines(&out, tables);
        out += "\n";
    }
    put_lines(&out, {
        Line{"The table, defined by waves.cpp.",
             settings.const_tables ? "extern const short waves[];" : "extern short waves[];"},
    });
    if (settings.levels)
        put_lines(&out, {Line{"Every wave's band-limited levels, defined by the source wavebank levels writes: "
                              "wavetab::Oscillator::set_wave(wave_levels, wave::<name>) plays them.",
                              "extern const ::wavetab::Levels wave_levels;"}});

    if (!parts.empty()) out += "\n";
    for (size_t k = parts.size(); k-- > 0;) out += "}  // namespace " + parts[k] + "\n";
    out += "\n#endif\n";
    return out;
}

// GNU Make reads a rule line as the assignment of a target-specific
// variable when its first prerequisite holds '=' (no escape of Make's
// reads one as a name there, and Ninja keeps the backslash of "\="), when
// that first word is a modifier of an assignment (export, override, ...)
// and the next holds '=', or when the second word starts with an
// assignment operator ("=w.h", "+=w.h"). Elsewhere Make and Ninja both read
// '=' as itself. A first name holding '=' is refused; a modifier word, and
// a later name that starts with an operator, is written after "./", which
// both drop when they read the name.
bool depfile_text(const std::string& target, const std::vector<std::string>& deps, std::string* text,
                  std::string* refused, std::string* fault) {
    static const char* const modifiers[] = {"define", "export", "override", "private", "undefine", "unexport"};
    std::string name, why;
    if (!make_escaped(target, true, &name, &why)) {
        if (refused) *refused = target;
        if (fault) *fault = why;
        return false;
    }
    *text = name + ":";
    for (size_t k = 0; k < deps.size(); ++k) {
        const std::string& d = deps[k];
        bool ok = make_escaped(d, false, &name, &why);
        if (ok && k == 0 && d.find('=') != std::string::npos) {
            ok = false;
            why = "'='";
        }
        if (!ok) {
            if (refused) *refused = d;
            if (fault) *fault = why;
            return false;
        }
        bool dotted = false;
        if (k == 0)
            for (const char* m : modifiers) dotted = dotted || d == m;
        else
            dotted = !d.empty() && (d[0] == '=' || (d.size() > 1 && d[1] == '=' && strchr("+?!", d[0])));
        *text += " \\\n  " + (dotted ? "./" + name : name);
    }
    *text += "\n";
    return true;
}

int header_command(int argc, char** argv) {
    // A file-size limit must fail a write, not end the run.
    platform_start();
    CommandLine args;
    Command c;
    int status = parse(argc, argv, &args, &c);
    if (status >= 0) return status;

    for (const char* path : {c.output, c.depfile}) {
        std::string refused = path ? output_refusal(c.dir, path, ".hpp") : "";
        if (!refused.empty()) return fail(path, refused);
    }

    Bank bank;
    std::string reason;
    if (!read_bank(c.dir, &bank, &reason)) return fail(path_folder(c.dir), reason);
    std::string refused = refusal_line(c.dir, bank);
    if (!refused.empty()) {
        fprintf(stderr, "wavebank: %s\n", refused.c_str());
        return 1;
    }
    int first = 0, second = 0;
    if (!identifiers_distinct(bank, &first, &second)) {
        const BankWave& a = bank.waves[static_cast<size_t>(first)];
        const BankWave& b = bank.waves[static_cast<size_t>(second)];
        return fail(path_in(c.dir, b.file), "gives the identifier wave::" + wave_identifier(b.name) + ", as " +
                                                shown(a.file.data(), a.file.size()) +
                                                " does (rename one of the two)");
    }
    for (size_t k = 0; k < bank.waves.size(); ++k) {
        std::string id = wave_identifier(bank.waves[k].name);
        if (header_declares(id, c.settings.name_space))
            return fail(path_in(c.dir, bank.waves[k].file),
                        "gives the identifier wave::" + id + ", a name the header itself declares (rename it)");
    }
    if (!table_identifiers_distinct(bank, &first, &second)) {
        const BankTable& a = bank.tables[static_cast<size_t>(first)];
        const BankTable& b = bank.tables[static_cast<size_t>(second)];
        return fail(path_in(c.dir, bank.waves[static_cast<size_t>(b.first)].file),
                    "frame 0 of table " + shown(b.name.data(), b.name.size()) + ", which gets the identifier table::" +
                        wave_identifier(b.name) + ", as table " + shown(a.name.data(), a.name.size()) +
                        " does (rename the frames of one of the two tables)");
    }
    for (const BankTable& t : bank.tables) {
        std::string id = wave_identifier(t.name);
        if (header_declares(id, c.settings.name_space))
            return fail(path_in(c.dir, bank.waves[static_cast<size_t>(t.first)].file),
                        "frame 0 of table " + shown(t.name.data(), t.name.size()) + ", which gets the identifier table::" +
                            id + ", a name the header itself declares (rename its frames)");
    }
    std::string header = header_text(bank, c.settings);

    if (!c.output) {
        errno = 0;
        bool written = fwrite(header.data(), 1, header.size(), stdout) == header.size() &&
                       fflush(stdout) == 0 && !ferror(stdout);
        if (!written) return fail("standard output", error_text(errno ? errno : EIO));
        return 0;
    }

    std::vector<std::pair<const char*, const std::string*>> files = {{c.output, &header}};
    std::string depfile;
    if (c.depfile) {
        status = bank_depfile(c.dir, bank, c.output, &depfile);
        if (status >= 0) return status;
        files.push_back({c.depfile, &depfile});
    }
    return place_outputs(files);
}
