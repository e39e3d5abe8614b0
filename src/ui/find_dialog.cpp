// The Find dialog: one line and "Find next" over the store; the hit gets
// the main window tree's cursor. It searches the store and evaluates nothing.
#include "src/eval/eval.h"
#include "src/source/source.h"
#include "src/ui/source_windows.h"
#include "src/ui/ui.h"

#include <string>

// Runs one modeless dialog over the namespace store. OpenFindDialog registers the template and
// loads it, or shows the dialog that is already open; FindDlgProc then turns the buttons' commands
// into FindNext or the end of the window. FindNext takes the typed text and a start index, asks
// FindNextRecord for the next match and has RevealRecord show it in the owner's container. The
// query, the last hit and the cursor after it are kept at file scope, so they outlive the dialog
// and a later Find carries on from them.
#define ID_FIND_DIALOG 23130
#define ID_FIND_NEXT DID_OK
#define ID_FIND_CLOSE DID_CANCEL
#define FIND_TEXT_LIMIT 255

HWND hwndFindDlg = NULLHANDLE;

namespace {

const DLGTITEM FindDialogItems[] = {
    // class, text, id, x, y, cx, cy, style
    {WC_STATIC, "Find:", -1, 8, 42, 28, 8, WS_VISIBLE | SS_TEXT | DT_LEFT | DT_VCENTER},
    {WC_ENTRYFIELD, "", ID_FIND_TEXT, 38, 41, 222, 10,
     WS_VISIBLE | WS_TABSTOP | WS_GROUP | ES_LEFT | ES_MARGIN | ES_AUTOSCROLL},
    {WC_STATIC, "", ID_FIND_NOTE, 8, 26, 252, 8, WS_VISIBLE | SS_TEXT | DT_LEFT | DT_VCENTER},
    {WC_BUTTON, "Find next", ID_FIND_NEXT, 8, 6, 56, 14,
     WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_PUSHBUTTON | BS_DEFAULT},
    {WC_BUTTON, "Close", ID_FIND_CLOSE, 70, 6, 56, 14, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON},
};

const DLGTEMPLATE FindDialogTemplate = {
    FCF_TITLEBAR | FCF_SYSMENU | FCF_DLGBORDER,         "Find", 60, 60, 268, 58, FindDialogItems,
    sizeof FindDialogItems / sizeof FindDialogItems[0],
};

// What the last Find left: the query, the hit, and where the cursor was
// then. A hit the window does not show leaves the cursor; the next Find
// goes on from the hit.
std::string lastQuery;
int lastHit = -1;
// -2 differs from the -1 that stands for no cursor, so the first Find starts at the cursor and not
// at lastHit.
int cursorAfter = -2;

HWND ContainerOf(HWND hwndDlg) {
    HWND owner = WinQueryWindow(hwndDlg, QW_OWNER);
    auto *data = static_cast<MainWindowData *>(WinQueryWindowPtr(owner, QWL_USER));
    return data ? data->hwndCnr : NULLHANDLE;
}

int CursoredIndex(HWND hwndCnr) {
    auto *record = static_cast<ContainerRecord *>(PVOIDFROMMR(WinSendMsg(
        hwndCnr, CM_QUERYRECORDEMPHASIS, MPFROMP(CMA_FIRST), MPFROMSHORT(CRA_CURSORED))));
    return record ? record->storeIndex : -1;
}

void FindNext(HWND hwnd) {
    // The entry field is limited to the same 255 characters; the extra byte holds the terminating
    // null.
    char text[FIND_TEXT_LIMIT + 1] = "";
    WinQueryDlgItemText(hwnd, ID_FIND_TEXT, sizeof text, text);
    lastQuery = text;
    HWND hwndCnr = ContainerOf(hwnd);
    int cursor = CursoredIndex(hwndCnr);
    // An unmoved cursor means that the search goes on from the last hit. With the cursor on 5 and
    // an unshown hit at 9, cursorAfter is 5, so the next Find starts from 9; if the user moves to
    // 12, it starts from 12.
    int from = cursor == cursorAfter ? lastHit : cursor;
    int found = -1;
    NamespaceStore &store = TheStore();
    int result = FindNextRecord(&store, PrepareFind(text), from, &found);
    std::string note;
    if (result == FIND_FOUND || result == FIND_WRAPPED) {
        std::string path = RecordPath(&store.records[found]);
        note = result == FIND_WRAPPED ? FindLine(result, text) + ": " + path : path;
        if (!RevealRecord(hwndCnr, found)) note += " (the window does not show it)";
        lastHit = found;
        // Read after RevealRecord, which may have moved the cursor; an earlier value would make
        // the next Find take that move for the user's.
        cursorAfter = CursoredIndex(hwndCnr);
    } else {
        note = FindLine(result, text);
    }
    WinSetDlgItemText(hwnd, ID_FIND_NOTE, note.c_str());
}

MRESULT EXPENTRY FindDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case WM_INITDLG:
        WinSendDlgItemMsg(hwnd, ID_FIND_TEXT, EM_SETTEXTLIMIT, MPFROMSHORT(FIND_TEXT_LIMIT),
                          MPVOID);
        WinSetDlgItemText(hwnd, ID_FIND_TEXT, lastQuery.c_str());
        return MRFROMLONG(FALSE);
    case WM_COMMAND:
        switch (SHORT1FROMMP(mp1)) {
        case ID_FIND_NEXT:
            FindNext(hwnd);
            break;
        case ID_FIND_CLOSE:
            WinDestroyWindow(hwnd);
            hwndFindDlg = NULLHANDLE;
            break;
        }
        return 0;
    }
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

} // namespace

void OpenFindDialog(HWND owner) {
    if (hwndFindDlg != NULLHANDLE) {
        WinShowWindow(hwndFindDlg, TRUE);
        return;
    }
    PmRegisterDialog(ID_FIND_DIALOG, &FindDialogTemplate);
    hwndFindDlg = WinLoadDlg(HWND_DESKTOP, owner, FindDlgProc, NULLHANDLE, ID_FIND_DIALOG, nullptr);
}
