// This computer's hardware, live and read-only, on a stand-in root: the
// battery report, the thermal and timer monitors and a device's presence
// follow what the embedded controller, firmware memory and PM timer hold.
#include "cmd_fixture.h"
#include "live_root.h"

#include "platform/kovra/tables/kovra_tables.h"

#include <atomic>
#include <thread>

namespace {

constexpr const char *kLaptop = ORBISK_UI_AML_DIR "/live_laptop.aml";

struct LiveMachine : CommandWindow {
    StandInRoot root{kLaptop};
    std::string liveLine;

    // The charging battery of kChargingBatteryReport and 27 degrees.
    virtual void Prepare() {
        std::vector<uint8_t> ec(256, 0);
        ec[0x10] = 2;
        // Two-byte values are stored low byte first: 1500 is 0x05DC, so 0x12 gets 0xDC and 0x13
        // gets 0x05.
        ec[0x12] = 1500 & 0xFF, ec[0x13] = 1500 >> 8;
        ec[0x14] = 3000 & 0xFF, ec[0x15] = 3000 >> 8;
        ec[0x16] = 12000 & 0xFF, ec[0x17] = 12000 >> 8;
        ec[0x20] = 27;
        // A marker at the offset that the AML write test stores to, so a write that reached the
        // file would change it.
        ec[0x30] = 0x99;
        root.Write(StandInRoot::kEc, ec);
    }

    void SetUp() override {
        CommandWindow::SetUp();
        Prepare();
        // Has to be set before the tables are read and the sources opened below, and after Prepare
        // has filled the files, which derived fixtures change in their own way.
        setenv("ORBISK_LIVE_ROOT", root.dir.c_str(), 1);
        std::vector<kovra::TableImage> tables;
        std::vector<std::string> notes;
        std::string cause;
        ASSERT_TRUE(kovra::ReadTableSource("system", "/", tables, notes, cause)) << cause;
        auto live = kovra::OpenLiveSources(tables, liveLine);
        std::unique_ptr<kovra::Machine> built =
            kovra::BuildTablesMachine(tables, notes, cause, live);
        ASSERT_NE(built, nullptr) << cause;
        kovra::Install(std::move(built));
        Open(false, false);
    }
    void TearDown() override {
        unsetenv("ORBISK_LIVE_ROOT");
        CommandWindow::TearDown();
    }

