// The main window on a small machine, under the window layer's test seam.
#pragma once

#include "platform/kovra/kovra_sim.h"
#include "platform/pm/pm_test.h"
#include "src/namespace/namespace.h"
#include "src/ui/ui.h"
#include "console_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// Gives each test its own machine, queue and window class, but no window: a test sets up the
// machine, then calls Scan and CreateMainWindow as it needs. Data, Query and Walk work only once
// the window exists.
class WindowTest : public testing::Test {
  protected:
    void SetUp() override {
        ResetStore(&TheStore());
        auto built = std::make_unique<kovra::Machine>();
        // Install takes over the machine, so the plain pointer is kept for the tests; it is valid
        // until TearDown installs another.
        machine = built.get();
        kovra::Install(std::move(built));
        hab = WinInitialize(0);
        ASSERT_NE(hab, NULLHANDLE) << PmLastError();
        hmq = WinCreateMsgQueue(hab, 32);
        ASSERT_NE(hmq, NULLHANDLE) << PmLastError();
        RegisterResources();
        ASSERT_TRUE(WinRegisterClass(hab, "Orbisk_container", MainWindowProc, CS_SIZEREDRAW, 4));
        PmResponder responder;
        // Message boxes are answered with OK at once, so no test waits for a user, and are noted
        // in boxes for the test to check.
        responder.messageBox = [this](const char *text, const char *caption, ULONG style) {
            boxes.push_back({text, caption, style});
            return static_cast<ULONG>(MBID_OK);
        };
        PmSetResponder(responder);
        runLog = fopen("/dev/null", "w");
        SetRunLog(runLog);
    }

    void TearDown() override {
        // Taken down in the reverse order of SetUp: window, queue, then anchor block. The checks
        // are needed because TearDown also runs after an assertion has ended SetUp early.
        if (hwndFrame != NULLHANDLE) WinDestroyWindow(hwndFrame);
        PmClearResponder();
        if (hmq != NULLHANDLE) WinDestroyMsgQueue(hmq);
        if (hab != NULLHANDLE) WinTerminate(hab);
        // The log is turned back to stdout before its file is closed, so that it does not point to
        // a closed file.
        SetRunLog(stdout);
        if (runLog) fclose(runLog);
        // A test may put in an allocator of its own, for instance one that fails; the next test
        // has to start with calloc.
        windowDataAllocator = calloc;
        ResetStore(&TheStore());
        kovra::Install(std::make_unique<kovra::Machine>());
    }

    // The store as a live start fills it: the root record, then the walk.
    void Scan() {
        ACPI_DEVICE_INFO root{};
        root.Type = ROOT_TYPE;
        memcpy(root.Name, "ROOT", 4);
        AddRecord(&TheStore(), &root, 0, 0);
        ReplaceDescription(&TheStore().records[0], "ROOT", 4);
        // What the scan prints is captured and dropped, to keep it out of the test's output.
        StartConsoleCapture();
        ScanNamespace();
        TakeConsoleCapture();
    }

    HWND CreateMainWindow() {
        ULONG flags = 0xC43F;
        hwndFrame = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &flags, "Orbisk_container", "", 4,
                                       NULLHANDLE, ID_MAIN_RESOURCES, &hwndClient);
        return hwndFrame;
    }

    MainWindowData *Data() {
        return static_cast<MainWindowData *>(WinQueryWindowPtr(hwndClient, QWL_USER));
    }

    PRECORDCORE Query(PRECORDCORE record, USHORT relation) {
        return static_cast<PRECORDCORE>(
            PVOIDFROMMR(WinSendMsg(Data()->hwndCnr, CM_QUERYRECORD, MPFROMP(record),
                                   MPFROM2SHORT(relation, CMA_ITEMORDER))));
    }

    // Every container record in item order, each with the record of its parent.
    struct Shown {
        ContainerRecord *record;
        ContainerRecord *parent;
    };
    // Goes depth first with a stack of its own. Siblings are pushed in reverse so that the first
    // is popped first: A with children A1 and A2, followed by B, gives A, A1, A2, B.
    std::vector<Shown> Walk() {
        std::vector<Shown> shown;
        struct Level {
            PRECORDCORE record;
            PRECORDCORE parent;
        };
        std::vector<Level> pending;
        for (PRECORDCORE r = Query(nullptr, CMA_FIRST); r; r = Query(r, CMA_NEXT))
            pending.push_back({r, nullptr});
        std::reverse(pending.begin(), pending.end());
        while (!pending.empty()) {
            Level level = pending.back();
            pending.pop_back();
            // The cast holds only while the RECORDCORE is the first member of ContainerRecord.
            shown.push_back({reinterpret_cast<ContainerRecord *>(level.record),
                             reinterpret_cast<ContainerRecord *>(level.parent)});
            std::vector<Level> children;
            for (PRECORDCORE c = Query(level.record, CMA_FIRSTCHILD); c; c = Query(c, CMA_NEXT))
                children.push_back({c, level.record});
            pending.insert(pending.end(), children.rbegin(), children.rend());
        }
        return shown;
    }

    ULONG MenuAttr(HWND hwndMenu, USHORT id, USHORT mask) {
        // TRUE has the menu look for the item in its submenus too.
        return SHORT1FROMMR(
            WinSendMsg(hwndMenu, MM_QUERYITEMATTR, MPFROM2SHORT(id, TRUE), MPFROMSHORT(mask)));
    }
    std::string MenuText(HWND hwndMenu, USHORT id) {
        char text[256] = {};
        WinSendMsg(hwndMenu, MM_QUERYITEMTEXT, MPFROM2SHORT(id, sizeof(text)), MPFROMP(text));
        return text;
    }

    struct Box {
        std::string text;
        std::string caption;
        ULONG style;
    };
    std::vector<Box> boxes;
    kovra::Machine *machine = nullptr;
    HAB hab = NULLHANDLE;
    HMQ hmq = NULLHANDLE;
    HWND hwndFrame = NULLHANDLE;
    HWND hwndClient = NULLHANDLE;
    FILE *runLog = nullptr;
};
