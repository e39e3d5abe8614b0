// The sandbox's own work: its virtual clock, deferred work and log.
#include "platform/kovra/tables/sandbox.h"

#include "platform/kovra/tables/kovra_tables.h"

#include <uacpi/log.h>
#include <uacpi/namespace.h>

#include <cstdio>
#include <cstring>

namespace kovra::tables {

// Both parts only grow, so the clock AML sees doesn't run backwards. Skip moves it at once without
// a real wait: 5 ms after the start, with a 100 ms Sleep skipped, it reads 105,000,001 ns.
uint64_t Sandbox::NowNs() const {
    auto elapsed = std::chrono::steady_clock::now() - started;
    return static_cast<uint64_t>(
               std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()) +
           skippedNs + 1; // never 0: uACPI takes 0 for a stub clock
}

void Sandbox::Log(int level, const char *text) {
    // The hook gets the text before any trimming, newline included. Trace ranks above
    // UACPI_LOG_WARN, so the next line then drops it from the log itself.
    if (level == UACPI_LOG_TRACE && traced && text != nullptr) traced(text);
    if (level > UACPI_LOG_WARN || text == nullptr) return;
    std::string raw(text);
    while (!raw.empty() && (raw.back() == '\n' || raw.back() == ' '))
        raw.pop_back();
    std::string line = Printable(raw, kMaxLogLine);
    size_t lead = line.find_first_not_of(' ');
    line.erase(0, lead == std::string::npos ? line.size() : lead);
    // Kept before the returns below, so an error that is not printed still reaches StatusOf, which
    // needs the line without prefix or path.
    if (level == UACPI_LOG_ERROR && firstError.empty()) firstError = line;
    // The table source has said so already, in its own words, before the load.
    if (line.rfind("invalid table '", 0) == 0 && line.find("checksum") != std::string::npos) return;
    if (line.empty()) return;
    std::string where;
    if (notes == nullptr && evaluating != nullptr) {
        std::string path = NodePath(evaluating);
        if (!path.empty()) where = " (" + path + ")";
    }
    std::string full =
        (level == UACPI_LOG_ERROR ? "uACPI error" : "uACPI warning") + where + ": " + line;
    // The same failure again (a monitor reading a failing method) says nothing new.
    if (notes == nullptr && said.count(full) != 0) return;
    // Comes after the check of `said`, so a known repeat never reaches the collapser. Once `said`
    // is full, new lines still print but are no longer remembered.
    if (!collapser.Admit(line)) return;
    if (notes == nullptr && said.size() < kMaxSaid) said.insert(full);
    Say(full, false);
}

void Sandbox::Say(const std::string &line, bool collapsed) {
    if (collapsed && !collapser.Admit(line)) return;
    if (notes != nullptr)
        notes->push_back(line);
    else
        std::fprintf(stderr, "Orbisk: %s\n", line.c_str());
}

void Sandbox::RunWork() {
    while (!work.empty()) {
        // Copied out and removed before the call, because the handler may queue more work, which
        // this loop then also runs.
        auto [handler, context] = work.front();
        work.pop_front();
        handler(context);
    }
}

void Sandbox::Settle() {
    // Handlers may log, so they run before the collapser's counts are read.
    RunWork();
    for (const std::string &line : collapser.Overflow())
        Say(line, false);
}

std::string NodePath(uacpi_namespace_node *node) {
    const char *path = uacpi_namespace_node_generate_absolute_path(node);
    std::string text = path != nullptr ? Printable(path, kMaxLogLine) : std::string();
    uacpi_free_absolute_path(path);
    return text;
}

std::string StringText(uacpi_object *object) {
    uacpi_data_view view{};
    if (uacpi_object_get_string(object, &view) != UACPI_STATUS_OK || view.length == 0) return {};
    // The view's length counts the terminating NUL: "AB" arrives with length 3 and gives two
    // characters. The bound also holds where no NUL is present.
    return std::string(view.const_text, strnlen(view.const_text, view.length));
}

} // namespace kovra::tables
