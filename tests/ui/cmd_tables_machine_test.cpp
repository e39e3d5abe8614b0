// The window's commands on real AML: a small laptop compiled by iasl, run by
// the tables machine. The reports are the same texts the built-in machine
// gives for the same values.
#include "cmd_fixture.h"

#include "platform/kovra/tables/kovra_tables.h"

namespace {

// Puts a machine built from real tables in place of the fixture's own and opens the window on it.
// A derived fixture needs only another Source(), because SetUp reads the path through the virtual
// call. The helpers take full paths, since the same four-character name can occur under several
// devices.
struct TablesMachine : CommandWindow {
    // The tables: an AML file or an acpidump text.
    virtual std::string Source() const { return ORBISK_UI_AML_DIR "/ui_laptop.aml"; }

    // The base setup comes first, then the new machine is installed, and only then is the window
    // opened, so that it shows the namespace of the tables. A failed ASSERT returns from here and
    // GoogleTest then does not run the test body.
    void SetUp() override {
        CommandWindow::SetUp();
        std::vector<kovra::TableImage> tables;
        std::vector<std::string> notes;
        std::string cause;
        ASSERT_TRUE(kovra::ReadTableSource(Source(), "/", tables, notes, cause)) << cause;
        std::unique_ptr<kovra::Machine> built = kovra::BuildTablesMachine(tables, notes, cause);
        ASSERT_NE(built, nullptr) << cause;
        // The raw pointer is taken before the move, after which built is null. Install receives
        // the ownership; machine only refers to the object.
        machine = built.get();
        kovra::Install(std::move(built));
        Open(false, false);
    }

