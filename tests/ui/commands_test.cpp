/*
 * Drives the window's commands on a small namespace built in memory and checks what they print,
 * draw and open. A test usually calls Build, then Open, then opens a context menu or chooses a
 * menu command, and compares the text taken between Capture and Output. The menu's choice for a
 * record is kept in the window's data, which a later Execute or object information command uses.
 * Monitor commands run on threads of their own, so their tests release the key and wait for the
 * thread count to reach zero before reading the output.
 */
#include "cmd_fixture.h"
#include "console_capture.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

#include <cstdlib>

namespace {

using kovra::Value;

// Adds ways to read the emphasis drawn on a record or on the container, and to get the expected
// text of a command by calling its primitive directly. Build has to run before Open, so that the
// window shows these objects.
struct Commands : CommandWindow {
    // A namespace with one record of each kind the context menu tells apart.
    void Build() {
        ACPI_HANDLE pci = machine->AddDevice(sb, "PCI0");
        machine->AddString(pci, "_HID", "PNP0A03");
        machine->AddMethodReturning(pci, "_STA", 0, Value::Int(0xF));
        machine->AddInteger(sb, "INT0", 0x10);
        machine->AddString(sb, "STR0", "hello");
        machine->AddBuffer(sb, "BUF0", {1, 2, 3});
        machine->AddPackage(sb, "PKG0", {Value::Int(1), Value::Int(2)});
        machine->AddObject(sb, "BFLD", ACPI_TYPE_BUFFER_FIELD);
        ACPI_HANDLE pr = machine->AddScope(ACPI_ROOT_OBJECT, "_PR_");
        machine->AddProcessor(pr, "CPU0", 0, 0x810, 6);
        ACPI_HANDLE tz = machine->AddScope(ACPI_ROOT_OBJECT, "_TZ_");
        ACPI_HANDLE zone = machine->AddThermalZone(tz, "THRM");
        machine->AddInteger(zone, "_CRT", 3732);
        machine->AddInteger(zone, "_TMP", 3000);
    }

    // Asks what is drawn, which the tests compare with the sourceEmphasis field kept in the
    // record.
    ULONG Emphasis(const char *name) {
        return PmQueryDrawnEmphasis(data->hwndCnr, &Shown(name)->core);
    }
    // A null record stands for the container itself.
    ULONG CnrEmphasis() { return PmQueryDrawnEmphasis(data->hwndCnr, nullptr); }

