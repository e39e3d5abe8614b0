/*
 * Drives the dialog that runs a control method, from the context menu to the text in its result
 * box. The fixture builds methods whose calls can be observed; the tests then open the dialog on
 * one of them, pick an argument kind, enter a parameter and press OK or Cancel. The chosen kind
 * and the parameter text live in the globals methodArgKind and methodParamText, which outlast a
 * dialog, so tests set them beforehand or read them after it closes. Reports are stacked above a
 * header line, and the tests isolate the newest by comparing lengths.
 */
#include "cmd_fixture.h"

#include <QAccessible>
#include <QWidget>

namespace {

using kovra::Value;

// Indexed by MethodArgKind, so the order must follow that enumeration. The IDs themselves are not
// in sequence and cannot be computed from the kind.
const ULONG KindButtons[] = {23024, 23019, 23020, 23054}; // None, Integer, String, Package

struct MethodsDialog : CommandWindow {
    std::vector<std::vector<Value>> calls; // the arguments of each call of _OSI and MTH0
    uint64_t status = 0x1111;

    // The base class runs first because it supplies the machine and the sb handle. The methods are
    // added before Open, so that they are in the namespace when the window is built.
    void SetUp() override {
        CommandWindow::SetUp();
        ACPI_HANDLE pci = machine->AddDevice(sb, "PCI0");
        // _STA gives 0x1111, then 0x2222, ...
        machine->AddMethod(pci, "_STA", 0, [this](kovra::MethodCall &call) {
            call.result = Value::Int(status);
            status += 0x1111;
            return AE_OK;
        });
        // Succeeds without giving a value, unlike _STA, which lets the header test cover a method
        // that need not return one.
        machine->AddMethod(pci, "_INI", 0, [](kovra::MethodCall &call) {
            call.hasResult = false;
            return AE_OK;
        });
        // One handler serves both _OSI and MTH0, so calls does not tell which of them ran. Tests
        // that look at it open the dialog on a single method.
        auto recording = [this](kovra::MethodCall &call) {
            calls.push_back(call.args);
            call.result = Value::Int(0xFFFFFFFF);
            return AE_OK;
        };
        machine->AddMethod(pci, "_OSI", 1, recording);
        machine->AddMethod(sb, "MTH0", 1, recording);
        machine->AddMethodReturning(sb, "_MIN", 0, Value::Int(0));
        Open();
        // The descriptions ran the methods once already.
        calls.clear();
        // Puts the sequence back to its start, so the first Execute in a test reports 1111
        // whatever ran while the window was opening.
        status = 0x1111;
    }