    std::string Battery() {
        Capture();
        Choose(CMD_BATTERY_INFO);
        return Output();
    }
    // One ACPI_OBJECT is room enough for an integer result. It starts zeroed and the checks do not
    // stop the test, so a failed evaluation is recorded and 0 is returned.
    uint64_t Integer(const char *path) {
        ACPI_HANDLE handle = kovra::Current().Find(path);
        EXPECT_NE(handle, 0u) << path;
        ACPI_OBJECT object{};
        ACPI_BUFFER result = {sizeof(object), &object};
        EXPECT_EQ(AcpiEvaluateObject(handle, nullptr, nullptr, &result), AE_OK) << path;
        EXPECT_EQ(object.Type, ACPI_TYPE_INTEGER) << path;
        return object.Integer.Value;
    }
};

TEST_F(LiveMachine, TheLineNamesEverySource) {
    EXPECT_EQ(liveLine, "live: embedded controller ec0, ACPI NVS 0x100000-0x100fff, "
                        "ACPI Tables 0x101000-0x101fff, PM timer at I/O 0x408; "
                        "everything else is simulated");
}

TEST_F(LiveMachine, BatteryReportsFollowTheEmbeddedController) {
    EXPECT_EQ(Battery(), kChargingBatteryReport);
    // The new capacity is written in the same low-byte-first form, and the next report must show
    // it without the machine being built again.
    root.Poke16(StandInRoot::kEc, 0x14, 2500);
    root.Poke(StandInRoot::kEc, 0x10, {1}); // discharging
    std::string second = Battery();
    EXPECT_NE(second.find("RemainingCapacity = 2500 mAh\n"), std::string::npos) << second;
    EXPECT_EQ(second.find("Battery is charging."), std::string::npos) << second;
}

TEST_F(LiveMachine, ThermalMonitorFollowsAChangingByte) {
    // Cleared before the monitor starts, so that the wait below cannot be satisfied by an earlier
    // run.
    thermalMonitorRunning.clear();
    Capture();
    Choose(CMD_THERMAL_TEST);
    ASSERT_TRUE(WaitFor([] { return thermalMonitorRunning.test(); }));
    // The pauses leave time for a reading before the byte changes and for another one after it.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    root.Poke(StandInRoot::kEc, 0x20, {37});
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    key.released = true;
    // The output is read after the monitor thread has ended, so nothing is still being written to
    // it.
    ASSERT_TRUE(WaitFor([] { return MonitorThreadsActive() == 0; }));
    std::string out = Output();
    // Temperatures are in tenths of a kelvin: 27 degrees is 2732 + 270 = 3002, and 37 degrees is
    // 3102.
    size_t before = out.find("T=3002\r"), after = out.find("T=3102\r");
    EXPECT_NE(before, std::string::npos) << out;
    EXPECT_NE(after, std::string::npos) << out;
    EXPECT_LT(before, after) << out;
}

TEST_F(LiveMachine, ADevicePresentByItsStorageFlag) {
    EXPECT_EQ(Integer("\\_SB_.DOCK._STA"), 0u);
    root.Poke("dev/mem", StandInRoot::kNvs, {1});
    EXPECT_EQ(Integer("\\_SB_.DOCK._STA"), 0x0Fu);
}

TEST_F(LiveMachine, TimerMonitorRunsOnTheRealTimer) {
    // The counter advances as a PM timer does; its low byte stays 0x5A, so
    // every tick count shown is one the stand-in held.
    std::atomic<bool> stop{false};
    // The port is filled before the thread starts, so even a read that comes before its first step
    // finds the low byte 0x5A.
    root.Poke("dev/port", StandInRoot::kTimerPort, {0x5A, 0, 0, 0});
    std::thread counter([&] {
        uint32_t value = 0x375A;
        while (!stop) {
            root.Poke("dev/port", StandInRoot::kTimerPort,
                      {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                       static_cast<uint8_t>(value >> 16), 0});
            // The step has a zero low byte, so 0x375A becomes 0x6E5A and the 5A stays. The mask
            // makes the counter wrap at 24 bits.
            value = (value + 0x3700) & 0xFFFFFF;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    EXPECT_EQ(Integer("\\RTMR") & 0xFF, 0x5Au); // AML's own read of the block
    timerMonitorRunning.clear();
    Capture();
    Choose(CMD_TIMER_TEST);
    ASSERT_TRUE(WaitFor([] { return timerMonitorRunning.test(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    key.released = true;
    ASSERT_TRUE(WaitFor([] { return MonitorThreadsActive() == 0; }));
    // The counter stops after the monitor has ended, so the timer keeps moving for as long as it
    // is watched.
    stop = true;
    counter.join();
    std::string out = Output();
    std::vector<std::string> ticks;
    for (size_t at = out.find("Ticks="); at != std::string::npos; at = out.find("Ticks=", at + 1))
        ticks.push_back(out.substr(at + 6, out.find(' ', at) - at - 6));
    ASSERT_GE(ticks.size(), 3u) << out;
    for (const std::string &value : ticks)
        EXPECT_EQ(value.substr(value.size() - 2), "5a") << out;
    EXPECT_NE(ticks.front(), ticks.back()) << out;
}

// Every descriptor the program holds on the stand-in root, with its access mode.
std::vector<std::pair<std::string, int>> OpenUnder(const std::string &dir) {
    std::vector<std::pair<std::string, int>> open;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        // Descriptors that cannot be resolved are passed over. The added slash keeps a
        // neighbouring directory whose name merely begins the same from matching.
        if (error || target.rfind(dir + "/", 0) != 0) continue;
        int fd = std::stoi(entry.path().filename().string());
        open.emplace_back(target.substr(dir.size()), fcntl(fd, F_GETFL) & O_ACCMODE);
    }
    return open;
}

TEST_F(LiveMachine, NothingAmlWritesReachesTheSources) {
    std::vector<uint8_t> ec = root.Bytes(StandInRoot::kEc), mem = root.Bytes("dev/mem");
    Capture();
    EXPECT_EQ(Integer("\\_SB_.WRIT"), 0x5566u); // read back from the sandbox
    EXPECT_EQ(Integer("\\_SB_.WRIT"), 0x5566u);
    std::string said = Output();
    // WRIT ran twice, yet the exact comparison allows a single message, so the notice must not be
    // repeated for each write.
    EXPECT_EQ(said, "Orbisk: AML wrote to the live embedded controller ec0 at 0x30; nothing "
                    "reaches the hardware: written bytes stay in the sandbox and read back from "
                    "there\n");
    EXPECT_EQ(root.Bytes(StandInRoot::kEc), ec);
    EXPECT_EQ(root.Bytes("dev/mem"), mem);
    // The bytes AML did not write still come from the source.
    root.Poke(StandInRoot::kEc, 0x20, {40});
    // 40 degrees is 2732 + 400 = 3132, so the earlier write did not cut the controller off from
    // its source.
    EXPECT_EQ(Integer("\\_TZ_.THRM._TMP"), 3132u);
    auto open = OpenUnder(root.dir);
    ASSERT_EQ(open.size(), 3u);
    for (const auto &[file, mode] : open)
        EXPECT_EQ(mode, O_RDONLY) << file;
}

// Sources that cannot be used: one line each, the rest live.
struct BrokenSource : LiveMachine {
    int which = 0;
};

struct UnreadableController : LiveMachine {
    void Prepare() override {
        LiveMachine::Prepare();
        std::filesystem::remove(root.Path(StandInRoot::kEc));
        // A directory can be opened for reading, but reading bytes from it fails, so this tests
        // more than a missing file.
        std::filesystem::create_directories(root.Path(StandInRoot::kEc)); // reads fail
        root.Poke("dev/mem", StandInRoot::kNvs, {1});
    }
};

TEST_F(UnreadableController, IsOneLineAndTheRestIsLive) {
    EXPECT_EQ(liveLine, "live: ACPI NVS 0x100000-0x100fff, ACPI Tables 0x101000-0x101fff, PM "
                        "timer at I/O 0x408; not live: embedded controller (is a directory); "
                        "everything else is simulated");
    EXPECT_EQ(Integer("\\_SB_.DOCK._STA"), 0x0Fu);
    EXPECT_EQ(Integer("\\_TZ_.THRM._TMP"), 2732u); // simulated: zero
}

struct NoFirmwareRanges : LiveMachine {
    void Prepare() override {
        LiveMachine::Prepare();
        // The map lists ordinary memory and neither of the ACPI ranges, so no address is known for
        // firmware memory.
        root.WriteText("proc/iomem", "00000000-7fffffff : System RAM\n");
    }
};

TEST_F(NoFirmwareRanges, IsOneLineAndTheRestIsLive) {
    EXPECT_EQ(liveLine,
              "live: embedded controller ec0, PM timer at I/O 0x408; not live: firmware memory "
              "(no ACPI Non-volatile Storage or ACPI Tables range in /proc/iomem); everything "
              "else is simulated");
    EXPECT_EQ(Integer("\\_TZ_.THRM._TMP"), 3002u);
    EXPECT_EQ(Integer("\\_SB_.DOCK._STA"), 0u);
}

struct ShortController : LiveMachine {
    void Prepare() override {
        LiveMachine::Prepare();
        std::vector<uint8_t> ec = root.Bytes(StandInRoot::kEc);
        // Offsets 0x10 to 0x17 remain, while the temperature at 0x20 lies past the end and its
        // read returns no bytes.
        ec.resize(0x18); // the battery's registers, not the temperature's
        root.Write(StandInRoot::kEc, ec);
    }
};

TEST_F(ShortController, AShortReadIsOneLineAndMakesTheControllerSimulated) {
    Capture();
    EXPECT_EQ(Integer("\\_TZ_.THRM._TMP"), 2732u);
    // The second evaluation gives the same value but must not add another line to the output
    // checked next.
    EXPECT_EQ(Integer("\\_TZ_.THRM._TMP"), 2732u);
    EXPECT_EQ(Output(), "Orbisk: live embedded controller ec0: a read at 0x20 gave 0 of 1 bytes; "
                        "simulated from now on\n");
    // Simulated from then on: the battery's zeros, not the source's values.
    EXPECT_NE(Battery().find("RemainingCapacity = 0 mAh\n"), std::string::npos);
    EXPECT_EQ(Integer("\\RTMR"), 0u); // the timer stays live: the stand-in port holds 0
}

} // namespace
