// Windows, the message queue and loop, timers, painting and texts.
#include "pm_fixture.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <time.h>

namespace {

// Creates a visible standard frame around a "Test_client" window, returns the frame and stores the
// client through the pointer. The flags come by value because WinCreateStdWindow wants an address,
// which the parameter provides.
HWND MakeFrame(HWND *client, ULONG flags = FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER) {
    return WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &flags, "Test_client", "", 4, NULLHANDLE, 1,
                              client);
}

double ThreadCpuMs() {
    timespec ts{};
    // Counts the calling thread alone, so work or sleep in a helper thread does not distort the
    // figure.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    // Seconds and nanoseconds are joined into milliseconds: 1 s and 250000000 ns give 1250.
    return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}

TEST_F(PmTest, ClientHearsCreateThenSizeAndDestroyLast) {
    HWND client = NULLHANDLE;
    HWND frame = MakeFrame(&client);
    ASSERT_NE(frame, NULLHANDLE);
    ASSERT_NE(client, NULLHANDLE);
    EXPECT_EQ(WinQueryWindow(client, QW_PARENT), frame);
    EXPECT_EQ(WinWindowFromID(frame, FID_CLIENT), client);
    PmProcessPending();

    std::vector<ULONG> heard = HeardMessages(client);
    ASSERT_GE(heard.size(), 2u);
    EXPECT_EQ(heard[0], ULONG(WM_CREATE));
    EXPECT_EQ(heard[1], ULONG(WM_SIZE));
    // WM_SIZE carries the new size in mp2, the width in the low half and the height in the high
    // half.
    const Heard size = HeardLog()[1]; // a copy: the log grows below
    EXPECT_EQ(SHORT1FROMMP(size.mp2), PmWidget(client)->width());
    EXPECT_EQ(SHORT2FROMMP(size.mp2), PmWidget(client)->height());
    EXPECT_GT(SHORT1FROMMP(size.mp2), 0);

    // A new size is told with the old one.
    ASSERT_TRUE(WinSetWindowPos(frame, HWND_TOP, 0, 0, 500, 300, SWP_SIZE));
    PmProcessPending();
    const Heard last = HeardLog().back();
    EXPECT_EQ(last.msg, ULONG(WM_SIZE));
    // The old size comes in mp1 and must equal the new size of the first WM_SIZE.
    EXPECT_EQ(SHORT1FROMMP(last.mp1), SHORT1FROMMP(size.mp2));
    EXPECT_EQ(SHORT1FROMMP(last.mp2), PmWidget(client)->width());

    ASSERT_TRUE(WinDestroyWindow(frame));
    // The log is searched by handle value, so it can still be read after the window is gone.
    EXPECT_EQ(HeardMessages(client).back(), ULONG(WM_DESTROY));
    EXPECT_EQ(PmWidget(client), nullptr);
    // The handle died with the first call, so destroying it again fails.
    EXPECT_FALSE(WinDestroyWindow(frame));
}

TEST_F(PmTest, FrameWithoutSizingBorderIsSizedByTheProgramOnly) {
    HWND client = NULLHANDLE;
    HWND frame = MakeFrame(&client, FCF_TITLEBAR);
    ASSERT_NE(frame, NULLHANDLE);
    QWidget *widget = PmWidget(frame);
    // An equal minimum and maximum is what stops the user from resizing the window.
    EXPECT_EQ(widget->minimumSize(), widget->maximumSize());
    ASSERT_TRUE(WinSetWindowPos(frame, HWND_TOP, 0, 0, 320, 200, SWP_SIZE));
    EXPECT_EQ(widget->size(), QSize(320, 200));
    // The program's own resize has to move both limits along, or the window would be held at its
    // old size or become resizable.
    EXPECT_EQ(widget->minimumSize(), widget->maximumSize());
}

TEST_F(PmTest, RefusedCreationGivesNoWindow) {
    // Answering WM_CREATE with TRUE refuses the window. The hook returns true to say that the
    // result it stored is the one to use.
    ProcHook() = [](HWND, ULONG msg, MPARAM, MPARAM, MRESULT *result) {
        if (msg != WM_CREATE) return false;
        *result = MRFROMLONG(TRUE);
        return true;
    };
    // Starts as a non-null value, so the check below proves that the failed call cleared it.
    HWND client = 1234;
    EXPECT_EQ(MakeFrame(&client), NULLHANDLE);
    EXPECT_EQ(client, NULLHANDLE);
    // A refused window hears nothing between WM_CREATE and WM_DESTROY, not even a size.
    ASSERT_EQ(HeardLog().size(), 2u);
    EXPECT_EQ(HeardLog()[0].msg, ULONG(WM_CREATE));
    EXPECT_EQ(HeardLog()[1].msg, ULONG(WM_DESTROY));
    EXPECT_NE(WinGetLastError(hab), 0u);
}

