// The Methods dialog: runs one object with no argument or one argument of a
// chosen kind and stacks the reports in its result box.
#include "src/ui/ui.h"

void RegisterMethodsDialogResources() {}

MRESULT EXPENTRY MethodsDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}