    // What a command prints when it runs the primitive on the record itself.
    template <typename Run> std::string Direct(Run run) {
        // Only what run prints falls between start and take, so the result can be compared with
        // the output of the same primitive reached through the menu.
        StartConsoleCapture();
        run();
        return TakeConsoleCapture();
    }
};

TEST(ChooseEvaluation, ByObjectTypeAndNothingInReadOnlyMode) {
    struct Row {
        uint32_t type;
        EvalChoice choice;
    };
    // The types are ACPICA object type numbers. Devices (6), processors (12) and thermal zones
    // (13) are offered a method evaluation just like methods (8), while a buffer field (14) gets
    // nothing.
    const Row rows[] = {
        {0, EvalMethod}, {1, EvalInteger}, {2, EvalString}, {3, EvalBuffer},       {4, EvalPackage},
        {5, EvalMethod}, {6, EvalMethod},  {8, EvalMethod}, {12, EvalMethod},      {13, EvalMethod},
        {14, EvalNone},  {17, EvalNone},   {27, EvalNone},  {ROOT_TYPE, EvalNone},
    };
    // No window is needed: the record's type and the readOnly field of its store are the only
    // inputs varied, so zeroed structures are enough.
    NamespaceStore store{};
    NamespaceRecord record{};
    record.store = &store;
    for (const Row &row : rows) {
        record.type = row.type;
        store.readOnly = 0;
        EXPECT_EQ(ChooseEvaluation(&record), row.choice) << "type " << row.type;
        // The same record is asked again after only the store has changed, which shows that
        // read-only mode overrides the type.
        store.readOnly = 1;
        EXPECT_EQ(ChooseEvaluation(&record), EvalNone) << "read-only type " << row.type;
    }
}

TEST_F(Commands, TheExecuteItemNamesTheChoiceAndTheStoreIndex) {
    Build();
    Open();
    struct Row {
        const char *name;
        const char *format; // null: "nothing to do", disabled
        EvalChoice choice;
    };
    const Row rows[] = {
        {"ROOT", nullptr, EvalNone},
        {"_SB_", nullptr, EvalNone},
        {"BFLD", nullptr, EvalNone},
        {"INT0", "Get ~Integer for item id %d", EvalInteger},
        {"STR0", "Get ~String for item id %d", EvalString},
        {"BUF0", "Get ~Buffer for item id %d", EvalBuffer},
        {"PKG0", "Evaluate ~Package for item id %d", EvalPackage},
        {"_STA", "Evaluate ~Method for item id %d", EvalMethod},
        {"PCI0", "Evaluate ~Method for item id %d", EvalMethod},
        {"CPU0", "Evaluate ~Method for item id %d", EvalMethod},
        {"THRM", "Evaluate ~Method for item id %d", EvalMethod},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The item text shows the index in the store, so it is looked up and not written into the
        // table. With index 5, for example, INT0 has to give "Get ~Integer for item id 5"; the
        // tilde marks the mnemonic letter.
        int index = Index(row.name);
        MenuSeen seen = ContextMenu(Shown(row.name));
        EXPECT_EQ(seen.calls, 1);
        if (row.format) {
            char text[64];
            snprintf(text, sizeof text, row.format, index);
            EXPECT_EQ(seen.executeText, text);
            EXPECT_FALSE(seen.executeDisabled);
        } else {
            EXPECT_EQ(seen.executeText, "nothing to do");
            EXPECT_TRUE(seen.executeDisabled);
        }
        // Live, object information stays offered, the root's included.
        EXPECT_FALSE(seen.infoDisabled);
        // The choice and the index stay in the window's data after the menu has closed.
        EXPECT_EQ(data->contextChoice, row.choice);
        EXPECT_EQ(data->contextIndex, index);
    }
}

TEST_F(Commands, AMethodWithStoreIndex57) {
    // The root and _SB_ hold indexes 0 and 1, so the 55 integers I002 to I056 take 2 to 56 and the
    // method added next gets 57. Names have four characters, and the fifth byte is for the
    // terminating null.
    for (int i = 2; i < 57; ++i) {
        char name[5];
        snprintf(name, sizeof name, "I%03d", i);
        machine->AddInteger(sb, name, i);
    }
    machine->AddMethodReturning(sb, "M057", 0, Value::Int(1));
    Open();
    // Stops here if the numbering is different, since the menu text below would then fail for
    // another reason.
    ASSERT_EQ(Index("M057"), 57);
    MenuSeen seen = ContextMenu(Shown("M057"));
    EXPECT_EQ(seen.executeText, "Evaluate ~Method for item id 57");
    EXPECT_FALSE(seen.executeDisabled);
}

TEST_F(Commands, EmptySpaceOffersNothingAndObjectInfoKeepsTheLastRecord) {
    Build();
    Open();
    // Taken before any menu is opened, as the text that object information has to give while no
    // record has been chosen.
    std::string rootInfo = Direct([&] { ShowObjectInfo(Record("ROOT")); });
    // The package report shows addresses of the call; its first line is enough.
    const std::string packageInfo =
        "GetPackage for \\_SB_.PKG0: Status 0x0 0 - AE_OK  Result len:48 sizeof 4096\n";

    // Before any record: the root.
    MenuSeen seen = ContextMenu(nullptr, CMD_GET_OBJECT_INFO,
                                [&] { EXPECT_EQ(CnrEmphasis() & CRA_SOURCE, 0u); });
    EXPECT_EQ(seen.executeText, "nothing to do");
    EXPECT_TRUE(seen.executeDisabled);
    EXPECT_FALSE(seen.infoDisabled);
    EXPECT_EQ(data->contextChoice, EvalNone);

    Capture();
    // No record has been under the pointer yet, so the command falls back to the root.
    ContextMenu(nullptr, CMD_GET_OBJECT_INFO);
    EXPECT_EQ(Output(), rootInfo);

    // After a package record: that package, even from empty space.
    seen = ContextMenu(Shown("PKG0"));
    EXPECT_FALSE(seen.executeDisabled);
    // Empty space resets the Execute choice but not the record that object information uses: the
    // next command still reports PKG0.
    seen = ContextMenu(nullptr);
    EXPECT_EQ(seen.executeText, "nothing to do");
    EXPECT_TRUE(seen.executeDisabled);
    Capture();
    ContextMenu(nullptr, CMD_GET_OBJECT_INFO);
    EXPECT_EQ(Output().rfind(packageInfo, 0), 0u);
    // Execute stays with nothing to do: its item was disabled.
    Capture();
    // The message is sent straight to the client window, past the disabled menu item, so this
    // checks that the command handler itself does nothing when the choice is EvalNone.
    WinSendMsg(hwndClient, WM_COMMAND, MPFROMSHORT(CMD_EXECUTE), MPFROM2SHORT(CMDSRC_MENU, FALSE));
    EXPECT_EQ(Output(), "");
    EXPECT_EQ(hwndMethodsDlg, NULLHANDLE);
}

TEST_F(Commands, ObjectInfoOfADeviceShowsItsInformation) {
    Build();
    Open();
    // An empty text would also equal an empty output, so the expected text is checked to hold
    // something first.
    std::string expected = Direct([&] { ShowObjectInfo(Record("PCI0")); });
    EXPECT_NE(expected, "");
    Capture();
    ContextMenu(Shown("PCI0"), CMD_GET_OBJECT_INFO);
    EXPECT_EQ(Output(), expected);
}

TEST_F(Commands, ReadOnlyOffersNothingAndNoObjectInfoFromTheFirstMenuOn) {
    Build();
    Open(true);
    // The first name is also the first menu of this window, so object information must already be
    // disabled then, unlike in a live window.
    for (const char *name : {"INT0", "STR0", "PKG0", "_STA", "PCI0", "ROOT"}) {
        SCOPED_TRACE(name);
        MenuSeen seen = ContextMenu(Shown(name));
        EXPECT_EQ(seen.executeText, "nothing to do");
        EXPECT_TRUE(seen.executeDisabled);
        EXPECT_TRUE(seen.infoDisabled);
        EXPECT_EQ(data->contextChoice, EvalNone);
    }
}

TEST_F(Commands, ReadOnlyBatteryAndThermalSayTheyNeedALiveStart) {
    Build();
    Open(true);
    Capture();
    Choose(CMD_BATTERY_INFO);
    EXPECT_EQ(Output(), "Battery Test needs a live start: the namespace was loaded from a file\n");
    Capture();
    Choose(CMD_THERMAL_TEST);
    // The output is read only when no monitor thread is active, so a message printed from such a
    // thread would be in it as well.
    ASSERT_TRUE(WaitFor([] { return MonitorThreadsActive() == 0; }));
    EXPECT_EQ(Output(), "Thermal test needs a live start: the namespace was loaded from a file\n");
}

TEST_F(Commands, SourceEmphasisOnTheRecordUnderThePointerUntilTheMenuEnds) {
    Build();
    Open();
    // The callback runs while the menu is up, the only time the source emphasis can be seen. The
    // command 0 chooses no item.
    ContextMenu(Shown("INT0"), 0, [&] {
        EXPECT_EQ(Emphasis("INT0") & CRA_SOURCE, CRA_SOURCE);
        EXPECT_EQ(Shown("INT0")->sourceEmphasis, 1u);
        EXPECT_EQ(Emphasis("STR0") & CRA_SOURCE, 0u);
        EXPECT_EQ(CnrEmphasis() & CRA_SOURCE, CRA_SOURCE);
        EXPECT_EQ(data->cnrEmphasis, 1u);
    });
    // Drawing and stored fields must both be back to zero, or the next menu would start with an
    // old emphasis.
    EXPECT_EQ(Emphasis("INT0") & CRA_SOURCE, 0u);
    EXPECT_EQ(Shown("INT0")->sourceEmphasis, 0u);
    EXPECT_EQ(CnrEmphasis() & CRA_SOURCE, 0u);
    EXPECT_EQ(data->cnrEmphasis, 0u);
}

TEST_F(Commands, SourceEmphasisOnEverySelectedRecordWhenTheMenuOpensOnOne) {
    Build();
    Open();
    const char *selected[] = {"INT0", "STR0", "BUF0"};
    ASSERT_TRUE(PmSelectRecords(
        data->hwndCnr, {&Shown("INT0")->core, &Shown("STR0")->core, &Shown("BUF0")->core}));
    // STR0 is one of the three selected records, and this makes the emphasis spread to the whole
    // selection. PKG0 is not selected and stays plain.
    MenuSeen seen = ContextMenu(Shown("STR0"), 0, [&] {
        for (const char *name : selected) {
            EXPECT_EQ(Emphasis(name) & CRA_SOURCE, CRA_SOURCE) << name;
            EXPECT_EQ(Shown(name)->sourceEmphasis, 1u) << name;
        }
        EXPECT_EQ(Emphasis("PKG0") & CRA_SOURCE, 0u);
        EXPECT_EQ(CnrEmphasis() & CRA_SOURCE, CRA_SOURCE);
    });
    // Execute applies to the record under the pointer alone.
    char text[64];
    snprintf(text, sizeof text, "Get ~String for item id %d", Index("STR0"));
    EXPECT_EQ(seen.executeText, text);
    for (const char *name : selected) {
        EXPECT_EQ(Emphasis(name) & CRA_SOURCE, 0u) << name;
        EXPECT_EQ(Shown(name)->sourceEmphasis, 0u) << name;
        // Only the source emphasis is taken away; the user's selection must survive the menu.
        EXPECT_EQ(Emphasis(name) & CRA_SELECTED, CRA_SELECTED) << name;
    }
    EXPECT_EQ(CnrEmphasis() & CRA_SOURCE, 0u);

    // A record outside the selection gets the emphasis alone.
    ContextMenu(Shown("PKG0"), 0, [&] {
        // The earlier selection still exists here but gets no emphasis, because the menu was
        // opened on a record outside it.
        EXPECT_EQ(Emphasis("PKG0") & CRA_SOURCE, CRA_SOURCE);
        for (const char *name : selected)
            EXPECT_EQ(Emphasis(name) & CRA_SOURCE, 0u) << name;
    });
    EXPECT_EQ(Emphasis("PKG0") & CRA_SOURCE, 0u);
}

// Total length of the refreshed text with a comment piece of commentLength
// characters behind "INT0 [Integer] 0x20 | 32" (24 characters).
struct IntegerRefresh : Commands, ::testing::WithParamInterface<std::pair<int, bool>> {};

TEST_P(IntegerRefresh, ReadsThenShowsAFreshDescriptionOfAtMost254Characters) {
    const std::string fresh = "INT0 [Integer] 0x20 | 32";
    const int total = GetParam().first;
    const bool commentShown = GetParam().second;
    // The 1 is for the space between description and comment. For a total of 254 the comment has
    // 254 - 24 - 1 = 229 characters.
    const std::string comment(total - fresh.size() - 1, 'c');
    ACPI_HANDLE value = machine->AddInteger(sb, "INT0", 0x10);
    Open();
    ASSERT_EQ(SetComment(Record("INT0"), comment.c_str()), 0);
    ContainerRecord *shown = Shown("INT0");
    // A copy of the text, so that the comparison at the end does not depend on the record's
    // pointer staying the same.
    const std::string iconText = shown->core.pszIcon;

    // The value changes behind the window's back; the shown text is still that of 0x10 until
    // Execute reads the object again.
    machine->SetValue(value, Value::Int(0x20));
    Capture();
    ContextMenu(shown, CMD_EXECUTE);
    EXPECT_EQ(Output(), "GetInt for \\_SB_.INT0: Int: 0x20 | 32\n");

    std::string tree = shown->core.pszTree;
    // A comment that does not fit is left out whole, not cut: a total of 254 keeps it, while 255
    // leaves only the 24 characters of the description.
    EXPECT_EQ(tree, commentShown ? fresh + " " + comment : fresh);
    EXPECT_LE(tree.size(), 254u);
    EXPECT_EQ(PmRecordShownText(data->hwndCnr, &shown->core), tree);
    EXPECT_EQ(shown->core.pszIcon, iconText); // the icon view's copy is not refreshed
}

// The pairs 254 and 255 are the two sides of the limit; 100 and 300 lie well within and well
// beyond it.
INSTANTIATE_TEST_SUITE_P(CommentPieces, IntegerRefresh,
                         ::testing::Values(std::make_pair(100, true), std::make_pair(254, true),
                                           std::make_pair(255, false), std::make_pair(300, false)));

TEST_F(Commands, ExecuteReadsStringsAndBuffers) {
    Build();
    Open();
    ContextMenu(Shown("STR0"));
    Capture();
    ContextMenu(Shown("STR0"), CMD_EXECUTE);
    EXPECT_EQ(Output(), "GetStr for \\_SB_.STR0: Str (hello)\n");

    // The start is checked before the comparison, because two equal but failed reports would
    // otherwise pass.
    std::string buffer = Direct([&] { GetBuffer(Record("BUF0")); });
    EXPECT_EQ(buffer.rfind("GetBuffer for \\_SB_.BUF0: Status 0x0 0 - ", 0), 0u);
    Capture();
    ContextMenu(Shown("BUF0"), CMD_EXECUTE);
    EXPECT_EQ(Output(), buffer);
}

// "~Sort" is disabled and takes no mnemonic: s chooses "Get ~String ...".
TEST_F(Commands, TheLetterOfADisabledItemChoosesTheEnabledOne) {
    Build();
    Open();
    ContextMenu(Shown("STR0"));
    // The test means something only while Sort is disabled, since both items have the mnemonic S.
    ASSERT_TRUE(Disabled(data->hwndPopup, CMD_SORT));
    ASSERT_TRUE(PmContextMenu(data->hwndCnr, &Shown("STR0")->core)); // shown for the user
    QWidget *menu = PmWidget(data->hwndPopup);
    ASSERT_TRUE(menu->isVisible());
    Capture();
    // The key goes to the menu widget as a Qt event, so the menu's own search for a mnemonic is
    // what picks the item.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_S, Qt::NoModifier, QStringLiteral("s"));
    QCoreApplication::sendEvent(menu, &press);
    // The chosen command runs while pending messages are handled, so this has to come before the
    // output is read.
    PmProcessPending();
    std::string output = Output();
    EXPECT_FALSE(menu->isVisible());
    EXPECT_EQ(output, "GetStr for \\_SB_.STR0: Str (hello)\n");
}

TEST_F(Commands, PackageAndMethodOpenTheMethodsDialogOnce) {
    Build();
    Open();
    ContextMenu(Shown("_STA"), CMD_EXECUTE);
    HWND dialog = hwndMethodsDlg;
    ASSERT_NE(dialog, NULLHANDLE);
    EXPECT_EQ(Text(dialog), "Methods Dialog ");
    EXPECT_EQ(ItemText(dialog, 23018), "\\_SB_.PCI0._STA");
    // Owner and parent differ on purpose: the dialog belongs to the client window, but with the
    // desktop as its parent it is not clipped to the frame.
    EXPECT_EQ(WinQueryWindow(dialog, QW_OWNER), hwndClient);
    EXPECT_EQ(WinQueryWindow(dialog, QW_PARENT), HWND_DESKTOP);

    // Open: Execute on another record leaves the dialog as it is.
    MenuSeen seen = ContextMenu(Shown("PKG0"), CMD_EXECUTE);
    EXPECT_FALSE(seen.executeDisabled);
    EXPECT_EQ(hwndMethodsDlg, dialog);
    EXPECT_EQ(ItemText(dialog, 23018), "\\_SB_.PCI0._STA");

    // Closed: the next Execute opens it for its record.
    WinSendMsg(dialog, WM_COMMAND, MPFROMSHORT(DID_CANCEL), MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE));
    PmProcessPending();
    EXPECT_EQ(hwndMethodsDlg, NULLHANDLE);
    ContextMenu(Shown("PKG0"), CMD_EXECUTE);
    ASSERT_NE(hwndMethodsDlg, NULLHANDLE);
    EXPECT_EQ(ItemText(hwndMethodsDlg, 23018), "\\_SB_.PKG0");
}

