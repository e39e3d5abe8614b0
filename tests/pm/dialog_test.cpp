// Dialogs from templates, their controls, modal dialogs and message boxes.
#include "pm_fixture.h"

#include <QAccessible>
#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

namespace {

// Resource id under which SetUp registers kTemplate. Load and the WinDlgBox tests ask for it,
// while 4711 is left unregistered so that a load can fail.
constexpr ULONG kDialog = 900;
// In dialog units, not pixels. The template and the size check in
// ControlsArePlacedInUnitsOfTheDialogsFont share them.
constexpr LONG kCx = 180, kCy = 120;

// Each row gives class, text, id, x, y, cx, cy and style, with y counted upwards from the bottom
// edge. The order matters: WS_GROUP opens a group that runs to the next WS_GROUP, so buttons 11,
// 12 and 13 form one group and 14 stands alone. Items with id -1 cannot be told apart by id, so
// tests find them by widget type. "#700" names the pointer SetUp registers.
const DLGTITEM kItems[] = {
    {WC_BUTTON, "~OK", DID_OK, 10, 5, 38, 12,
     BS_PUSHBUTTON | BS_DEFAULT | WS_TABSTOP | WS_GROUP | WS_VISIBLE},
    {WC_BUTTON, "Cancel", DID_CANCEL, 60, 5, 38, 12, BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE},
    {WC_STATIC, "Parameter", -1, 5, 100, 60, 8, SS_TEXT | DT_LEFT | WS_GROUP | WS_VISIBLE},
    {WC_ENTRYFIELD, "0", 21, 70, 100, 60, 8, ES_MARGIN | WS_TABSTOP | WS_VISIBLE},
    {WC_STATIC, "Method Type", -1, 5, 60, 120, 36, SS_GROUPBOX | WS_GROUP | WS_VISIBLE},
    {WC_BUTTON, "None", 11, 10, 80, 40, 10,
     BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP | WS_VISIBLE},
    {WC_BUTTON, "Integer", 12, 10, 70, 40, 10, BS_AUTORADIOBUTTON | WS_VISIBLE},
    {WC_BUTTON, "String", 13, 60, 80, 40, 10, BS_AUTORADIOBUTTON | WS_VISIBLE},
    {WC_BUTTON, "Other", 14, 60, 70, 40, 10, BS_AUTORADIOBUTTON | WS_GROUP | WS_VISIBLE},
    {WC_MLE, "", 30, 5, 20, 170, 35,
     MLS_BORDER | MLS_VSCROLL | MLS_HSCROLL | WS_TABSTOP | WS_GROUP | WS_VISIBLE},
    {WC_STATIC, "#700", -1, 150, 100, 16, 16, SS_ICON | WS_VISIBLE},
};
// The item count is derived from kItems, so a new row needs no change here. The title's trailing
// space is deliberate data: the first test expects it back unchanged.
const DLGTEMPLATE kTemplate = {FCF_TITLEBAR | FCF_SYSMENU | FCF_DLGBORDER,
                               "Methods Dialog ",
                               20,
                               30,
                               kCx,
                               kCy,
                               kItems,
                               sizeof kItems / sizeof kItems[0]};

// Dialog procedure: records, lets a hook swallow commands, else default.
std::function<bool(HWND, ULONG, MPARAM)> &DlgHook() {
    // Lives for the whole run and so would carry over from one test to the next; SetUp and
    // TearDown both empty it.
    static std::function<bool(HWND, ULONG, MPARAM)> hook;
    return hook;
}

// The hook sees only the window, the message and mp1. When it returns true, WinDefDlgProc never
// hears the message and the sender gets 0.
MRESULT EXPENTRY TestDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    // Recorded before the hook runs, so messages the hook swallows still show up in Commands and
    // HeardLog.
    HeardLog().push_back({hwnd, msg, mp1, mp2});
    // Calling an empty std::function throws, hence the test for a hook before the call.
    if (DlgHook() && DlgHook()(hwnd, msg, mp1)) return 0;
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

// Gives each test a visible frame whose client owns the dialogs, the template and its icon
// registered, no hook, and an empty message log.
class DialogTest : public PmTest {
  protected:
    HWND client = NULLHANDLE;
    void SetUp() override {
        PmTest::SetUp();
        DlgHook() = nullptr;
        // Static storage keeps the pixels valid beyond this call, whatever the registration holds
        // on to.
        static uint32_t pixels[16 * 16];
        std::fill(std::begin(pixels), std::end(pixels), 0xFF00FF00u);
        // The id must match the "#700" text of the SS_ICON item, or ControlsShowTheirTemplatesLook
        // finds no picture.
        ASSERT_TRUE(PmRegisterPointer(700, 16, 16, pixels));
        ASSERT_TRUE(PmRegisterDialog(kDialog, &kTemplate));
        ULONG flags = FCF_TITLEBAR | FCF_SIZEBORDER;
        ASSERT_NE(WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &flags, "Test_client", "", 4,
                                     NULLHANDLE, 1, &client),
                  NULLHANDLE);
        // Creating the frame has already logged messages for the client. Clearing them lets tests
        // take HeardLog()[0] as the dialog's first message.
        HeardLog().clear();
    }
    void TearDown() override {
        // Emptied before the base class tears down, so a dialog that still hears messages then
        // gets only default handling.
        DlgHook() = nullptr;
        PmTest::TearDown();
    }
    // The desktop is the parent and the client the owner. The params pointer arrives as mp2 of
    // WM_INITDLG.
    HWND Load(void *params = nullptr) {
        return WinLoadDlg(HWND_DESKTOP, client, TestDlgProc, NULLHANDLE, kDialog, params);
    }
    // Filters the log down to the WM_COMMAND messages of one dialog, in order of arrival, each
    // with the control id from the low half of mp1. Commands swallowed by DlgHook count too.
    std::vector<std::pair<ULONG, USHORT>> Commands(HWND dlg) {
        std::vector<std::pair<ULONG, USHORT>> out;
        for (const Heard &h : HeardLog())
            if (h.hwnd == dlg && h.msg == WM_COMMAND) out.emplace_back(h.msg, SHORT1FROMMP(h.mp1));
        return out;
    }
    ULONG Checked(HWND dlg, ULONG id) { return WinQueryButtonCheckstate(dlg, id); }
};

