/*
 * Turns an ASL name, absolute or relative to a scope, into one absolute form: a backslash, then
 * upper-case four-character segments joined by dots, so that equal paths are equal strings.
 */
#include "src/source/source.h"

#include <cctype>

namespace {

bool NameCharacter(char c) {
    return std::isupper(static_cast<unsigned char>(c)) ||
           std::isdigit(static_cast<unsigned char>(c)) || c == '_';
}

} // namespace

bool CanonicalPath(const std::string &path, const std::string &scope, std::string *out) {
    // The scope's names, then the path's prefixes applied to them.
    std::vector<std::string> names;
    size_t at = 0;
    if (!path.empty() && path[0] == '\\') {
        at = 1;
    } else {
        // The scope must already be in that form: segments start at 1 and then every 5 characters,
        // so "\_SB_.PCI0" gives _SB_ and PCI0, and a bare "\" gives none.
        for (size_t i = 1; i + 4 <= scope.size(); i += 5)
            names.push_back(scope.substr(i, 4));
        for (; at < path.size() && path[at] == '^'; at++) {
            if (names.empty()) return false;
            names.pop_back();
        }
    }
    if (at < path.size()) {
        size_t start = at;
        // Runs one step past the end so that the last segment is closed as if a dot followed; a
        // doubled or trailing dot gives an empty name and fails.
        for (size_t i = at; i <= path.size(); i++) {
            if (i < path.size() && path[i] != '.') continue;
            std::string name = path.substr(start, i - start);
            if (name.empty() || name.size() > 4) return false;
            for (char &c : name)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            for (char c : name)
                if (!NameCharacter(c)) return false;
            if (std::isdigit(static_cast<unsigned char>(name[0]))) return false;
            name.resize(4, '_');
            names.push_back(name);
            start = i + 1;
        }
    } else if (at == 0) {
        return false; // nothing at all
    }
    std::string made = "\\";
    for (size_t i = 0; i < names.size(); i++)
        made += (i ? "." : "") + names[i];
    *out = made;
    return true;
}
