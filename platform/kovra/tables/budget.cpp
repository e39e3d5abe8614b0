// uACPI's budget hooks (patch 0300): every call into the interpreter runs on
// the sandbox's clock, real time plus every Sleep, Stall and wait, and is
// stopped when it overruns its budget.
#include "platform/kovra/tables/glue.h"
#include "platform/kovra/tables/uacpi_owner.h"

#include <uacpi/kernel_api.h>
#include <uacpi/namespace.h>

#include <atomic>
#include <string>

using namespace kovra::tables;

namespace {

std::string Milliseconds(uint64_t ns) {
    return std::to_string(ns / 1000000ull) + " ms";
}

// The line of a stopped call, named by what it ran.
std::string StoppedLine(const AmlBudget &budget) {
    // A run without a node, or whose node is not a method or gives no path, keeps the general
    // wording.
    auto *node = static_cast<uacpi_namespace_node *>(budget.node);
    std::string what = "a table's code";
    if (node != nullptr && orbisk_uacpi_object_type(node) == UACPI_OBJECT_METHOD) {
        std::string path = NodePath(node);
        if (!path.empty()) what = path;
    }
    return "AML time: " + what + " was stopped after " + Milliseconds(budget.limitNs) +
           " (AE_TIME)";
}

// The limit is fixed here for the whole run, so a counter that changes midway affects only later
// calls. Copying skippedNs keeps earlier sleeps from forcing a clock read at the first check.
void Restart(Sandbox &box) {
    AmlBudget &budget = box.budget;
    budget.startNs = box.NowNs();
    budget.limitNs = budget.Limit();
    budget.stopped = false;
    budget.lastSkippedNs = box.skippedNs;
}

} // namespace

namespace kovra::tables {

namespace {
// 0 means unset, and AmlCallTime then falls back to kCallNs.
std::atomic<uint64_t> callTime{0};
}

void SetAmlCallTime(uint64_t ns) {
    callTime = ns;
}

uint64_t AmlCallTime() {
    uint64_t set = callTime;
    return set != 0 ? set : AmlBudget::kCallNs;
}

// The limit has to be compared before the counters are cleared: afterwards Limit() gives the full
// time and the line would never be said.
void EndOfStart(Sandbox &box) {
    AmlBudget &budget = box.budget;
    if (budget.Limit() != AmlCallTime())
        box.Say("AML time: the start is over; each call gets " + Milliseconds(AmlCallTime()) +
                    " again",
                false);
    budget.timeouts = 0;
    budget.spentNs = 0;
}

} // namespace kovra::tables

extern "C" {

// Only the outermost run starts the clock; nested ones just raise the depth and share its time, so
// each begin needs its matching end.
void uacpi_kernel_aml_begin(uacpi_namespace_node *node) {
    Sandbox *box = Uacpi().Active();
    if (box == nullptr || box->budget.depth++ != 0) return;
    box->budget.node = node;
    Restart(*box);
}

uacpi_status uacpi_kernel_aml_check(void) {
    Sandbox *box = Uacpi().Active();
    if (box == nullptr) return UACPI_STATUS_OK;
    // Tearing down runs _REG disconnections: nothing outside needs them.
    if (box->retiring) return UACPI_STATUS_DENIED;
    AmlBudget &budget = box->budget;
    if (budget.depth == 0) return UACPI_STATUS_OK;
    if (budget.stopped) return UACPI_STATUS_TIMEOUT;
    // The clock is read at every 64th check, or at once when a Sleep, Stall or wait has moved
    // skippedNs since the last reading.
    if ((++budget.ticks & 63u) != 0 && box->skippedNs == budget.lastSkippedNs)
        return UACPI_STATUS_OK;
    budget.lastSkippedNs = box->skippedNs;
    if (box->NowNs() - budget.startNs <= budget.limitNs) return UACPI_STATUS_OK;
    // Later checks of this call leave early on this flag, so a call is logged and counted as a
    // timeout once.
    budget.stopped = true;
    box->Say(StoppedLine(budget), true);
    if (++budget.timeouts == AmlBudget::kTimeoutsBeforeReduced &&
        budget.spentNs < AmlBudget::kSpentBeforeLeast)
        box->Say("AML time: " + std::to_string(budget.timeouts) +
                     " calls ran out of time; further calls get " +
                     Milliseconds(AmlBudget::kReducedNs) + " each",
                 false);
    return UACPI_STATUS_TIMEOUT;
}

// Refused at depth 2 and more, or a nested run could extend the outer call's time.
void uacpi_kernel_aml_renew(void) {
    Sandbox *box = Uacpi().Active();
    if (box == nullptr || box->budget.depth != 1) return;
    Restart(*box);
}

void uacpi_kernel_aml_end(uacpi_status) {
    Sandbox *box = Uacpi().Active();
    if (box == nullptr || box->budget.depth == 0 || --box->budget.depth != 0) return;
    AmlBudget &budget = box->budget;
    // Taken before the sum so that the line is said only by the call that crosses the mark: 19.5 s
    // plus 1 s says it, the next call does not.
    bool before = budget.spentNs < AmlBudget::kSpentBeforeLeast;
    budget.spentNs += box->NowNs() - budget.startNs;
    budget.stopped = false;
    budget.node = nullptr;
    if (before && budget.spentNs >= AmlBudget::kSpentBeforeLeast)
        box->Say("AML time: the interpreter has run " +
                     std::to_string(AmlBudget::kSpentBeforeLeast / 1000000000ull) +
                     " s in all; further calls get " + Milliseconds(AmlBudget::kLeastNs) + " each",
                 false);
}

} // extern "C"