TEST_F(DialogTest, ModelessDialogGetsItsCreationDataAndReturnsAtOnce) {
    int params = 57;
    HWND dlg = Load(&params);
    ASSERT_NE(dlg, NULLHANDLE);
    ASSERT_FALSE(HeardLog().empty());
    // WM_INITDLG has to be the very first message, since a dialog procedure sets up its state
    // there.
    EXPECT_EQ(HeardLog()[0].msg, ULONG(WM_INITDLG));
    EXPECT_EQ(HeardLog()[0].mp2, &params);
    // No loop has run since Load, so the dialog must already be shown when WinLoadDlg returns.
    EXPECT_TRUE(PmWidget(dlg)->isVisible());
    EXPECT_EQ(PmWidget(dlg)->windowTitle(), QStringLiteral("Methods Dialog "));
    EXPECT_EQ(WinQueryWindow(dlg, QW_OWNER), client);
    // No template is registered as 4711, so loading it gives no window.
    EXPECT_EQ(WinLoadDlg(HWND_DESKTOP, client, TestDlgProc, NULLHANDLE, 4711, nullptr), NULLHANDLE);
}

// Dialog units follow the dialog's font: a quarter of the average width of
// letters and digits across, an eighth of the line height up (both in whole
// pixels), from the bottom left.
TEST_F(DialogTest, ControlsArePlacedInUnitsOfTheDialogsFont) {
    // The font belongs to the whole application and is put back at the end for the tests that
    // follow.
    const QFont normal = QApplication::font();
    // Three sizes show that the units are worked out anew from the font at each load, not fixed
    // once.
    for (qreal points : {7.0, 9.0, 16.0}) {
        SCOPED_TRACE(points);
        QFont font = normal;
        font.setPointSizeF(points);
        // Has to come before Load, because the dialog is laid out while it is being created.
        QApplication::setFont(font);
        HWND dlg = Load();
        QWidget *widget = PmWidget(dlg);
        QFontMetricsF metrics(widget->font());
        QString characters =
            QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
        // The average is rounded up to a whole pixel before the division, which is done in
        // floating point. An average of 6.3 becomes 7, so a unit is 1.75 pixels and the 180 units
        // of kCx make 315.
        double ux = std::ceil(metrics.horizontalAdvance(characters) / characters.size()) / 4;
        // Likewise, a line height of 14.2 becomes 15, a unit 1.875 pixels, and the 120 units of
        // kCy make 225.
        double uy = std::ceil(metrics.height()) / 8;
        auto across = [ux](LONG units) { return int(std::lround(units * ux)); };
        auto up = [uy](LONG units) { return int(std::lround(units * uy)); };
        EXPECT_EQ(widget->size(), QSize(across(kCx), up(kCy)));
        struct Case {
            ULONG id;
            LONG x, y, cx, cy;
        } cases[] = {{DID_OK, 10, 5, 38, 12}, {21, 70, 100, 60, 8}, {30, 5, 20, 170, 35}};
        for (const Case &c : cases) {
            QWidget *control = PmWidget(WinWindowFromID(dlg, c.id));
            ASSERT_NE(control, nullptr) << c.id;
            // Edges are rounded, not sizes, so controls that touch in dialog units also touch in
            // pixels. At 1.75 pixels a unit the OK button runs from 10 to 48 units, that is from
            // 18 to 84, and is 66 wide, where rounding its 38 units alone would give 67. The
            // height is subtracted because Qt counts y downwards, and the 1 because a QRect made
            // of two points includes its last pixel.
            EXPECT_EQ(control->geometry(),
                      QRect(QPoint(across(c.x), up(kCy) - up(c.y + c.cy)),
                            QPoint(across(c.x + c.cx) - 1, up(kCy) - up(c.y) - 1)))
                << c.id;
        }
        WinDestroyWindow(dlg);
    }
    QApplication::setFont(normal);
}