TEST_F(Commands, ThrottlingTestOpensItsDialogOnce) {
    Build();
    Open();
    Choose(CMD_THROTTLING_TEST);
    HWND dialog = hwndThrottleDlg;
    ASSERT_NE(dialog, NULLHANDLE);
    EXPECT_EQ(Text(dialog), "Throtting test");
    EXPECT_EQ(WinQueryWindow(dialog, QW_OWNER), hwndClient);
    // The second command must find the dialog open and leave its handle unchanged.
    Choose(CMD_THROTTLING_TEST);
    EXPECT_EQ(hwndThrottleDlg, dialog);
}

TEST_F(Commands, BatteryInfoPrintsTheBatteryReport) {
    ACPI_HANDLE battery = machine->AddDevice(sb, "BAT0");
    machine->AddString(battery, "_HID", "PNP0C0A");
    // The elements follow the order of _BIF in the ACPI specification: unit 1 (mA), design
    // capacity 4400, last full capacity 4000, technology 1 (rechargeable), design voltage 10800,
    // warning 300, low 100, two granularities, then model, serial number, type and OEM.
    machine->AddMethodReturning(
        battery, "_BIF", 0,
        Value::Pkg({Value::Int(1), Value::Int(4400), Value::Int(4000), Value::Int(1),
                    Value::Int(10800), Value::Int(300), Value::Int(100), Value::Int(10),
                    Value::Int(20), Value::Str("M1"), Value::Str("S1"), Value::Str("LION"),
                    Value::Str("OEM")}));
    // The _BST order is state, present rate, remaining capacity and voltage; state 2 means
    // charging.
    machine->AddMethodReturning(
        battery, "_BST", 0,
        Value::Pkg({Value::Int(2), Value::Int(1500), Value::Int(3000), Value::Int(12000)}));
    Open();
    Capture();
    Choose(CMD_BATTERY_INFO);
    EXPECT_EQ(Output(), kChargingBatteryReport);
}

