// The commands on the built-in laptop, as a new user meets them.
#include "cmd_fixture.h"

namespace {

struct BuiltinMachine : CommandWindow {
    void SetUp() override {
        CommandWindow::SetUp();
        kovra::Install(kovra::BuildDefaultMachine());
        machine = &kovra::Current();
        Open(false, false);
    }

    // Open the Methods dialog on a record, hidden like the window: long
    // results would have Qt draw the box's scroll bar on worker threads.
    void OpenDialog(ContainerRecord *shown) {
        ContextMenu(shown, CMD_EXECUTE);
        ASSERT_NE(hwndMethodsDlg, NULLHANDLE);
        WinShowWindow(hwndMethodsDlg, FALSE);
    }
    std::string Results() { return Text(WinWindowFromID(hwndMethodsDlg, 23022)); }
    void Press(ULONG id) {
        EXPECT_TRUE(PmClickButton(WinWindowFromID(hwndMethodsDlg, id)));
        PmProcessPending();
    }
};

TEST_F(BuiltinMachine, MethodsDialogRunsStaOsiAndRoutingTables) {
    ContainerRecord *sta = ShownAt("\\_SB_.PCI0._STA");
    ASSERT_NE(sta, nullptr);
    OpenDialog(sta);
    Press(DID_OK);
    EXPECT_EQ(
        Results().rfind("NoneMethod for \\_SB_.PCI0._STA: Status 0x0 0 - AE_OK  Result len:", 0),
        0u);
    Press(DID_CANCEL);

    OpenDialog(ShownAt("\\_OSI"));
    EXPECT_TRUE(PmClickButton(WinWindowFromID(hwndMethodsDlg, 23020)));
    WinSetDlgItemText(hwndMethodsDlg, 23021, "Windows 2006");
    Press(DID_OK);
    EXPECT_EQ(Results().rfind("StringMethod(Windows 2006) for \\_OSI: Status 0x0 0 - AE_OK  ", 0),
              0u);
    Press(DID_CANCEL);

    // A routing table shows one line per entry and no status line.
    OpenDialog(ShownAt("\\_SB_.PCI0._PRT"));
    Press(DID_OK);
    std::string table = Results();
    EXPECT_EQ(table.find("NoneMethod"), std::string::npos);
    EXPECT_EQ(table.rfind("\n Dev 0x", 0), 0u) << table;
}

TEST_F(BuiltinMachine, BatteryReportAndObjectInformation) {
    Capture();
    Choose(CMD_BATTERY_INFO);
    std::string report = Output();
    EXPECT_EQ(report.rfind("Battery Test\n", 0), 0u);
    EXPECT_NE(report.find("PowerUnit = "), std::string::npos);
    EXPECT_NE(report.find("PresentVoltage = "), std::string::npos);

    Capture();
    ContextMenu(ShownAt("\\_SB_.PCI0"), CMD_GET_OBJECT_INFO);
    EXPECT_NE(Output().find("\\_SB_.PCI0"), std::string::npos);
}

} // namespace