TEST_F(DialogTest, ControlsShowTheirTemplatesLook) {
    HWND dlg = Load();
    QWidget *widget = PmWidget(dlg);
    auto *ok = qobject_cast<QPushButton *>(PmWidget(WinWindowFromID(dlg, DID_OK)));
    ASSERT_NE(ok, nullptr);
    EXPECT_TRUE(ok->isDefault());
    // The template marks the mnemonic with "~", Qt with "&".
    EXPECT_EQ(ok->text(), QStringLiteral("&OK"));
    // Of the statics only the one with SS_GROUPBOX may become a group box.
    EXPECT_EQ(widget->findChildren<QGroupBox *>().size(), 1);
    bool iconShown = false;
    // The icon shares id -1 with the other statics, so any label that holds a picture is accepted.
    for (QLabel *label : widget->findChildren<QLabel *>())
        iconShown |= !label->pixmap().isNull();
    EXPECT_TRUE(iconShown);
}

TEST_F(DialogTest, EntryFieldKeepsToItsLimit) {
    HWND dlg = Load();
    char back[128];
    WinQueryDlgItemText(dlg, 21, sizeof back, back);
    EXPECT_STREQ(back, "0");
    // Longer than the limit of 32 a new entry field has, so the text must be cut.
    const std::string longText(40, 'x');
    WinSetDlgItemText(dlg, 21, longText.c_str());
    EXPECT_EQ(WinQueryDlgItemText(dlg, 21, sizeof back, back), 32u); // PM's first limit
    // The new limit applies to later texts: of the nine digits set next, five remain.
    WinSendDlgItemMsg(dlg, 21, EM_SETTEXTLIMIT, MPFROMSHORT(5), 0);
    WinSetDlgItemText(dlg, 21, "123456789");
    WinQueryDlgItemText(dlg, 21, sizeof back, back);
    EXPECT_STREQ(back, "12345");
    auto *edit = qobject_cast<QLineEdit *>(PmWidget(WinWindowFromID(dlg, 21)));
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    edit->selectAll();
    // The selected five characters are replaced, which frees the full limit of 5, and of the eight
    // inserted only "abcde" fits. Going through QLineEdit shows that the widget itself enforces
    // the limit, not just the text call.
    edit->insert(QStringLiteral("abcdefgh")); // typing stops at the limit too
    EXPECT_EQ(edit->text(), QStringLiteral("abcde"));
}