    // Opens the dialog as a user would, through the context menu of the named object. The handle
    // is a single global, so an earlier dialog has to be closed first; otherwise a stale handle
    // could pass for the new one.
    HWND OpenOn(const char *name) {
        EXPECT_EQ(hwndMethodsDlg, NULLHANDLE);
        ContextMenu(Shown(name), CMD_EXECUTE);
        EXPECT_NE(hwndMethodsDlg, NULLHANDLE);
        return hwndMethodsDlg;
    }
    // Pending messages are run after the click, so the effect is complete when the caller reads
    // the dialog. It serves the radio buttons as well as OK and Cancel.
    void Press(ULONG id) {
        EXPECT_TRUE(PmClickButton(WinWindowFromID(hwndMethodsDlg, id)));
        PmProcessPending();
    }
    // The kind and the text are both set before OK, since pressing it runs the method with
    // whatever the dialog holds.
    void Execute(MethodArgKind kind, const char *parameter) {
        Press(KindButtons[kind]);
        WinSetDlgItemText(hwndMethodsDlg, 23021, parameter);
        Press(DID_OK);
    }
    std::string Results() { return Text(WinWindowFromID(hwndMethodsDlg, 23022)); }
    // isHidden() tells whether the button itself was hidden, and does not depend on the dialog
    // being visible on screen.
    bool Hidden(ULONG id) { return PmWidget(WinWindowFromID(hwndMethodsDlg, id))->isHidden(); }
    bool Checked(ULONG id) {
        return WinSendDlgItemMsg(hwndMethodsDlg, id, BM_QUERYCHECK, MPVOID, MPVOID) != 0;
    }
    // Builds the line at the bottom of the result box: with index 5 and the rest " Method with 0
    // arguments" it is "[5] Method with 0 arguments" and a line break.
    std::string Header(const char *name, const char *rest) {
        return "[" + std::to_string(Index(name)) + "]" + rest +
               "\n"; // "\n\r" is one line break in the box
    }
};

TEST_F(MethodsDialog, KindsAndHeaderFollowThePredefinedNameTable) {
    struct Row {
        const char *name;
        // The kind left over from an earlier dialog, which opening the next one may keep or
        // replace.
        MethodArgKind before;
        bool shown[4]; // None, Integer, String, Package
        MethodArgKind kind;
        const char *header;
    };
    const Row rows[] = {
        // Kind 0 without arguments: None alone, whatever came before.
        {"_STA",
         MethodArgPackage,
         {true, false, false, false},
         MethodArgNone,
         " Method with 0 arguments, must return a value"},
        {"_INI",
         MethodArgString,
         {true, false, false, false},
         MethodArgNone,
         " Method with 0 arguments"},
        // Kind 0 with arguments: no None; Integer after None.
        {"_OSI",
         MethodArgNone,
         {false, true, true, true},
         MethodArgInteger,
         " Method with 1 arguments, must return a value"},
        {"_OSI",
         MethodArgString,
         {false, true, true, true},
         MethodArgString,
         " Method with 1 arguments, must return a value"},
        // Not in the table, or a row of another kind: everything as it was.
        {"MTH0", MethodArgPackage, {true, true, true, true}, MethodArgPackage, ""},
        {"MTH0", MethodArgNone, {true, true, true, true}, MethodArgNone, ""},
        {"_MIN", MethodArgInteger, {true, true, true, true}, MethodArgInteger, ""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.name) + " after kind " + std::to_string(row.before));
        // Plays the part of an earlier dialog. For example, _STA after Package must fall back to
        // None, while _OSI after String keeps String because that button is still shown.
        methodArgKind = row.before;
        HWND dialog = OpenOn(row.name);
        EXPECT_EQ(methodArgKind, row.kind);
        for (int kind = 0; kind < 4; ++kind) {
            EXPECT_EQ(Hidden(KindButtons[kind]), !row.shown[kind]) << "button " << kind;
            EXPECT_EQ(Checked(KindButtons[kind]), kind == row.kind) << "button " << kind;
        }
        EXPECT_EQ(Results(), Header(row.name, row.header));
        char path[PATH_SIZE];
        BuildObjectPath(Record(row.name), path);
        EXPECT_EQ(ItemText(dialog, 23018), path);
        // Closes the dialog so that the next row can open its own; OpenOn expects none to be open.
        Press(DID_CANCEL);
    }
}

TEST_F(MethodsDialog, TheParameterFieldShowsTheKeptTextAndTakes32Characters) {
    strcpy(methodParamText, "0x10");
    HWND dialog = OpenOn("MTH0");
    EXPECT_EQ(ItemText(dialog, 23021), "0x10");
    // The limit must hold for text set by the program too, not just for typing: of 40 sevens, 32
    // remain.
    WinSetDlgItemText(dialog, 23021, std::string(40, '7').c_str());
    EXPECT_EQ(ItemText(dialog, 23021), std::string(32, '7'));
}

