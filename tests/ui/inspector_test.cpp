// The Inspect menu and the inspector window on real AML: a small laptop that
// iasl compiles, run by the tables machine; the built-in machine's window
// keeps its menus.
#include "cmd_fixture.h"

#include "platform/kovra/tables/kovra_tables.h"
#include "src/ui/inspector.h"

#include <QAccessible>
#include <QAction>
#include <QFontInfo>
#include <QMainWindow>
#include <QMenuBar>

#include <fstream>
#include <iterator>

namespace {

// The menu bar's titles as the user sees them.
QStringList BarTitles(HWND hwndFrame) {
    QStringList titles;
    // The frame's widget is taken to be a QMainWindow without a check, so this works for the main
    // window's frame and not for a dialog or an inspector.
    for (QAction *action : static_cast<QMainWindow *>(PmWidget(hwndFrame))->menuBar()->actions())
        titles << action->text();
    return titles;
}

// The buffer has one byte more than the text, for the closing null, and is cut back afterwards.
// Asking for the length first lets a text of any size come back whole, which the test with the
// 110000-byte buffer depends on.
std::string WholeText(HWND hwnd) {
    LONG length = WinQueryWindowTextLength(hwnd);
    std::string text(static_cast<size_t>(length) + 1, '\0');
    WinQueryWindowText(hwnd, length + 1, text.data());
    text.resize(static_cast<size_t>(length));
    return text;
}

// Runs the window on a machine built from the compiled test tables. A typical test calls Inspect
// to open a window on a path, EvaluateWith to run the method with arguments, Settle to wait for
// the worker, and then reads the window through Shown and Status.
struct Inspector : CommandWindow {
    void SetUp() override {
        CommandWindow::SetUp();
        inspectorsShown = false;
        std::vector<kovra::TableImage> tables;
        std::vector<std::string> notes;
        std::string cause;
        ASSERT_TRUE(
            kovra::ReadTableSource(ORBISK_UI_AML_DIR "/ui_inspect.aml", "/", tables, notes, cause))
            << cause;
        // The tables machine has to be installed before Open, because the window is opened on the
        // machine that is current then.
        ASSERT_TRUE(kovra::InstallTablesMachine(tables, notes, cause)) << cause;
        Open(false, false);
    }
    void TearDown() override {
        // A test may have put in a starter that fails. The real one goes back here, so that later
        // tests get a working thread again.
        inspectorThreadStarter = DosCreateThread;
        CommandWindow::TearDown();
        inspectorsShown = true;
    }

