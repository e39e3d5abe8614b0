// uACPI's log as the tables machine shows it: printable, and collapsed so
// that AML run in a loop cannot flood the console.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace kovra::tables {

// A log line shows at most this many bytes.
constexpr size_t kMaxLogLine = 240;

// Log lines from uACPI, collapsed: a message kind (its text without numbers
// and names) shows a few times per call into uACPI, the rest are counted; a
// kind shown often (a failing method that a monitor reads every second)
// falls silent for good.
class LogCollapser {
  public:
    static constexpr int kShownPerKind = 3;
    static constexpr int kShownForGood = 24;
    // A collapsed kind lists what its hidden lines said differently in at
    // most this many lines of this width, then how many it left out.
    static constexpr int kListLines = 4;
    static constexpr size_t kListWidth = 100;
    // True when the line is to be shown.
    bool Admit(const std::string &line);
    // "N more ..." lines for the kinds that overflowed since the last call,
    // each followed by the list of what differed.
    std::vector<std::string> Overflow();

  private:
    struct Kind {
        int count = 0;
        std::string first;
        std::vector<std::string> differences; // of the hidden lines, as listed
        size_t listed = 0;                    // characters in `differences`
        int unlisted = 0;
        std::vector<std::string> previous; // words of the last line listed
    };
    void Note(Kind &kind, const std::string &line);
    static std::vector<std::string> ListRows(const std::vector<std::string> &items, int unlisted);
    std::map<std::string, Kind> kinds_; // this call's
    std::map<std::string, int> shown_;  // over the machine's life
};

} // namespace kovra::tables