TEST_F(PmTest, FrameNeedsItsClassAndResources) {
    ULONG flags = FCF_TITLEBAR;
    HWND client = NULLHANDLE;
    EXPECT_EQ(
        WinCreateStdWindow(HWND_DESKTOP, 0, &flags, "No_such_class", "", 0, NULLHANDLE, 1, &client),
        NULLHANDLE);
    // Other resources are needed only when a flag asks for them; MakeFrame passes id 1 without
    // FCF_MENU and succeeds.
    flags = FCF_TITLEBAR | FCF_MENU; // no menu resource 4711
    EXPECT_EQ(WinCreateStdWindow(HWND_DESKTOP, 0, &flags, "Test_client", "", 0, NULLHANDLE, 4711,
                                 &client),
              NULLHANDLE);
    EXPECT_FALSE(WinRegisterClass(hab, "Null_proc", nullptr, 0, 0));
}

TEST_F(PmTest, SendIsHandledAtOncePostWaitsForTheQueue) {
    HWND hwnd = MakeWindow();
    ProcHook() = [](HWND, ULONG msg, MPARAM, MPARAM, MRESULT *result) {
        if (msg != WM_USER + 2) return false;
        *result = MRFROMLONG(77);
        return true;
    };
    HeardLog().clear();
    EXPECT_TRUE(WinPostMsg(hwnd, WM_USER + 1, MPFROMLONG(1), 0));
    // A send runs the window procedure directly and brings back its result, overtaking the message
    // posted before it.
    EXPECT_EQ(LONGFROMMR(WinSendMsg(hwnd, WM_USER + 2, 0, 0)), 77);
    EXPECT_EQ(HeardMessages(hwnd), (std::vector<ULONG>{WM_USER + 2}));
    // False means that no WM_QUIT turned up while the queue was emptied.
    EXPECT_FALSE(PmProcessPending());
    EXPECT_EQ(HeardMessages(hwnd), (std::vector<ULONG>{WM_USER + 2, WM_USER + 1}));
    EXPECT_FALSE(WinPostMsg(0x7777, WM_USER, 0, 0)); // no such window
}

TEST_F(PmTest, GetMsgDeliversInOrderAndEndsOnQuit) {
    HWND hwnd = MakeWindow();
    WinPostMsg(hwnd, WM_USER, 0, 0);
    WinPostMsg(hwnd, WM_CLOSE, 0, 0); // default processing posts WM_QUIT
    WinPostMsg(hwnd, WM_USER + 1, 0, 0);
    std::vector<ULONG> got;
    QMSG qmsg;
    // WM_QUIT is posted only when WM_CLOSE is dispatched, so it lands behind WM_USER + 1, which is
    // therefore still delivered. WM_QUIT itself ends the loop but is left in qmsg.
    while (WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0)) {
        got.push_back(qmsg.msg);
        WinDispatchMsg(hab, &qmsg);
    }
    EXPECT_EQ(qmsg.msg, ULONG(WM_QUIT));
    EXPECT_EQ(got, (std::vector<ULONG>{WM_USER, WM_CLOSE, WM_USER + 1}));
}

TEST_F(PmTest, GetMsgSleepsUntilAnotherThreadPosts) {
    HWND hwnd = MakeWindow();
    // Anything left over from creating the window would let WinGetMsg return at once without
    // waiting.
    PmProcessPending();
    std::thread poster([hwnd] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        WinPostMsg(hwnd, WM_USER + 5, MPFROMLONG(42), 0);
    });
    double before = ThreadCpuMs();
    QMSG qmsg;
    BOOL got = WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0);
    double used = ThreadCpuMs() - before;
    // Joined before the assertion, because a failing ASSERT leaves the test and would destroy a
    // thread that is still joinable.
    poster.join();
    ASSERT_TRUE(got);
    EXPECT_EQ(qmsg.msg, ULONG(WM_USER + 5));
    EXPECT_EQ(LONGFROMMP(qmsg.mp1), 42);
    // Waiting 300 ms takes next to no processor time when nothing spins.
    EXPECT_LT(used, 100.0);
}

