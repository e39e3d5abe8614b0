// The firmware's source in the window: the source view of an object, Find
// over the store, and the Tables window, on a small laptop of two tables and
// on both acpidumps beside the project, started as the program starts real
// tables. iasl does the disassembly, or stubs in its place that fail or hang.
#include "cmd_fixture.h"

#include "src/app/machine_choice.h"
#include "src/source/source.h"
#include "src/ui/source_windows.h"
#include "tables/acpiexec.h"
#include "tables/engine_support.h"

#include <QAccessible>
#include <QAccessibleTextInterface>
#include <QFontInfo>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QWidget>

#include <fstream>
#include <map>
#include <sys/stat.h>

namespace {

// The trailing slash lets a dump's file name be appended as it stands, which StartDump does.
const std::string kFirmware = ORBISK_FIRMWARE_DIR "/";
// Kept without a prefix or a line end: the start prints it after "Orbisk: ", the windows show it
// bare, and the tests add what each place needs.
const char kMissing[] = "iasl is not installed: the source view is off; the rest of Orbisk works";

// Start or StartLaptop has to run first in a test, since the other helpers work on the store and
// the window these fill and open.
struct SourceWindows : CommandWindow {
    // What the choice of the machine printed, kept so that a test can look for the line about
    // iasl, or for its absence.
    std::string startOutput;

    // The dialogs, the text windows and the session's tables are global, so whatever a test leaves
    // behind would reach the next one. They go before the base class takes down the main window.
    void TearDown() override {
        // Pointers to the global handles, not copies, so that each can be cleared once its dialog
        // is destroyed; a handle left set would make FindNext take the dialog as still open.
        for (HWND *dialog : {&hwndFindDlg, &hwndTablesDlg})
            if (*dialog != NULLHANDLE) {
                WinDestroyWindow(*dialog);
                *dialog = NULLHANDLE;
            }
        // The handle is asked for anew in each round, so this closes however many text windows a
        // test left open and ends when none is left.
        while (LastTextWindow() != NULLHANDLE)
            WinDestroyWindow(LastTextWindow());
        // Back to no tables and to the real iasl with a limit of 30000 ms; BadDisassembler puts in
        // a stub and a limit of 300 ms.
        SetSessionTables({}, {});
        SetSessionDisassembler("iasl", 30000);
        CommandWindow::TearDown();
    }

    // The program's start on real tables: the machine and the session's
    // tables, then the scan and the window.
    void Start(const std::string &source) {
        // The capture has to begin before ChooseMachine prints, and its output is taken before the
        // assertion, so that a failed start can show its own message.
        Capture();
        int chosen = ChooseMachine(source.c_str());
        startOutput = Output();
        ASSERT_EQ(chosen, 0) << startOutput;
        Open(false, false);
    }
    // The laptop's DSDT and SSDT in a folder, as acpixtract writes them.
    void StartLaptop() {
        // This folder is made relative to the current directory, while Start gets it under
        // workDirectory, so the two have to be the same place.
        std::filesystem::create_directory("tables");
        // The file name matters beyond loading: the Tables window shows "dsdt.dat" in its Source
        // column. The tests count on the DSDT being table 0 and the SSDT table 1.
        std::filesystem::copy_file(ORBISK_UI_AML_DIR "/ui_source_dsdt.aml", "tables/dsdt.dat");
        std::filesystem::copy_file(ORBISK_UI_AML_DIR "/ui_source_ssdt.aml", "tables/ssdt1.dat");
        Start((workDirectory / "tables").string());
    }
    // A stub in iasl's place.
    std::string Stub(const std::string &body) {
        // The expected lines of the failing and the hanging case contain this file name, so a new
        // name here has to be carried over there.
        std::string file = (workDirectory / "iasl-stub").string();
        // The stream is a temporary, closed at the end of this statement, so the script is
        // complete on disk before anything runs it.
        std::ofstream(file) << "#!/bin/sh\n" << body << "\n";
        // Without the execute permission the script could not be started as a program, and each
        // case would test a failed start instead of its body.
        chmod(file.c_str(), 0700);
        return file;
    }

