// The diagnostics against the built-in laptop, scanned as a live start scans it.
#include "diag_fixture.h"
#include "src/namespace/namespace.h"

#include <regex>

namespace {

// Starts from the bare machine of DiagTest, puts the built-in one in its place and lets
// ScanNamespace fill the store, so the expected texts below depend on the built-in machine's own
// data.
struct BuiltInMachineTest : DiagTest {
    void SetUp() override {
        DiagTest::SetUp();
        kovra::Install(kovra::BuildDefaultMachine());
        // Install has just replaced the machine the base class set up, so the pointer is taken
        // again; the old value would no longer name the machine in use.
        machine = &kovra::Current();
        // Opened after the base SetUp has changed directory, so the file lands in the temporary
        // folder that TearDown removes.
        FILE *runLog = fopen("AcpiLstInfo.lst", "w");
        ASSERT_NE(runLog, nullptr);
        SetRunLog(runLog);
        ScanNamespace();
        // Detached before fclose, so that no later message goes to a closed file.
        SetRunLog(nullptr);
        fclose(runLog);
    }
    // The stored description of the record with this name under that parent.
    std::string DescriptionOf(const char *parent, const char *name) {
        // Searches in store order and the first match wins. Names are compared as exactly four
        // bytes, without relying on a terminator.
        for (int32_t i = 0; i < store.count; ++i) {
            const NamespaceRecord &record = store.records[i];
            const NamespaceRecord &up = store.records[record.parentIndex];
            if (memcmp(record.info.Name, name, 4) == 0 && memcmp(up.info.Name, parent, 4) == 0) {
                char text[4096];
                CopyDescription(&record, text, sizeof text);
                return text;
            }
        }
        // Marks the test as failed but lets it run on with an empty text.
        ADD_FAILURE() << "no " << parent << "." << name;
        return "";
    }
};

TEST_F(BuiltInMachineTest, BatteryReport) {
    Capture();
    EXPECT_EQ(BatteryTest(), 0);
    std::string output = Output();
    std::string information =
        "Battery Test\nBattery found\n"
        "PowerUnit = mW (0)\n"
        "DesignCapacity = 48000 mWh\tLastFullChargeCapacity = 45600 mWh\n"
        "BatteryTechnology = Secondary(rechargeable) (1)\n"
        "DesignVoltage = 11100 mV\n"
        "DesignCapacity_of_Warning = 4560 mWh\tDesignCapacity_of_Low = 1368 mWh\n"
        "BatteryCapacityGranularity1 = 480 mWh\t"
        "BatteryCapacityGranularity2 = 480 mWh\n"
        "ModelNumber = KB-48WH\tSerialNumber = 0447\n"
        "BatteryType = LION\tOEMInformation = Kovra Power\n";
    // Must be fatal: if the output were shorter than this text, the substr below would start past
    // its end and throw.
    ASSERT_EQ(output.substr(0, information.size()), information);
    // The status moves with the simulated charge cycle.
    EXPECT_TRUE(std::regex_match(output.substr(information.size()),
                                 std::regex("Battery is (dis)?charging\\.\n"
                                            "PresentRate = [0-9]+ mW\n"
                                            "RemainingCapacity = [0-9]+ mWh\n"
                                            "PresentVoltage = [0-9]+ mV\n")))
        << output;
}

TEST_F(BuiltInMachineTest, ThermalZoneListing) {
    // The key waits before the monitor starts, so exactly one temperature reading follows the
    // listing.
    keys.Press({'x'});
    Capture();
    ThermalMonitor();
    std::string output = Output();
    std::string fan = "  " + DescriptionOf("_TZ_", "FAN0") + "\n";
    // Catches an empty description, which would otherwise leave the listing compared with a blank
    // line.
    ASSERT_NE(fan.find("FAN0"), std::string::npos) << fan;
    std::string listing = "ThermalTest\n"
                          "_CRT Critical shutdown threshold: 3682\n"
                          "_HOT Hot Temperature: 3632\n"
                          "_PSV Passive cooling temperature threshold: 3582\n"
                          "_AC0 Active cooling temperature threshold: 3432\n"
                          "_AC1 Active cooling temperature threshold: 3332\n"
                          "_AL0 Active List:\n" +
                          fan + "_AL1 Active List:\n" + fan + "_PSL Passive List:\n  " +
                          DescriptionOf("_PR_", "CPU0") + "\n  " + DescriptionOf("_PR_", "CPU1") +
                          "\n"
                          "_TC1 Thermal Constant 1: 2\n"
                          "_TC2 Thermal Constant 2: 5\n"
                          "_TSP Thermal Sampling Period: 100\n"
                          "_TZP Thermal Zone Polling: 300\n"
                          "Press any key to return\n";
    ASSERT_EQ(output.substr(0, listing.size()), listing);
    EXPECT_TRUE(std::regex_match(output.substr(listing.size()), std::regex("T=3[0-9]{3}\r\n")))
        << output;
}

TEST_F(BuiltInMachineTest, ThrottlingReadSetRead) {
    // The minimum starts out empty because ReadThrottling leaves it alone when no processor
    // reports a duty width.
    char summary[THROTTLING_SUMMARY_SIZE], minimum[THROTTLING_MINIMUM_SIZE] = "";
    EXPECT_EQ(ReadThrottling(&store, summary, minimum), 0);
    EXPECT_STREQ(summary, "CPU0 disabledCPU1 disabled");
    EXPECT_STREQ(minimum, "Min set is 13");
    // Setting between two reads shows that the value reached the machine: both processors go from
    // disabled to 50%.
    EXPECT_EQ(ApplyThrottling(&store, 50), 0);
    EXPECT_EQ(ReadThrottling(&store, summary, minimum), 0);
    EXPECT_STREQ(summary, "CPU0 50% CPU1 50% ");
    // Checked after two reads and one set, so a session left open by any of the three would show.
    EXPECT_EQ(machine->openSessions, 0);
}

} // namespace
