/*
 * Checks two steps of a live start: StartAcpi, which opens a session and judges the component
 * versions, and CheckPmTimer, which reads the timer twice. A test sets versions, faults or
 * readings on a simulated machine, runs one step with the run log sent to a temporary file, and
 * compares the result, that file and the console text. The installed machine and the run log
 * pointer are process-wide, so both are replaced after each test.
 */
#include "namespace/temp_dir.h"
#include "platform/kovra/kovra_sim.h"
#include "src/namespace/namespace.h"
#include "src/scan/scan.h"
#include "console_capture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

struct SessionTest : ::testing::Test {
    kovra::Machine *machine = nullptr;
    TempDir dir;
    std::string console;

    void SetUp() override {
        auto fresh = std::make_unique<kovra::Machine>();
        machine = fresh.get();
        kovra::Install(std::move(fresh));
    }
    void TearDown() override {
        SetRunLog(nullptr);
        kovra::Install(std::make_unique<kovra::Machine>());
    }

    // Run one check; gives the run log, leaves the console in `console`.
    std::string Run(const std::function<void()> &check) {
        std::string file = dir.File("AcpiLstInfo.lst");
        FILE *log = fopen(file.c_str(), "w");
        EXPECT_NE(log, nullptr);
        SetRunLog(log);
        StartConsoleCapture();
        check();
        console = TakeConsoleCapture();
        // The pointer is cleared before the file is closed, so nothing can log to a closed stream;
        // the close then puts buffered text on disk for ReadText.
        SetRunLog(nullptr);
        fclose(log);
        return ReadText(file);
    }

    void SetVersions(uint32_t psdMajor, uint32_t psdMinor, uint32_t addMajor, uint32_t addMinor,
                     uint32_t dllMajor, uint32_t dllMinor) {
        machine->versions = {psdMajor, psdMinor, addMajor, addMinor, dllMajor, dllMinor};
    }
};

const char *const Addresses = "Start addr PSD:1a2b0000 Start Adr driver:1a3c0000\n";

// Each component has two bits, one for a major version below 1 and one for 1 with a minor below
// 14: 2 and 4 for PSD, 8 and 16 for ADD, 32 and 64 for DLL. With a major above 1 the minor does
// not matter, so 2.0 passes, and 0.30 sets the major bit alone. Version 1.5 for all three gives 4
// + 16 + 64 = 84.
TEST_F(SessionTest, ComponentVersionsGiveTheirBits) {
    struct Case {
        uint32_t v[6];
        uint32_t bits;
        std::string errors;
    };
    const std::string psd = "Error: KOVRA.PSD Version should be 1.14 or above\n";
    const std::string add = "Error: KOVRAHW.ADD Version should be 1.14 or above\n";
    const std::string dll = "Error: KOVRA32.DLL Version should be 1.14 or above\n";
    const Case cases[] = {
        {{1, 14, 1, 20, 2, 0}, 0, ""},
        {{2, 0, 3, 1, 1, 14}, 0, ""},
        {{1, 9, 1, 20, 1, 20}, 4, psd},
        {{1, 13, 1, 20, 1, 20}, 4, psd},
        {{0, 30, 1, 20, 1, 20}, 2, psd},
        {{1, 20, 0, 0, 1, 20}, 8, add},
        {{1, 20, 1, 13, 1, 20}, 16, add},
        {{1, 20, 1, 20, 0, 99}, 32, dll},
        {{1, 20, 1, 20, 1, 2}, 64, dll},
        {{1, 5, 1, 5, 1, 5}, 84, psd + add + dll},
        {{0, 1, 0, 1, 0, 1}, 42, psd + add + dll},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bits);
        SetVersions(c.v[0], c.v[1], c.v[2], c.v[3], c.v[4], c.v[5]);
        // A start value that no row expects, so a result of 0 has to come from StartAcpi.
        uint32_t bits = 0xDEAD;
        std::string log = Run([&] { bits = StartAcpi(); });
        EXPECT_EQ(bits, c.bits);
        char head[200];
        snprintf(head, sizeof head,
                 "KOVRA.PSD Version: %u.%u KOVRAHW.ADD Version: %u.%u KOVRA32.DLL Version: %u.%u "
                 ".IRQ9 used\n",
                 c.v[0], c.v[1], c.v[2], c.v[3], c.v[4], c.v[5]);
        EXPECT_EQ(log, head + std::string(Addresses) + c.errors);
        EXPECT_EQ(console, "");
        EXPECT_EQ(machine->openSessions, 0); // closed again
    }
}