TEST_F(PmTest, TimerTicksUntilStoppedAndDiesWithItsWindow) {
    HWND hwnd = MakeWindow();
    // A watchdog ends the loop should the timer never tick.
    std::atomic<bool> done{false};
    // Waits at most 500 times 10 ms, about five seconds, then posts WM_QUIT so that the loop below
    // ends and the tick count fails.
    std::thread watchdog([&done] {
        for (int i = 0; i < 500 && !done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!done) WinPostMsg(NULLHANDLE, WM_QUIT, 0, 0);
    });
    EXPECT_EQ(WinStartTimer(hab, hwnd, 7, 10), 7u);
    QMSG qmsg;
    int ticks = 0;
    // The count is tested first, so the loop does not wait for another message after the second
    // tick.
    while (ticks < 2 && WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0)) {
        // The low half of mp1 holds the timer's id, which tells it from other timers of the
        // window.
        if (qmsg.msg == WM_TIMER && qmsg.hwnd == hwnd && SHORT1FROMMP(qmsg.mp1) == 7) ++ticks;
        WinDispatchMsg(hab, &qmsg);
    }
    // Lets the watchdog end within one 10 ms step and keeps it from posting a stray WM_QUIT.
    done = true;
    watchdog.join();
    EXPECT_EQ(ticks, 2);
    EXPECT_TRUE(WinStopTimer(hab, hwnd, 7));
    // A stopped timer is forgotten, so stopping it twice fails.
    EXPECT_FALSE(WinStopTimer(hab, hwnd, 7));

    EXPECT_EQ(WinStartTimer(hab, hwnd, 8, 1), 8u);
    WinDestroyWindow(hwnd);
    // Destroying the window has already removed its timer.
    EXPECT_FALSE(WinStopTimer(hab, hwnd, 8));
    // The window no longer exists, so no timer starts and the result is 0.
    EXPECT_EQ(WinStartTimer(hab, hwnd, 9, 1), 0u);
}

TEST_F(PmTest, ClosingTheFrameAsksTheClientAndEndsTheLoop) {
    HWND client = NULLHANDLE;
    HWND frame = MakeFrame(&client);
    ASSERT_TRUE(PmCloseWindow(frame));
    EXPECT_NE(PmWidget(frame), nullptr); // only the program closes it
    // True because default handling of the client's WM_CLOSE posted WM_QUIT.
    EXPECT_TRUE(PmProcessPending());
    EXPECT_EQ(HeardMessages(client).back(), ULONG(WM_CLOSE));
}

TEST_F(PmTest, WindowWordsHoldAPointerInTheirRoom) {
    HWND hwnd = MakeWindow();
    int data = 0;
    // A pointer must come back whole, although the class reserves only 4 bytes of window words.
    EXPECT_TRUE(WinSetWindowPtr(hwnd, QWL_USER, &data));
    EXPECT_EQ(WinQueryWindowPtr(hwnd, QWL_USER), &data);
    EXPECT_FALSE(WinSetWindowPtr(hwnd, 4, &data)); // the class has 4 bytes
    EXPECT_EQ(WinQueryWindowPtr(0x7777, QWL_USER), nullptr);
}

TEST_F(PmTest, PaintFillsWithTheWindowColour) {
    HWND client = NULLHANDLE;
    HWND frame = MakeFrame(&client);
    ASSERT_NE(frame, NULLHANDLE);
    // Fills the rectangle that WinBeginPaint reports, so the checks below also cover that
    // rectangle and the presentation space.
    ProcHook() = [](HWND hwnd, ULONG msg, MPARAM, MPARAM, MRESULT *) {
        if (msg != WM_PAINT) return false;
        RECTL rcl;
        HPS hps = WinBeginPaint(hwnd, NULLHANDLE, &rcl);
        WinFillRect(hps, &rcl, SYSCLR_WINDOW);
        WinEndPaint(hps);
        return true;
    };
    QWidget *widget = PmWidget(client);
    // Grabbing renders the widget at once, which brings WM_PAINT without running the loop.
    QImage image = widget->grab().toImage();
    ASSERT_FALSE(image.isNull());
    QColor base = widget->palette().color(QPalette::Base);
    EXPECT_EQ(image.pixelColor(3, 3), base);
    // Opposite corners are sampled, so a fill that is too small or misplaced shows up.
    EXPECT_EQ(image.pixelColor(image.width() - 3, image.height() - 3), base);
    EXPECT_TRUE(WinInvalidateRegion(HWND_DESKTOP, NULLHANDLE, TRUE));
}

