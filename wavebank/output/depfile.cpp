#include "output/depfile.h"

#include <string.h>

#include <string>
#include <vector>

#include "bank/bank.h"
#include "cli/shown.h"
#include "paths.h"

namespace {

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

}  // namespace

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

bool bank_depfile(const char* dir, const Bank& bank, const char* output, std::string* text, std::string* what,
                  std::string* reason) {
    // What the output was made from: the folder, whose time stamp changes
    // when a wave file comes or goes, and every wave file.
    std::vector<std::string> deps = {path_folder(dir)};
    for (const BankWave& w : bank.waves) deps.push_back(path_in(dir, w.file));
    std::string fault;
    if (depfile_text(output, deps, text, what, &fault)) return true;
    *reason = "holds " + fault +
              ", which Make and Ninja do not both read in a dependency file (rename it, or leave out --depfile)";
    return false;
}
