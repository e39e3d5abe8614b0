// The driver side of the library: sessions, timer, uptime and throttling.
#include "platform/kovra/kovra_sim.h"

#include <gtest/gtest.h>

using namespace kovra;

namespace {

// Gives each test its own simulated machine. Ownership passes to Install, so m is only a borrowed
// pointer for setting up state and reading counters while that machine is installed.
class Driver : public testing::Test {
  protected:
    void SetUp() override {
        auto machine = std::make_unique<Machine>();
        m = machine.get();
        Install(std::move(machine));
    }
    // Replaces the machine so that faults and readings set by one test cannot leak into the next.
    void TearDown() override { Install(std::make_unique<Machine>()); }
    Machine *m = nullptr;
};

TEST_F(Driver, OpenSessionFillsTheRecordEvenWhenItFails) {
    m->versions = {1, 14, 0, 9, 2, 0};
    m->irq = 11;
    m->psdStart = 0x11110000;
    m->addStart = 0x22220000;
    for (ACPI_STATUS fault : {AE_OK, KOVRA_WRONG_VERSION, KOVRA_DRIVER_NOT_LOADED, AE_ERROR}) {
        m->faults.openStatus = fault;
        SessionRecord record = {};
        EXPECT_EQ(OpenSession(&record), fault);
        const uint32_t expected[12] = {0, 1, 14, 0, 9, 2, 0, 0x11110000, 0, 0x22220000, 0, 11};
        // Starts at word 1, so word 0 is not checked and its 0 in the table is only a filler.
        for (int word = 1; word < 12; word++)
            EXPECT_EQ(record.word[word], expected[word]) << "word " << word << " fault " << fault;
    }
    EXPECT_EQ(m->openSessions, 1); // only the successful open counts
    SessionRecord record = {};
    CloseSession(&record);
    // A second close with nothing open must leave the count at 0 rather than take it below.
    CloseSession(&record);
    EXPECT_EQ(m->openSessions, 0);
}

TEST_F(Driver, TimerHandsOutReadingsThenCountsInItsWidth) {
    // Queued readings come out first and in order; the third call finds the queue empty and gets
    // the running counter.
    m->timerReadings = {0xFFFFF0, 0x10};
    uint32_t ticks = 0;
    ASSERT_EQ(AcpiGetTimer(&ticks), AE_OK);
    EXPECT_EQ(ticks, 0xFFFFF0u);
    ASSERT_EQ(AcpiGetTimer(&ticks), AE_OK);
    EXPECT_EQ(ticks, 0x10u);
    ASSERT_EQ(AcpiGetTimer(&ticks), AE_OK);
    EXPECT_LE(ticks, 0xFFFFFFu); // 24 bits wide

    uint32_t bits = 0;
    ASSERT_EQ(AcpiGetTimerResolution(&bits), AE_OK);
    EXPECT_EQ(bits, 24u);

    m->faults.timerStatus = AE_NO_HARDWARE_RESPONSE;
    m->faults.resolutionStatus = AE_NOT_EXIST;
    EXPECT_EQ(AcpiGetTimer(&ticks), AE_NO_HARDWARE_RESPONSE);
    EXPECT_EQ(AcpiGetTimerResolution(&bits), AE_NOT_EXIST);
}

// The uptime rebuilt from the counters as the monitor does:
// calls * 2^(bits-1) + (ticks mod 2^(bits-1)).
uint64_t Rebuilt(uint64_t calls, uint32_t ticks, uint32_t bits) {
    // For 24 bits half is 0x800000. 0x246 calls and ticks 0x456789 give 0x123000000 + 0x456789 =
    // 0x123456789. The top tick bit is masked off because the lowest bit of calls already carries
    // it.
    uint64_t half = 1ull << (bits - 1);
    return calls * half + (ticks & (half - 1));
}

TEST_F(Driver, UptimeAgreesWithTheTimerAndThePretendBoot) {
    for (uint32_t bits : {24u, 32u}) {
        m->timerBits = bits;
        uint64_t mask = bits == 32 ? 0xFFFFFFFFull : 0xFFFFFFull;
        SessionRecord record = {};
        uint64_t calls = 0;
        uint32_t ticks = 0, timer = 0;
        ASSERT_EQ(AcpiGetUpTime(&record, &calls, &ticks), AE_OK);
        ASSERT_EQ(AcpiGetTimer(&timer), AE_OK);
        uint64_t total = Rebuilt(calls, ticks, bits);
        // The machine booted 2 h 13 min before it was made; a test runs well under an hour.
        EXPECT_GE(total, m->bootTicks) << bits;
        EXPECT_LT(total, m->bootTicks + 3600 * kTimerHz) << bits;
        // Rebuilt drops the top tick bit, so equality here also proves that the lowest bit of
        // calls matches it.
        EXPECT_EQ(ticks, total & mask) << "ticks are the timer's own value";
        // The timer read just after has moved on by the few ticks in between.
        EXPECT_LT((timer - ticks) & mask, kTimerHz) << bits;
    }

    // A boot offset wider than 32 bits shows that calls carries the part the 24-bit ticks cannot
    // hold, at least 0x246 here.
    m->bootTicks = 0x123456789ull;
    m->timerBits = 24;
    uint64_t calls = 0;
    uint32_t ticks = 0;
    ASSERT_EQ(AcpiGetUpTime(nullptr, &calls, &ticks), AE_OK);
    EXPECT_GE(Rebuilt(calls, ticks, 24), 0x123456789ull);
    EXPECT_GE(calls, 0x123456789ull >> 23);

    // With uptimeFixed the two values are handed out as set; calls exceeds 32 bits to catch
    // truncation.
    m->uptimeFixed = true;
    m->uptimeCalls = 0x100000002ull;
    m->uptimeTicks = 0x7FFFFF;
    ASSERT_EQ(AcpiGetUpTime(nullptr, &calls, &ticks), AE_OK);
    EXPECT_EQ(calls, 0x100000002ull);
    EXPECT_EQ(ticks, 0x7FFFFFu);
    m->faults.uptimeStatus = AE_ERROR;
    EXPECT_EQ(AcpiGetUpTime(nullptr, &calls, &ticks), AE_ERROR);
}

TEST_F(Driver, ThrottlingPerProcessorInDutySteps) {
    m->AddProcessor(0, "CPU0", 0, 0x810, 6); // throttling-capable
    m->AddProcessor(0, "CPU1", 1, 0x810, 0); // no processor block
    m->SetThrottlingState(7, 50, 1);         // registered by hand
    // Starts at 99 so that the expected 0 must have been written by the call.
    uint32_t percent = 99;
    uint8_t width = 0;
    ASSERT_EQ(GetThrottling(nullptr, 0, &percent, &width), AE_OK);
    EXPECT_EQ(percent, 0u);
    EXPECT_EQ(width, 3);
    EXPECT_EQ(GetThrottling(nullptr, 1, &percent, &width), AE_NOT_FOUND);
    ASSERT_EQ(GetThrottling(nullptr, 7, &percent, &width), AE_OK);
    EXPECT_EQ(percent, 50u);
    EXPECT_EQ(width, 1);

    struct Case {
        uint32_t set;
        uint32_t readBack; // 3-bit duty field: steps of 12.5%
    };
    // Values between steps go down: 13 becomes one step, 12.5, read as 12, and 99 becomes seven,
    // 87.5, read as 87. A nonzero request below one step is raised to one, while 100 and above
    // read back as 0.
    const Case cases[] = {{50, 50}, {25, 25}, {13, 12}, {1, 12}, {99, 87},
                          {100, 0}, {250, 0}, {75, 75}, {0, 0}};
    for (const Case &c : cases) {
        EXPECT_EQ(SetThrottling(nullptr, 0, c.set), AE_OK);
        EXPECT_EQ(m->ThrottlingPercent(0), c.readBack) << c.set;
    }
    EXPECT_EQ(SetThrottling(nullptr, 1, 50), AE_NOT_FOUND);
    // Nine table cases plus the refused call for processor 1: failed requests are counted too.
    EXPECT_EQ(m->setThrottlingCalls, 10);

    m->faults.getThrottlingStatus = AE_TIME;
    EXPECT_EQ(GetThrottling(nullptr, 0, &percent, &width), AE_TIME);
}

} // namespace
