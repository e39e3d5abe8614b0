// Collapsing uACPI's log, and the one rule for text from outside on the console.
#include "platform/kovra/tables/log.h"

#include "platform/kovra/tables/kovra_tables.h"

#include <algorithm>

namespace kovra {

std::string Printable(std::string_view text, size_t limit) {
    std::string out;
    for (size_t i = 0; i < text.size() && out.size() < limit; i++) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        out += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
    }
    return out;
}

} // namespace kovra

namespace kovra::tables {

namespace {

// A message's kind: its words without numbers, names or paths, so that
// "    #12 in \_SB_.PCI0.RECU()" and "    #13 in \_SB_.PCI0.RECU()" are one kind.
std::string KindOf(const std::string &line) {
    std::string kind;
    for (size_t i = 0; i < line.size() && kind.size() < 48; i++) {
        char c = line[i];
        if (c == '\\' || c == '\'' || c == '"' || c == '[') break;
        if ((c >= '0' && c <= '9') || c == ' ' || c == '#') continue;
        kind += c;
    }
    return kind;
}

// A backtrace ("#0 in \\MREC()", "#1 in ...") shows its innermost frame only:
// a recursion that hit the depth limit has hundreds.
int ShownOf(const std::string &line) {
    return line.rfind('#', 0) == 0 ? 1 : LogCollapser::kShownPerKind;
}

} // namespace

bool LogCollapser::Admit(const std::string &line) {
    std::string kind = KindOf(line);
    Kind &now = kinds_[kind];
    if (now.count++ == 0) now.first = line;
    if (now.count > ShownOf(now.first)) return false;
    int &shown = shown_[kind];
    if (shown >= kShownForGood) return false;
    shown++;
    return true;
}

std::vector<std::string> LogCollapser::Overflow() {
    std::vector<std::string> lines;
    for (auto &[kind, now] : kinds_) {
        int &shown = shown_[kind];
        if (shown > kShownForGood) continue; // silent already
        int hidden = now.count - std::min(now.count, ShownOf(now.first));
        if (shown == kShownForGood) {
            lines.push_back("uACPI: further messages like \"" + now.first + "\" are not shown");
            shown++;
        } else if (hidden > 0) {
            lines.push_back("uACPI: " + std::to_string(hidden) + " more like \"" + now.first +
                            "\"");
        }
    }
    kinds_.clear();
    return lines;
}

} // namespace kovra::tables