// Groups come from the WS_GROUP marks in kItems: 11, 12 and 13 belong together and 14 is on its
// own.
TEST_F(DialogTest, AutoRadioButtonsClearTheirGroupOnly) {
    HWND dlg = Load();
    WinCheckButton(dlg, 11, 1);
    WinCheckButton(dlg, 14, 1);
    // Checking 14 must not have cleared 11, as they are in different groups.
    EXPECT_EQ(Checked(dlg, 11), 1u);
    // A click, unlike WinCheckButton, does clear the rest of the group.
    ASSERT_TRUE(PmClickButton(WinWindowFromID(dlg, 12)));
    EXPECT_EQ(Checked(dlg, 11), 0u);
    EXPECT_EQ(Checked(dlg, 12), 1u);
    EXPECT_EQ(Checked(dlg, 14), 1u); // another group
    PmClickButton(WinWindowFromID(dlg, 13));
    PmClickButton(WinWindowFromID(dlg, 13)); // clicking again keeps it on
    EXPECT_EQ(Checked(dlg, 12), 0u);
    EXPECT_EQ(Checked(dlg, 13), 1u);
    // BM_SETCHECK changes one button and gives its former state.
    EXPECT_EQ(WinCheckButton(dlg, 11, 1), 0u);
    // Now 11 and 13 are both checked: setting a check by message leaves the rest of the group
    // alone.
    EXPECT_EQ(Checked(dlg, 13), 1u);
    // Hidden buttons keep their state; the dialog hides them by message.
    WinShowWindow(WinWindowFromID(dlg, 11), FALSE);
    // Qt reports a child as visible only while its parents are, so the next check on 12 proves
    // that the dialog itself is still up.
    EXPECT_FALSE(PmWidget(WinWindowFromID(dlg, 11))->isVisible());
    EXPECT_TRUE(PmWidget(WinWindowFromID(dlg, 12))->isVisible());
}

// Screen readers hear radio buttons, and the cursor keys move the check
// round the group, past hidden members, never into the next group.
TEST_F(DialogTest, AutoRadioButtonsAreRadioButtonsMovedByTheCursorKeys) {
    HWND dlg = Load();
    for (ULONG id : {11u, 12u, 13u, 14u}) {
        QAccessibleInterface *button =
            QAccessible::queryAccessibleInterface(PmWidget(WinWindowFromID(dlg, id)));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->role(), QAccessible::RadioButton) << id;
    }
    WinCheckButton(dlg, 11, 1);
    WinCheckButton(dlg, 14, 1);
    // Each step starts where the one before left the check: 11 to 12 to 13, round to 11, then
    // backwards to 13 and 12. Reordering the steps breaks the chain. The last one starts at 14,
    // which is alone in its group and so moves to itself.
    struct Step {
        ULONG from, vk, to;
    } steps[] = {{11, VK_RIGHT, 12}, {12, VK_DOWN, 13}, {13, VK_RIGHT, 11},
                 {11, VK_LEFT, 13},  {13, VK_UP, 12},   {14, VK_RIGHT, 14}};
    for (const Step &step : steps) {
        SCOPED_TRACE(step.from);
        // The key is meant for the button with the focus, and the last step starts in another
        // group than the one before ended in.
        PmWidget(WinWindowFromID(dlg, step.from))->setFocus();
        ASSERT_TRUE(PmPressKey(WinWindowFromID(dlg, step.from), step.vk));
        // The focus travels with the check.
        EXPECT_EQ(PmWidget(dlg)->focusWidget(), PmWidget(WinWindowFromID(dlg, step.to)));
        // Exactly the target is checked. In the step that stays on 14, the first group still has
        // 12 checked from the step before.
        for (ULONG id : {11u, 12u, 13u})
            EXPECT_EQ(Checked(dlg, id), ULONG(id == step.to || (step.to == 14 && id == 12))) << id;
        EXPECT_EQ(Checked(dlg, 14), 1u);
    }
    // With 13 hidden, moving right from 12 has to skip it and wrap round to 11.
    WinShowWindow(WinWindowFromID(dlg, 13), FALSE);
    PmWidget(WinWindowFromID(dlg, 12))->setFocus();
    PmPressKey(WinWindowFromID(dlg, 12), VK_RIGHT);
    EXPECT_EQ(Checked(dlg, 11), 1u);
    EXPECT_EQ(Checked(dlg, 12), 0u);
    // The program may still clear every button of a group.
    WinCheckButton(dlg, 11, 0);
    EXPECT_EQ(Checked(dlg, 11), 0u);
}