    // A path without a shown record gives an empty string, so a search in it fails the test
    // instead of reading through a null record.
    std::string ShownText(const char *path) {
        ContainerRecord *shown = ShownAt(path);
        return shown ? PmRecordShownText(data->hwndCnr, &shown->core) : "";
    }
    // For records whose Execute prints at once. Packages and methods open a dialog instead and go
    // through RunMethod.
    std::string Executed(const char *path) {
        Capture();
        ContextMenu(ShownAt(path), CMD_EXECUTE);
        return Output();
    }
    // Run the Methods dialog on a record with an argument kind and text.
    std::string RunMethod(const char *path, ULONG kindButton, const char *parameter) {
        // Execute opens the dialog for this record, and after OK the answer is read from the
        // dialog's item 23022, not from the console. The dialog is closed at the end because
        // Execute leaves one that is already open on its old record.
        ContextMenu(ShownAt(path), CMD_EXECUTE);
        EXPECT_NE(hwndMethodsDlg, NULLHANDLE);
        // ASSERT cannot be used in a function that returns a value, so the failed expectation is
        // followed by an explicit return.
        if (hwndMethodsDlg == NULLHANDLE) return "";
        WinShowWindow(hwndMethodsDlg, FALSE);
        // Zero presses no button and keeps the argument kind the dialog starts with.
        if (kindButton != 0) {
            EXPECT_TRUE(PmClickButton(WinWindowFromID(hwndMethodsDlg, kindButton)));
        }
        if (parameter != nullptr) WinSetDlgItemText(hwndMethodsDlg, 23021, parameter);
        Capture();
        EXPECT_TRUE(PmClickButton(WinWindowFromID(hwndMethodsDlg, DID_OK)));
        PmProcessPending();
        // The console text is taken and dropped, which also ends what Capture began.
        Output();
        std::string results = ItemText(hwndMethodsDlg, 23022);
        EXPECT_TRUE(PmClickButton(WinWindowFromID(hwndMethodsDlg, DID_CANCEL)));
        PmProcessPending();
        return results;
    }
};

TEST_F(TablesMachine, DescriptionsShowIdsAndResources) {
    EXPECT_NE(ShownText("\\_SB_.BAT0").find("PNP0C0A"), std::string::npos)
        << ShownText("\\_SB_.BAT0");
    std::string resources = ShownText("\\_SB_.COM1._CRS");
    EXPECT_NE(resources.find("0x3f8"), std::string::npos) << resources;
    EXPECT_NE(resources.find("IRQ"), std::string::npos) << resources;
}

TEST_F(TablesMachine, GetIntegerStringBufferAndPackage) {
    // rfind from position 0 can match only at the start of the text, so a result of 0 means that
    // the output begins with this heading.
    EXPECT_EQ(Executed("\\INT0").rfind("GetInt for \\INT0: ", 0), 0u);
    EXPECT_NE(Executed("\\INT0").find("0x2a"), std::string::npos);
    EXPECT_EQ(Executed("\\STR0"), "GetStr for \\STR0: Str (hello)\n");
    EXPECT_EQ(Executed("\\BUF0").rfind("GetBuffer for \\BUF0: Status 0x0 0 - AE_OK  ", 0), 0u);
    // A package has no direct report: its Execute opens the Methods dialog, used here without an
    // argument.
    std::string package = RunMethod("\\PKG0", 0, nullptr);
    EXPECT_NE(package.find("two"), std::string::npos) << package;
}

TEST_F(TablesMachine, TheMethodsDialogWithEachArgumentKind) {
    struct Case {
        ULONG button;
        const char *parameter;
        const char *seen;
    };
    // The kind buttons: integer, string, package.
    const Case cases[] = {
        {23019, "0x1234", "0x1234"},
        {23020, "Windows 2006", "Windows 2006"},
        {23054, "2 7 8", "0x8"},
    };
    // One method serves the three kinds, so only the button and the text differ. For "2 7 8" the
    // search is for 0x8, the hexadecimal form of the last number, which shows that the list was
    // read to its end.
    for (const Case &c : cases) {
        std::string results = RunMethod("\\ECHO", c.button, c.parameter);
        EXPECT_NE(results.find(c.seen), std::string::npos) << c.parameter << ": " << results;
        EXPECT_NE(results.find("AE_OK"), std::string::npos) << c.parameter << ": " << results;
    }
    std::string status = RunMethod("\\_SB_.PCI0._STA", 0, nullptr);
    EXPECT_EQ(status.rfind("NoneMethod for \\_SB_.PCI0._STA: Status 0x0 0 - AE_OK  Result len:", 0),
              0u)
        << status;
}

TEST_F(TablesMachine, RoutingThroughLinkDevicesAndObjectInformation) {
    std::string table = RunMethod("\\_SB_.PCI0._PRT", 0, nullptr);
    EXPECT_EQ(table.rfind("\n Dev 0x", 0), 0u) << table;
    // Both link device names must appear in the table's text, not just the first.
    EXPECT_NE(table.find("LNKA"), std::string::npos) << table;
    EXPECT_NE(table.find("LNKB"), std::string::npos) << table;

    Capture();
    ContextMenu(ShownAt("\\_SB_.PCI0"), CMD_GET_OBJECT_INFO);
    std::string info = Output();
    EXPECT_NE(info.find("\\_SB_.PCI0"), std::string::npos) << info;
    EXPECT_NE(info.find("PNP0A08"), std::string::npos) << info;
    EXPECT_NE(info.find("PNP0A03"), std::string::npos) << info;
}

TEST_F(TablesMachine, BatteryReport) {
    Capture();
    Choose(CMD_BATTERY_INFO);
    EXPECT_EQ(Output(), kChargingBatteryReport);
}

// A laptop of ACPI 4.0 and later: its battery gives _BIX and no _BIF.
struct ModernTablesMachine : TablesMachine {
    std::string Source() const override { return ORBISK_UI_AML_DIR "/ui_modern_laptop.aml"; }
};

TEST_F(ModernTablesMachine, BatteryReportReadsBixAndSaysWhenThereIsNeither) {
    std::string bat0 = kChargingBatteryReport;
    // The expected text is made from the report of a single battery. Its two heading lines go,
    // since this report has its own count and a "Battery 0" line. The cycle count is then put in
    // just before the charging state; insert would throw if that sentence were no longer in the
    // constant.
    bat0.erase(0, strlen("Battery Test\nBattery found\n"));
    bat0.insert(bat0.find("Battery is charging."), "CycleCount = 77\n");
    Capture();
    Choose(CMD_BATTERY_INFO);
    EXPECT_EQ(Output(), "Battery Test\n2 Batteries found\nBattery 0\n" + bat0 +
                            "Battery 1\nMethod _BIF not found!!!\n");
}

// The acpidump of a real laptop, when it is beside the project.
struct SurfacePro : TablesMachine {
    std::string Source() const override {
        return ORBISK_FIRMWARE_DIR "/surface_pro_1.acpidump.txt";
    }
    void SetUp() override {
        // Without the dump the base window is still set up, but no machine is built from tables
        // and the body is skipped. GTEST_SKIP returns from SetUp, so it has to be the last step.
        if (std::filesystem::exists(Source())) return TablesMachine::SetUp();
        CommandWindow::SetUp();
        GTEST_SKIP() << Source() << " is not here";
    }
};

// The -1 values are 0xFFFFFFFF printed as a signed 32-bit number. Both batteries give the same
// block, so it is used twice.
TEST_F(SurfacePro, BatteryReportReadsBothBatteriesThroughBix) {
    // The sandbox's embedded controller reads zero: the firmware says no
    // battery is in, and both _BIX give their "unknown" package (revision 0,
    // unit mW, technology 1, 0xFFFFFFFF values, empty strings), _BST likewise.
    const std::string block = "PowerUnit = mW (0)\n"
                              "DesignCapacity = -1 mWh\tLastFullChargeCapacity = -1 mWh\n"
                              "BatteryTechnology = Secondary(rechargeable) (1)\n"
                              "DesignVoltage = -1 mV\n"
                              "DesignCapacity_of_Warning = -1 mWh\tDesignCapacity_of_Low = -1 mWh\n"
                              "BatteryCapacityGranularity1 = -1 mWh\t"
                              "BatteryCapacityGranularity2 = -1 mWh\n"
                              "ModelNumber = \tSerialNumber = \n"
                              "BatteryType = \tOEMInformation = \n"
                              "CycleCount = -1\n"
                              "\nPresentRate = -1 mW\n"
                              "RemainingCapacity = -1 mWh\n"
                              "PresentVoltage = -1 mV\n";
    Capture();
    Choose(CMD_BATTERY_INFO);
    EXPECT_EQ(Output(),
              "Battery Test\n2 Batteries found\nBattery 0\n" + block + "Battery 1\n" + block);
}

TEST_F(TablesMachine, ThermalAndTimerMonitors) {
    // The flag is cleared before the command so that the wait below can end only through the
    // monitor started here.
    thermalMonitorRunning.clear();
    Capture();
    Choose(CMD_THERMAL_TEST);
    ASSERT_TRUE(WaitFor([] { return thermalMonitorRunning.test(); }));
    // This thread evaluates while the monitor's thread does.
    ACPI_HANDLE temperature = kovra::Current().Find("\\_TZ_.THRM._TMP");
    ASSERT_NE(temperature, 0u);
    for (int i = 0; i < 50; ++i) {
        // The result goes into a buffer of the caller, so nothing has to be freed, and each round
        // starts again with the full 64 bytes as its length.
        char buffer[64];
        ACPI_BUFFER result = {sizeof(buffer), buffer};
        EXPECT_EQ(AcpiEvaluateObject(temperature, nullptr, nullptr, &result), AE_OK);
    }
    // The key ends the monitor. Output is read only after its thread is gone, so the text is
    // complete.
    key.released = true;
    ASSERT_TRUE(WaitFor([] { return MonitorThreadsActive() == 0; }));
    std::string out = Output();
    // Temperatures are in tenths of a kelvin: 3732 is 373.2 K, about 100 degrees Celsius, and 3000
    // is about 27. Only the start is compared, because the number of readings depends on timing.
    EXPECT_EQ(out.rfind("ThermalTest\n"
                        "_CRT Critical shutdown threshold: 3732\n"
                        "Press any key to return\n"
                        "T=3000\r",
                        0),
              0u)
        << out;

    // The key is put back to not pressed; otherwise the timer monitor would find it released at
    // once and could end before the wait sees it running.
    key.released = false;
    key.read = false;
    timerMonitorRunning.clear();
    Capture();
    Choose(CMD_TIMER_TEST);
    ASSERT_TRUE(WaitFor([] { return timerMonitorRunning.test(); }));
    key.released = true;
    ASSERT_TRUE(WaitFor([] { return MonitorThreadsActive() == 0; }));
    out = Output();
    EXPECT_EQ(out.rfind("Press any key to stop test\nAcpiGetUpTime Calls=", 0), 0u) << out;
}

TEST_F(TablesMachine, ThrottlingFromTheProcessorBlock) {
    Choose(CMD_THROTTLING_TEST);
    EXPECT_NE(hwndThrottleDlg, NULLHANDLE);
}

} // namespace