// The search goes on one character after each hit, so overlapping pieces count too: "aa" is found
// twice in "aaa".
size_t Count(const std::string &text, const std::string &piece) {
    size_t count = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++count;
    return count;
}

TEST_F(Commands, TimerTestRunsOneMonitorUntilAKey) {
    Build();
    Open();
    // A flag left set by an earlier monitor would end the wait below before this one runs.
    timerMonitorRunning.clear();
    Capture();
    Choose(CMD_TIMER_TEST);
    ASSERT_TRUE(WaitFor([] { return timerMonitorRunning.test(); }));
    // The window goes on working while the monitor waits for its key.
    ContextMenu(Shown("INT0"));
    // A second start while one runs runs no second monitor.
    Choose(CMD_TIMER_TEST);
    // Waits for the count instead of testing it once, so that it may settle after the second
    // command.
    ASSERT_TRUE(WaitFor([] { return MonitorThreadsActive() == 1; }));
    key.released = true;
    ASSERT_TRUE(WaitFor([] { return MonitorThreadsActive() == 0; }));
    std::string out = Output();
    // A second monitor would have printed its own heading, so one heading means one monitor.
    EXPECT_EQ(Count(out, "Press any key to stop test\n"), 1u);
    EXPECT_EQ(out.rfind("Press any key to stop test\nAcpiGetUpTime Calls=", 0), 0u);
    EXPECT_EQ(out.back(), '\n');
    EXPECT_FALSE(timerMonitorRunning.test());
    // The timer monitor also leaves a log file in the work directory.
    EXPECT_TRUE(std::filesystem::exists(workDirectory / "AcpiTimer.log"));
}

