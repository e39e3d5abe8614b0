/*
 * Drives the throttling dialog on a simulated machine with two processors and checks both what it
 * shows and what it does to them. SetUp adds the processors before the window opens, then opens
 * the dialog through its menu command. From there the tests send the timer message by hand, so the
 * state line changes when they say so, and compare the dialog's fields with the machine's own
 * percentages.
 */
#include "cmd_fixture.h"

namespace {

struct ThrottlingDialogTest : CommandWindow {
    HWND dialog = NULLHANDLE;

    void SetUp() override {
        CommandWindow::SetUp();
        // Two processors whose blocks can be set, throttled to 50 %.
        ACPI_HANDLE pr = machine->AddScope(ACPI_ROOT_OBJECT, "_PR_");
        machine->AddProcessor(pr, "CPU0", 0, 0x810, 6);
        machine->AddProcessor(pr, "CPU1", 1, 0x818, 6);
        machine->SetThrottlingState(0, 50, 3);
        machine->SetThrottlingState(1, 50, 3);
        Open();
        Choose(CMD_THROTTLING_TEST);
        dialog = hwndThrottleDlg;
        ASSERT_NE(dialog, NULLHANDLE);
    }

    void Tick() {
        WinSendMsg(dialog, WM_TIMER, MPFROMSHORT(1), MPVOID);
        PmProcessPending();
    }
    void Set(const char *text) {
        WinSetDlgItemText(dialog, 23052, text);
        EXPECT_TRUE(PmClickButton(WinWindowFromID(dialog, 23053)));
        PmProcessPending();
    }
};

TEST_F(ThrottlingDialogTest, ThePlaceholderShowsUntilTheFirstTick) {
    EXPECT_EQ(Text(dialog), "Throtting test");
    EXPECT_EQ(ItemText(dialog, 23051), "123456");
    EXPECT_EQ(ItemText(dialog, 23052), "100");
    EXPECT_EQ(ItemText(dialog, 23057), "");
    Tick();
    EXPECT_EQ(ItemText(dialog, 23051), "CPU0 50% CPU1 50% ");
    // A duty width of 3 bits gives 8 steps of 12.5 %, so the least setting, rounded up, is 13.
    EXPECT_EQ(ItemText(dialog, 23057), "Min set is 13");

    machine->SetThrottlingState(0, 0, 0);
    machine->SetThrottlingState(1, 0, 0);
    Tick();
    EXPECT_EQ(ItemText(dialog, 23051), "CPU0 disabledCPU1 disabled");
    EXPECT_EQ(ItemText(dialog, 23057), "");
}

TEST_F(ThrottlingDialogTest, SetClampsAndRewritesTheField) {
    // With a duty width of 8 the machine keeps a set percentage nearly as
    // given; 100 and 0 both turn throttling off.
    struct Row {
        const char *text;
        uint32_t percent;  // the state of both processors afterwards
        const char *field; // the field afterwards
    };
    // Values outside 0 to 100 are clamped and the field is rewritten; others stay as typed. The
    // prefix sets the base: "0x40" is 64, "012" is octal and gives 10, and "abc" has no digits and
    // counts as 0.
    const Row rows[] = {
        {"150", 0, "100"},    {"-5", 0, "0"},     {"25", 25, "25"},
        {"0x40", 64, "0x40"}, {"012", 10, "012"}, {"abc", 0, "abc"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        // 77 is the result of no row, so a Set that did nothing would be noticed.
        machine->SetThrottlingState(0, 77, 8);
        machine->SetThrottlingState(1, 77, 8);
        Set(row.text);
        EXPECT_EQ(machine->ThrottlingPercent(0), row.percent);
        EXPECT_EQ(machine->ThrottlingPercent(1), row.percent);
        EXPECT_EQ(ItemText(dialog, 23052), row.field);
    }
    // The next tick shows the new state.
    Set("25");
    Tick();
    EXPECT_EQ(ItemText(dialog, 23051), "CPU0 25% CPU1 25% ");
}

TEST_F(ThrottlingDialogTest, OkAndDismissCloseIt) {
    EXPECT_TRUE(PmClickButton(WinWindowFromID(dialog, DID_OK)));
    PmProcessPending();
    EXPECT_EQ(hwndThrottleDlg, NULLHANDLE);

    // The dialog opened in SetUp is gone, so from here on the global handle is used, not the
    // fixture's member.
    Choose(CMD_THROTTLING_TEST);
    ASSERT_NE(hwndThrottleDlg, NULLHANDLE);
    WinSendMsg(hwndThrottleDlg, WM_COMMAND, MPFROMSHORT(DID_CANCEL),
               MPFROM2SHORT(CMDSRC_OTHER, FALSE));
    PmProcessPending();
    EXPECT_EQ(hwndThrottleDlg, NULLHANDLE);
}

} // namespace