    // Every evaluation back and shown.
    static void Settle() {
        // The wait covers the worker, and the message run after it handles whatever is still
        // queued for the window. Reading the text without this call could catch the state before
        // the result. A timeout is recorded as a failure but returns just from this helper, not
        // from the test.
        ASSERT_TRUE(WaitFor([] { return InspectorJobsPending() == 0; }));
        PmProcessPending();
    }
    // Ctrl+I on the record at `path`, as the user presses it in the tree.
    HWND Inspect(const char *path) {
        // A path without a record gives NULLHANDLE, which the caller has to expect.
        ContainerRecord *shown = ShownAt(path);
        if (!shown) return NULLHANDLE;
        // The cursor is moved to the record first, because the key press goes to the container and
        // acts on the record under the cursor.
        WinSendMsg(data->hwndCnr, CM_SETRECORDEMPHASIS, MPFROMP(&shown->core),
                   MPFROM2SHORT(TRUE, CRA_CURSORED));
        // Counting before and after shows that the key opened exactly one more window. The checks
        // here do not stop the test, since a fatal assertion cannot be used in a function that
        // returns a value.
        int before = InspectorCount();
        EXPECT_TRUE(PmPressChar(data->hwndCnr, 'i', AF_CONTROL));
        PmProcessPending();
        EXPECT_EQ(InspectorCount(), before + 1) << path;
        Settle();
        // The newest inspector is the last in the list, so its index is the count less one.
        return InspectorFrame(InspectorCount() - 1);
    }
    // Takes an inspector's handle and hides the Shown that looks up a record by name, which is why
    // the tests of this fixture find records with ShownAt.
    static std::string Shown(HWND inspector) {
        return WholeText(InspectorControl(inspector, ID_INSPECT_TEXT));
    }
    static std::string Status(HWND inspector) {
        return WholeText(InspectorControl(inspector, ID_INSPECT_STATUS));
    }
    // Writes an argument line and presses Evaluate.
    static void EvaluateWith(HWND inspector, const char *line) {
        // The line replaces whatever the field held. This returns without waiting for the worker,
        // so a caller that expects a result calls Settle next, while one that expects a refusal
        // can check at once that no job was started.
        WinSetWindowText(InspectorControl(inspector, ID_INSPECT_ARGUMENTS), line);
        EXPECT_TRUE(PmClickButton(InspectorControl(inspector, ID_INSPECT_EVALUATE)));
        PmProcessPending();
    }
};

TEST_F(Inspector, TheMenuStandsBetweenActionsAndHelpWithItsKeys) {
    EXPECT_EQ(BarTitles(hwndFrame), (QStringList{"&Files", "&Actions", "&Inspect", "&Help"}));
    HWND menu = WinWindowFromID(hwndFrame, FID_MENU);
    auto MenuText = [menu](USHORT id) {
        char text[64] = "";
        WinSendMsg(menu, MM_QUERYITEMTEXT, MPFROM2SHORT(id, sizeof text), MPFROMP(text));
        return std::string(text);
    };
    // Presentation Manager marks the shortcut letter with a tilde, while the Qt titles of the menu
    // bar above have an ampersand. The key name follows a tab, which sets it in the right-hand
    // column of the menu.
    EXPECT_EQ(MenuText(CMD_INSPECT_OBJECT), "~Object...\tCtrl+I");
    EXPECT_EQ(MenuText(CMD_INSPECT_SOURCE), "~Source...\tCtrl+U");
    EXPECT_EQ(MenuText(CMD_INSPECT_FIND), "~Find...\tCtrl+F");
    EXPECT_EQ(MenuText(CMD_INSPECT_TABLES), "~Tables...");

    // The menu item opens the inspector as Ctrl+I does; F3 still ends the program.
    ContainerRecord *pkg = ShownAt("\\PKG0");
    ASSERT_NE(pkg, nullptr);
    WinSendMsg(data->hwndCnr, CM_SETRECORDEMPHASIS, MPFROMP(&pkg->core),
               MPFROM2SHORT(TRUE, CRA_CURSORED));
    Choose(CMD_INSPECT_OBJECT);
    EXPECT_EQ(InspectorCount(), 1);
    Settle();
}

// The window without the menu: the built-in machine, and a read-only start.
struct WithoutInspectMenu : CommandWindow {
    void Check() {
        EXPECT_EQ(BarTitles(hwndFrame), (QStringList{"&Files", "&Actions", "&Help"}));
        EXPECT_EQ(data->inspectMenu, 0);
        EXPECT_EQ(MenuText(CMD_INSPECT_OBJECT), "");
        ASSERT_TRUE(PmPressChar(data->hwndCnr, 'i', AF_CONTROL));
        PmProcessPending();
        EXPECT_EQ(InspectorCount(), 0);
    }
    std::string MenuText(USHORT id) {
        // The buffer starts as an empty string, so an item that the menu does not have reads as
        // "", the value Check expects.
        char text[64] = "";
        WinSendMsg(WinWindowFromID(hwndFrame, FID_MENU), MM_QUERYITEMTEXT,
                   MPFROM2SHORT(id, sizeof text), MPFROMP(text));
        return text;
    }
};

TEST_F(WithoutInspectMenu, OnTheBuiltInMachine) {
    kovra::Install(kovra::BuildDefaultMachine());
    Open(false, false);
    Check();
}

// Uses the same tables as the Inspector fixture, so the read-only start is what takes the menu
// away here and not the machine.
TEST_F(WithoutInspectMenu, InAReadOnlyStart) {
    std::vector<kovra::TableImage> tables;
    std::vector<std::string> notes;
    std::string cause;
    ASSERT_TRUE(
        kovra::ReadTableSource(ORBISK_UI_AML_DIR "/ui_inspect.aml", "/", tables, notes, cause));
    ASSERT_TRUE(kovra::InstallTablesMachine(tables, notes, cause)) << cause;
    Open(/*readOnly=*/true, false);
    Check();
}

TEST_F(Inspector, ADeviceShowsEveryIdentificationValueWholeAndItsResources) {
    HWND inspector = Inspect("\\_SB_.PCI0.I2C0.TPD0");
    ASSERT_NE(inspector, NULLHANDLE);
    EXPECT_EQ(Text(inspector), "\\_SB_.PCI0.I2C0.TPD0");
    std::string text = Shown(inspector);
    // The window title keeps the padded name \_SB_, while the text drops the trailing underscore.
    // The digits of the AML offset are left out, so that a change to the tables does not break the
    // test.
    const std::string expected = "\\_SB.PCI0.I2C0.TPD0\n"
                                 "Type: Device\n"
                                 "Defined in: DSDT (INSPECT), AML offset 0x";
    // Searching backwards from position 0 can match just at the start, so this means "begins
    // with". The same form is used for the status line and the log.
    ASSERT_EQ(text.rfind(expected, 0), 0u) << text;
    // This is one unbroken string, so it also fixes the order of the values and that nothing
    // stands between them. In _STA, 0x0F has the four lowest bits set, one for each word in the
    // brackets. The bus speed 0x00061A80 is 400000 Hz.
    const std::string identification = "\nIdentification:\n"
                                       "    _HID = \"MSHW0231\"\n"
                                       "    _CID = \"PNP0C50\"\n"
                                       "    _CID = EisaId (\"PNP0C51\")\n"
                                       "    _UID = \"SerialIoTouchPad0\"\n"
                                       "    _STA = 0x0F (present, enabled, shown in UI, "
                                       "functioning)\n"
                                       "    _S0W = 0x03\n"
                                       "\nCurrent resources (_CRS):\n"
                                       "    ResourceTemplate ()\n"
                                       "    {\n"
                                       "        I2cSerialBusV2 (0x002C, ControllerInitiated, "
                                       "0x00061A80,\n";
    EXPECT_NE(text.find(identification), std::string::npos) << text;
    EXPECT_NE(text.find("        GpioInt (Level, ActiveLow, ExclusiveAndWake, PullDefault, "
                        "0x0000,\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("                0x0012\n"), std::string::npos) << text;
    // A device's parent device has its EISA IDs and its address.
    std::string pci = Shown(Inspect("\\_SB_.PCI0"));
    // An ID can be a string or a packed EISA number. The touch pad above has both kinds, and the
    // packed ones must be shown as EisaId with the readable name.
    EXPECT_NE(pci.find("    _HID = EisaId (\"PNP0A08\")\n    _CID = EisaId (\"PNP0A03\")\n"),
              std::string::npos)
        << pci;
    // For a PCI device the upper half of _ADR is the device number and the lower half the
    // function, so 0x00150000 is device 0x15, function 0.
    EXPECT_NE(Shown(Inspect("\\_SB_.PCI0.I2C0")).find("    _ADR = 0x00150000\n"),
              std::string::npos);
    EXPECT_EQ(InspectorCount(), 3); // one window each
}

TEST_F(Inspector, APackageAndATemplateInAslNotation) {
    std::string package = Shown(Inspect("\\PKG0"));
    EXPECT_NE(package.find("Type: Package\n"), std::string::npos) << package;
    // The comparison is exact down to the blanks after the commas and the empty line after the
    // buffer. The count 0x04 covers the outer elements: a number, a string, a buffer and a nested
    // package.
    EXPECT_NE(package.find("\nValue:\n"
                           "    Package (0x04)\n"
                           "    {\n"
                           "        0x01, \n"
                           "        \"text\", \n"
                           "        Buffer (0x04)\n"
                           "        {\n"
                           "             0x01, 0x02, 0x03, 0x04                           // ....\n"
                           "        }, \n"
                           "\n"
                           "        Package (0x01)\n"
                           "        {\n"
                           "            0x02\n"
                           "        }\n"
                           "    }\n"),
              std::string::npos)
        << package;

    std::string crs = Shown(Inspect("\\_SB_.PCI0.I2C0.TPD0._CRS"));
    EXPECT_NE(crs.find("Type: Method, 0 arguments\n"), std::string::npos) << crs;
    EXPECT_NE(crs.find(" bytes\n"), std::string::npos) << crs; // the method's length
    EXPECT_NE(crs.find("\nResult:\n    ResourceTemplate ()\n    {\n        I2cSerialBusV2 ("),
              std::string::npos)
        << crs;

    // A damaged template: what decodes, and where it breaks.
    std::string damaged = Shown(Inspect("\\_SB_.BAD0._CRS"));
    // The buffer has five bytes. The interrupt descriptor takes the first three, one tag byte and
    // two mask bytes, so it still decodes and the damage is reported at offset 0x03, right behind
    // it.
    EXPECT_NE(damaged.find("\nValue:\n    Buffer (0x05)\n"), std::string::npos) << damaged;
    EXPECT_NE(damaged.find("\nResource template, damaged at offset 0x03: "), std::string::npos)
        << damaged;
    EXPECT_NE(damaged.find("    IRQNoFlags ()\n        {4}\n"), std::string::npos) << damaged;

    // 72 routing entries, each decoded.
    std::string routing = Shown(Inspect("\\_SB_.PCI0._PRT"));
    EXPECT_NE(routing.find("PCI routing table (_PRT), 72 entries:\n"), std::string::npos)
        << routing;
    // The index starts at 0, so entry 71 is the last of the 72. Its address 0x0012FFFF means
    // device 0x12 with any function.
    EXPECT_NE(routing.find("    [71] Address = 0x0012FFFF"), std::string::npos) << routing;
}

TEST_F(Inspector, AnArgumentLineWithAMistakeSaysWhereAndRunsNothing) {
    HWND inspector = Inspect("\\_SB_.PCI0.I2C0.TPD0._DSM");
    // Opening the inspector on a method that takes arguments does not run it. This text is kept,
    // to be compared after each refused line.
    std::string before = Shown(inspector);
    EXPECT_NE(before.find("Type: Method, 4 arguments\n"), std::string::npos) << before;
    EXPECT_NE(before.find("Result: not run yet. The method takes 4 arguments"), std::string::npos);
    EXPECT_EQ(Text(InspectorControl(inspector, ID_INSPECT_LABEL)), "Arguments (4):");

    struct Case {
        const char *line;
        const char *starts;
    };
    // Columns count from 1: in "1, , 2" the second comma is the fourth character, where an
    // argument was expected. The other lines have a UUID that is too short, a package that is
    // never closed, and eight arguments for a method that takes four. For these the test fixes
    // that a column is named, but not which one.
    const Case cases[] = {
        {"1, , 2", "Column 4: "},
        {"ToUUID (\"3cdff6f7\"), 1", "Column "},
        {"Package () { 1, 2", "Column "},
        {"1, 2, 3, 4, 5, 6, 7, 8", "Column "},
    };
    for (const Case &c : cases) {
        EvaluateWith(inspector, c.line);
        // Checked without Settle, because a refused line must not start a job at all. Waiting
        // first would hide one that had started and finished.
        EXPECT_EQ(InspectorJobsPending(), 0) << c.line;
        std::string status = Status(inspector);
        EXPECT_EQ(status.rfind(c.starts, 0), 0u) << c.line << ": " << status;
        EXPECT_NE(status.find("(nothing was run)"), std::string::npos) << status;
        PmProcessPending();
        EXPECT_EQ(Shown(inspector), before) << c.line;
    }
}

TEST_F(Inspector, AFourArgumentMethodRunsWithItsArgumentsAndTheLogHasIt) {
    char logName[] = "/tmp/orbisk_inspect_log_XXXXXX";
    // mkstemp creates the file under a unique name. Its descriptor is closed because the log is
    // opened again by name as a stream.
    int fd = mkstemp(logName);
    ASSERT_GE(fd, 0);
    close(fd);
    store.logStream = fopen(logName, "w");
    HWND inspector = Inspect("\\_SB_.PCI0.I2C0.TPD0._DSM");
    // The line mixes a UUID, a decimal number, a hexadecimal number and a package. The heading of
    // the result must repeat it as typed, while the returned package is written in the viewer's
    // own notation.
    EvaluateWith(inspector,
                 "ToUUID (\"3cdff6f7-4267-4555-ad05-b30a3d8938de\"), 1, 0x2, Package () {1, 2, 3}");
    Settle();
    const std::string result =
        "\nEvaluated with ToUUID (\"3cdff6f7-4267-4555-ad05-b30a3d8938de\"), 1, 0x2, "
        "Package () {1, 2, 3}:\n"
        "    Package (0x04)\n"
        "    {\n"
        "        0x01, \n"
        "        0x02, \n"
        "        0x03, \n"
        "        \"hid\"\n"
        "    }\n";
    std::string text = Shown(inspector);
    // Compares the end of the text, since the result is appended below what was read first. Taking
    // the smaller size keeps the start position from wrapping below zero when the text is shorter
    // than the expected result.
    EXPECT_EQ(text.substr(text.size() - std::min(text.size(), result.size())), result) << text;
    EXPECT_EQ(Status(inspector).rfind("Evaluated with ToUUID (", 0), 0u);
    // Another UUID: the method's other answer, shown below the first.
    EvaluateWith(inspector, "ToUUID (\"00000000-0000-0000-0000-000000000000\"), 1, 0, 0");
    Settle();
    text = Shown(inspector);
    // The first result must still be there, because a new evaluation adds to the text and does not
    // replace it.
    EXPECT_NE(text.find(result), std::string::npos);
    const std::string other = "Evaluated with ToUUID (\"00000000-0000-0000-0000-000000000000\"), "
                              "1, 0, 0:\n    Buffer (0x01)\n    {\n         0x00 ";
    EXPECT_GT(text.find(other), text.find(result)) << text;
    // Closing the stream writes out what is still buffered before the file is read back. The
    // pointer is then cleared, so that nothing logs to a closed stream.
    fclose(store.logStream);
    store.logStream = nullptr;
    std::ifstream file(logName);
    std::string log((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    unlink(logName);
    // The object as it was read first, then each evaluation.
    EXPECT_EQ(log.rfind("Inspector: \\_SB_.PCI0.I2C0.TPD0._DSM\n\\_SB.PCI0.I2C0.TPD0._DSM\n", 0),
              0u)
        << log;
    EXPECT_NE(log.find("Inspector: \\_SB_.PCI0.I2C0.TPD0._DSM\nEvaluated with ToUUID ("),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(result), std::string::npos) << log;
}

TEST_F(Inspector, AResultOf110000BytesIsShownWholeAndReadByScreenReaders) {
    HWND inspector = Inspect("\\BIGB");
    HWND textWindow = InspectorControl(inspector, ID_INSPECT_TEXT);
    std::string text = Shown(inspector);
    // 0x0001ADB0 is 110000. Rows hold eight bytes, so the last one starts at 0x1ADA8, and 0x1ADA8
    // + 8 = 0x1ADB0. Finding both the first and the last row shows that the text was not cut.
    EXPECT_NE(text.find("\nResult:\n    Buffer (0x0001ADB0)\n    {\n        /* 0000 */  0x00, "),
              std::string::npos);
    EXPECT_NE(text.find("\n        /* 1ADA8 */  0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00"
                        "   // ........\n    }\n"),
              std::string::npos);
    QWidget *widget = PmWidget(textWindow);
    QAccessibleInterface *readable = QAccessible::queryAccessibleInterface(widget);
    ASSERT_NE(readable, nullptr);
    // The accessible value is what a screen reader gets, so it has to equal the window's text to
    // the last character and not be a shortened copy.
    EXPECT_EQ(readable->text(QAccessible::Value).toStdString(), text);
    EXPECT_TRUE(readable->state().readOnly);
    EXPECT_TRUE(QFontInfo(widget->font()).fixedPitch());
    // Sized to its text, within the screen.
    RECTL frame{};
    // A window's own rectangle starts at 0, 0 in its lower left corner, so xRight is the width and
    // yTop the height. The long text must make the window taller than half the screen without
    // growing past it.
    ASSERT_TRUE(WinQueryWindowRect(inspector, &frame));
    EXPECT_LE(frame.xRight, WinQuerySysValue(HWND_DESKTOP, SV_CXFULLSCREEN));
    EXPECT_LE(frame.yTop, WinQuerySysValue(HWND_DESKTOP, SV_CYFULLSCREEN));
    EXPECT_GT(frame.yTop, WinQuerySysValue(HWND_DESKTOP, SV_CYFULLSCREEN) / 2);
}

// The window is opened by hand and not through Inspect, because Inspect waits for the worker and
// the test needs to look while the method is still running.
TEST_F(Inspector, ALoopingMethodLeavesTheWindowThreadFree) {
    ContainerRecord *loop = ShownAt("\\LOOP");
    ASSERT_NE(loop, nullptr);
    WinSendMsg(data->hwndCnr, CM_SETRECORDEMPHASIS, MPFROMP(&loop->core),
               MPFROM2SHORT(TRUE, CRA_CURSORED));
    // The clock starts before the key press, so the time measured at the end includes the whole
    // run of the method.
    auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(PmPressChar(data->hwndCnr, 'i', AF_CONTROL));
    PmProcessPending(); // opens it; the worker runs the method
    ASSERT_EQ(InspectorCount(), 1);
    EXPECT_GT(InspectorJobsPending(), 0);
    // The window thread answers while the method loops.
    HWND inspector = InspectorFrame(0);
    EXPECT_EQ(Status(inspector), "Reading the object...");
    // The command is posted like any other menu choice and has a visible effect, the icon view.
    // Finding that view set while a job is still pending shows that the window thread handled a
    // message during the loop.
    WinPostMsg(hwndClient, WM_COMMAND, MPFROMSHORT(CMD_VIEW_ICON), MPVOID);
    PmProcessPending();
    CNRINFO info{};
    WinSendMsg(data->hwndCnr, CM_QUERYCNRINFO, MPFROMP(&info), MPFROMSHORT(sizeof info));
    EXPECT_TRUE(info.flWindowAttr & CV_ICON);
    EXPECT_GT(InspectorJobsPending(), 0); // still looping: the command did not wait for it
    Settle();
    // The lower bound shows that the method really kept looping until its time limit and did not
    // fail at once. AE_TIME is the ACPI status for a timeout.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(900));
    EXPECT_NE(Shown(inspector).find("\nResult:\n    Failed: AE_TIME\n"), std::string::npos)
        << Shown(inspector);
}

TEST_F(Inspector, EscClosesOneAndTheMainWindowClosesTheRest) {
    HWND first = Inspect("\\PKG0");
    Inspect("\\_SB_.GPI0");
    ASSERT_EQ(InspectorCount(), 2);
    ASSERT_TRUE(PmPressKey(first, VK_ESC));
    PmProcessPending();
    EXPECT_EQ(InspectorCount(), 1);
    // With the first window closed, the second moves to index 0. The frames are numbered by their
    // place in the list, so an index is not kept across a close.
    EXPECT_EQ(Text(InspectorFrame(0)), "\\_SB_.GPI0");
    // Closing the frame from its system menu closes it, not the program.
    ASSERT_TRUE(PmCloseWindow(InspectorFrame(0)));
    EXPECT_FALSE(PmProcessPending());
    EXPECT_EQ(InspectorCount(), 0);

    Inspect("\\PKG0");
    // An inspector is left open on purpose, and destroying the main window has to take it along.
    // The handle is cleared because the window it named is gone.
    WinDestroyWindow(hwndFrame);
    hwndFrame = NULLHANDLE;
    EXPECT_EQ(InspectorCount(), 0);
}

TEST_F(Inspector, AWorkerThatCannotStartIsSaid) {
    // Stands in for the thread starter and returns 11 without starting anything. A nonzero result
    // is a failure, and its number must reach the user as rc=11.
    inspectorThreadStarter = [](void (*)(), uint32_t) { return 11; };
    ContainerRecord *pkg = ShownAt("\\PKG0");
    WinSendMsg(data->hwndCnr, CM_SETRECORDEMPHASIS, MPFROMP(&pkg->core),
               MPFROM2SHORT(TRUE, CRA_CURSORED));
    ASSERT_TRUE(PmPressChar(data->hwndCnr, 'i', AF_CONTROL));
    PmProcessPending();
    ASSERT_EQ(InspectorCount(), 1);
    // A start that failed must not stay counted as a job, or a wait for the pending jobs would
    // never see zero.
    EXPECT_EQ(InspectorJobsPending(), 0);
    EXPECT_EQ(Status(InspectorFrame(0)),
              "Cannot read the object: the worker thread could not start (rc=11)");
}

// The acpidumps of real laptops, when they are beside the project: a user's
// path through them, as by hand.
struct RealFirmware : Inspector, testing::WithParamInterface<const char *> {
    void SetUp() override {
        std::string source = std::string(ORBISK_FIRMWARE_DIR "/") + GetParam();
        CommandWindow::SetUp();
        // The skip comes after the base SetUp, because TearDown still runs for a skipped test and
        // expects a fixture that was set up.
        if (!std::filesystem::exists(source)) GTEST_SKIP() << source << " is not here";
        inspectorsShown = false;
        std::vector<kovra::TableImage> tables;
        std::vector<std::string> notes;
        std::string cause;
        ASSERT_TRUE(kovra::ReadTableSource(source, "/", tables, notes, cause)) << cause;
        ASSERT_TRUE(kovra::InstallTablesMachine(tables, notes, cause)) << cause;
        Open(false, false);
    }
    // The first record (in store order) whose path ends so.
    std::string PathEnding(const char *end) {
        for (int i = 0; i < store.count; ++i) {
            char path[PATH_SIZE];
            BuildObjectPath(&store.records[i], path);
            // The length check keeps the comparison from starting before the path does when the
            // path is shorter than the ending. Without a match the result is an empty string.
            size_t length = strlen(path), tail = strlen(end);
            if (length >= tail && strcmp(path + length - tail, end) == 0) return path;
        }
        return "";
    }
};

TEST_P(RealFirmware, ADeviceItsResourcesADsmWithFourArgumentsAndTheRoutingTable) {
    // The laptop's own I2C device, or the first device with resources.
    std::string device = PathEnding(".I2C0.FINK");
    // Cuts the five characters of "._CRS" off the path, which leaves the device that owns the
    // resources: "\_SB_.DEV0._CRS" becomes "\_SB_.DEV0".
    if (device.empty()) device = PathEnding("._CRS").substr(0, PathEnding("._CRS").size() - 5);
    std::string text = Shown(Inspect(device.c_str()));
    EXPECT_NE(text.find("Type: Device\nDefined in: "), std::string::npos) << text;
    EXPECT_NE(text.find("\nIdentification:\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nCurrent resources (_CRS):\n    ResourceTemplate ()\n"),
              std::string::npos)
        << text;
    if (device.find("FINK") != std::string::npos) {
        EXPECT_NE(text.find("I2cSerialBusV2 (0x0060, ControllerInitiated, 0x000186A0,"),
                  std::string::npos)
            << text;
    }

    std::string dsm = PathEnding("._DSM");
    ASSERT_FALSE(dsm.empty());
    HWND inspector = Inspect(dsm.c_str());
    EXPECT_NE(Shown(inspector).find("Type: Method, 4 arguments\n"), std::string::npos);
    // An all-zero UUID is valid to type, but what a real laptop answers to it is not known here.
    // The test therefore checks that some result appears and not which one.
    EvaluateWith(inspector,
                 "ToUUID (\"00000000-0000-0000-0000-000000000000\"), 0, 0, Package () {}");
    Settle();
    text = Shown(inspector);
    size_t evaluated = text.find("\nEvaluated with ToUUID (");
    ASSERT_NE(evaluated, std::string::npos) << text;
    // The searched text, a colon, a line break and four blanks, is six characters long. The
    // window's text must go on beyond them, so at least one character of the result follows the
    // heading.
    EXPECT_GT(text.size(), text.find(":\n    ", evaluated) + 6) << text;

    std::string routing = Shown(Inspect(PathEnding("._PRT").c_str()));
    EXPECT_NE(routing.find("PCI routing table (_PRT), "), std::string::npos) << routing;
    EXPECT_NE(routing.find(" entries:\n    [0] Address = "), std::string::npos) << routing;
}

// The test runs once for each dump, and a dump that is not there skips its own run without
// affecting the other.
INSTANTIATE_TEST_SUITE_P(Dumps, RealFirmware,
                         testing::Values("surface_laptop_studio_2.acpidump.txt",
                                         "surface_pro_1.acpidump.txt"));

} // namespace