// Each import goes in at offset 0 and pushes the earlier text down, so the newest report ends up
// on top.
TEST_F(DialogTest, ImportsStackNewestFirstAtPointZero) {
    HWND dlg = Load();
    HWND mle = WinWindowFromID(dlg, 30);
    char buffer[64] = {};
    // The buffer is handed over once; each later MLM_IMPORT reads its text from there.
    ASSERT_TRUE(WinSendMsg(mle, MLM_SETIMPORTEXPORT, MPFROMP(buffer), MPFROMLONG(sizeof buffer)));
    WinSendMsg(mle, MLM_FORMAT, MPFROMSHORT(MLFIE_NOTRANS), 0);
    // Puts the text into the exchange buffer and imports the given number of bytes at the start.
    // Returns the bytes taken and the insertion point as the control moved it.
    auto import = [&](const char *text, ULONG length) {
        std::memset(buffer, 0, sizeof buffer);
        std::strcpy(buffer, text);
        // Reset for each import; carrying on from the moved point would append instead of
        // stacking.
        IPT point = 0;
        LONG taken = LONGFROMMR(WinSendMsg(mle, MLM_IMPORT, MPFROMP(&point), MPFROMLONG(length)));
        return std::make_pair(taken, point);
    };
    // All 13 bytes are taken, 11 letters and a two-byte line end, but the point moves only 12
    // because a line end counts as one character in the text.
    EXPECT_EQ(import("[57] header\n\r", 13), std::make_pair(LONG(13), IPT(12)));
    // Both orders of CR and LF count as one line end: 5 + 2 + 8 + 2 bytes give 17 taken, and 5 + 1
    // + 8 + 1 characters give point 15. The import after it stops at 15 bytes, just before the
    // tail.
    EXPECT_EQ(import("first\r\nline two\n\r", 17), std::make_pair(LONG(17), IPT(15)));
    import("second report\n\rTAIL NOT TAKEN", 15);
    char text[256];
    WinQueryWindowText(mle, sizeof text, text);
    EXPECT_STREQ(text, "second report\nfirst\nline two\n[57] header\n");
    auto *edit = qobject_cast<QPlainTextEdit *>(PmWidget(mle));
    ASSERT_NE(edit, nullptr);
    // Tab moves on to the next control instead of entering a tab character.
    EXPECT_TRUE(edit->tabChangesFocus());
    // Four line ends make five blocks, the last one empty.
    EXPECT_EQ(edit->blockCount(), 5);
}

TEST_F(DialogTest, EscAndCloseBecomeCancelAndEnterPressesTheDefault) {
    HWND dlg = Load();
    DlgHook() = [](HWND, ULONG msg, MPARAM) { return msg == WM_COMMAND; }; // keep it open
    // Enter has to press the default button even though the focus is in the entry field.
    PmWidget(WinWindowFromID(dlg, 21))->setFocus();
    PmPressKey(dlg, VK_ESC);
    // The queue is emptied after each input so that the commands are logged in the order of the
    // inputs.
    PmProcessPending();
    PmCloseWindow(dlg);
    PmProcessPending();
    PmPressKey(dlg, VK_NEWLINE); // in the entry field: the default button
    PmProcessPending();
    PmClickButton(WinWindowFromID(dlg, DID_CANCEL));
    PmProcessPending();
    // In order: Esc, closing the window, Enter, and the click on Cancel.
    EXPECT_EQ(Commands(dlg), (std::vector<std::pair<ULONG, USHORT>>{{WM_COMMAND, DID_CANCEL},
                                                                    {WM_COMMAND, DID_CANCEL},
                                                                    {WM_COMMAND, DID_OK},
                                                                    {WM_COMMAND, DID_CANCEL}}));
    EXPECT_TRUE(PmWidget(dlg)->isVisible());

    // Left to default processing a command dismisses the dialog.
    DlgHook() = nullptr;
    PmPressKey(dlg, VK_ESC);
    PmProcessPending();
    // Dismissing a modeless dialog only hides it. The window still exists, which is why destroying
    // it afterwards succeeds.
    EXPECT_FALSE(PmWidget(dlg)->isVisible());
    EXPECT_TRUE(WinDestroyWindow(dlg));
}