TEST_F(PmTest, PointsMapBetweenWindowAndDesktop) {
    HWND client = NULLHANDLE;
    MakeFrame(&client);
    // Where the desktop puts the frame is unknown, so only the distance between two points can be
    // checked after the first mapping.
    POINTL points[2] = {{0, 0}, {10, 20}};
    ASSERT_TRUE(WinMapWindowPoints(client, HWND_DESKTOP, points, 2));
    EXPECT_EQ(points[1].x - points[0].x, 10);
    EXPECT_EQ(points[1].y - points[0].y, 20); // y grows upwards on both
    // Mapping back has to undo the first call exactly.
    ASSERT_TRUE(WinMapWindowPoints(HWND_DESKTOP, client, points, 2));
    EXPECT_EQ(points[0].x, 0);
    EXPECT_EQ(points[0].y, 0);
    EXPECT_EQ(points[1].y, 20);
    POINTL pointer;
    EXPECT_TRUE(WinQueryPointerPos(HWND_DESKTOP, &pointer));
}

TEST_F(PmTest, TitlesAreCodePage866) {
    // "О программе" in code page 866.
    const char about[] = "\x8E \xAF\xE0\xAE\xA3\xE0\xA0\xAC\xAC\xA5";
    HWND client = NULLHANDLE;
    HWND frame = MakeFrame(&client);
    ASSERT_TRUE(WinSetWindowText(frame, about));
    EXPECT_EQ(PmWidget(frame)->windowTitle(), QString::fromUtf8("О программе"));
    char back[64];
    // The length is in code page 866 bytes, one per letter, not in UTF-8 bytes.
    EXPECT_EQ(WinQueryWindowText(frame, sizeof back, back), LONG(std::strlen(about)));
    EXPECT_STREQ(back, about);
    char tiny[4];
    // A short buffer gets as much as fits with the terminating zero: 4 bytes hold 3 letters.
    EXPECT_EQ(WinQueryWindowText(frame, sizeof tiny, tiny), 3);
    EXPECT_EQ(std::string(tiny), std::string(about, 3));
}

TEST_F(PmTest, EveryCodePage866ByteRoundTrips) {
    HWND client = NULLHANDLE;
    MakeFrame(&client);
    HWND entry = WinCreateWindow(client, WC_ENTRYFIELD, "", WS_VISIBLE, 0, 0, 100, 20, client,
                                 HWND_TOP, 5, nullptr, nullptr);
    ASSERT_NE(entry, NULLHANDLE);
    // Raised first, because the default limit of 32 would cut the text of 223 characters.
    WinSendMsg(entry, EM_SETTEXTLIMIT, MPFROMSHORT(255), 0);
    std::string all;
    // Control characters and 0x7F are left out, which leaves 224 - 1 = 223 bytes, each used once.
    for (int c = 0x20; c < 0x100; ++c)
        if (c != 0x7F) all.push_back(char(c));
    ASSERT_TRUE(WinSetWindowText(entry, all.c_str()));
    char back[256];
    WinQueryWindowText(entry, sizeof back, back);
    EXPECT_EQ(std::string(back), all);
    // Read through Qt's property system, so the test need not know the widget's class.
    QString shown = PmWidget(entry)->property("text").toString();
    // A round trip alone would also pass with a wrong table used both ways, so three letters are
    // checked in Unicode. Each byte becomes one character, so an index into the bytes also fits
    // the shown text.
    EXPECT_EQ(shown.at(qsizetype(all.find('\xE0'))), QChar(u'р'));
    EXPECT_EQ(shown.at(qsizetype(all.find('\xF0'))), QChar(u'Ё'));
    EXPECT_EQ(shown.at(qsizetype(all.find('\xC5'))), QChar(u'┼'));
}

TEST_F(PmTest, AlarmsAndSwitchEntriesAreRecorded) {
    EXPECT_TRUE(WinAlarm(HWND_DESKTOP, WA_NOTE));
    EXPECT_TRUE(WinAlarm(HWND_DESKTOP, WA_ERROR));
    // Alarms are kept in the order they were sounded.
    EXPECT_EQ(PmRecordedAlarms(), (std::vector<ULONG>{WA_NOTE, WA_ERROR}));

    HWND client = NULLHANDLE;
    HWND frame = MakeFrame(&client);
    // Zeroed, so the fields that are not set below hold no random values.
    SWCNTRL entry{};
    entry.hwnd = frame;
    entry.uchVisibility = SWL_VISIBLE;
    entry.fbJump = SWL_JUMPABLE;
    std::strcpy(entry.szSwtitle, "Orbisk");
    entry.bProgType = PROG_PM;
    EXPECT_NE(WinAddSwitchEntry(&entry), NULLHANDLE);
    ASSERT_EQ(PmRecordedSwitchEntries().size(), 1u);
    EXPECT_EQ(PmRecordedSwitchEntries()[0].hwnd, frame);
    EXPECT_STREQ(PmRecordedSwitchEntries()[0].szSwtitle, "Orbisk");
}

