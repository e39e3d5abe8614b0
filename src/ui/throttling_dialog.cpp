// The throttling dialog: the processors' throttling, polled once a second,
// and a desired percentage to set.
#include "src/ui/ui.h"

void RegisterThrottlingDialogResources() {}

MRESULT EXPENTRY ThrottlingDialog(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}
