/*
 * Runs TimerMonitor against counters that stand still and checks its console text together with
 * AcpiTimer.log. The monitor opens the driver, creates the log, asks for the timer resolution and
 * then prints and logs one reading after another until a key arrives. The failure tests break one
 * of these steps each and check what has happened by then and that sessions are closed. Only the
 * drift and elapsed time depend on the real clock, so the expected text takes them from the log.
 */
#include "diag_fixture.h"
#include "namespace/temp_dir.h"

#include <fcntl.h>
#include <functional>
#include <thread>
#include <vector>

namespace {

struct TimerTest : DiagTest {
    void SetUp() override {
        DiagTest::SetUp();
        // Keeps calls and ticks at the values a test sets, so successive readings show the same
        // uptime.
        machine->uptimeFixed = true;
    }
    std::vector<std::string> LogLines() {
        std::vector<std::string> lines;
        // The path is relative and relies on the working directory set by the fixture. A missing
        // log gives no lines, just like an empty one.
        std::stringstream text(ReadFile("AcpiTimer.log"));
        for (std::string line; std::getline(text, line);)
            lines.push_back(line);
        return lines;
    }
    // The clock-dependent end of a reading, rebuilt from its log line
    // ("0.004 -4"): with fixed counters every reading's drift is minus t.
    static std::string ClockPart(const std::string &logLine) {
        double seconds = 0;
        int drift = 0;
        EXPECT_EQ(sscanf(logLine.c_str(), "%lf %d", &seconds, &drift), 2) << logLine;
        // Rounds to the nearest millisecond, since 0.004 * 1000 may come out just under 4 and
        // would be cut to 3. The line "0.004 -4" thus becomes " Dt=-4 t=4 " and a carriage return.
        int t = static_cast<int>(seconds * 1000 + 0.5);
        EXPECT_EQ(drift, -t);
        char text[64];
        snprintf(text, sizeof text, " Dt=%i t=%i \r", drift, t);
        return text;
    }
};

// One reading of fixed counters, the key already waiting.
struct ReadingCase {
    uint32_t bits;
    uint64_t calls;
    uint32_t ticks;
    // The expected text, split at the point where the raw counters end and the converted uptime
    // begins.
    const char *counters;
    const char *uptime;
};

TEST_F(TimerTest, OneReadingPerCounterForm) {
    // Each call counts half a turn of the timer: 2^23 ticks for 24 bits, 2^31 for 32. The uptime
    // is calls times that, plus the ticks without their top bit, at 3579545 ticks per second. For
    // 1000 calls and 0x123456 ticks, 8388608000 + 1193046 ticks make 2343.817 seconds, or 39 m 3 s
    // 817 ms. Fractions of a millisecond are dropped: 0x36A0 is 13984 ticks, 3.9 ms, shown as 3.
    const ReadingCase cases[] = {
        // under a day: no day field
        {24, 1000, 0x123456, "AcpiGetUpTime Calls=1000 Ticks=123456 ", "0 h 39 m 3 s 817 ms"},
        {24, 0, 0x36A0, "AcpiGetUpTime Calls=0 Ticks=36a0 ", "0 h 0 m 0 s   3 ms"},
        // the top bit of a 24-bit timer is already counted in calls
        {24, 3, 0x900000, "AcpiGetUpTime Calls=3 Ticks=900000 ", "0 h 0 m 7 s 323 ms"},
        {24, 3, 0x100000, "AcpiGetUpTime Calls=3 Ticks=100000 ", "0 h 0 m 7 s 323 ms"},
        {32, 200, 0x10, "AcpiGetUpTime Calls=200 Ticks=10 ", "1 d 9 h 19 m 46 s 403 ms"},
        // 2^32 calls and more: both halves in hexadecimal
        {24, (uint64_t(1) << 32) + 5, 0x10, "AcpiGetUpTime Calls = 1 5 Ticks=10 ",
         "116495 d 5 h 50 m 28 s 467 ms"},
    };
    for (const ReadingCase &c : cases) {
        machine->timerBits = c.bits;
        machine->uptimeCalls = c.calls;
        machine->uptimeTicks = c.ticks;
        // Queued anew in each round, because the monitor takes the key before it ends.
        keys.Press({'x'});
        Capture();
        TimerMonitor();
        std::string output = Output();
        std::vector<std::string> log = LogLines();
        // Fatal because log[0] is used next. One line in every round also shows that each run
        // starts the log afresh instead of appending.
        ASSERT_EQ(log.size(), 1u) << c.counters;
        EXPECT_EQ(output, std::string("Press any key to stop test\n") + c.counters + c.uptime +
                              ClockPart(log[0]) + "\n");
        EXPECT_FALSE(timerMonitorRunning.test());
        EXPECT_EQ(machine->openSessions, 0);
    }
}

TEST_F(TimerTest, EachReadingIsOneLogLineUntilTheKey) {
    machine->uptimeCalls = 1000;
    machine->uptimeTicks = 0x123456;
    // Two polls without a key, then the key: three readings, and so three log lines.
    keys.pollsBeforeKey = 2;
    keys.Press({27, '[', 'A'});
    Capture();
    TimerMonitor();
    std::string output = Output();
    std::vector<std::string> log = LogLines();
    ASSERT_EQ(log.size(), 3u);
    std::string reading = "AcpiGetUpTime Calls=1000 Ticks=123456 0 h 39 m 3 s 817 ms";
    EXPECT_EQ(output, "Press any key to stop test\n" + reading + ClockPart(log[0]) + reading +
                          ClockPart(log[1]) + reading + ClockPart(log[2]) + "\n");
    // All three codes of the one key press are gone, so none is left for a later monitor.
    EXPECT_EQ(keys.Left(), 0u);
}

TEST_F(TimerTest, AnEndedStandardInputEndsTheMonitor) {
    // Keeps the real standard input so that it can be put back for the tests that follow.
    int savedStdin = dup(STDIN_FILENO);
    int empty = open("/dev/null", O_RDONLY);
    ASSERT_GE(empty, 0);
    dup2(empty, STDIN_FILENO);
    close(empty);
    // Without the test source the monitor polls standard input itself. It is at its end, which
    // must count as a reason to stop, or the loop would not finish.
    KbdSetTestSource({}, {}); // the console itself
    Capture();
    TimerMonitor();
    Output();
    dup2(savedStdin, STDIN_FILENO);
    close(savedStdin);
    EXPECT_EQ(LogLines().size(), 1u);
    EXPECT_FALSE(timerMonitorRunning.test());
}

TEST_F(TimerTest, AFailedOpenEndsBeforeTheLog) {
    machine->faults.openStatus = KOVRA_DRIVER_NOT_LOADED;
    Capture();
    TimerMonitor();
    EXPECT_EQ(Output(), "Error open ACPI rc=110\n");
    // The driver is opened before the log is created, so a failed open leaves no file behind and
    // prints no heading.
    EXPECT_FALSE(std::filesystem::exists("AcpiTimer.log"));
    EXPECT_FALSE(timerMonitorRunning.test());
}

TEST_F(TimerTest, AFailedResolutionEndsWithoutALineBreakAndClosesEverything) {
    machine->faults.resolutionStatus = AE_NOT_EXIST;
    Capture();
    TimerMonitor();
    EXPECT_EQ(Output(), "Press any key to stop test\nAcpiGetTimerResolution Status=6\n");
    // Needed beside the line count, which would be 0 for a missing file too. The log is created
    // before the resolution is asked for.
    EXPECT_TRUE(std::filesystem::exists("AcpiTimer.log"));
    EXPECT_EQ(LogLines().size(), 0u);
    EXPECT_EQ(machine->openSessions, 0);
    EXPECT_FALSE(timerMonitorRunning.test());
}

TEST_F(TimerTest, AFailedUptimeQueryIsReportedInsteadOfAReading) {
    // No key is queued, so the failed query must end the loop by itself, with the session closed.
    machine->faults.uptimeStatus = AE_ERROR;
    Capture();
    TimerMonitor();
    EXPECT_EQ(Output(), "Press any key to stop test\nAcpiGetUpTime Status=1\n");
    EXPECT_EQ(machine->openSessions, 0);
    EXPECT_FALSE(timerMonitorRunning.test());
}

// A log that cannot be created, or whose writes fail: one line with the
// system's reason, and the test runs on without it.
TEST_F(TimerTest, ALogThatCannotBeWrittenIsSaidOnceAndTheTestRuns) {
    struct Case {
        const char *what;
        // Puts the obstacle where the log should go; it runs just before the monitor.
        std::function<void()> make;
        // A text that ends in a line break is the whole message. The others get the closing words
        // below added before the search.
        const char *said;
        // The case that makes a link owned by another user runs only as root and is skipped
        // otherwise.
        bool rootOnly;
    };
    const char *without = ", the timer test runs without it\n";
    // The obstacles act at different steps: the directory and the foreign link stop the log from
    // being created, while /dev/full can be opened and fails only when written to.
    const Case cases[] = {
        {"a directory in its place", [] { std::filesystem::create_directory("AcpiTimer.log"); },
         "Cannot create AcpiTimer.log: Is a directory", false},
        {"a full disk", [] { std::filesystem::create_symlink("/dev/full", "AcpiTimer.log"); },
         "Cannot write AcpiTimer.log: No space left on device\n", false},
        {"another user's link in a shared folder",
         [this] {
             MakeShared(workDirectory.string());
             LinkOwnedBy(OTHER_USER, "target", "AcpiTimer.log");
         },
         "Cannot create AcpiTimer.log: another user's symbolic link in a shared folder is not "
         "followed",
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.rootOnly && geteuid() != 0) continue;
        // Clears the obstacle of the round before. For a symbolic link this removes the link and
        // not what it points to.
        std::filesystem::remove_all("AcpiTimer.log");
        c.make();
        machine->uptimeCalls = 1000;
        machine->uptimeTicks = 0x123456;
        // One poll without a key gives two readings, so a failing log has a second chance to be
        // reported again.
        keys.pollsBeforeKey = 1;
        keys.Press({'x'});
        Capture();
        TimerMonitor();
        std::string output = Output();
        std::string said = c.said;
        if (said.back() != '\n') said += without;
        size_t at = output.find(said);
        ASSERT_NE(at, std::string::npos) << output;
        // Looks past the first message for another; the log must be given up after one report.
        EXPECT_EQ(output.find("Cannot", at + 1), std::string::npos) << output;
        // Stops at "Dt=" because the clock values after it cannot be rebuilt without a log.
        std::string reading = "AcpiGetUpTime Calls=1000 Ticks=123456 0 h 39 m 3 s 817 ms Dt=";
        size_t first = output.find(reading);
        ASSERT_NE(first, std::string::npos);
        EXPECT_NE(output.find(reading, first + 1), std::string::npos); // two readings
        EXPECT_EQ(output.substr(output.size() - 2), "\r\n");
        EXPECT_EQ(machine->openSessions, 0);
    }
    // The link must not have been followed: writing through it would have created this file.
    EXPECT_FALSE(std::filesystem::exists("target"));
}

TEST_F(TimerTest, TwoQuickStartsRunOneMonitor) {
    // The first monitor cannot finish until the key is released, so the second surely meets a
    // raised flag.
    keys.released = false;
    keys.Press({'x'});
    Capture();
    std::thread first(TimerMonitor);
    while (!timerMonitorRunning.test())
        std::this_thread::yield();
    std::thread second(TimerMonitor);
    // Returns even though no key is available yet, which shows that the second start did not enter
    // the loop.
    second.join();
    keys.released = true;
    first.join();
    std::string output = Output();
    EXPECT_EQ(output.find("Press any key to stop test\n"), 0u);
    EXPECT_EQ(output.find("Press any key", 1), std::string::npos);
    EXPECT_FALSE(timerMonitorRunning.test());
    EXPECT_EQ(machine->openSessions, 0);
}

} // namespace
