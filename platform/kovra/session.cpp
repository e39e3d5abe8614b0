// The driver side: sessions, the power-management timer, uptime counters and
// processor throttling.
#include "platform/kovra/machine_impl.h"

using namespace kovra;

namespace {

uint32_t TimerBits(const Machine &machine) {
    uint32_t bits = machine.timerBits;
    return bits == 0 || bits > 32 ? 32 : bits;
}

uint64_t TimerMask(uint32_t bits) {
    return bits >= 32 ? 0xFFFFFFFFull : (1ull << bits) - 1;
}

// Ticks since the pretend boot (or the real timer's, when the machine reads
// one): the ticks before the machine was made plus the
// monotonic time since, at 3,579,545 Hz.
uint64_t TotalTicks(Machine &machine) {
    uint64_t live = 0;
    if (Inside(machine).evaluator->LiveTimer(live)) return live;
    uint64_t ns = static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(Age(machine)).count());
    // Split so that years of nanoseconds times the rate cannot overflow.
    uint64_t ticks = ns / 1000000000 * kTimerHz + ns % 1000000000 * kTimerHz / 1000000000;
    return machine.bootTicks + ticks;
}

} // namespace

ACPI_STATUS OpenSession(SessionRecord *record) {
    if (record == nullptr) return AE_BAD_PARAMETER;
    LockedMachine held;
    Machine &machine = *held;
    // The record is filled whatever the outcome: callers report it on failure too.
    record->word[SESSION_PSD_MAJOR] = machine.versions.psdMajor;
    record->word[SESSION_PSD_MINOR] = machine.versions.psdMinor;
    record->word[SESSION_ADD_MAJOR] = machine.versions.addMajor;
    record->word[SESSION_ADD_MINOR] = machine.versions.addMinor;
    record->word[SESSION_DLL_MAJOR] = machine.versions.dllMajor;
    record->word[SESSION_DLL_MINOR] = machine.versions.dllMinor;
    record->word[SESSION_PSD_START] = machine.psdStart;
    record->word[SESSION_ADD_START] = machine.addStart;
    record->word[SESSION_IRQ] = machine.irq;
    if (machine.faults.openStatus != AE_OK) return machine.faults.openStatus;
    machine.openSessions++;
    return AE_OK;
}

void CloseSession(SessionRecord *) {
    LockedMachine held;
    Machine &machine = *held;
    if (machine.openSessions > 0) machine.openSessions--;
}

void KovraStartEnded() {
    LockedMachine held;
    Inside(*held).evaluator->StartEnded();
}

ACPI_STATUS AcpiGetTimer(uint32_t *ticks) {
    if (ticks == nullptr) return AE_BAD_PARAMETER;
    LockedMachine held;
    Machine &machine = *held;
    if (machine.faults.timerStatus != AE_OK) return machine.faults.timerStatus;
    if (!machine.timerReadings.empty()) {
        *ticks = machine.timerReadings.front();
        machine.timerReadings.erase(machine.timerReadings.begin());
        return AE_OK;
    }
    *ticks = static_cast<uint32_t>(TotalTicks(machine) & TimerMask(TimerBits(machine)));
    return AE_OK;
}

ACPI_STATUS AcpiGetTimerResolution(uint32_t *bits) {
    if (bits == nullptr) return AE_BAD_PARAMETER;
    LockedMachine held;
    Machine &machine = *held;
    if (machine.faults.resolutionStatus != AE_OK) return machine.faults.resolutionStatus;
    *bits = machine.timerBits;
    return AE_OK;
}

// The driver counts the timer's top-bit changes since boot; with the current
// timer value that gives the whole uptime: total = calls * 2^(bits-1) + (ticks mod 2^(bits-1)).
ACPI_STATUS AcpiGetUpTime(SessionRecord *, uint64_t *calls, uint32_t *ticks) {
    if (calls == nullptr || ticks == nullptr) return AE_BAD_PARAMETER;
    LockedMachine held;
    Machine &machine = *held;
    if (machine.faults.uptimeStatus != AE_OK) return machine.faults.uptimeStatus;
    if (machine.uptimeFixed) {
        *calls = machine.uptimeCalls;
        *ticks = machine.uptimeTicks;
        return AE_OK;
    }
    uint32_t bits = TimerBits(machine);
    uint64_t total = TotalTicks(machine);
    *calls = total >> (bits - 1);
    *ticks = static_cast<uint32_t>(total & TimerMask(bits));
    return AE_OK;
}

ACPI_STATUS GetThrottling(SessionRecord *, uint32_t processorId, uint32_t *percent,
                          uint8_t *dutyWidth) {
    if (percent == nullptr || dutyWidth == nullptr) return AE_BAD_PARAMETER;
    LockedMachine held;
    Machine &machine = *held;
    if (machine.faults.getThrottlingStatus != AE_OK) return machine.faults.getThrottlingStatus;
    const Throttle *state = ThrottleOf(machine, processorId);
    if (state == nullptr) return AE_NOT_FOUND;
    *percent = state->percent;
    *dutyWidth = state->dutyWidth;
    return AE_OK;
}

// The duty field holds a fraction of 2^width clock cycles: with width 3 the
// steps are 12.5%, so 50 stays 50, 13 becomes 12 and 1 becomes one step (12).
ACPI_STATUS SetThrottling(SessionRecord *, uint32_t processorId, uint32_t percent) {
    LockedMachine held;
    Machine &machine = *held;
    machine.setThrottlingCalls++;
    Throttle *found = ThrottleOf(machine, processorId);
    if (found == nullptr) return AE_NOT_FOUND;
    Throttle &state = *found;
    if (percent == 0 || percent >= 100) {
        state.percent = 0;
        DutyChanged(machine, processorId, 0);
        return AE_OK;
    }
    uint32_t width = state.dutyWidth > 16 ? 16 : state.dutyWidth;
    uint64_t steps = 1ull << width;
    if (steps < 2) return AE_SUPPORT; // no duty field to throttle with
    uint64_t duty = (percent * steps + 50) / 100;
    if (duty < 1) duty = 1;
    if (duty > steps - 1) duty = steps - 1;
    state.percent = static_cast<uint32_t>(duty * 100 / steps);
    if (state.percent == 0)
        state.percent = 1; // wide duty fields: a step below 1% still reads as throttled
    DutyChanged(machine, processorId, static_cast<uint32_t>(duty));
    return AE_OK;
}
