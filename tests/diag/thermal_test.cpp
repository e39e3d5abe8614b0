/*
 * Runs ThermalMonitor on small thermal zones and compares its console text. The helpers add an
 * object to the simulated machine and a matching record to the store, because the monitor finds
 * objects through the store and evaluates them on the machine. The listing follows the order in
 * which children were added; after it come temperature readings until a key arrives or a reading
 * fails. Each test therefore builds its zone, queues keys, starts the capture and only then runs
 * the monitor. Several also check that thermalMonitorRunning is down again, since a flag left up
 * blocks the next start.
 */
#include "diag_fixture.h"

#include <thread>
#include <vector>

namespace {

using kovra::Value;

// \_TZ_.THRM with children added one by one to machine and store, and fans
// under \_SB_ that cooling lists name.
struct ThermalTest : DiagTest {
    // tz and zone stay 0 until AddZone has run, so the helpers that add children must come after
    // it.
    ACPI_HANDLE tz = 0, zone = 0, sb = 0;
    // Atomic because the monitor may evaluate _TMP on a thread of its own.
    std::atomic<int> temperatureReads{0};
    void SetUp() override {
        DiagTest::SetUp();
        sb = machine->AddScope(ACPI_ROOT_OBJECT, "_SB_");
        AddStoreRecord(sb, ACPI_TYPE_LOCAL_SCOPE, "_SB_", 1);
    }
    // Fans are added before the zone, which keeps the records in tree order: _SB_ at level 1, its
    // fans at 2, then _TZ_ at 1, THRM at 2 and its children at 3. With inStore false the machine
    // knows the fan but the store does not.
    ACPI_HANDLE AddFan(const char *name, bool inStore = true) {
        ACPI_HANDLE fan = machine->AddDevice(sb, name);
        if (inStore) {
            int index = AddStoreRecord(fan, ACPI_TYPE_DEVICE, name, 2, "PNP0C0B");
            // This text is what a cooling list prints for the fan, after two spaces.
            Describe(index, std::string(name) + " Device HID:PNP0C0B (Fan)");
        }
        return fan;
    }
    void AddZone() {
        tz = machine->AddScope(ACPI_ROOT_OBJECT, "_TZ_");
        AddStoreRecord(tz, ACPI_TYPE_LOCAL_SCOPE, "_TZ_", 1);
        zone = machine->AddThermalZone(tz, "THRM");
        AddStoreRecord(zone, ACPI_TYPE_THERMAL, "THRM", 2);
    }
    // A _TMP whose reading goes up by one each time: 3000, 3001, ...
    void AddTemperature() {
        ACPI_HANDLE tmp = machine->AddMethod(zone, "_TMP", 0, [this](kovra::MethodCall &call) {
            // The old count is added before it goes up, so the first reading is 3000 and the count
            // ends as the number of evaluations.
            call.result = Value::Int(3000 + temperatureReads++);
            return AE_OK;
        });
        AddStoreRecord(tmp, ACPI_TYPE_METHOD, "_TMP", 3);
    }
    // The record takes its type from the value, so an integer and a package are stored as
    // different types. AddMethodChild records a method instead, even when the result is the same
    // package.
    void AddChild(const char *name, const Value &value) {
        ACPI_HANDLE child = machine->AddData(zone, name, value);
        AddStoreRecord(child, value.type, name, 3);
    }
    void AddMethodChild(const char *name, const Value &result) {
        ACPI_HANDLE child = machine->AddMethodReturning(zone, name, 0, result);
        AddStoreRecord(child, ACPI_TYPE_METHOD, name, 3);
    }
    void AddFailingChild(const char *name, ACPI_STATUS status) {
        ACPI_HANDLE child = machine->AddFailingMethod(zone, name, 0, status);
        AddStoreRecord(child, ACPI_TYPE_METHOD, name, 3);
    }
};

TEST_F(ThermalTest, ListsTheZoneThenReadsTheTemperatureUntilAKey) {
    ACPI_HANDLE fan0 = AddFan("FAN0");
    ACPI_HANDLE fan1 = AddFan("FAN1");
    ACPI_HANDLE hidden = AddFan("FANX", false); // in the machine, not in the store
    AddZone();
    AddChild("_AC0", Value::Int(3500));
    AddChild("_AC1", Value::Int(3300));
    // The unknown fan stands between two known ones, which shows that the list skips it and goes
    // on rather than stopping there.
    AddChild("_AL0", Value::Pkg({Value::Ref(fan0), Value::Ref(hidden), Value::Ref(fan1)}));
    AddMethodChild("_PSL", Value::Pkg({Value::Ref(fan0)})); // a method: no passive list
    // A failed evaluation is printed in the place of the value, and the listing carries on with
    // _TC1.
    AddFailingChild("_CRT", AE_AML_DIVIDE_BY_ZERO);
    AddChild("_TC1", Value::Int(2));
    AddTemperature();
    AddChild("_TSP", Value::Int(50));
    // The monitor polls after each reading, so two polls without a key give three readings: 3000,
    // 3001 and 3002.
    keys.pollsBeforeKey = 2;
    keys.Press({'x'});

    Capture();
    ThermalMonitor();
    // _TMP was added before _TSP but has no line in the listing; it shows only as readings. Each
    // reading ends in a carriage return, so the next one overwrites it on a console, and one line
    // break closes the run.
    EXPECT_EQ(Output(), "ThermalTest\n"
                        "_AC0 Active cooling temperature threshold: 3500\n"
                        "_AC1 Active cooling temperature threshold: 3300\n"
                        "_AL0 Active List:\n"
                        "  FAN0 Device HID:PNP0C0B (Fan)\n"
                        "  FAN1 Device HID:PNP0C0B (Fan)\n"
                        "_CRT Critical shutdown threshold: " +
                            EvaluationError("\\_TZ_.THRM._CRT", AE_AML_DIVIDE_BY_ZERO) +
                            "RunANoneMethod rc=" + std::to_string(AE_AML_DIVIDE_BY_ZERO) +
                            "\n"
                            "_TC1 Thermal Constant 1: 2\n"
                            "_TSP Thermal Sampling Period: 50\n"
                            "Press any key to return\n"
                            "T=3000\rT=3001\rT=3002\r\n");
    EXPECT_FALSE(thermalMonitorRunning.test());
}

TEST_F(ThermalTest, APassiveListShowsFourDevicesAndOnlyTheFirstZoneCounts) {
    std::vector<Value> fans;
    // Five fans go into the list and four are expected back; FAN4 is the one cut off.
    for (const char *name : {"FAN0", "FAN1", "FAN2", "FAN3", "FAN4"})
        fans.push_back(Value::Ref(AddFan(name)));
    AddZone();
    AddTemperature();
    AddChild("_PSL", Value::Pkg(fans));
    // The second zone has its own _TMP with 2000, so a monitor that picked the wrong zone would
    // print T=2000.
    ACPI_HANDLE second = machine->AddThermalZone(tz, "TZ02");
    AddStoreRecord(second, ACPI_TYPE_THERMAL, "TZ02", 2);
    ACPI_HANDLE tmp2 = machine->AddMethodReturning(second, "_TMP", 0, Value::Int(2000));
    AddStoreRecord(tmp2, ACPI_TYPE_METHOD, "_TMP", 3);
    keys.Press({'x'}); // already waiting: one reading

    Capture();
    ThermalMonitor();
    EXPECT_EQ(Output(), "ThermalTest\n"
                        "_PSL Passive List:\n"
                        "  FAN0 Device HID:PNP0C0B (Fan)\n"
                        "  FAN1 Device HID:PNP0C0B (Fan)\n"
                        "  FAN2 Device HID:PNP0C0B (Fan)\n"
                        "  FAN3 Device HID:PNP0C0B (Fan)\n"
                        "Press any key to return\n"
                        "T=3000\r\n");
}

TEST_F(ThermalTest, AFailedTemperatureReadEndsTheMonitor) {
    AddZone();
    // No key is queued, so only the failure itself can end the loop.
    AddFailingChild("_TMP", AE_NOT_EXIST);
    Capture();
    ThermalMonitor();
    // The first of the two closing line breaks ends the error line, the second is the one that
    // closes the readings. No "T=" is printed for the failed read.
    EXPECT_EQ(Output(), "ThermalTest\nPress any key to return\n" +
                            EvaluationError("\\_TZ_.THRM._TMP", AE_NOT_EXIST) +
                            "RunANoneMethod rc=" + std::to_string(AE_NOT_EXIST) + "\n\n");
    EXPECT_FALSE(thermalMonitorRunning.test());
}

TEST_F(ThermalTest, NoTemperatureObject) {
    AddZone();
    Capture();
    ThermalMonitor();
    // The check comes before the heading, so neither "ThermalTest" nor the key prompt appears.
    EXPECT_EQ(Output(), "No _TMP object!\n");
    EXPECT_FALSE(thermalMonitorRunning.test());
}

TEST_F(ThermalTest, ALoadedSnapshotEvaluatesNothingAndClearsTheFlag) {
    AddZone();
    AddTemperature();
    AddChild("_AC0", Value::Int(3500));
    store.readOnly = 1;
    Capture();
    ThermalMonitor();
    EXPECT_EQ(Output(), "Thermal test needs a live start: the namespace was loaded from a file\n");
    // The counter shows that _TMP was not evaluated at all, which the console text alone could not
    // prove.
    EXPECT_EQ(temperatureReads, 0);
    EXPECT_FALSE(thermalMonitorRunning.test());
}

TEST_F(ThermalTest, AnExtendedKeyIsReadWhole) {
    AddZone();
    AddTemperature();
    // One key press that arrives as three codes. Taking just the first would leave two in the
    // queue.
    keys.Press({27, '[', 'A'});
    Capture();
    ThermalMonitor();
    // Only ends the capture; the text does not matter here.
    Output();
    EXPECT_EQ(keys.Left(), 0u); // nothing left to end the next monitor at once
}

TEST_F(ThermalTest, RunsOnAThreadWithTheMonitorStack) {
    AddZone();
    AddTemperature();
    AddChild("_AC0", Value::Int(3500));
    keys.Press({'x'});
    Capture();
    // The thread cannot be joined through this call, so the loop below waits on two conditions.
    // The flag alone is also down before the thread has started; the queue alone is empty while
    // the monitor is still finishing its output.
    ASSERT_EQ(DosCreateThread(ThermalMonitor, MONITOR_STACK_SIZE), 0);
    // The key is taken while the flag is up; the flag falls last.
    while (keys.Left() != 0 || thermalMonitorRunning.test())
        std::this_thread::yield();
    EXPECT_EQ(Output(), "ThermalTest\n"
                        "_AC0 Active cooling temperature threshold: 3500\n"
                        "Press any key to return\n"
                        "T=3000\r\n");
}

TEST_F(ThermalTest, TwoQuickStartsRunOneMonitor) {
    AddZone();
    AddTemperature();
    // Holds the key back so that the first monitor is still running when the second starts.
    // Otherwise the first could finish early and the second would rightly run in full.
    keys.released = false;
    keys.Press({'x'});
    Capture();
    std::thread first(ThermalMonitor);
    // Once the first one runs, a second start ends at once without a word.
    while (!thermalMonitorRunning.test())
        std::this_thread::yield();
    std::thread second(ThermalMonitor);
    second.join();
    // Released only after the second thread has been joined, so the key can only go to the first.
    keys.released = true;
    first.join();
    std::string output = Output();
    // The number of readings depends on thread timing, so only the heading, its single appearance
    // and the ending are checked.
    EXPECT_EQ(output.find("ThermalTest\n"), 0u);
    EXPECT_EQ(output.find("ThermalTest\n", 1), std::string::npos);
    EXPECT_EQ(output.substr(output.size() - 2), "\r\n");
    EXPECT_FALSE(thermalMonitorRunning.test());
}

} // namespace
