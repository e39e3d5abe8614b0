/*
 * Sleeps and counts milliseconds on the steady clock, so setting the system time does not disturb
 * the counts.
 */
#include "platform/os2/os2.h"

#include <chrono>
#include <thread>

namespace {
const auto processStart = std::chrono::steady_clock::now();
}

void DosSleep(uint32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// The cast keeps the low 32 bits, so the count wraps to 0 after about 49.7 days.
uint32_t SysMilliseconds() {
    auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

uint32_t ProcessMilliseconds() {
    auto since = std::chrono::steady_clock::now() - processStart;
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}