    static std::string FieldText(HWND frame) {
        // Eight megabytes, room for the disassembly of a whole table; a longer text would be cut.
        // The vector starts as zeros, and the returned string ends at the first zero.
        std::vector<char> text(8 << 20);
        WinQueryWindowText(TextWindowField(frame), static_cast<LONG>(text.size()), text.data());
        return text.data();
    }
    // The window's text once it holds `piece` (or after 30 seconds).
    static std::string WaitForText(HWND frame, const std::string &piece) {
        std::string text;
        // 3000 rounds with a sleep of 10 ms make the 30 seconds. Running out is no failure here:
        // the last text is returned, and the caller's own check then shows what the window held.
        for (int i = 0; i < 3000; i++) {
            // The test's thread has to work off the window's messages itself; a loop that merely
            // slept would keep the window from taking in a new text.
            PmProcessPending();
            text = FieldText(frame);
            if (text.find(piece) != std::string::npos) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return text;
    }
    // The source view's final text for an object.
    std::string Source(const char *path) {
        OpenSourceView(hwndClient, &store.records[IndexAt(path)]);
        HWND frame = LastTextWindow();
        EXPECT_NE(frame, NULLHANDLE);
        // The string keeps its 256 characters whatever the title's length, so it is compared as a
        // C string, up to the first zero.
        std::string title(256, '\0');
        WinQueryWindowText(frame, 256, title.data());
        EXPECT_STREQ(title.c_str(), path);
        std::string text;
        // First wait for the view's answer itself: SourceViewText is asked until it reports that
        // the text for this record is ready.
        for (int i = 0; i < 3000; i++) {
            PmProcessPending();
            if (SourceViewText(&store.records[IndexAt(path)], &text)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // The window may get the text later than SourceViewText gives it, so it has its own wait.
        // The comparison after it also catches anything shown before or after the expected text.
        std::string shown = WaitForText(frame, text);
        EXPECT_EQ(shown, text);
        WinDestroyWindow(frame);
        return shown;
    }
    int IndexAt(const char *path) {
        for (int i = 0; i < store.count; ++i) {
            char text[PATH_SIZE];
            BuildObjectPath(&store.records[i], text);
            // The root record is passed over, so a path can match only an object below it. Of
            // several records with the same path, the first in the store is taken.
            if (store.records[i].type != ROOT_TYPE && strcmp(text, path) == 0) return i;
        }
        ADD_FAILURE() << "no record " << path;
        // ADD_FAILURE does not stop the test, so the callers, which use the result as an index at
        // once, get the first record instead of an index such as -1.
        return 0;
    }

    // Find: the query typed, "Find next" pressed; gives the note.
    std::string FindNext(const char *query, bool byEnter = false) {
        // A dialog that is already open is used again, so that calls in a row test one dialog
        // going on from hit to hit.
        if (hwndFindDlg == NULLHANDLE) OpenFindDialog(hwndClient);
        EXPECT_NE(hwndFindDlg, NULLHANDLE);
        WinSetDlgItemText(hwndFindDlg, ID_FIND_TEXT, query);
        if (byEnter)
            EXPECT_TRUE(PmPressKey(hwndFindDlg, VK_NEWLINE));
        else
            EXPECT_TRUE(PmClickButton(WinWindowFromID(hwndFindDlg, DID_OK)));
        PmProcessPending();
        return ItemText(hwndFindDlg, ID_FIND_NOTE);
    }
    // The path of the record with the tree's cursor, checked to be selected,
    // under expanded parents and in view.
    std::string Cursored() {
        auto *record = static_cast<ContainerRecord *>(PVOIDFROMMR(WinSendMsg(
            data->hwndCnr, CM_QUERYRECORDEMPHASIS, MPFROMP(CMA_FIRST), MPFROMSHORT(CRA_CURSORED))));
        // An empty string equals no object's path, so a missing cursor fails the caller's
        // comparison without a crash here.
        if (record == nullptr) return "";
        EXPECT_TRUE(record->core.flRecordAttr & CRA_SELECTED);
        // Climbs from the record to its topmost parent. The record itself is not checked for being
        // expanded, since that has no bearing on whether it can be seen.
        for (PRECORDCORE parent = &record->core;;) {
            parent = static_cast<PRECORDCORE>(
                PVOIDFROMMR(WinSendMsg(data->hwndCnr, CM_QUERYRECORD, MPFROMP(parent),
                                       MPFROM2SHORT(CMA_PARENT, CMA_ITEMORDER))));
            if (parent == nullptr) break;
            EXPECT_TRUE(PmIsRecordExpanded(data->hwndCnr, parent));
        }
        // CMA_TEXT asks for the rectangle of the record's text alone, and FALSE says that it is
        // not in the right half of a split view.
        QUERYRECORDRECT query{sizeof(QUERYRECORDRECT), &record->core, FALSE, CMA_TEXT};
        RECTL rect{}, view{};
        EXPECT_TRUE(LONGFROMMR(
            WinSendMsg(data->hwndCnr, CM_QUERYRECORDRECT, MPFROMP(&rect), MPFROMP(&query))));
        // CMA_WINDOW gives the visible area in the window's coordinates, so that it can be
        // compared with the record's rectangle.
        WinSendMsg(data->hwndCnr, CM_QUERYVIEWPORTRECT, MPFROMP(&view),
                   MPFROM2SHORT(CMA_WINDOW, FALSE));
        // Presentation Manager counts y upwards, so the bottom is the smaller value. Just the
        // height is checked: a long line may still run out of view sideways.
        EXPECT_TRUE(rect.yBottom >= view.yBottom && rect.yTop <= view.yTop)
            << "the hit is out of view";
        char path[PATH_SIZE];
        BuildObjectPath(&store.records[record->storeIndex], path);
        return path;
    }
};

TEST_F(SourceWindows, TheSourceOfEachKindOfObjectWithItsTableAndLine) {
    StartLaptop();
    // With a working iasl the start has nothing to say about it.
    EXPECT_EQ(startOutput.find("iasl"), std::string::npos) << startOutput;
    SourceCache *cache = SessionSource();
    ASSERT_NE(cache, nullptr);
    // The header's line number is where iasl's text has the definition.
    auto lineOf = [&](const std::string &text) {
        // The 7 skipped characters are ", line " itself; stoi then reads the digits and stops at
        // whatever follows them. A text without a line number gives 0.
        size_t at = text.find(", line ");
        return at == std::string::npos ? 0 : std::stoi(text.substr(at + 7));
    };

    // A method: its whole body, the SSDT's method called with its argument.
    std::string method = Source("\\_SB_.PCI0._STA");
    // rfind with position 0 can match only at the very start, so this asks whether the text begins
    // with the header.
    EXPECT_EQ(method.rfind("\\_SB_.PCI0._STA: DSDT (SRCUIDSD), line ", 0), 0u) << method;
    // First and last line are the same, so exactly the line named in the header is fetched from
    // table 0, the DSDT, and has to hold the definition.
    EXPECT_NE(cache->Lines(0, lineOf(method), lineOf(method)).find("Method (_STA, 0"),
              std::string::npos);
    // A blank line parts the header from the source, and the source keeps the 12 blanks by which
    // iasl indents it.
    EXPECT_NE(method.find("\n\n            Method (_STA, 0, NotSerialized)"), std::string::npos)
        << method;
    EXPECT_NE(method.find("Return (HELP (One))"), std::string::npos) << method;
    // 14 characters are 12 blanks, the brace and the line end: the text stops at the method's own
    // closing brace.
    EXPECT_EQ(method.substr(method.size() - 14), "            }\n");

    // A device: its block, a child device cut to its first line.
    std::string device = Source("\\_SB_.PCI0");
    EXPECT_NE(device.find("Name (_HID, EisaId (\"PNP0A08\")"), std::string::npos) << device;
    EXPECT_NE(device.find("Return (HELP (One))"), std::string::npos);
    // The device's own method above is shown whole, while the child's block shrinks to one line
    // that gives its length and the path under which to open it.
    EXPECT_NE(
        device.find("            Device (I2C0)\n            { /* 9 lines: \\_SB_.PCI0.I2C0 */ }\n"),
        std::string::npos)
        << device;
    // TPL1 lies inside I2C0, so it has to vanish with the folded block; its source is still there
    // when asked for by its own path.
    EXPECT_EQ(device.find("TPL1"), std::string::npos);
    EXPECT_NE(Source("\\_SB_.PCI0.I2C0.TPL1").find("Name (_STR, Unicode (\"Precision touchpad\"))"),
              std::string::npos);

    // A field unit: its Field; the other table's method.
    std::string field = Source("\\OSYS");
    // A field unit is a mere entry in a list, so the header gives the line of its Field as well.
    // BRTL, another unit of the same Field, shows that the whole list is printed.
    EXPECT_NE(field.find(", in the Field at line "), std::string::npos) << field;
    EXPECT_NE(field.find("    Field (GNVS, AnyAcc, NoLock, Preserve)\n"), std::string::npos);
    EXPECT_NE(field.find("BRTL,   8"), std::string::npos);
    // HELP sits below the DSDT's PCI0 in the namespace but is defined in the SSDT: the header has
    // to name the defining table, not the parent's.
    EXPECT_EQ(Source("\\_SB_.PCI0.HELP").rfind("\\_SB_.PCI0.HELP: SSDT (SRCUISSD), line ", 0), 0u);
    // \_SB_ is one of the names that the interpreter creates before it loads a table, so there is
    // neither a header nor a line to give.
    EXPECT_EQ(Source("\\_SB_"), "\\_SB_ is made by the interpreter itself: no table defines it\n");
}

TEST_F(SourceWindows, TheViewIsReadOnlyFixedPitchAndReadByScreenReaders) {
    StartLaptop();
    OpenSourceView(hwndClient, &store.records[IndexAt("\\_SB_.BAT0")]);
    HWND frame = LastTextWindow();
    // The window can first show its progress, so the checks wait for a line of the battery's own
    // source.
    std::string text = WaitForText(frame, "Name (_UID, One)");
    auto *edit = qobject_cast<QPlainTextEdit *>(PmWidget(TextWindowField(frame)));
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(edit->isReadOnly());
    // QFontInfo tells which font is really in use, so a proportional substitute for a missing font
    // would be noticed; the QFont alone just repeats what was asked for.
    EXPECT_TRUE(QFontInfo(edit->font()).fixedPitch());
    EXPECT_TRUE(edit->textInteractionFlags() & Qt::TextSelectableByKeyboard);
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(edit);
    ASSERT_NE(accessible, nullptr);
    ASSERT_NE(accessible->textInterface(), nullptr);
    QAccessibleTextInterface *read = accessible->textInterface();
    // The whole text is compared, so a screen reader gets neither less nor more than the window
    // shows.
    EXPECT_EQ(read->text(0, read->characterCount()).toStdString(), text);
    // Closed from its system menu, it goes; the main window stays.
    EXPECT_TRUE(PmCloseWindow(frame));
    PmProcessPending();
    EXPECT_EQ(LastTextWindow(), NULLHANDLE);
    EXPECT_NE(WinQueryWindowPtr(hwndClient, QWL_USER), nullptr);
}

// Without iasl, with one that fails, or one that hangs: one line says so,
// and the windows go on working.
struct Disassembler {
    // Names the test, and "hanging" also switches on the checks made while iasl is still running.
    const char *kind;
    const char *stub; // null: no iasl at all
    // The complete final text of the source view: one line on the object, then a line for each
    // table that failed, or a single line if there is no iasl.
    const char *line;
};

class BadDisassembler : public SourceWindows, public ::testing::WithParamInterface<Disassembler> {};

TEST_P(BadDisassembler, IsOneClearLine) {
    const Disassembler &c = GetParam();
    // Has to come before the start, which already looks for iasl. The limit of 300 ms keeps the
    // hanging case short.
    SetSessionDisassembler(c.stub ? Stub(c.stub) : "orbisk-no-such-iasl", 300);
    StartLaptop();
    std::string startLine = std::string("Orbisk: ") + kMissing + "\n";
    // Compares two truths: the line is printed exactly when there is no iasl. One that fails or
    // hangs is not noticed before it is used.
    EXPECT_EQ(startOutput.find(startLine) != std::string::npos, c.stub == nullptr) << startOutput;
    const std::string line = c.line;

    OpenSourceView(hwndClient, &store.records[IndexAt("\\_SB_.PCI0._STA")]);
    HWND frame = LastTextWindow();
    // The stub would sleep for 30 seconds, so the text can be read right after opening, before the
    // first table reaches its limit.
    if (std::string(c.kind) == "hanging") {
        EXPECT_EQ(FieldText(frame),
                  "\\_SB_.PCI0._STA\nDisassembling the tables with iasl: 0 of 2\n");
        // Find answers while iasl runs.
        EXPECT_EQ(FindNext("BAT0"), "\\_SB_.BAT0");
    }
    // Waits for everything after the object's line, with the line end before it, so the progress
    // text cannot satisfy it. The comparison then covers the object's line too.
    EXPECT_EQ(WaitForText(frame, "\n" + line.substr(line.find('\n') + 1)), line);
    WinDestroyWindow(frame);
    // The Tables window still lists the tables; a table shows its line.
    OpenTablesWindow(hwndClient);
    ASSERT_NE(hwndTablesDlg, NULLHANDLE);
    // No row has been chosen, so the button acts on the first table, the DSDT.
    EXPECT_TRUE(PmClickButton(WinWindowFromID(hwndTablesDlg, DID_OK)));
    PmProcessPending();
    // Drops the object's line; the next statement keeps the DSDT's line alone, as the SSDT's
    // failure does not belong in that table's window.
    std::string table = line.substr(line.find('\n') + 1);
    table = c.stub ? table.substr(0, table.find('\n') + 1) : std::string(kMissing) + "\n";
    EXPECT_EQ(WaitForText(LastTextWindow(), table), table);
    WinSendMsg(data->hwndCnr, CM_SETRECORDEMPHASIS, MPFROMP(&ShownRecord(0)->core),
               MPFROM2SHORT(TRUE, CRA_CURSORED));
    // The cursor was put back on the first record, so the search runs from the top and needs no
    // wrap note in front of the path.
    EXPECT_EQ(FindNext("PNP0A08"), "\\_SB_.PCI0");
}

// The failing stub's message has runs of blanks that the window closes up: "Error    6092 -
// Could" is shown as "Error 6092 - Could". In the hanging stub, exec puts sleep in the shell's
// place, so that stopping the started process ends the sleep too.
INSTANTIATE_TEST_SUITE_P(
    Source, BadDisassembler,
    ::testing::Values(
        Disassembler{"missing", nullptr,
                     "\\_SB_.PCI0._STA\n"
                     "iasl is not installed: the source view is off; the rest of Orbisk works\n"},
        Disassembler{"failing", "echo '  Error    6092 -  Could not open file' >&2; exit 1",
                     "\\_SB_.PCI0._STA is not defined in the tables that could be disassembled\n"
                     "DSDT (SRCUIDSD) could not be disassembled: Error 6092 - Could not open file "
                     "(iasl-stub ended with exit code 1)\n"
                     "SSDT (SRCUISSD) could not be disassembled: Error 6092 - Could not open file "
                     "(iasl-stub ended with exit code 1)\n"},
        Disassembler{"hanging", "exec sleep 30",
                     "\\_SB_.PCI0._STA is not defined in the tables that could be disassembled\n"
                     "DSDT (SRCUIDSD) could not be disassembled: iasl-stub did not finish within "
                     "300 ms and was stopped\n"
                     "SSDT (SRCUISSD) could not be disassembled: iasl-stub did not finish within "
                     "300 ms and was stopped\n"}),
    [](const ::testing::TestParamInfo<Disassembler> &info) {
        // Becomes the end of the test's name, so each kind has to be unique and made of letters
        // and digits.
        return std::string(info.param.kind);
    });

TEST_F(SourceWindows, ADamagedTableIsOneLineAndTheOthersAreShown) {
    StartLaptop();
    std::vector<SessionTable> tables = SessionTables();
    std::vector<uint8_t> cut = tables[0].bytes;
    // 200 bytes keep the 36-byte table header, so the table can still be named DSDT (SRCUIDSD),
    // but its length field now promises more than there is.
    cut.resize(200);
    tables[0] = DescribeTable(cut, "dsdt.dat", false, -1);
    // Swapped after the start: the store was filled from the whole DSDT and still has _STA, while
    // the disassembler gets the cut table.
    SetSessionTables(tables, {});
    EXPECT_EQ(Source("\\_SB_.PCI0.HELP").rfind("\\_SB_.PCI0.HELP: SSDT (SRCUISSD), line ", 0), 0u);
    std::string damaged = Source("\\_SB_.PCI0._STA");
    EXPECT_EQ(damaged.rfind("\\_SB_.PCI0._STA is not defined in the tables that could be "
                            "disassembled\nDSDT (SRCUIDSD) could not be disassembled: Table [DSDT] "
                            "is too long for file",
                            0),
              0u)
        << damaged;
    // Two line ends: the object's line and the DSDT's. The SSDT was disassembled and adds none.
    EXPECT_EQ(std::count(damaged.begin(), damaged.end(), '\n'), 2);
}

TEST_F(SourceWindows, FindMovesTheCursorWrapsWithANoteAndTakesEnterAndEsc) {
    StartLaptop();
    EXPECT_EQ(FindNext("PNP0A03"), "\\_SB_.PCI0"); // a _CID
    EXPECT_EQ(Cursored(), "\\_SB_.PCI0");
    EXPECT_EQ(FindNext("elan0001", true), "\\_SB_.PCI0.I2C0.TPL1"); // a _HID, by Enter
    EXPECT_EQ(Cursored(), "\\_SB_.PCI0.I2C0.TPL1");
    // In the tree's order "pnp0" matches PCI0, TPL1 and BAT0. From TPL1 the next hit is BAT0;
    // after that the end is reached and the search wraps to PCI0, then comes to TPL1 again.
    EXPECT_EQ(FindNext("pnp0"), "\\_SB_.BAT0");
    EXPECT_EQ(FindNext("pnp0"), "Find went on from the top: \\_SB_.PCI0");
    EXPECT_EQ(Cursored(), "\\_SB_.PCI0");
    EXPECT_EQ(FindNext("pnp0"), "\\_SB_.PCI0.I2C0.TPL1");
    // Find goes on from wherever the cursor is now.
    WinSendMsg(data->hwndCnr, CM_SETRECORDEMPHASIS, MPFROMP(&ShownAt("\\_SB_.PCI0.I2C0")->core),
               MPFROM2SHORT(TRUE, CRA_CURSORED));
    // The last hit was TPL1 too. Had Find kept its own position, it would now go on to BAT0; it
    // starts after I2C0 instead.
    EXPECT_EQ(FindNext("pnp0"), "\\_SB_.PCI0.I2C0.TPL1");
    EXPECT_EQ(FindNext("no such thing"), "Nothing matches \"no such thing\"");
    // A search without a hit leaves the cursor where it was.
    EXPECT_EQ(Cursored(), "\\_SB_.PCI0.I2C0.TPL1");
    EXPECT_EQ(FindNext("  "), "Type a name, a path, an ID or a piece of a description");
    // The query stays for the next opening; Esc closes the dialog.
    EXPECT_TRUE(PmPressKey(hwndFindDlg, VK_ESC));
    PmProcessPending();
    EXPECT_EQ(hwndFindDlg, NULLHANDLE);
    OpenFindDialog(hwndClient);
    // Even the blanks that Find refused are kept, since the field's text is saved as it was typed.
    EXPECT_EQ(ItemText(hwndFindDlg, ID_FIND_TEXT), "  ");
}

// The Inspect menu's items open these windows: Find to a device, then its source.
TEST_F(SourceWindows, TheInspectMenuOpensFindTheSourceAndTheTables) {
    StartLaptop();
    Choose(CMD_INSPECT_FIND);
    ASSERT_NE(hwndFindDlg, NULLHANDLE);
    EXPECT_EQ(FindNext("tpl1"), "\\_SB_.PCI0.I2C0.TPL1");
    // The command takes its object from the tree's cursor, which Find has just moved to TPL1.
    Choose(CMD_INSPECT_SOURCE);
    HWND frame = LastTextWindow();
    ASSERT_NE(frame, NULLHANDLE);
    std::string text = WaitForText(frame, "Device (TPL1)");
    EXPECT_EQ(text.rfind("\\_SB_.PCI0.I2C0.TPL1: DSDT (SRCUIDSD), line ", 0), 0u) << text;
    // Sized to its text: as wide as its longest line, within the screen.
    size_t widest = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        widest = std::max(widest, line.size());
    FONTMETRICS metrics{};
    // The metrics come from the text field itself, whose font sets the width of a line. The pitch
    // is fixed, so the average width holds for each character.
    HPS hps = WinGetPS(TextWindowField(frame));
    ASSERT_TRUE(GpiQueryFontMetrics(hps, sizeof metrics, &metrics));
    WinReleasePS(hps);
    RECTL size{};
    ASSERT_TRUE(WinQueryWindowRect(frame, &size));
    LONG screen = WinQuerySysValue(HWND_DESKTOP, SV_CXFULLSCREEN);
    // The width has to reach the longest line or nine tenths of the screen, whichever is less.
    // With 80 characters of 8 pixels on a screen of 1024, that is the smaller of 640 and 921, so
    // 640.
    EXPECT_GE(size.xRight,
              std::min<LONG>(static_cast<LONG>(widest) * metrics.lAveCharWidth, screen * 9 / 10));
    EXPECT_LE(size.xRight, screen);
    EXPECT_LE(size.yTop, WinQuerySysValue(HWND_DESKTOP, SV_CYFULLSCREEN));
    Choose(CMD_INSPECT_TABLES);
    EXPECT_NE(hwndTablesDlg, NULLHANDLE);
}

// The parameter is the file name of a dump in the firmware folder.
class FirmwareWindows : public SourceWindows, public ::testing::WithParamInterface<const char *> {
  protected:
    // False means that the dump is not there. The path is set before that check, so that the test
    // can name it when it skips.
    bool StartDump() {
        dump = kFirmware + GetParam();
        if (!std::filesystem::exists(dump)) return false;
        Start(dump);
        return true;
    }
    std::string dump;
};

// Each kind of query on both dumps: the hit gets the cursor, in view.
TEST_P(FirmwareWindows, FindByNamePathHidCidAndText) {
    // The skip stands in the test's body because GTEST_SKIP returns just from the function it is
    // in.
    if (!StartDump()) GTEST_SKIP() << dump << " is not here";
    struct Case {
        // An empty hit stands for an object whose path is not fixed here; any hit will do for it.
        const char *query, *hit;
    };
    const bool pro = std::string(GetParam()).find("surface_pro") == 0;
    // The queries ignore case, may leave out the underscores that pad a name ("AC0" finds "AC0_"),
    // and may be just the end of a path ("hdas.ida.sndw").
    const std::vector<Case> cases =
        pro ? std::vector<Case>{{"bat1", "\\_SB_.PCI0.BAT1"},
                                {"\\_SB.PCI0.AC0", "\\_SB_.PCI0.AC0_"},
                                {"ACPI0003", "\\_SB_.PCI0.AC0_"},
                                {"pnp0c31", "\\_SB_.TPM_"},
                                {"control method battery", "\\_SB_.PCI0.BAT0"}}
            : std::vector<Case>{{"SNDW", "\\_SB_.PC00.HDAS.IDA_.SNDW"},
                                {"\\_SB.PC00.I2C0", "\\_SB_.PC00.I2C0"},
                                {"MSHW0084", ""},
                                {"PNP0A05", "\\_SB_.PC00.HDAS.IDA_.SNDW"},
                                {"hdas.ida.sndw", "\\_SB_.PC00.HDAS.IDA_.SNDW"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.query);
        // From the top each time.
        WinSendMsg(data->hwndCnr, CM_SETRECORDEMPHASIS, MPFROMP(&ShownRecord(0)->core),
                   MPFROM2SHORT(TRUE, CRA_CURSORED));
        std::string note = FindNext(c.query);
        // The note has to be the very path under the cursor. The backslash asked for next rules
        // out an empty note that matches a missing cursor.
        if (*c.hit == '\0') {
            // A _HID whose record is wherever the firmware put it.
            EXPECT_EQ(note, Cursored());
            EXPECT_NE(note.find('\\'), std::string::npos) << note;
            continue;
        }
        EXPECT_EQ(note, c.hit);
        EXPECT_EQ(Cursored(), c.hit);
    }
}

// The Tables window's figures against acpixtract's listing and acpiexec's
// load of the same dump.
TEST_P(FirmwareWindows, TablesWindowFiguresAreAcpixtractsAndAcpiexecs) {
    if (!StartDump()) GTEST_SKIP() << dump << " is not here";
    if (!AcpiexecAvailable()) GTEST_SKIP() << "acpiexec is not installed";
    ProgramResult listing;
    ASSERT_EQ(DosRunProgram("acpixtract", {"-l", dump}, nullptr, 60000, &listing), RUN_EXITED)
        << listing.failure;
    // " 04)  DSDT  0x000090E0  0x02  "OEMR  "  "O E M R "  0x00000050  "INTL"   0x20051117"
    struct Listed {
        std::string signature, oemId, oemTableId;
        unsigned long length, revision;
    };
    std::vector<Listed> listed;
    std::istringstream lines(listing.output);
    for (std::string line; std::getline(lines, line);) {
        unsigned n = 0;
        char signature[5] = {};
        unsigned long length = 0, revision = 0;
        int used = 0;
        // Lines with fewer than four values, such as headings, are passed over. %n does not count
        // as a value: it stores how far the scan got, which is the first quoted text. 0x000090E0
        // is read as 37088, comparable with the window's decimal length.
        if (sscanf(line.c_str(), " %u) %4s 0x%lx 0x%lx %n", &n, signature, &length, &revision,
                   &used) < 4)
            continue;
        // Gives the text between the next two quotes and moves the end past them, so a second call
        // reads the next one. Blanks at the end go: "OEMR  " becomes "OEMR". For blanks alone,
        // npos + 1 wraps to 0 and the result is empty.
        auto quoted = [&](size_t from, size_t *end) {
            size_t open = line.find('"', from), close = line.find('"', open + 1);
            *end = close + 1;
            std::string text = line.substr(open + 1, close - open - 1);
            return text.substr(0, text.find_last_not_of(' ') + 1);
        };
        size_t end = static_cast<size_t>(used);
        std::string oemId = quoted(end, &end);
        // The values in braces are evaluated from left to right, and the OEM ID was read before
        // them, so this call gets the second quoted text, the table ID.
        listed.push_back({signature, oemId, quoted(end, &end), length, revision});
    }
    // Guards the comparison itself: if the listing's format changed and hardly a line could be
    // read, this stops the test.
    ASSERT_GT(listed.size(), 5u);

    TempDir dir;
    std::vector<std::string> files = engine_test::ExtractDump(dump, dir);
    AcpiexecNamespace reference = AcpiexecLoadNamespace(files, 120000);
    ASSERT_TRUE(reference.ok) << reference.failure;
    // The basis for expecting "good" in each row's Checksum column below.
    EXPECT_EQ(reference.run.out.find("Incorrect checksum"), std::string::npos);

    OpenTablesWindow(hwndClient);
    ASSERT_NE(hwndTablesDlg, NULLHANDLE);
    HWND list = WinWindowFromID(hwndTablesDlg, ID_TABLES_LIST);
    // A column of the heading, trimmed.
    const std::string heading = TablesWindowHeading();
    // A cell reaches from the start of its title to the start of the next, so the test follows the
    // heading if columns move. In the present heading, OEM ID starts at 6 and Table ID at 14.
    // Without a next title the cell runs to the end of the line.
    auto column = [&](const std::string &line, const char *title, const char *next) {
        size_t from = heading.find(title), to = next ? heading.find(next) : std::string::npos;
        if (std::string(title) == "Rev" || std::string(title) == "Length" ||
            std::string(title) == "Objects")
            from = heading.rfind(' ', heading.find(title)) + 1; // right-aligned: from the gap
        std::string text = line.substr(from, to == std::string::npos ? to : to - from);
        size_t first = text.find_first_not_of(' '), last = text.find_last_not_of(' ');
        return first == std::string::npos ? "" : text.substr(first, last - first + 1);
    };
    std::map<std::string, size_t> seen; // how many of a signature so far
    size_t aml = 0;
    int rows = 0;
    for (auto *record = static_cast<PRECORDCORE>(PVOIDFROMMR(
             WinSendMsg(list, CM_QUERYRECORD, 0, MPFROM2SHORT(CMA_FIRST, CMA_ITEMORDER))));
         record != nullptr;
         record = static_cast<PRECORDCORE>(PVOIDFROMMR(WinSendMsg(
             list, CM_QUERYRECORD, MPFROMP(record), MPFROM2SHORT(CMA_NEXT, CMA_ITEMORDER)))),
              rows++) {
        std::string line = PmRecordShownText(list, record);
        SCOPED_TRACE(line);
        std::string signature = column(line, "Table", "OEM ID");
        // The n-th table of this signature in acpixtract's list.
        size_t nth = seen[signature]++;
        const Listed *match = nullptr;
        // nth counts down only at entries with the same signature, as && leaves it alone at
        // others. For the third SSDT it starts at 2, passes two SSDTs and stops at the next.
        for (const Listed &entry : listed)
            if (entry.signature == signature && nth-- == 0) {
                match = &entry;
                break;
            }
        ASSERT_NE(match, nullptr);
        EXPECT_EQ(column(line, "OEM ID", "Table ID"), match->oemId);
        EXPECT_EQ(column(line, "Table ID", "Rev"), match->oemTableId);
        EXPECT_EQ(column(line, "Rev", "Length"), std::to_string(match->revision));
        EXPECT_EQ(column(line, "Length", "Checksum"), std::to_string(match->length));
        EXPECT_EQ(column(line, "Checksum", "Objects"), "good");
        std::string objects = column(line, "Objects", "Source");
        // Definition blocks alone have objects to count. aml moves on just in these rows, so
        // acpiexec's tables have to come in the window's order.
        if (signature == "DSDT" || signature == "SSDT") {
            ASSERT_LT(aml, reference.tables.size());
            EXPECT_EQ(objects, std::to_string(reference.tables[aml++].objects));
        } else {
            EXPECT_EQ(objects, "-");
        }
        EXPECT_NE(column(line, "Source", nullptr).find(GetParam()), std::string::npos);
    }
    // Together with the bound checked in the loop, this shows that each table acpiexec loaded has
    // its row.
    EXPECT_EQ(aml, reference.tables.size());
    EXPECT_EQ(rows, static_cast<int>(SessionTables().size()));
}

// The beginning of the name also decides which queries FindByNamePathHidCidAndText uses.
INSTANTIATE_TEST_SUITE_P(Firmware, FirmwareWindows,
                         ::testing::Values("surface_pro_1.acpidump.txt",
                                           "surface_laptop_studio_2.acpidump.txt"));

TEST_F(SourceWindows, TheTablesWindowShowsTheLoadsNotesAndATablesDisassembly) {
    StartLaptop();
    OpenTablesWindow(hwndClient);
    ASSERT_NE(hwndTablesDlg, NULLHANDLE);
    HWND list = WinWindowFromID(hwndTablesDlg, ID_TABLES_LIST);
    EXPECT_EQ(TablesWindowHeading(),
              "Table OEM ID  Table ID   Rev    Length  Checksum Objects  Source");
    auto *first = static_cast<PRECORDCORE>(
        PVOIDFROMMR(WinSendMsg(list, CM_QUERYRECORD, 0, MPFROM2SHORT(CMA_FIRST, CMA_ITEMORDER))));
    ASSERT_NE(first, nullptr);
    auto *second = static_cast<PRECORDCORE>(PVOIDFROMMR(
        WinSendMsg(list, CM_QUERYRECORD, MPFROMP(first), MPFROM2SHORT(CMA_NEXT, CMA_ITEMORDER))));
    ASSERT_NE(second, nullptr);
    // The length is taken from the session, so the test file may change in size; the count of 16
    // objects is fixed and has to follow any change to the DSDT's names.
    EXPECT_EQ(PmRecordShownText(list, first), "DSDT  ORBISK  SRCUIDSD     2       " +
                                                  std::to_string(SessionTables()[0].length) +
                                                  "  good          16  dsdt.dat");
    // The first 28 characters end with the revision's digit, so the SSDT's length and object count
    // are left open.
    EXPECT_EQ(PmRecordShownText(list, second).substr(0, 28), "SSDT  ORBISK  SRCUISSD     2");
    EXPECT_EQ(ItemText(hwndTablesDlg, ID_TABLES_NOTES), "None\n");

    // Enter on the second table: its whole disassembly.
    WinSendMsg(list, CM_SETRECORDEMPHASIS, MPFROMP(second), MPFROM2SHORT(TRUE, CRA_CURSORED));
    // The list's widget is a stack of views, and the key has to go to the one in front, as it
    // would from the keyboard.
    QWidget *view = static_cast<QStackedWidget *>(PmWidget(list))->currentWidget();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QCoreApplication::sendEvent(view, &enter);
    PmProcessPending();
    HWND frame = LastTextWindow();
    ASSERT_NE(frame, NULLHANDLE);
    std::string text = WaitForText(frame, "Method (HELP, 1, NotSerialized)");
    EXPECT_NE(text.find("DefinitionBlock (\"\", \"SSDT\", 2, \"ORBISK\", \"SRCUISSD\""),
              std::string::npos)
        << text;
    // Table 1 of the cache is the SSDT, the window's second row; being equal shows that the window
    // holds the entire disassembly and nothing else.
    EXPECT_EQ(text, SessionSource()->Table(1).text);
}

} // namespace
