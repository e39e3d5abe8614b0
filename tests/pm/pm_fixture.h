// A small world for the window-layer tests: an anchor block and queue per
// test, and a window class whose procedure records what it hears.
#pragma once

#include "platform/pm/pm.h"
#include "platform/pm/pm_test.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

struct Heard {
    HWND hwnd;
    ULONG msg;
    MPARAM mp1;
    MPARAM mp2;
};

// Messages the recording procedure heard, WM_PAINT left out.
inline std::vector<Heard> &HeardLog() {
    static std::vector<Heard> log;
    return log;
}

// Lets a test answer a message itself; gives true when it did.
inline std::function<bool(HWND, ULONG, MPARAM, MPARAM, MRESULT *)> &ProcHook() {
    static std::function<bool(HWND, ULONG, MPARAM, MPARAM, MRESULT *)> hook;
    return hook;
}

inline MRESULT EXPENTRY RecordingProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg != WM_PAINT) HeardLog().push_back({hwnd, msg, mp1, mp2});
    MRESULT result = 0;
    if (ProcHook() && ProcHook()(hwnd, msg, mp1, mp2, &result)) return result;
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

inline std::vector<ULONG> HeardMessages(HWND hwnd) {
    std::vector<ULONG> msgs;
    for (const Heard &h : HeardLog())
        if (h.hwnd == hwnd) msgs.push_back(h.msg);
    return msgs;
}

class PmTest : public testing::Test {
  protected:
    HAB hab = NULLHANDLE;
    HMQ hmq = NULLHANDLE;

    void SetUp() override {
        HeardLog().clear();
        ProcHook() = nullptr;
        hab = WinInitialize(0);
        ASSERT_NE(hab, NULLHANDLE) << PmLastError();
        hmq = WinCreateMsgQueue(hab, 32);
        ASSERT_NE(hmq, NULLHANDLE);
        ASSERT_TRUE(WinRegisterClass(hab, "Test_client", RecordingProc, CS_SIZEREDRAW, 4));
    }
    void TearDown() override {
        PmClearResponder();
        ProcHook() = nullptr;
        WinDestroyMsgQueue(hmq);
        WinTerminate(hab);
    }

    // A plain child window of the test class on the desktop.
    HWND MakeWindow(LONG cx = 200, LONG cy = 100) {
        return WinCreateWindow(HWND_DESKTOP, "Test_client", "", WS_VISIBLE, 0, 0, cx, cy,
                               NULLHANDLE, HWND_TOP, 1, nullptr, nullptr);
    }
};