TEST_F(MethodsDialog, TwoExecutesStackTheNewestReportOnTop) {
    OpenOn("_STA");
    const std::string header = Header("_STA", " Method with 0 arguments, must return a value");
    Capture();
    Press(DID_OK);
    std::string first = Results();
    Press(DID_OK);
    std::string second = Results();
    EXPECT_EQ(Output(), "Exec: mode=0, text=0\nExec: mode=0, text=0\n");

    const std::string status = "NoneMethod for \\_SB_.PCI0._STA: Status 0x0 0 - AE_OK  Result len:";
    // Guards the subtraction below: sizes are unsigned, and a text shorter than the header would
    // wrap to a huge position.
    ASSERT_GT(first.size(), header.size());
    EXPECT_EQ(first.substr(first.size() - header.size()), header);
    EXPECT_EQ(first.rfind(status, 0), 0u);
    EXPECT_NE(first.find("1111"), std::string::npos);

    ASSERT_GT(second.size(), first.size());
    // The second text must be a new report followed by the whole first text, so the difference in
    // length is the size of the new report. It holds 2222 because _STA raises its value on each
    // call.
    std::string newest = second.substr(0, second.size() - first.size());
    EXPECT_EQ(second.substr(newest.size()), first);
    EXPECT_EQ(newest.rfind(status, 0), 0u);
    EXPECT_NE(newest.find("2222"), std::string::npos);
}

TEST_F(MethodsDialog, IntegerParametersReadAsAFormattedScanDoes) {
    struct Row {
        const char *text;
        bool runs;
        uint64_t argument; // the 64-bit Integer passed
        int32_t shown;     // the value in the status line
    };
    // The prefix chooses the base: "0x10" is 16 and "010" is octal 8. "-1" is taken as a 32-bit
    // value, so the method gets 0xFFFFFFFF without sign extension to 64 bits, while the status
    // line shows -1.
    const Row rows[] = {
        {"16", true, 16, 16},         {"0x10", true, 16, 16}, {"010", true, 8, 8},
        {"-1", true, 0xFFFFFFFF, -1}, {"abc", false, 0, 0},   {"", false, 0, 0},
    };
    OpenOn("_OSI");
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        calls.clear();
        // One dialog serves all rows and its reports pile up, so the text before each run is kept
        // in order to cut out the new part.
        std::string before = Results();
        Capture();
        Execute(MethodArgInteger, row.text);
        // The trace line is expected for rejected text too, so it alone does not prove that the
        // method ran; the recorded calls do.
        EXPECT_EQ(Output(), std::string("Exec: mode=1, text=") + row.text + "\n");
        std::string after = Results();
        ASSERT_GT(after.size(), before.size());
        std::string newest = after.substr(0, after.size() - before.size());
        if (row.runs) {
            ASSERT_EQ(calls.size(), 1u);
            ASSERT_EQ(calls[0].size(), 1u);
            EXPECT_EQ(calls[0][0].type, static_cast<uint32_t>(ACPI_TYPE_INTEGER));
            EXPECT_EQ(calls[0][0].integer, row.argument);
            std::string status = "IntMethod(" + std::to_string(row.shown) +
                                 ") for \\_SB_.PCI0._OSI: Status 0x0 0 - AE_OK  Result len:";
            EXPECT_EQ(newest.rfind(status, 0), 0u) << newest;
        } else {
            EXPECT_TRUE(calls.empty());
            EXPECT_EQ(newest, std::string("Parameter \"") + row.text +
                                  "\" is not an integer: nothing was run\n");
        }
    }
}

TEST_F(MethodsDialog, StringAndPackageArguments) {
    OpenOn("_OSI");
    Capture();
    Execute(MethodArgString, "Linux");
    // The first number is the element count and the rest are the elements: 2, then 5 and x1F,
    // which is read as hexadecimal 31.
    Execute(MethodArgPackage, "2 5 x1F");
    EXPECT_EQ(Output(), "Exec: mode=2, text=Linux\n"
                        "Exec: mode=3, text=2 5 x1F\n"
                        "Package: 2 elements\n"
                        "par[0]=5 5\n"
                        "par[1]=31 1f\n");
    ASSERT_EQ(calls.size(), 2u);
    ASSERT_EQ(calls[0].size(), 1u);
    EXPECT_EQ(calls[0][0].type, static_cast<uint32_t>(ACPI_TYPE_STRING));
    EXPECT_EQ(calls[0][0].string, "Linux");
    ASSERT_EQ(calls[1].size(), 1u);
    ASSERT_EQ(calls[1][0].type, static_cast<uint32_t>(ACPI_TYPE_PACKAGE));
    ASSERT_EQ(calls[1][0].package.size(), 2u);
    EXPECT_EQ(calls[1][0].package[0].integer, 5u);
    EXPECT_EQ(calls[1][0].package[1].integer, 0x1Fu);
    // The package parser works on a copy: the kept text stays whole.
    EXPECT_STREQ(methodParamText, "2 5 x1F");
    // The newest report is on top, so the package run, being the last, must begin the text.
    EXPECT_EQ(Results().rfind("PackageMethod(", 0), 0u);
}