TEST_F(Commands, ThermalTestRunsOneMonitorUntilAKey) {
    Build();
    Open();
    thermalMonitorRunning.clear();
    Capture();
    Choose(CMD_THERMAL_TEST);
    ASSERT_TRUE(WaitFor([] { return thermalMonitorRunning.test(); }));
    Choose(CMD_THERMAL_TEST);
    ASSERT_TRUE(WaitFor([] { return MonitorThreadsActive() == 1; }));
    key.released = true;
    ASSERT_TRUE(WaitFor([] { return MonitorThreadsActive() == 0; }));
    std::string out = Output();
    EXPECT_EQ(Count(out, "ThermalTest\n"), 1u);
    // The values are those Build gave to THRM. Each reading ends with a carriage return and so
    // overwrites the one before it on the console; further readings may follow.
    EXPECT_EQ(out.rfind("ThermalTest\n"
                        "_CRT Critical shutdown threshold: 3732\n"
                        "Press any key to return\n"
                        "T=3000\r",
                        0),
              0u);
    // The monitor ends with a newline, so that later text does not land on the line of readings.
    EXPECT_EQ(out.substr(out.size() - 2), "\r\n");
    EXPECT_FALSE(thermalMonitorRunning.test());
}

// The stack size the commands asked for, and a start that fails.
uint32_t askedStackSize = 0;
// Never calls the body and returns a nonzero code, which the command has to print as rc=11.
int FailingStart(void (*)(), uint32_t stackSize) {
    askedStackSize = stackSize;
    return 11;
}
// Notes the size and then starts the thread for real, so the monitor runs as usual.
int RecordingStart(void (*body)(), uint32_t stackSize) {
    askedStackSize = stackSize;
    return DosCreateThread(body, stackSize);
}

