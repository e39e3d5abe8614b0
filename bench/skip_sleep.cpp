// DosSleep behind a switch, by the linker's symbol wrapping: every call of
// DosSleep in a bench program comes here, and the real one is __real_.
#include "bench/skip_sleep.h"

#include <atomic>
#include <cstdint>

extern "C" void __real__Z8DosSleepj(uint32_t milliseconds);

namespace {
std::atomic<bool> skipping{false};
}

extern "C" void __wrap__Z8DosSleepj(uint32_t milliseconds) {
    if (!skipping) __real__Z8DosSleepj(milliseconds);
}

namespace bench {
void SkipSleep(bool on) {
    skipping = on;
}
} // namespace bench
