/*
 * Opens the About box modally with the test in the user's place and checks its title, its texts
 * and what closes it; a last test does the same for the alarm message box. RunAbout hands a
 * callback to the PM responder and calls WinDlgBox, the callback acts on the open box, and the
 * value the box was dismissed with comes back as the result. LANG belongs to the whole process, so
 * the fixture saves it before each test and puts it back afterwards.
 */
#include "window_fixture.h"

#include "src/about_texts.h"

#include <QWidget>

#include <cstdlib>
#include <map>

namespace {

const char RussianTitle[] =
    "\x8E \xAF\xE0\xAE\xA3\xE0\xA0\xAC\xAC\xA5"; // "О программе", code page 866

std::string WindowText(HWND hwnd) {
    char text[512] = {};
    WinQueryWindowText(hwnd, sizeof(text), text);
    return text;
}

std::string ItemText(HWND hwndDlg, ULONG id) {
    char text[512] = {};
    WinQueryDlgItemText(hwndDlg, id, sizeof(text), text);
    return text;
}

class AboutTest : public WindowTest {
  protected:
    void SetUp() override {
        const char *lang = getenv("LANG");
        hadLang = lang != nullptr;
        // Copied, because the pointer from getenv may go stale once a test calls setenv.
        if (hadLang) savedLang = lang;
        WindowTest::SetUp();
    }
    void TearDown() override {
        WindowTest::TearDown();
        // An unset LANG is not the same as an empty one, so it is removed again rather than set to
        // an empty text.
        if (hadLang)
            setenv("LANG", savedLang.c_str(), 1);
        else
            unsetenv("LANG");
    }
    // Open the box modally; `inside` runs while it is open.
    ULONG RunAbout(std::function<void(HWND)> inside) {
        PmResponder responder;
        responder.dialog = inside;
        PmSetResponder(responder);
        return WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, AboutDlgProc, NULLHANDLE, ID_ABOUT_DIALOG,
                         nullptr);
    }
    bool hadLang = false;
    std::string savedLang;
};

TEST_F(AboutTest, TitleFollowsLang) {
    struct Case {
        const char *lang; // null: not set
        const char *title;
    };
    // The whole value must be ru_ru, in whatever case: ru_RU.UTF-8 has a suffix and gets the
    // English title.
    const Case cases[] = {
        {nullptr, "About"},      {"ru_ru", RussianTitle},  {"RU_RU", RussianTitle},
        {"Ru_rU", RussianTitle}, {"ru_RU.UTF-8", "About"}, {"en_US", "About"},
        {"", "About"},
    };
    for (const Case &c : cases) {
        if (c.lang)
            setenv("LANG", c.lang, 1);
        else
            unsetenv("LANG");
        std::string title;
        // The title is copied out while the window exists; after RunAbout the handle is no longer
        // usable.
        RunAbout([&](HWND hwndDlg) {
            title = WindowText(hwndDlg);
            WinDismissDlg(hwndDlg, 1);
        });
        EXPECT_EQ(title, c.title) << (c.lang ? c.lang : "(not set)");
    }
}

TEST_F(AboutTest, TextsComeFromTheProgramsConstants) {
    std::map<ULONG, std::string> texts;
    RunAbout([&](HWND hwndDlg) {
        for (ULONG id : {311, 312, 314, 315, 316, 317})
            texts[id] = ItemText(hwndDlg, id);
        WinDismissDlg(hwndDlg, 1);
    });
    EXPECT_EQ(texts[311], "Orbisk");
    EXPECT_EQ(texts[312], ABOUT_VERSION_TEXT);
    EXPECT_EQ(texts[314], ABOUT_BUILD_DATE_TEXT);
    EXPECT_EQ(texts[315], ABOUT_NOTICE_TEXT);
    EXPECT_EQ(texts[316], "");
    EXPECT_EQ(texts[317].substr(0, 7), "Orbisk ");
    EXPECT_EQ(std::count(texts[317].begin(), texts[317].end(), '\n'), 2);
}

TEST_F(AboutTest, EscLeavesTheBoxOpenAndOkClosesIt) {
    bool openAfterEsc = false;
    ULONG result = RunAbout([&](HWND hwndDlg) {
        PmPressKey(hwndDlg, VK_ESC);
        PmProcessPending();
        openAfterEsc = PmWidget(hwndDlg) != nullptr && PmWidget(hwndDlg)->isVisible();
    });
    EXPECT_TRUE(openAfterEsc);
    EXPECT_EQ(result, static_cast<ULONG>(DID_ERROR)); // still open: the seam had to end it

    // Other commands are swallowed too; Enter presses the default OK button.
    result = RunAbout([&](HWND hwndDlg) {
        WinSendMsg(hwndDlg, WM_COMMAND, MPFROMSHORT(DID_CANCEL), MPFROM2SHORT(CMDSRC_OTHER, 0));
        WinSendMsg(hwndDlg, WM_COMMAND, MPFROMSHORT(999), MPFROM2SHORT(CMDSRC_OTHER, 0));
        PmPressKey(hwndDlg, VK_ENTER);
        PmProcessPending();
    });
    // 1 is the result of the OK button, so it also shows that neither command ended the box before
    // Enter did.
    EXPECT_EQ(result, 1u);
    result = RunAbout([&](HWND hwndDlg) {
        EXPECT_TRUE(PmClickButton(WinWindowFromID(hwndDlg, DID_OK)));
        PmProcessPending();
    });
    EXPECT_EQ(result, 1u);
}

TEST_F(WindowTest, AlarmMessageBoxSoundsANoteAndUsesTheCaption) {
    snprintf(programCaption, sizeof(programCaption), "%s", "Orbisk");
    PmResponder responder;
    responder.messageBox = [this](const char *text, const char *caption, ULONG style) {
        boxes.push_back({text, caption, style});
        // The test picks this answer, so getting it back below shows that AlarmMessageBox passes
        // the user's choice on.
        return static_cast<ULONG>(MBID_CANCEL);
    };
    PmSetResponder(responder);
    // Alarms recorded earlier in the process may still be listed, so the count is compared with
    // the one before the call.
    size_t alarmsBefore = PmRecordedAlarms().size();
    EXPECT_EQ(AlarmMessageBox("Some text", 0x1028), static_cast<ULONG>(MBID_CANCEL));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Some text");
    EXPECT_EQ(boxes[0].caption, "Orbisk");
    EXPECT_EQ(boxes[0].style, 0x1028u);
    std::vector<ULONG> alarms = PmRecordedAlarms();
    ASSERT_EQ(alarms.size(), alarmsBefore + 1);
    EXPECT_EQ(alarms.back(), static_cast<ULONG>(WA_NOTE));
}

} // namespace
