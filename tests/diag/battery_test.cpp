/*
 * Compares the text BatteryTest prints, byte for byte, with text built from the same figures the
 * simulated batteries return. A battery and its methods are entered twice, in the machine that
 * evaluates them and in the store of records, and the helpers keep the two in step. Bif, Bix and
 * Bst make the method results, while BifBlock and BstBlock make the matching report, so a figure
 * changed on one side must be changed on the other. A check runs Capture, then BatteryTest, then
 * Output. Two tests loop over cases and rebuild store and machine for each.
 */
#include "diag_fixture.h"

#include <vector>

namespace {

using kovra::Value;

struct BatteryReportTest : DiagTest {
    ACPI_HANDLE sb = 0;
    int sbIndex = 0;
    // The base fixture goes first, since the scope is added to the machine it provides. Records
    // carry their depth: 1 for the scope, 2 for a device, 3 for its methods.
    void SetUp() override {
        DiagTest::SetUp();
        sb = machine->AddScope(ACPI_ROOT_OBJECT, "_SB_");
        sbIndex = AddStoreRecord(sb, ACPI_TYPE_LOCAL_SCOPE, "_SB_", 1);
    }
    // A battery device under \_SB_ with the given children (machine and store).
    ACPI_HANDLE AddBattery(const char *name, const char *hardwareId = "PNP0C0A") {
        // The hardware id goes into the store record alone; no _HID is added to the simulated
        // device here. The tests add a battery's methods before the next battery, so the records
        // follow the order of the tree.
        ACPI_HANDLE device = machine->AddDevice(sb, name);
        AddStoreRecord(device, ACPI_TYPE_DEVICE, name, 2, hardwareId);
        return device;
    }
    void AddPackageMethod(ACPI_HANDLE device, const char *name, std::vector<Value> elements) {
        ACPI_HANDLE method = machine->AddMethodReturning(device, name, 0, Value::Pkg(elements));
        AddStoreRecord(method, ACPI_TYPE_METHOD, name, 3);
    }
    // The record looks the same as that of a working method, so the failure shows up only when the
    // method is evaluated.
    void AddFailing(ACPI_HANDLE device, const char *name, ACPI_STATUS status) {
        ACPI_HANDLE method = machine->AddFailingMethod(device, name, 0, status);
        AddStoreRecord(method, ACPI_TYPE_METHOD, name, 3);
    }
    // _BIF with the given power unit and technology; strings M1, S1, LION, OEM.
    static std::vector<Value> Bif(uint64_t unit, uint64_t technology, size_t elements = 13) {
        // Positions matter: 0 is the power unit, 1 and 2 the design and last full capacity, 3 the
        // technology, 4 the voltage, 5 to 8 the warning levels and granularities, 9 to 12 the
        // strings.
        std::vector<Value> bif = {Value::Int(unit),       Value::Int(4400),  Value::Int(4000),
                                  Value::Int(technology), Value::Int(10800), Value::Int(300),
                                  Value::Int(100),        Value::Int(10),    Value::Int(20),
                                  Value::Str("M1"),       Value::Str("S1"),  Value::Str("LION"),
                                  Value::Str("OEM")};
        // Shortening cuts from the end: 11 elements keep M1 and S1 and drop LION and OEM.
        bif.resize(elements);
        return bif;
    }
    // _BIX of revision 0 (20 elements) or 1 (21, the swapping capability last)
    // with the fields of Bif(1, 1) and cycle count 77; the fields the report
    // does not show hold values it would show wrongly if it read them.
    static std::vector<Value> Bix(uint64_t revision) {
        // The revision in front moves the fields up by one compared with Bif, so the unit is at 1
        // and the technology at 4. The cycle count is at 8, the granularities at 14 and 15, and
        // the strings at 16 to 19.
        std::vector<Value> bix = {
            Value::Int(revision), Value::Int(1),     Value::Int(4400),   Value::Int(4000),
            Value::Int(1),        Value::Int(10800), Value::Int(300),    Value::Int(100),
            Value::Int(77),       Value::Int(95000), Value::Int(555),    Value::Int(444),
            Value::Int(333),      Value::Int(222),   Value::Int(10),     Value::Int(20),
            Value::Str("M1"),     Value::Str("S1"),  Value::Str("LION"), Value::Str("OEM")};
        if (revision == 1) bix.push_back(Value::Int(1));
        return bix;
    }
    // State, present rate, remaining capacity and voltage, in the order in which BstBlock prints
    // them.
    static std::vector<Value> Bst(uint64_t state) {
        return {Value::Int(state), Value::Int(1500), Value::Int(3000), Value::Int(12000)};
    }
    // Capacities add an h to the unit, so "mW" gives "DesignCapacity = 4400 mWh", while the
    // voltage is in mV whatever the unit. The technology argument is a complete line with its own
    // line break, such as Secondary or Primary below.
    static std::string BifBlock(const std::string &unit, const std::string &unitNumber,
                                const std::string &technology) {
        return "PowerUnit = " + unit + " (" + unitNumber + ")\n" + "DesignCapacity = 4400 " + unit +
               "h\tLastFullChargeCapacity = 4000 " + unit + "h\n" + technology +
               "DesignVoltage = 10800 mV\n"
               "DesignCapacity_of_Warning = 300 " +
               unit + "h\tDesignCapacity_of_Low = 100 " + unit +
               "h\n"
               "BatteryCapacityGranularity1 = 10 " +
               unit + "h\tBatteryCapacityGranularity2 = 20 " + unit +
               "h\n"
               "ModelNumber = M1\tSerialNumber = S1\n"
               "BatteryType = LION\tOEMInformation = OEM\n";
    }
    // An empty state text still leaves its line break, so the block then starts with a blank line.
    // The rate uses the bare unit and the remaining capacity adds the h.
    static std::string BstBlock(const std::string &stateText, const std::string &unit) {
        return stateText + "\nPresentRate = 1500 " + unit + "\nRemainingCapacity = 3000 " + unit +
               "h\nPresentVoltage = 12000 mV\n";
    }
};

const std::string Secondary = "BatteryTechnology = Secondary(rechargeable) (1)\n";
const std::string Primary = "BatteryTechnology = Primary(non-rechargeable) (0)\n";

TEST_F(BatteryReportTest, OneBatteryPrintsItsInformationAndStatusWithoutANumber) {
    ACPI_HANDLE bat = AddBattery("BAT0");
    AddPackageMethod(bat, "_BIF", Bif(1, 1));
    AddPackageMethod(bat, "_BST", Bst(2));
    Capture();
    EXPECT_EQ(BatteryTest(), 0);
    EXPECT_EQ(Output(), "Battery Test\nBattery found\n" + BifBlock("mA", "1", Secondary) +
                            BstBlock("Battery is charging.", "mA"));
}

TEST_F(BatteryReportTest, TwoBatteriesAreNumberedAndALowerCaseIdIsNoBattery) {
    ACPI_HANDLE bat0 = AddBattery("BAT0");
    AddPackageMethod(bat0, "_BIF", Bif(0, 0));
    // State 5 is 1 + 4, discharging and critical, and the two texts follow each other with no
    // separator.
    AddPackageMethod(bat0, "_BST", Bst(5));
    // Placed between the two real batteries and given a _BIF, so that counting it by mistake would
    // change the total and turn BAT1 into battery 2.
    ACPI_HANDLE other = AddBattery("BATX", "pnp0c0a");
    AddPackageMethod(other, "_BIF", Bif(0, 0));
    // The second battery has no _BST, and its _BIF leaves out the last two strings.
    ACPI_HANDLE bat1 = AddBattery("BAT1");
    AddPackageMethod(bat1, "_BIF", Bif(1, 1, 11));
    Capture();
    EXPECT_EQ(BatteryTest(), 0);
    std::string bat1Block = BifBlock("mA", "1", Secondary);
    std::string strings = "BatteryType = LION\tOEMInformation = OEM\n";
    // Missing strings leave their labels in place with nothing after them, so the expected line is
    // replaced and not removed.
    bat1Block.replace(bat1Block.find(strings), strings.size(),
                      "BatteryType = \tOEMInformation = \n");
    EXPECT_EQ(
        Output(),
        "Battery Test\n2 Batteries found\nBattery 0\n" + BifBlock("mW", "0", Primary) +
            BstBlock("Battery is discharging.Battery  is in the critical energy state", "mW") +
            "Battery 1\n" + bat1Block + "Method _BST not found!!!\n");
}

// The state bits and the power unit, through the whole status block.
struct StateCase {
    // Wide enough for 0xFFFFFFFF as a positive value, the way the method returns it; the report
    // prints it as a signed number.
    uint64_t unit;
    uint64_t state;
    const char *unitText;
    const char *stateText;
};

TEST_F(BatteryReportTest, StateTextsAndUnitTexts) {
    // Bit 1 means discharging, bit 2 charging and bit 4 critical. With 1 and 2 both set, as in
    // state 3, discharging wins; state 6 is 2 + 4 and gives both the charging and the critical
    // text. Units other than 0 and 1 read "Unknown".
    const StateCase cases[] = {
        {0, 0, "mW", ""},
        {1, 1, "mA", "Battery is discharging."},
        {1, 2, "mA", "Battery is charging."},
        {0, 3, "mW", "Battery is discharging."},
        {0, 4, "mW", "Battery  is in the critical energy state"},
        {1, 6, "mA", "Battery is charging.Battery  is in the critical energy state"},
        {2, 0, "Unknown", ""},
        {0xFFFFFFFF, 1, "Unknown", "Battery is discharging."},
    };
    for (const StateCase &c : cases) {
        // Without a new store the BAT0 of earlier rounds would be counted too, and the heading
        // would change to "2 Batteries found".
        ResetStore(&store);
        kovra::Install(std::make_unique<kovra::Machine>());
        machine = &kovra::Current();
        AddStoreRecord(ACPI_ROOT_OBJECT, ROOT_TYPE, "\\___", 0);
        // The old handle belonged to the replaced machine. AddBattery hangs its devices under sb,
        // so this must be set again before it is called.
        sb = machine->AddScope(ACPI_ROOT_OBJECT, "_SB_");
        AddStoreRecord(sb, ACPI_TYPE_LOCAL_SCOPE, "_SB_", 1);
        ACPI_HANDLE bat = AddBattery("BAT0");
        AddPackageMethod(bat, "_BIF", Bif(c.unit, 1));
        AddPackageMethod(bat, "_BST", Bst(c.state));
        Capture();
        BatteryTest();
        // The report shows the unit as a signed 32-bit number: 0xFFFFFFFF appears as "(-1)", while
        // 2 stays "(2)".
        std::string unitNumber = std::to_string(static_cast<int32_t>(c.unit));
        EXPECT_EQ(Output(), "Battery Test\nBattery found\n" +
                                BifBlock(c.unitText, unitNumber, Secondary) +
                                BstBlock(c.stateText, c.unitText))
            << "unit " << c.unit << " state " << c.state;
    }
}

// A method that fails is reported and the status still follows. As no unit was read, it shows
// "1500 Unknown" and "3000 Unknownh".
TEST_F(BatteryReportTest, AFailedBifReportsItsCodeAndTheStatusShowsAnUnknownUnit) {
    ACPI_HANDLE bat = AddBattery("BAT0");
    AddFailing(bat, "_BIF", AE_AML_NO_RETURN_VALUE);
    AddPackageMethod(bat, "_BST", Bst(1));
    Capture();
    EXPECT_EQ(BatteryTest(), 0);
    EXPECT_EQ(Output(), "Battery Test\nBattery found\n" +
                            EvaluationError("\\_SB_.BAT0._BIF", AE_AML_NO_RETURN_VALUE) +
                            "RunANoneMethod rc=" + std::to_string(AE_AML_NO_RETURN_VALUE) + "\n" +
                            BstBlock("Battery is discharging.", "Unknown"));
}

// A missing _BIF differs from a failing one: with no _BIX either, the status is left out although
// BAT0 has a working _BST. For BAT1 the method exists, so its AE_NOT_EXIST is reported as a failed
// evaluation and not as "Method _BST not found!!!".
TEST_F(BatteryReportTest, AMissingBifSkipsTheStatusAndAFailedBstIsReported) {
    ACPI_HANDLE bat0 = AddBattery("BAT0");
    AddPackageMethod(bat0, "_BST", Bst(1));
    ACPI_HANDLE bat1 = AddBattery("BAT1");
    AddPackageMethod(bat1, "_BIF", Bif(0, 0));
    AddFailing(bat1, "_BST", AE_NOT_EXIST);
    Capture();
    EXPECT_EQ(BatteryTest(), 0);
    EXPECT_EQ(Output(), "Battery Test\n2 Batteries found\nBattery 0\nMethod _BIF not found!!!\n"
                        "Battery 1\n" +
                            BifBlock("mW", "0", Primary) +
                            EvaluationError("\\_SB_.BAT1._BST", AE_NOT_EXIST) +
                            "RunANoneMethod rc=" + std::to_string(AE_NOT_EXIST) + "\n");
}

TEST_F(BatteryReportTest, ABatteryWithoutBifIsReadThroughBix) {
    // Both revisions must give the same text, so the extra element of revision 1 must not disturb
    // the others. Compared with _BIF, the report gains a cycle count line between the information
    // and the status.
    for (uint64_t revision : {0, 1}) {
        ResetStore(&store);
        kovra::Install(std::make_unique<kovra::Machine>());
        machine = &kovra::Current();
        AddStoreRecord(ACPI_ROOT_OBJECT, ROOT_TYPE, "\\___", 0);
        sb = machine->AddScope(ACPI_ROOT_OBJECT, "_SB_");
        AddStoreRecord(sb, ACPI_TYPE_LOCAL_SCOPE, "_SB_", 1);
        ACPI_HANDLE bat = AddBattery("BAT0");
        AddPackageMethod(bat, "_BIX", Bix(revision));
        AddPackageMethod(bat, "_BST", Bst(2));
        Capture();
        EXPECT_EQ(BatteryTest(), 0);
        EXPECT_EQ(Output(), "Battery Test\nBattery found\n" + BifBlock("mA", "1", Secondary) +
                                "CycleCount = 77\n" + BstBlock("Battery is charging.", "mA"))
            << "revision " << revision;
    }
}

TEST_F(BatteryReportTest, BifGoesBeforeBixAndAFailedBixIsReported) {
    // The _BIX child comes first and gives other values: _BIF is still read.
    ACPI_HANDLE bat0 = AddBattery("BAT0");
    std::vector<Value> other = Bix(0);
    // Index 2 is the design capacity here, because the revision comes first. If _BIX were used,
    // 9999, the unit mA and a cycle count line would give it away; the expected block has 4400 and
    // mW.
    other[2] = Value::Int(9999);
    AddPackageMethod(bat0, "_BIX", other);
    AddPackageMethod(bat0, "_BIF", Bif(0, 0));
    AddPackageMethod(bat0, "_BST", Bst(1));
    ACPI_HANDLE bat1 = AddBattery("BAT1");
    // Treated like a failed _BIF: the error is printed and the status follows with an unknown
    // unit.
    AddFailing(bat1, "_BIX", AE_AML_NO_RETURN_VALUE);
    AddPackageMethod(bat1, "_BST", Bst(1));
    // A _BIX that stops after the serial number: the last two strings are empty.
    ACPI_HANDLE bat2 = AddBattery("BAT2");
    std::vector<Value> shortBix = Bix(0);
    // Keeps elements 0 to 17, so S1 at 17 is the last one. The cycle count at 8 is still there and
    // is printed even though the strings after S1 are missing.
    shortBix.resize(18);
    AddPackageMethod(bat2, "_BIX", shortBix);
    Capture();
    EXPECT_EQ(BatteryTest(), 0);
    std::string bat2Block = BifBlock("mA", "1", Secondary);
    std::string strings = "BatteryType = LION\tOEMInformation = OEM\n";
    bat2Block.replace(bat2Block.find(strings), strings.size(),
                      "BatteryType = \tOEMInformation = \n");
    EXPECT_EQ(Output(), "Battery Test\n3 Batteries found\nBattery 0\n" +
                            BifBlock("mW", "0", Primary) +
                            BstBlock("Battery is discharging.", "mW") + "Battery 1\n" +
                            EvaluationError("\\_SB_.BAT1._BIX", AE_AML_NO_RETURN_VALUE) +
                            "RunANoneMethod rc=" + std::to_string(AE_AML_NO_RETURN_VALUE) + "\n" +
                            BstBlock("Battery is discharging.", "Unknown") + "Battery 2\n" +
                            bat2Block + "CycleCount = 77\nMethod _BST not found!!!\n");
}

TEST_F(BatteryReportTest, AnEmptyStoreAndAStoreWithoutBatteries) {
    // Removes the records SetUp made. An empty store gives 1 and prints nothing at all, not even
    // the heading; a filled store without batteries gives 2 and a message.
    ResetStore(&store);
    Capture();
    EXPECT_EQ(BatteryTest(), 1);
    EXPECT_EQ(Output(), "");

    AddStoreRecord(ACPI_ROOT_OBJECT, ROOT_TYPE, "\\___", 0);
    // The machine was not replaced, so the handle from SetUp is still valid.
    AddStoreRecord(sb, ACPI_TYPE_LOCAL_SCOPE, "_SB_", 1);
    Capture();
    EXPECT_EQ(BatteryTest(), 2);
    EXPECT_EQ(Output(), "Battery Test\nNo Battery found!\n");
}

TEST_F(BatteryReportTest, ALoadedSnapshotEvaluatesNothing) {
    ACPI_HANDLE bat = AddBattery("BAT0");
    std::atomic<int> calls{0};
    // A handler takes the place of a fixed package so that calls can be counted; the printed text
    // alone would not reveal an evaluation whose result was dropped.
    ACPI_HANDLE bif = machine->AddMethod(bat, "_BIF", 0, [&calls](kovra::MethodCall &call) {
        ++calls;
        call.result = Value::Pkg(Bif(0, 0));
        return AE_OK;
    });
    AddStoreRecord(bif, ACPI_TYPE_METHOD, "_BIF", 3);
    // Marks the store as loaded from a file. The battery is in place, so the refusal cannot be put
    // down to an empty result.
    store.readOnly = 1;
    Capture();
    BatteryTest();
    EXPECT_EQ(Output(), "Battery Test needs a live start: the namespace was loaded from a file\n");
    EXPECT_EQ(calls, 0);
}

} // namespace