// A failed open gives 0x100 for a wrong version, 0x110 for a driver that is not loaded and 1 for
// AE_NO_MEMORY. The versions and addresses are logged before the error in each case.
TEST_F(SessionTest, FailedOpensGiveTheirCodesAndMessages) {
    machine->irq = 11;
    SetVersions(1, 20, 0, 7, 1, 20);
    machine->faults.openStatus = KOVRA_WRONG_VERSION;
    std::string log = Run([&] { EXPECT_EQ(StartAcpi(), 0x100u); });
    const std::string versions = "KOVRA.PSD Version: 1.20 KOVRAHW.ADD Version: 0.7 KOVRA32.DLL "
                                 "Version: 1.20 .IRQ11 used\n";
    EXPECT_EQ(log, versions + Addresses + "Error start acpi: Wrong Version\n");
    // Only the missing component shows in red, with a bell.
    EXPECT_EQ(console, "Error start acpi: Wrong Version\n"
                       "KOVRA.PSD Version: 1.20\n"
                       "\033[1;31;40m\aKOVRAHW.ADD Version: 0.7\033[0;37;40m\n"
                       "KOVRA32.DLL Version: 1.20\n");

    machine->faults.openStatus = KOVRA_DRIVER_NOT_LOADED;
    log = Run([&] { EXPECT_EQ(StartAcpi(), 0x110u); });
    EXPECT_EQ(log.substr(log.find(Addresses) + strlen(Addresses)),
              "Error start acpi: driver not loaded\n");
    EXPECT_EQ(console, "Error start acpi: driver not loaded\n");

    machine->faults.openStatus = AE_NO_MEMORY;
    log = Run([&] { EXPECT_EQ(StartAcpi(), 1u); });
    // The log gives the code in decimal and then hex; the console has them the other way round and
    // adds the status text.
    EXPECT_EQ(log.substr(log.find(Addresses) + strlen(Addresses)), "Error start acpi rc=4 0x4\n");
    EXPECT_EQ(console,
              "Error start acpi rc=0x4 4  - " + std::string(StatusText(AE_NO_MEMORY)) + "\n");
}

// Builds the log of a complete timer check. Both readings share readStatus, and ticks are printed
// signed, so a reading of 0xFFFFFFF0 appears as -16.
std::string TimerLog(ACPI_STATUS status, uint32_t bits, uint32_t t0, uint32_t t1,
                     const char *elapsed, ACPI_STATUS readStatus = AE_OK) {
    char text[1000];
    const char *okText = StatusText(status);
    const char *readText = StatusText(readStatus);
    snprintf(text, sizeof text,
             "AcpiGetTimerResolution: Status 0x%x %d - %s\nTimer's resolution %u bit\n"
             "AcpiGetTimer: Status 0x%x %d - %s\nStart ticks - %d\n Call DosSleep(100)...\n"
             "AcpiGetTimer: Status 0x%x %d - %s\nEnd ticks - %d\nTime elapsed - %s mks\n",
             status, static_cast<int>(status), okText, bits, readStatus,
             static_cast<int>(readStatus), readText, static_cast<int>(t0), readStatus,
             static_cast<int>(readStatus), readText, static_cast<int>(t1), elapsed);
    return text;
}

TEST_F(SessionTest, TimerElapsedCountsWrapsFromTheTopValue) {
    struct Case {
        uint32_t bits, t0, t1;
        const char *elapsed;
    };
    // With t1 at or above t0 the ticks are t1 - t0. With t1 below t0 they are the distance from t0
    // to the top value plus t1: on 24 bits 0xFFFFFF - 0xFFFFF0 = 15, plus 16, gives 31, and 31 /
    // 3.579545 MHz = 8.660319 microseconds.
    const Case cases[] = {
        {24, 0xFFFFFF - 15, 0x10, "8.660319"}, // 0x1F ticks, one less than passed
        {32, 0xFFFFFFF0u, 0x10, "8.660319"},   // the same on 32 bits
        {24, 100, 358054, "99999.860317"},     {32, 0x1234, 0x1234, "0.000000"}, // equal readings
        {24, 0x10, 0x0F, "4686968.315806"}, // 0xFFFFFE: backwards by one
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.elapsed);
        machine->timerBits = c.bits;
        machine->timerReadings = {c.t0, c.t1};
        std::string log = Run([&] { EXPECT_EQ(CheckPmTimer(), 0); });
        EXPECT_EQ(log, TimerLog(AE_OK, c.bits, c.t0, c.t1, c.elapsed));
        EXPECT_EQ(console, "");
    }
}

// A failed reading is logged with its status, stays off the console and still gives 0. A failed
// resolution query gives 1, puts its line on the console as well and ends the check before the
// timer is read.
TEST_F(SessionTest, OnlyAFailedResolutionQueryFailsTheTimerCheck) {
    machine->timerReadings = {5, 9};
    machine->faults.timerStatus = AE_NO_HARDWARE_RESPONSE;
    std::string log = Run([&] { EXPECT_EQ(CheckPmTimer(), 0); });
    EXPECT_NE(log.find("AcpiGetTimer: Status 0x16 22 - " +
                       std::string(StatusText(AE_NO_HARDWARE_RESPONSE)) + "\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(console, "");

    machine->faults.resolutionStatus = AE_NOT_EXIST;
    log = Run([&] { EXPECT_EQ(CheckPmTimer(), 1); });
    std::string line =
        "AcpiGetTimerResolution: Status 0x6 6 - " + std::string(StatusText(AE_NOT_EXIST)) + "\n";
    EXPECT_EQ(log.rfind(line, 0), 0u) << log;
    EXPECT_EQ(log.find("AcpiGetTimer:"), std::string::npos);
    EXPECT_EQ(console, line);
}

} // namespace
