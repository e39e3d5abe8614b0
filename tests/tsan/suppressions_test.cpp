// The thread checker's suppressions for Qt hide no race of ours: a window
// procedure that Qt's event loop calls, reading what a worker thread wrote
// without a lock, is reported.
#include "platform/pm/pm.h"
#include "platform/pm/pm_test.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <atomic>
#include <cstdlib>
#include <thread>

namespace {

int unguarded;               // written by the worker, read by the window procedure
std::atomic<int> written{0}; // relaxed: orders the two in time, not for the checker

MRESULT EXPENTRY ReadingProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg == WM_USER) return reinterpret_cast<MRESULT>(static_cast<intptr_t>(unguarded));
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

[[noreturn]] void RaceWithAWindowProcedure() {
    HAB hab = WinInitialize(0);
    WinCreateMsgQueue(hab, 0);
    WinRegisterClass(hab, "Reading", ReadingProc, 0, 0);
    ULONG flags = FCF_TITLEBAR;
    HWND hwnd = NULLHANDLE;
    WinCreateStdWindow(HWND_DESKTOP, 0, &flags, "Reading", "", 0, NULLHANDLE, 1, &hwnd);
    if (hwnd == NULLHANDLE) exit(1);
    std::thread worker([] {
        unguarded = 1;
        written.store(1, std::memory_order_relaxed);
    });
    while (written.load(std::memory_order_relaxed) == 0)
        std::this_thread::yield();
    QTimer::singleShot(0, [hwnd] { WinSendMsg(hwnd, WM_USER, nullptr, nullptr); });
    PmProcessPending();
    worker.join();
    exit(0); // the checker's exit status tells whether it reported
}

TEST(ThreadCheckerTest, ARaceInAWindowProcedureCalledByQtIsReported) {
#if defined(__SANITIZE_THREAD__)
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(RaceWithAWindowProcedure(), testing::ExitedWithCode(66), "data race");
#else
    GTEST_SKIP() << "only under the thread checker";
#endif
}

} // namespace
