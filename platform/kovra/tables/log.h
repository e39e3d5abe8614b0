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
    // True when the line is to be shown.
    bool Admit(const std::string &line);
    // "N more ..." lines for the kinds that overflowed since the last call.
    std::vector<std::string> Overflow();

  private:
    struct Kind {
        int count = 0;
        std::string first;
    };
    std::map<std::string, Kind> kinds_; // this call's
    std::map<std::string, int> shown_;  // over the machine's life
};

} // namespace kovra::tables
