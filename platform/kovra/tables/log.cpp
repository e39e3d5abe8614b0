// Collapsing uACPI's log, and the one rule for text from outside on the console.
#include "platform/kovra/tables/log.h"

#include "platform/kovra/tables/kovra_tables.h"

#include <algorithm>
#include <cctype>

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

bool IsHexNumber(const std::string &line, size_t at) {
    return line.compare(at, 2, "0x") == 0 && at + 2 < line.size() &&
           std::isxdigit(static_cast<unsigned char>(line[at + 2]));
}

// A message's kind: its words without numbers, names or paths, so that
// "    #12 in \_SB_.PCI0.RECU()" and "    #13 in \_SB_.PCI0.RECU()" are one kind.
std::string KindOf(const std::string &line) {
    std::string kind;
    for (size_t i = 0; i < line.size() && kind.size() < 48; i++) {
        char c = line[i];
        if (c == '\\' || c == '\'' || c == '"' || c == '[') break;
        if (IsHexNumber(line, i)) {
            i += 2;
            while (i + 1 < line.size() && std::isxdigit(static_cast<unsigned char>(line[i + 1])))
                i++;
            continue;
        }
        if ((c >= '0' && c <= '9') || c == ' ' || c == '#') continue;
        kind += c;
    }
    return kind;
}

// The words of a line: names, paths and numbers.
bool InWord(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '\\' ||
           c == '^';
}

std::vector<std::string> WordsOf(const std::string &line) {
    std::vector<std::string> words;
    for (size_t i = 0; i < line.size();) {
        if (!InWord(line[i])) {
            i++;
            continue;
        }
        size_t end = i;
        while (end < line.size() && InWord(line[end]))
            end++;
        words.push_back(line.substr(i, end - i));
        i = end;
    }
    return words;
}

bool IsDecimal(const std::string &word) {
    return std::all_of(word.begin(), word.end(),
                       [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// A path beside the one before it in a list shows its last name alone when
// the two share their scope: "\_SB_.RHUB.SS04, SS05".
std::string Compact(const std::string &word, const std::string &before) {
    size_t dot = word.rfind('.');
    if (dot == std::string::npos || dot + 1 == word.size()) return word;
    size_t beforeDot = before.rfind('.');
    if (beforeDot != dot || word.compare(0, dot, before, 0, dot) != 0) return word;
    return word.substr(dot + 1);
}

// A backtrace ("#0 in \\MREC()", "#1 in ...") shows its innermost frame only:
// a recursion that hit the depth limit has hundreds.
int ShownOf(const std::string &line) {
    return line.rfind('#', 0) == 0 ? 1 : LogCollapser::kShownPerKind;
}

} // namespace

// What a hidden line said differently from the kind's last listed line: the
// words that differ, paths compacted. Nothing when only plain counts differ
// (the depths of a backtrace).
void LogCollapser::Note(Kind &kind, const std::string &line) {
    std::vector<std::string> words = WordsOf(line);
    const std::vector<std::string> &before = kind.previous;
    std::vector<std::string> differing;
    bool named = false;
    auto take = [&](size_t i, const std::string &other) {
        differing.push_back(Compact(words[i], other));
        named = named || !IsDecimal(words[i]);
    };
    if (words.size() == before.size()) {
        for (size_t i = 0; i < words.size(); i++)
            if (words[i] != before[i]) take(i, before[i]);
    } else {
        size_t head = 0, tail = 0;
        while (head < words.size() && head < before.size() && words[head] == before[head])
            head++;
        while (tail < words.size() - head && tail < before.size() - head &&
               words[words.size() - 1 - tail] == before[before.size() - 1 - tail])
            tail++;
        for (size_t i = head; i < words.size() - tail; i++)
            take(i, "");
    }
    if (!named) return;
    std::string item;
    for (const std::string &word : differing)
        item += (item.empty() ? "" : " ") + word;
    if (kind.listed + item.size() + 2 > kListLines * (kListWidth - 4)) {
        kind.unlisted++;
        return;
    }
    kind.listed += item.size() + 2;
    kind.differences.push_back(item);
    kind.previous = std::move(words);
}

// The listed differences in rows of at most kListWidth, at most kListLines of
// them, the last saying how many were left out.
std::vector<std::string> LogCollapser::ListRows(const std::vector<std::string> &items,
                                                int unlisted) {
    for (size_t n = items.size();; n--) {
        int left = unlisted + static_cast<int>(items.size() - n);
        std::vector<std::string> rows(1, " ");
        for (size_t i = 0; i < n; i++) {
            std::string item = items[i] + (i + 1 < n ? "," : "");
            if (rows.back().size() + 1 + item.size() > kListWidth) rows.emplace_back(" ");
            rows.back() += " " + item;
        }
        if (left > 0) {
            std::string tail = (n == 0 ? "" : " and ") + std::to_string(left) + " more";
            if (rows.back().size() + tail.size() > kListWidth) rows.emplace_back(" ");
            rows.back() += tail;
        }
        if (rows.size() <= static_cast<size_t>(kListLines) || n == 0) return rows;
    }
}

bool LogCollapser::Admit(const std::string &line) {
    std::string kind = KindOf(line);
    Kind &now = kinds_[kind];
    if (now.count++ == 0) {
        now.first = line;
        now.previous = WordsOf(line);
    }
    int &shown = shown_[kind];
    if (now.count > ShownOf(now.first) || shown >= kShownForGood) {
        Note(now, line);
        return false;
    }
    shown++;
    now.previous = WordsOf(line);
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
            std::string head =
                "uACPI: " + std::to_string(hidden) + " more like \"" + now.first + "\"";
            if (now.differences.empty()) {
                lines.push_back(head);
                continue;
            }
            lines.push_back(head + ":");
            for (std::string &row : ListRows(now.differences, now.unlisted))
                lines.push_back(std::move(row));
        }
    }
    kinds_.clear();
    return lines;
}

} // namespace kovra::tables