TEST_F(DialogTest, ModalDialogRunsUntilDismissedThroughTheResponder) {
    bool stillOpenAfterEsc = false;
    PmResponder responder;
    // Runs while WinDlgBox is waiting and plays the user. The locals it captures by reference
    // outlive that call.
    responder.dialog = [&](HWND dlg) {
        DlgHook() = [](HWND hwnd, ULONG msg, MPARAM mp1) {
            if (msg != WM_COMMAND) return false;
            // The value given here, not the button's id, is what WinDlgBox returns.
            if (SHORT1FROMMP(mp1) == DID_OK) WinDismissDlg(hwnd, 1);
            return true; // Esc's cancel is swallowed
        };
        PmPressKey(dlg, VK_ESC);
        PmProcessPending();
        // PmWidget gives null for a destroyed window, so it is tested before the widget is asked
        // anything.
        stillOpenAfterEsc = PmWidget(dlg) && PmWidget(dlg)->isVisible();
        PmClickButton(WinWindowFromID(dlg, DID_OK)); // its command is still handled
    };
    PmSetResponder(responder);
    ULONG result = WinDlgBox(HWND_DESKTOP, client, TestDlgProc, NULLHANDLE, kDialog, nullptr);
    EXPECT_TRUE(stillOpenAfterEsc);
    EXPECT_EQ(result, 1u);
    ASSERT_FALSE(HeardLog().empty());
    // WinDlgBox returns only the result, so the dialog's handle has to come from the log.
    HWND dlg = HeardLog().front().hwnd;
    EXPECT_EQ(HeardLog().front().msg, ULONG(WM_INITDLG));
    // The modal dialog is already destroyed when WinDlgBox returns, unlike a dismissed modeless
    // one.
    EXPECT_EQ(HeardLog().back().msg, ULONG(WM_DESTROY));
    EXPECT_EQ(PmWidget(dlg), nullptr);

    // A dialog the responder leaves open ends with DID_ERROR.
    responder.dialog = [](HWND) {};
    // Set again, so that the changed callback is the one in force.
    PmSetResponder(responder);
    EXPECT_EQ(WinDlgBox(HWND_DESKTOP, client, TestDlgProc, NULLHANDLE, kDialog, nullptr),
              ULONG(DID_ERROR));
}

TEST_F(DialogTest, MessageBoxesAreAnsweredByTheResponder) {
    std::string text, caption;
    ULONG style = 0;
    PmResponder responder;
    // Its return value becomes the answer of WinMessageBox. The texts are copied into strings, so
    // nothing depends on how long the pointers stay valid.
    responder.messageBox = [&](const char *t, const char *c, ULONG s) -> ULONG {
        text = t;
        caption = c;
        style = s;
        return MBID_CANCEL;
    };
    PmSetResponder(responder);
    EXPECT_EQ(WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "Orbisk in Read Only mode", "Orbisk", 256,
                            MB_ENTERCANCEL | MB_ICONEXCLAMATION | MB_SYSTEMMODAL),
              ULONG(MBID_CANCEL));
    EXPECT_EQ(text, "Orbisk in Read Only mode");
    EXPECT_EQ(caption, "Orbisk");
    // The flags arrive whole: 0x1000 for system modal, 0x20 for the exclamation icon and 0x8 for
    // the Enter and Cancel pair.
    EXPECT_EQ(style, 0x1028u);

    // With no answer given the first button answers.
    PmSetResponder(PmResponder{});
    EXPECT_EQ(WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "x", "y", 256, MB_ENTERCANCEL),
              ULONG(MBID_ENTER));
    EXPECT_EQ(WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "x", "y", 0, MB_OK | MB_ICONHAND),
              ULONG(MBID_OK));
}

} // namespace