// Qt adds " — <display name>" to the title it gives the window system once
// a display name is set; titles stay the program's own texts.
TEST_F(PmTest, SwitchEntriesLeaveWindowTitlesAlone) {
    HWND client = NULLHANDLE;
    HWND frame = MakeFrame(&client);
    SWCNTRL entry{};
    entry.hwnd = frame;
    std::strcpy(entry.szSwtitle, "Switch list title");
    ASSERT_NE(WinAddSwitchEntry(&entry), NULLHANDLE);
    // Qt falls back to the application name while no display name is set, so equality shows that
    // the switch entry set none.
    EXPECT_EQ(QGuiApplication::applicationDisplayName().toStdString(),
              QCoreApplication::applicationName().toStdString());
    ASSERT_TRUE(WinSetWindowText(frame, "About"));
    EXPECT_EQ(PmWidget(frame)->windowTitle(), QStringLiteral("About"));
}

// Without a display, or with a platform that cannot start, Qt would abort;
// the layer refuses instead and says why.
TEST(PmStart, InitializeFailsCleanlyWithoutADisplay) {
    const char *names[] = {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"};
    std::string saved[3];
    // Kept apart from the saved text, because a variable that is set but empty must be restored as
    // empty, not removed.
    bool had[3];
    for (int i = 0; i < 3; ++i) {
        const char *value = std::getenv(names[i]);
        had[i] = value != nullptr;
        saved[i] = value ? value : "";
    }
    // The expected reasons also fix two details: "XCB" is reported in lower case, and the options
    // after the colon in "nosuch:size=10x10" are not part of the platform's name.
    struct Case {
        const char *platform; // null: unset
        const char *display;  // null: unset
        const char *reason;
    } cases[] = {
        {nullptr, nullptr, "no display"},
        {nullptr, ":987", "cannot open display :987"},
        {"xcb", nullptr, "the xcb platform cannot start, no display"},
        {"XCB", ":987", "the xcb platform cannot start, cannot open display :987"},
        {"nosuch:size=10x10", ":987", "the platform \"nosuch\", which Qt does not have"},
    };
    for (const Case &c : cases) {
        // All three are cleared first, so neither the caller's environment nor the case before can
        // supply a display.
        for (const char *name : names)
            unsetenv(name);
        if (c.platform) setenv("QT_QPA_PLATFORM", c.platform, 1);
        if (c.display) setenv("DISPLAY", c.display, 1);
        HAB hab = WinInitialize(0);
        // Fetched right after the failing call, before anything else can replace the last error.
        std::string reason = PmLastError();
        // The environment is restored before the checks, so a failing one cannot leave it changed.
        for (int i = 0; i < 3; ++i) {
            unsetenv(names[i]);
            if (had[i]) setenv(names[i], saved[i].c_str(), 1);
        }
        EXPECT_EQ(hab, NULLHANDLE) << c.reason;
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        // Without an anchor block there can be no message queue either.
        EXPECT_EQ(WinCreateMsgQueue(hab, 32), NULLHANDLE);
    }
}

// Qt's warnings (such as the runtime folder it complains of when run as root)
// stay off the console unless the program asks for them.
TEST_F(PmTest, ToolkitMessagesReachTheConsoleOnlyWhenShown) {
    testing::internal::CaptureStderr();
    // Nothing has switched messages on yet, so this one tests the default.
    qWarning("toolkit note one");
    PmShowToolkitMessages(TRUE);
    qWarning("toolkit note two");
    PmShowToolkitMessages(FALSE);
    qWarning("toolkit note three");
    std::string said = testing::internal::GetCapturedStderr();
    // Each search uses a word found in only one of the three messages.
    EXPECT_EQ(said.find("one"), std::string::npos) << said;
    EXPECT_NE(said.find("toolkit note two"), std::string::npos) << said;
    EXPECT_EQ(said.find("three"), std::string::npos) << said;
}

} // namespace