TEST_F(Commands, MonitorThreadsHaveTheirStackAndAFailedStartSaysSo) {
    Build();
    Open();
    // Both starters have the same signature and take the place of the real one through this
    // pointer.
    monitorThreadStarter = RecordingStart;
    askedStackSize = 0;
    // The key is already released at the start, so the monitor ends by itself.
    key.released = true;
    Capture();
    Choose(CMD_TIMER_TEST);
    ASSERT_TRUE(WaitFor([] { return MonitorThreadsActive() == 0; }));
    Output();
    EXPECT_EQ(askedStackSize, 640000u);

    monitorThreadStarter = FailingStart;
    // Reset so that the later check cannot pass on the size left by the first part. As the thermal
    // command runs last, the value then seen is the one it asked for.
    askedStackSize = 0;
    Capture();
    Choose(CMD_TIMER_TEST);
    Choose(CMD_THERMAL_TEST);
    EXPECT_EQ(Output(), "Cannot start the timer monitor: thread start failed rc=11\n"
                        "Cannot start the thermal monitor: thread start failed rc=11\n");
    EXPECT_EQ(askedStackSize, 640000u);
    // A failed start must not leave a monitor counted as active, or waits for zero would never
    // end.
    EXPECT_EQ(MonitorThreadsActive(), 0);
}