namespace {

// Without a responder the box and the dialog are real and wait for a user,
// played here by a timer; posted messages go on being delivered meanwhile.
TEST_F(DialogTest, RealMessageBoxWaitsForItsButton) {
    HWND hwnd = MakeWindow();
    HeardLog().clear();
    // Posted before the box exists and not dispatched by the test, so only the box's own loop can
    // deliver it.
    WinPostMsg(hwnd, WM_USER, 0, 0);
    bool heardWhileUp = false;
    QString title, text;
    QStringList buttons;
    // With no delay the timer is due as soon as a loop runs, and the first one to run is that of
    // the box.
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        // Read while the box is still up; after it closes, a delivery would prove nothing.
        heardWhileUp = !HeardMessages(hwnd).empty();
        title = box->windowTitle();
        text = box->text();
        // All texts are collected before the click, because the click ends the box.
        for (QAbstractButton *button : box->buttons())
            buttons << button->text();
        for (QAbstractButton *button : box->buttons())
            if (button->text() == QStringLiteral("Cancel")) button->click();
    });
    ULONG answer = WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "Orbisk in Read Only mode", "Orbisk",
                                 256, MB_ENTERCANCEL | MB_ICONEXCLAMATION | MB_SYSTEMMODAL);
    EXPECT_EQ(answer, ULONG(MBID_CANCEL));
    EXPECT_TRUE(heardWhileUp);
    EXPECT_EQ(title, QStringLiteral("Orbisk"));
    EXPECT_EQ(text, QStringLiteral("Orbisk in Read Only mode"));
    // The order of the buttons depends on the platform's style, so they are compared sorted.
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList{QStringLiteral("Cancel"), QStringLiteral("Enter")}));
}

// A worker's post reaches the window while a real box waits: the box's own
// loop is woken from the other thread and delivers it.
TEST_F(DialogTest, APostFromAnotherThreadIsDeliveredWhileARealBoxIsUp) {
    HWND hwnd = MakeWindow();
    HeardLog().clear();
    std::thread poster;
    bool heard = false;
    QTimer::singleShot(0, [&] {
        // Started from inside the box's loop, so the post is certain to come while the box is up.
        poster = std::thread([hwnd] { WinPostMsg(hwnd, WM_USER + 3, 0, 0); });
        // On the heap because it has to outlive this callback, which returns as soon as the
        // polling has started.
        auto *poll = new QTimer;
        auto started = std::chrono::steady_clock::now();
        // The timer pointer and the start time are locals of the callback that is about to return,
        // so they are copied. The references reach variables of the test body, which stays in
        // WinMessageBox meanwhile.
        QObject::connect(poll, &QTimer::timeout, [&, poll, started] {
            std::vector<ULONG> got = HeardMessages(hwnd);
            heard = std::find(got.begin(), got.end(), ULONG(WM_USER + 3)) != got.end();
            // Gives up after ten seconds, so that a lost message fails the test instead of hanging
            // it.
            if (!heard && std::chrono::steady_clock::now() - started < std::chrono::seconds(10))
                return;
            // Deleted later, not at once, because the timer's own signal is still being handled.
            poll->deleteLater();
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
                box->reject();
        });
        poll->start(5);
    });
    WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "x", "Orbisk", 256, MB_OK);
    // A std::thread that is destroyed without a join ends the whole program.
    poster.join();
    EXPECT_TRUE(heard);
}

TEST_F(DialogTest, RealModalDialogRunsItsOwnLoop) {
    QTimer::singleShot(0, [] {
        auto *dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        // The click posts no special result: with no hook set, default processing dismisses the
        // dialog with the command's id, so the default button yields DID_OK.
        for (QPushButton *button : dialog->findChildren<QPushButton *>())
            if (button->isDefault()) button->click();
    });
    EXPECT_EQ(WinDlgBox(HWND_DESKTOP, client, TestDlgProc, NULLHANDLE, kDialog, nullptr),
              ULONG(DID_OK));
}

} // namespace

