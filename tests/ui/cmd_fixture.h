// The main window over a small simulated machine scanned into the store, with
// popup menus and modal dialogs answered by the test, fed console keys and a
// fresh working directory.
#pragma once

#include "platform/kovra/kovra_sim.h"
#include "platform/os2/os2.h"
#include "platform/pm/pm_test.h"
#include "src/diag/diag.h"
#include "src/eval/eval.h"
#include "src/namespace/namespace.h"
#include "src/ui/commands.h"
#include "src/ui/ui.h"
#include "console_capture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

// The battery report of a battery whose _BIF and _BST give
// (1, 4400, 4000, 1, 10800, 300, 100, 10, 20, "M1", "S1", "LION", "OEM") and
// (2, 1500, 3000, 12000).
inline const char kChargingBatteryReport[] =
    "Battery Test\n"
    "Battery found\n"
    "PowerUnit = mA (1)\n"
    "DesignCapacity = 4400 mAh\tLastFullChargeCapacity = 4000 mAh\n"
    "BatteryTechnology = Secondary(rechargeable) (1)\n"
    "DesignVoltage = 10800 mV\n"
    "DesignCapacity_of_Warning = 300 mAh\tDesignCapacity_of_Low = 100 mAh\n"
    "BatteryCapacityGranularity1 = 10 mAh\tBatteryCapacityGranularity2 = 20 mAh\n"
    "ModelNumber = M1\tSerialNumber = S1\n"
    "BatteryType = LION\tOEMInformation = OEM\n"
    "Battery is charging.\n"
    "PresentRate = 1500 mA\n"
    "RemainingCapacity = 3000 mAh\n"
    "PresentVoltage = 12000 mV\n";

// One key for the monitors, held back until released.
struct HeldKey {
    std::atomic<bool> released{false};
    std::atomic<bool> read{false};

    void Install() {
        KbdSetTestSource([this] { return released.load() && !read.load(); },
                         [this] {
                             read = true;
                             return 'q';
                         });
    }
};