TEST_F(Commands, OtherCommandsShowTheAboutBoxAndHelpItemsDoNot) {
    Build();
    Open();
    unsetenv("LANG");
    std::vector<std::string> titles;
    PmResponder responder;
    // Stands in for the user: it notes the caption and closes the dialog at once, so that a modal
    // dialog does not wait for input.
    responder.dialog = [&](HWND hwndDlg) {
        titles.push_back(Text(hwndDlg));
        WinDismissDlg(hwndDlg, 1);
    };
    PmSetResponder(responder);
    for (ULONG command : {CMD_KEYS_HELP, CMD_PRODUCT_INFO}) {
        // Cleared for each command, so the comparison with a one-element list also proves that the
        // box came up exactly once.
        titles.clear();
        Choose(command);
        EXPECT_EQ(titles, std::vector<std::string>{"About"}) << command;
    }
    // Commands no menu offers in this window, sent as the disabled items would.
    for (ULONG command : {CMD_CONTINUE, CMD_READ, CMD_SAVE_AS, CMD_RUN_TEST, CMD_SORT_BY_WHAT}) {
        titles.clear();
        WinSendMsg(hwndClient, WM_COMMAND, MPFROMSHORT(command), MPFROM2SHORT(CMDSRC_MENU, FALSE));
        EXPECT_EQ(titles, std::vector<std::string>{"About"}) << command;
    }
    // Help items give WM_HELP, which shows nothing.
    titles.clear();
    Choose(CMD_HELP_INDEX);
    EXPECT_TRUE(titles.empty());
}