TEST_F(MethodsDialog, CancelAndCloseKeepTheKindAndTheText) {
    HWND dialog = OpenOn("MTH0");
    Press(KindButtons[MethodArgPackage]);
    WinSetDlgItemText(dialog, 23021, "1 7");
    Press(DID_CANCEL);
    EXPECT_EQ(hwndMethodsDlg, NULLHANDLE);
    EXPECT_EQ(methodArgKind, MethodArgPackage);
    EXPECT_STREQ(methodParamText, "1 7");
    EXPECT_TRUE(calls.empty());

    // A new dialog on the same method must start from the kind and text that Cancel kept. MTH0
    // suits this, since opening on it does not change the kind.
    dialog = OpenOn("MTH0");
    EXPECT_TRUE(Checked(KindButtons[MethodArgPackage]));
    EXPECT_FALSE(Checked(KindButtons[MethodArgNone]));
    EXPECT_EQ(ItemText(dialog, 23021), "1 7");
    // The result box starts again with the header alone.
    EXPECT_EQ(Results(), Header("MTH0", ""));

    // Closing from the system menu is Cancel.
    Press(KindButtons[MethodArgString]);
    WinSetDlgItemText(dialog, 23021, "abc");
    EXPECT_TRUE(PmCloseWindow(dialog));
    PmProcessPending();
    EXPECT_EQ(hwndMethodsDlg, NULLHANDLE);
    EXPECT_EQ(methodArgKind, MethodArgString);
    EXPECT_STREQ(methodParamText, "abc");
}

// The kind buttons are one group of radio buttons: announced so, and the
// cursor keys move the chosen kind along the shown ones.
TEST_F(MethodsDialog, KindButtonsAreOneRadioGroup) {
    methodArgKind = MethodArgNone;
    HWND dialog = OpenOn("_OSI"); // None hidden, Integer chosen
    for (ULONG id : KindButtons) {
        QAccessibleInterface *button =
            QAccessible::queryAccessibleInterface(PmWidget(WinWindowFromID(dialog, id)));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->role(), QAccessible::RadioButton) << id;
    }
    HWND integer = WinWindowFromID(dialog, KindButtons[MethodArgInteger]);
    // The button needs the focus before the key is sent, because the test also follows where the
    // focus goes.
    PmWidget(integer)->setFocus();
    ASSERT_TRUE(PmPressKey(integer, VK_LEFT)); // round to the last, past the hidden None
    EXPECT_TRUE(Checked(KindButtons[MethodArgPackage]));
    EXPECT_FALSE(Checked(KindButtons[MethodArgInteger]));
    HWND package = WinWindowFromID(dialog, KindButtons[MethodArgPackage]);
    // Focus and check mark must move together, or the next cursor key would start from the wrong
    // button.
    EXPECT_EQ(PmWidget(dialog)->focusWidget(), PmWidget(package));
    WinSetDlgItemText(dialog, 23021, "1 7");
    // Pressing OK must use the kind chosen by the keyboard just as one chosen by a click. "1 7" is
    // a valid package text: one element with the value 7.
    Press(DID_OK);
    EXPECT_EQ(methodArgKind, MethodArgPackage);
}

} // namespace
