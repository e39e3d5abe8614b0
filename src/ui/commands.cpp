// The command side of the main window: menu commands, the container's context
// menu and the monitor threads.
#include "src/ui/ui.h"

HWND hwndMethodsDlg = NULLHANDLE;
HWND hwndThrottleDlg = NULLHANDLE;

EvalChoice ChooseEvaluation(const NamespaceRecord *) {
    return EvalNone;
}

void SetSourceEmphasis(HWND, bool) {}

MRESULT MainWindowCommand(HWND hwnd, MainWindowData *, ULONG msg, MPARAM mp1, MPARAM mp2) {
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}