// Wait for a condition another thread brings about; false after 20 seconds.
inline bool WaitFor(const std::function<bool()> &condition) {
    for (int i = 0; i < 4000; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return condition();
}

struct CommandWindow : ::testing::Test {
    NamespaceStore &store = TheStore();
    kovra::Machine *machine = nullptr;
    ACPI_HANDLE sb = 0;
    HWND hwndFrame = NULLHANDLE, hwndClient = NULLHANDLE;
    MainWindowData *data = nullptr;
    HeldKey key;
    std::filesystem::path savedDirectory, workDirectory;
    FILE *runLog = nullptr;
    bool capturing = false;

    static HAB Anchor() {
        static HAB hab = NULLHANDLE;
        if (hab == NULLHANDLE) {
            hab = WinInitialize(0);
            WinCreateMsgQueue(hab, 0);
            RegisterResources();
            WinRegisterClass(hab, "Orbisk_container", MainWindowProc, CS_SIZEREDRAW, 4);
        }
        return hab;
    }

    void SetUp() override {
        ASSERT_NE(Anchor(), NULLHANDLE);
        ResetStore(&store);
        auto fresh = std::make_unique<kovra::Machine>();
        machine = fresh.get();
        kovra::Install(std::move(fresh));
        sb = machine->AddScope(ACPI_ROOT_OBJECT, "_SB_");
        methodArgKind = MethodArgNone;
        strcpy(methodParamText, "0");
        monitorThreadStarter = DosCreateThread;
        key.Install();

        savedDirectory = std::filesystem::current_path();
        char pattern[] = "/tmp/orbisk_cmd_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        workDirectory = pattern;
        std::filesystem::current_path(workDirectory);
    }

    void TearDown() override {
        if (capturing) Output();
        // Monitors still waiting get their key and end before the machine goes.
        key.released = true;
        EXPECT_TRUE(WaitFor([] { return MonitorThreadsActive() == 0; }));
        PmClearResponder();
        if (hwndMethodsDlg) WinDestroyWindow(hwndMethodsDlg);
        if (hwndThrottleDlg) WinDestroyWindow(hwndThrottleDlg);
        hwndMethodsDlg = hwndThrottleDlg = NULLHANDLE;
        if (hwndFrame) WinDestroyWindow(hwndFrame);
        PmProcessPending();
        KbdSetTestSource({}, {});
        ResetStore(&store);
        kovra::Install(std::make_unique<kovra::Machine>());
        if (runLog) fclose(runLog);
        SetRunLog(stdout);
        std::filesystem::current_path(savedDirectory);
        std::filesystem::remove_all(workDirectory);
    }

    // Scan the machine into the store, as a live start does, and open the
    // window. A hidden window draws nothing: Qt fills large areas on worker
    // threads that the thread checker cannot see synchronised.
    void Open(bool readOnly = false, bool visible = true) {
        ACPI_DEVICE_INFO root{};
        root.Type = ROOT_TYPE;
        memcpy(root.Name, "ROOT", 4);
        ASSERT_EQ(AddRecord(&store, &root, 0, ACPI_ROOT_OBJECT), 0);
        ReplaceDescription(&store.records[0], "ROOT", 4);
        runLog = fopen("/dev/null", "w");
        SetRunLog(runLog);
        StartConsoleCapture();
        ScanNamespace();
        TakeConsoleCapture();
        store.readOnly = readOnly ? 1 : 0;

        ULONG flags = FCF_TITLEBAR | FCF_SYSMENU | FCF_MENU | FCF_SIZEBORDER | FCF_MINMAX |
                      FCF_SHELLPOSITION | FCF_ICON | FCF_ACCELTABLE;
        hwndFrame =
            WinCreateStdWindow(HWND_DESKTOP, visible ? WS_VISIBLE : 0, &flags, "Orbisk_container",
                               "", 0, NULLHANDLE, ID_MAIN_RESOURCES, &hwndClient);
        ASSERT_NE(hwndFrame, NULLHANDLE);
        data = static_cast<MainWindowData *>(WinQueryWindowPtr(hwndClient, QWL_USER));
        ASSERT_NE(data, nullptr);
    }

    int Index(const char *name) const {
        for (int i = 0; i < store.count; ++i)
            if (memcmp(store.records[i].info.Name, name, 4) == 0) return i;
        ADD_FAILURE() << "no record " << name;
        return 0;
    }
    NamespaceRecord *Record(const char *name) { return &store.records[Index(name)]; }
    ContainerRecord *Shown(const char *name) { return ShownRecord(Index(name)); }

    // The shown record of an object, by its path.
    ContainerRecord *ShownAt(const char *path) {
        for (int i = 0; i < store.count; ++i) {
            char text[PATH_SIZE];
            BuildObjectPath(&store.records[i], text);
            if (store.records[i].type != ROOT_TYPE && strcmp(text, path) == 0)
                return ShownRecord(i);
        }
        ADD_FAILURE() << "no record " << path;
        return nullptr;
    }

    void Capture() {
        StartConsoleCapture();
        capturing = true;
    }
    std::string Output() {
        capturing = false;
        return TakeConsoleCapture();
    }

    // What the context menu showed when it opened on a record (or empty space).
    struct MenuSeen {
        std::string executeText;
        bool executeDisabled = false;
        bool infoDisabled = false;
        int calls = 0;
    };
    // Right click, look at the menu, choose `choice` (0: nothing), and let
    // the posted command run.
    MenuSeen ContextMenu(ContainerRecord *shown, ULONG choice = 0,
                         const std::function<void()> &whileOpen = {}) {
        MenuSeen seen;
        PmResponder responder;
        responder.popupMenu = [&](HWND hwndMenu, HWND hwndOwner) -> ULONG {
            ++seen.calls;
            EXPECT_EQ(hwndOwner, hwndClient);
            EXPECT_EQ(hwndMenu, data->hwndPopup);
            char text[128] = "";
            WinSendMsg(hwndMenu, MM_QUERYITEMTEXT, MPFROM2SHORT(CMD_EXECUTE, sizeof text),
                       MPFROMP(text));
            seen.executeText = text;
            seen.executeDisabled = Disabled(hwndMenu, CMD_EXECUTE);
            seen.infoDisabled = Disabled(hwndMenu, CMD_GET_OBJECT_INFO);
            if (whileOpen) whileOpen();
            return choice;
        };
        PmSetResponder(responder);
        EXPECT_TRUE(PmContextMenu(data->hwndCnr, shown ? &shown->core : nullptr));
        PmProcessPending();
        PmClearResponder();
        return seen;
    }
    static bool Disabled(HWND hwndMenu, USHORT id) {
        return (LONGFROMMR(WinSendMsg(hwndMenu, MM_QUERYITEMATTR, MPFROM2SHORT(id, TRUE),
                                      MPFROMSHORT(MIA_DISABLED))) &
                MIA_DISABLED) != 0;
    }

    // A menu-bar command, as a user's choice of the item.
    void Choose(ULONG id) {
        EXPECT_TRUE(PmChooseMenuItem(hwndFrame, id));
        PmProcessPending();
    }

    static std::string Text(HWND hwnd) {
        char text[4096] = "";
        WinQueryWindowText(hwnd, sizeof text, text);
        return text;
    }
    static std::string ItemText(HWND hwndDlg, ULONG id) {
        char text[4096] = "";
        WinQueryDlgItemText(hwndDlg, id, sizeof text, text);
        return text;
    }
};
