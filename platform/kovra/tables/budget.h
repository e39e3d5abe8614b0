// The AML time each call into the interpreter may take, and the machine's
// whole AML time: a call that overruns is stopped with a timeout status.
#pragma once

#include <cstdint>

namespace kovra::tables {

// A call's time, kCallNs unless set; tests whose AML does heavy but bounded
// work set more for the slower checking builds (0: the default again).
void SetAmlCallTime(uint64_t ns);
uint64_t AmlCallTime();

struct AmlBudget {
    static constexpr uint64_t kCallNs = 1000000000ull;            // a call: 1 s
    static constexpr int kTimeoutsBeforeReduced = 3;              // then each call gets
    static constexpr uint64_t kReducedNs = 50000000ull;           // 50 ms
    static constexpr uint64_t kSpentBeforeLeast = 20000000000ull; // after 20 s in all,
    static constexpr uint64_t kLeastNs = 1000000ull;              // 1 ms

    int depth = 0;        // nested runs of the current call
    uint64_t startNs = 0; // on the sandbox's clock
    uint64_t limitNs = kCallNs;
    bool stopped = false; // the current call ran out: every further op fails
    void *node = nullptr; // what the current call runs (a uacpi_namespace_node)
    int timeouts = 0;     // over the machine's life
    uint64_t spentNs = 0;
    unsigned ticks = 0; // the clock is read every few checks only
    uint64_t lastSkippedNs = 0;

    uint64_t Limit() const {
        if (spentNs >= kSpentBeforeLeast) return kLeastNs;
        return timeouts >= kTimeoutsBeforeReduced ? kReducedNs : AmlCallTime();
    }
};

// The start's tiers end with it: each later call gets its full time again,
// with one line when they had shrunk it.
struct Sandbox;
void EndOfStart(Sandbox &box);

} // namespace kovra::tables