TEST_F(Commands, ACommandNoMenuHasOpensTheAboutBoxOnly) {
    Build();
    Open();
    int dialogs = 0;
    PmResponder responder;
    responder.dialog = [&](HWND hwndDlg) {
        ++dialogs;
        WinDismissDlg(hwndDlg, 1);
    };
    PmSetResponder(responder);
    Capture();
    // Covers zero, an unused number and 0xFFFF, the largest value that fits in the 16 bits of a
    // command id.
    for (ULONG command : {0u, 999u, 0xFFFFu})
        WinSendMsg(hwndClient, WM_COMMAND, MPFROMSHORT(command), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
    EXPECT_EQ(Output(), "");
    // One dialog for each of the three commands.
    EXPECT_EQ(dialogs, 3);
    EXPECT_EQ(hwndMethodsDlg, NULLHANDLE);
    EXPECT_EQ(hwndThrottleDlg, NULLHANDLE);
    EXPECT_EQ(MonitorThreadsActive(), 0);
}

TEST_F(Commands, ExitEndsTheLoop) {
    Build();
    Open();
    EXPECT_TRUE(PmChooseMenuItem(hwndFrame, CMD_EXIT));
    // PmProcessPending returns true once the message loop has been told to quit.
    EXPECT_TRUE(PmProcessPending());
}

TEST_F(Commands, F3EndsTheLoop) {
    Build();
    Open();
    // The key is pressed in the frame, so F3 has to work without any menu being open.
    EXPECT_TRUE(PmPressKey(hwndFrame, VK_F3));
    EXPECT_TRUE(PmProcessPending());
}

// The Actions menu closed with Esc, then F3: the program ends and nothing
// of the menu runs.
TEST_F(Commands, ActionsClosedWithEscThenF3OnlyEnds) {
    Build();
    Open();
    auto *bar = static_cast<QMainWindow *>(PmWidget(hwndFrame))->menuBar();
    // The menu is taken by position, and the title check below stops the test if another menu
    // stands there.
    QMenu *actions = bar->actions()[1]->menu();
    ASSERT_EQ(actions->title(), QStringLiteral("&Actions"));
    Capture();
    // popup returns at once, unlike exec, so the test can go on and send the key itself.
    actions->popup(QPoint(0, 0));
    actions->setActiveAction(actions->actions()[0]); // Battery Info highlighted
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(actions, &esc);
    ASSERT_FALSE(actions->isVisible());
    EXPECT_TRUE(PmPressKey(hwndFrame, VK_F3));
    // Triggered after F3 but before the pending messages are handled: a battery command coming
    // this late must print nothing, as the empty output at the end shows.
    actions->actions()[0]->trigger(); // what still reaches the closed menu's item
    EXPECT_TRUE(PmProcessPending());
    EXPECT_EQ(Output(), "");
}

} // namespace