namespace {

// A read-only MLE in a fixed-pitch font, as a window of text shows one.
TEST_F(DialogTest, AReadOnlyTextInAFixedFontIsReadSelectedAndMeasured) {
    HWND mle = WinCreateWindow(client, WC_MLE, "", WS_VISIBLE | MLS_READONLY | MLS_VSCROLL, 0, 0,
                               300, 200, client, HWND_TOP, 40, nullptr, nullptr);
    ASSERT_NE(mle, NULLHANDLE);
    // Makes 1500 lines of 79 letters and a line end each, the last line end being at index 119999.
    // The length is well beyond what 16 bits can count.
    std::string text(120000, 'x');
    for (size_t i = 79; i < text.size(); i += 80)
        text[i] = '\n';
    ASSERT_TRUE(WinSetWindowText(mle, text.c_str()));
    EXPECT_EQ(WinQueryWindowTextLength(mle), LONG(text.size()));
    auto *edit = qobject_cast<QPlainTextEdit *>(PmWidget(mle));
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(edit->isReadOnly());
    // Read-only text must still let the keyboard select, or it could not be copied without a
    // mouse.
    EXPECT_TRUE(edit->textInteractionFlags() & Qt::TextSelectableByKeyboard);
    QAccessibleInterface *shown = QAccessible::queryAccessibleInterface(edit);
    ASSERT_NE(shown, nullptr);
    // Screen readers are offered the full text, not just the visible part.
    EXPECT_EQ(shown->text(QAccessible::Value).size(), qsizetype(text.size()));

    const char font[] = "10.Courier";
    // The value is a point size, a dot and a face name; the length passed here includes the
    // terminating zero.
    ASSERT_TRUE(WinSetPresParam(mle, PP_FONTNAMESIZE, sizeof font, const_cast<char *>(font)));
    EXPECT_TRUE(QFontInfo(edit->font()).fixedPitch());
    EXPECT_EQ(edit->font().pointSize(), 10);
    // In turn: no dot, no size, no face, a size that is not a number, and a size of zero. Each is
    // refused.
    for (const char *bad : {"Courier", ".Courier", "10.", "x.Courier", "0.Courier"})
        EXPECT_FALSE(
            WinSetPresParam(mle, PP_FONTNAMESIZE, ULONG(strlen(bad)), const_cast<char *>(bad)))
            << bad;

    HPS hps = WinGetPS(mle);
    ASSERT_NE(hps, NULLHANDLE);
    FONTMETRICS metrics{};
    ASSERT_TRUE(GpiQueryFontMetrics(hps, sizeof metrics, &metrics));
    QFontMetrics qt(edit->font());
    // The metrics must be those of the font just set, since callers lay out text by them.
    EXPECT_EQ(metrics.lAveCharWidth, qt.averageCharWidth());
    EXPECT_EQ(metrics.lMaxBaselineExt, qt.height());
    EXPECT_TRUE(WinReleasePS(hps));
    // A released handle is dead: it can be neither released again nor measured with.
    EXPECT_FALSE(WinReleasePS(hps));
    EXPECT_FALSE(GpiQueryFontMetrics(hps, sizeof metrics, &metrics));

    // The cursor goes where it is put, and the view follows it.
    ASSERT_TRUE(WinSendMsg(mle, MLM_SETSEL, MPFROMLONG(80), MPFROMLONG(160)));
    // Offsets 80 and 160 are the starts of the second and third lines, so exactly one line with
    // its line end is selected.
    EXPECT_EQ(edit->textCursor().selectionStart(), 80);
    EXPECT_EQ(edit->textCursor().selectionEnd(), 160);
    // Offsets outside the text are accepted and limited, so the selection ends at the text's
    // length of 120000.
    WinSendMsg(mle, MLM_SETSEL, MPFROMLONG(-5), MPFROMLONG(1 << 30));
    EXPECT_EQ(edit->textCursor().selectionEnd(), int(text.size()));
    RECTL area{};
    ASSERT_TRUE(WinQueryWindowRect(mle, &area));
    // The rectangle is in window coordinates with the origin at the bottom left, so its right and
    // top equal the width and height given at creation.
    EXPECT_EQ(area.xRight, 300);
    EXPECT_EQ(area.yTop, 200);

    EXPECT_GT(WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN), 0);
    // The usable height can at most equal that of the whole screen.
    EXPECT_LE(WinQuerySysValue(HWND_DESKTOP, SV_CYFULLSCREEN),
              WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN));
    EXPECT_TRUE(WinEnableWindow(mle, FALSE));
    EXPECT_FALSE(edit->isEnabled());
}

} // namespace
