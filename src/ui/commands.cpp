// The command side of the main window: menu commands, the container's context
// menu and the monitor threads.
#include "src/ui/commands.h"

#include "platform/os2/os2.h"
#include "src/diag/diag.h"
#include "src/eval/eval.h"
#include "src/namespace/namespace.h"
#include "src/ui/inspector.h"
#include "src/ui/ui.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// OpenModelessDialog fills these two handles and takes one that is not null as a dialog already
// open.
HWND hwndMethodsDlg = NULLHANDLE;
HWND hwndThrottleDlg = NULLHANDLE;

// A replaceable starter must return 0 for success, as StartMonitor takes any other value as a
// failed start.
int (*monitorThreadStarter)(void (*body)(), uint32_t stackSize) = DosCreateThread;

namespace {

// The Execute item's text for each choice; %i is the record's store index.
const char *const ExecuteItemTexts[] = {
    /* EvalNone    */ "nothing to do",
    /* EvalInteger */ "Get ~Integer for item id %i",
    /* EvalString  */ "Get ~String for item id %i",
    /* EvalBuffer  */ "Get ~Buffer for item id %i",
    /* EvalPackage */ "Evaluate ~Package for item id %i",
    /* EvalMethod  */ "Evaluate ~Method for item id %i",
};

#define REFRESH_SIZE 256 // a refreshed tree text, limit 255

// Monitors started and not yet ended. StartMonitor raises it, and the thread itself lowers it when
// its monitor returns.
std::atomic<int> activeMonitorThreads{0};

void TimerThread() {
    TimerMonitor();
    activeMonitorThreads.fetch_sub(1);
}

void ThermalThread() {
    ThermalMonitor();
    activeMonitorThreads.fetch_sub(1);
}

// The window does not keep the thread: the monitor ends on its own key.
void StartMonitor(void (*body)(), const char *name) {
    // Counted before the start, because a monitor that ended at once could otherwise lower the
    // count before it was raised.
    activeMonitorThreads.fetch_add(1);
    int rc = monitorThreadStarter(body, MONITOR_STACK_SIZE);
    if (rc != 0) {
        // The thread's body did not run, so its own decrement will not come.
        activeMonitorThreads.fetch_sub(1);
        printf("Cannot start the %s monitor: thread start failed rc=%d\n", name, rc);
        fflush(stdout);
    }
}

// Null for an index outside the store. The pointer is good until AddRecord next grows the array,
// so callers look it up again from the index.
NamespaceRecord *StoreRecordAt(int32_t index) {
    NamespaceStore &store = TheStore();
    if (index < 0 || index >= store.count) return nullptr;
    return &store.records[index];
}

void OpenModelessDialog(HWND hwnd, MainWindowData *data, HWND *hwndDlg, ULONG idDlg, PFNWP proc) {
    if (*hwndDlg != NULLHANDLE) return;
    // params lives on this stack. WinLoadDlg delivers it with WM_INITDLG before returning, so the
    // dialog must copy what it needs then and not keep the pointer.
    DlgCreateParams params{data->contextChoice, data->contextIndex};
    *hwndDlg = WinLoadDlg(HWND_DESKTOP, hwnd, proc, NULLHANDLE, idDlg, &params);
}

// An integer read prints its report, then the record shows a fresh description.
void RefreshAfterIntegerRead(MainWindowData *data, NamespaceRecord *record) {
    uint32_t valuePair[2] = {0, 0};
    GetInt(record, valuePair, nullptr);

    // The zeroed array and the limit of 255 leave the last byte as a terminator for strdup.
    char text[REFRESH_SIZE] = {};
    DescribeObject(record, text, REFRESH_SIZE - 1);

    // The store's record may have no counterpart in the container; then there is no text to
    // refresh.
    ContainerRecord *shown = ShownRecord(data->contextIndex);
    if (!shown) return;
    char *copy = strdup(text);
    if (!copy) return; // the old text stays shown
    // pszTree is a heap block the record owns. It is freed only once the copy exists, so the
    // container is not left with a dangling text.
    free(shown->core.pszTree);
    shown->core.pszTree = copy;
    // The message takes an array of record pointers, here of one, and makes the container measure
    // and draw the new text.
    PRECORDCORE records[1] = {&shown->core};
    WinSendMsg(data->hwndCnr, CM_INVALIDATERECORD, MPFROMP(records),
               MPFROM2SHORT(1, CMA_TEXTCHANGED));
}

// Acts on the choice and index OpenContextMenu saved, since the command message carries neither.
// Integer, string and buffer objects are read at once; packages and methods open the same dialog,
// which gets the choice in its parameters.
void Execute(HWND hwnd, MainWindowData *data) {
    NamespaceRecord *record = StoreRecordAt(data->contextIndex);
    if (!record) return;
    switch (data->contextChoice) {
    case EvalInteger:
        RefreshAfterIntegerRead(data, record);
        break;
    case EvalString:
        GetString(record, nullptr, 0);
        break;
    case EvalBuffer:
        GetBuffer(record);
        break;
    case EvalPackage:
    case EvalMethod:
        OpenModelessDialog(hwnd, data, &hwndMethodsDlg, ID_METHODS_DIALOG, MethodsDlgProc);
        break;
    case EvalNone:
        break;
    }
}

// Works for records with no evaluation too, because OpenContextMenu saves the index before it
// makes the choice.
void GetObjectInfo(MainWindowData *data) {
    NamespaceRecord *record = StoreRecordAt(data->contextIndex);
    if (!record) return;
    if (record->type == ACPI_TYPE_PACKAGE)
        GetPackage(record);
    else
        ShowObjectInfo(record);
}

MRESULT Command(HWND hwnd, MainWindowData *data, ULONG msg, MPARAM mp1, MPARAM mp2) {
    // The Inspect menu's commands are commands only where it is shown.
    if (data->inspectMenu && InspectCommand(hwnd, data->hwndCnr, SHORT1FROMMP(mp1))) return 0;
    switch (SHORT1FROMMP(mp1)) {
    case CMD_EXIT:
        // Posted, not sent, so this command is finished before the window handles the close.
        WinPostMsg(hwnd, WM_CLOSE, MPVOID, MPVOID);
        return 0;
    case CMD_EXECUTE:
        Execute(hwnd, data);
        return 0;
    case CMD_GET_OBJECT_INFO:
        GetObjectInfo(data);
        return 0;
    case CMD_BATTERY_INFO:
        BatteryTest();
        return 0;
    case CMD_TIMER_TEST:
        StartMonitor(TimerThread, "timer");
        return 0;
    case CMD_THROTTLING_TEST:
        OpenModelessDialog(hwnd, data, &hwndThrottleDlg, ID_THROTTLING_DIALOG, ThrottlingDialog);
        return 0;
    case CMD_THERMAL_TEST:
        StartMonitor(ThermalThread, "thermal");
        return 0;
    // The two help items that are not help, the items no menu enables, and
    // any command the window does not know: the About box, then default processing.
    case CMD_KEYS_HELP:
    case CMD_PRODUCT_INFO:
    case CMD_CONTINUE:
    case CMD_READ:
    case CMD_SAVE_AS:
    case CMD_RUN_TEST:
    case CMD_SORT_BY_WHAT:
    default:
        // The box is modal, so default processing follows only after the user has closed it.
        WinDlgBox(HWND_DESKTOP, hwnd, AboutDlgProc, NULLHANDLE, ID_ABOUT_DIALOG, nullptr);
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

// The menu applies to the record under the pointer, or to all selected
// records when that one is among them; Execute acts on the one under it.
void OpenContextMenu(HWND hwnd, MainWindowData *data, ContainerRecord *shown) {
    // Stays EvalNone when the menu is opened over empty space, which leads to the disabled Execute
    // item below.
    EvalChoice choice = EvalNone;
    if (shown) {
        data->contextIndex = shown->storeIndex;
        if (shown->core.flRecordAttr & CRA_SELECTED) {
            // The record is part of the selection, so every selected record gets the source mark;
            // otherwise only this one does.
            SetSourceEmphasis(data->hwndCnr, true);
        } else {
            WinSendMsg(data->hwndCnr, CM_SETRECORDEMPHASIS, MPFROMP(&shown->core),
                       MPFROM2SHORT(TRUE, CRA_SOURCE));
            // Mirrors the container's mark in the record; SetSourceEmphasis clears it with the
            // mark.
            shown->sourceEmphasis = 1;
        }
        NamespaceRecord *record = StoreRecordAt(shown->storeIndex);
        if (record) choice = ChooseEvaluation(record);
        // A null record addresses the container itself. cnrEmphasis makes EndContextMenu take this
        // mark off again.
        WinSendMsg(data->hwndCnr, CM_SETRECORDEMPHASIS, MPVOID, MPFROM2SHORT(TRUE, CRA_SOURCE));
        data->cnrEmphasis = 1;
    }

    if (choice == EvalNone) {
        data->contextChoice = EvalNone;
        WinSendMsg(data->hwndPopup, MM_SETITEMTEXT, MPFROMSHORT(CMD_EXECUTE),
                   MPFROMP(ExecuteItemTexts[EvalNone]));
        WinEnableMenuItem(data->hwndPopup, CMD_EXECUTE, FALSE);
        // A loaded snapshot's handles name nothing here; nothing enables it again.
        if (TheStore().readOnly) WinEnableMenuItem(data->hwndPopup, CMD_GET_OBJECT_INFO, FALSE);
    } else {
        // shown is not null here, since choice changes only inside the block above. Item 12 with
        // EvalInteger gives "Get ~Integer for item id 12"; the longest text, with a ten-digit
        // index, takes 40 characters.
        char text[64];
        snprintf(text, sizeof text, ExecuteItemTexts[choice], shown->storeIndex);
        data->contextChoice = choice;
        data->contextIndex = shown->storeIndex;
        WinSendMsg(data->hwndPopup, MM_SETITEMTEXT, MPFROMSHORT(CMD_EXECUTE), MPFROMP(text));
        // Needed each time, because an earlier opening may have disabled the item.
        WinEnableMenuItem(data->hwndPopup, CMD_EXECUTE, TRUE);
    }

    POINTL pointer{0, 0};
    WinQueryPointerPos(HWND_DESKTOP, &pointer);
    // The pointer position comes in desktop coordinates, while WinPopupMenu wants them relative to
    // its parent, here the main window.
    WinMapWindowPoints(HWND_DESKTOP, hwnd, &pointer, 1);
    WinPopupMenu(hwnd, hwnd, data->hwndPopup, pointer.x, pointer.y, 0,
                 PU_HCONSTRAIN | PU_VCONSTRAIN | PU_MOUSEBUTTON1 | PU_MOUSEBUTTON2 | PU_KEYBOARD);
}

// Undoes the marks of OpenContextMenu. The container's own mark is removed only if it was set; the
// records' marks are cleared in both cases.
void EndContextMenu(MainWindowData *data) {
    if (data->cnrEmphasis) {
        WinSendMsg(data->hwndCnr, CM_SETRECORDEMPHASIS, MPVOID, MPFROM2SHORT(FALSE, CRA_SOURCE));
        SetSourceEmphasis(data->hwndCnr, false);
        data->cnrEmphasis = 0;
    } else {
        SetSourceEmphasis(data->hwndCnr, false);
    }
}

} // namespace

int MonitorThreadsActive() {
    return activeMonitorThreads.load();
}

// OpenContextMenu uses the result both to pick the Execute text and to decide whether the item is
// enabled. A read-only store allows no evaluation; a record without a store is judged by its type
// alone.
EvalChoice ChooseEvaluation(const NamespaceRecord *record) {
    if (record->store && record->store->readOnly) return EvalNone;
    switch (record->type) {
    case ACPI_TYPE_INTEGER:
        return EvalInteger;
    case ACPI_TYPE_STRING:
        return EvalString;
    case ACPI_TYPE_BUFFER:
        return EvalBuffer;
    case ACPI_TYPE_PACKAGE:
        return EvalPackage;
    default:
        // Any object, field units and the named objects up to thermal zones run as methods.
        if (record->type == ACPI_TYPE_ANY ||
            (record->type >= ACPI_TYPE_FIELD_UNIT && record->type <= ACPI_TYPE_THERMAL))
            return EvalMethod;
        return EvalNone;
    }
}

void SetSourceEmphasis(HWND hwndCnr, bool on) {
    // Switching on walks the selected records and marks them; switching off walks the records that
    // carry the mark, whatever the selection is by then.
    USHORT wanted = on ? CRA_SELECTED : CRA_SOURCE;
    MPARAM after = MPFROMLONG(CMA_FIRST);
    for (;;) {
        ContainerRecord *shown = static_cast<ContainerRecord *>(
            PVOIDFROMMR(WinSendMsg(hwndCnr, CM_QUERYRECORDEMPHASIS, after, MPFROMSHORT(wanted))));
        // Null means no further record, and -1 is the container's error reply; either ends the
        // walk.
        if (!shown || shown == reinterpret_cast<ContainerRecord *>(-1)) break;
        WinSendMsg(hwndCnr, CM_SETRECORDEMPHASIS, MPFROMP(&shown->core),
                   MPFROM2SHORT(on ? TRUE : FALSE, CRA_SOURCE));
        shown->sourceEmphasis = on ? 1 : 0;
        // The next query goes on behind this record. Starting from CMA_FIRST again would find the
        // same selected record without end when switching on.
        after = MPFROMP(&shown->core);
    }
}

// Handled messages return 0 or Command's result; the rest go to default processing. The context
// menu's life runs through here: CN_CONTEXTMENU marks the records and opens it, WM_COMMAND runs
// the item chosen, and WM_MENUEND removes the marks.
MRESULT MainWindowCommand(HWND hwnd, MainWindowData *data, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case WM_COMMAND:
        return Command(hwnd, data, msg, mp1, mp2);
    case WM_CONTROL:
        if (SHORT1FROMMP(mp1) == ID_CONTAINER && SHORT2FROMMP(mp1) == CN_CONTEXTMENU) {
            // mp2 is the record under the pointer, or null over empty space, which OpenContextMenu
            // accepts.
            OpenContextMenu(hwnd, data, static_cast<ContainerRecord *>(PVOIDFROMMP(mp2)));
            return 0;
        }
        break;
    case WM_MENUEND:
        // Other menus end with this message too; theirs goes to default processing and leaves the
        // marks alone.
        if (SHORT1FROMMP(mp1) == FID_MENU) {
            EndContextMenu(data);
            return 0;
        }
        break;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}
