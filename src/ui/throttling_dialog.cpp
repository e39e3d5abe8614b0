// The throttling dialog: the processors' throttling, polled once a second,
// and a desired percentage to set on all of them.
#include "src/diag/diag.h"
#include "src/ui/ui.h"

#include <cstdio>
#include <cstdlib>

#define ID_THROTTLE_OK DID_OK
#define ID_THROTTLE_DISMISS DID_CANCEL
#define ID_THROTTLE_CURRENT 23051
#define ID_THROTTLE_DESIRED 23052
#define ID_THROTTLE_SET 23053
#define ID_THROTTLE_MINIMUM 23057

#define THROTTLE_TIMER 1
#define THROTTLE_POLL_MS 1000
#define DESIRED_TEXT_SIZE 256

namespace {

// Template 23050, in template order; dialog units from the bottom left.
const DLGTITEM ThrottlingDialogItems[] = {
    // class, text, id, x, y, cx, cy, style
    {WC_BUTTON, "OK", ID_THROTTLE_OK, 72, 5, 38, 12,
     WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_PUSHBUTTON | BS_DEFAULT},
    {WC_STATIC, "Current Throtting:", -1, 5, 36, 74, 8, WS_VISIBLE | SS_TEXT | DT_LEFT | DT_TOP},
    {WC_STATIC, "100", ID_THROTTLE_CURRENT, 84, 36, 83, 8, WS_VISIBLE | SS_TEXT | DT_LEFT | DT_TOP},
    {WC_ENTRYFIELD, "100", ID_THROTTLE_DESIRED, 85, 51, 30, 10,
     WS_VISIBLE | WS_TABSTOP | WS_GROUP | ES_LEFT | ES_MARGIN | ES_AUTOSCROLL},
    {WC_STATIC, "Desired Throtting:", -1, 5, 52, 74, 8, WS_VISIBLE | SS_TEXT | DT_LEFT | DT_TOP},
    {WC_BUTTON, "Set", ID_THROTTLE_SET, 132, 50, 38, 12, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON},
    {WC_STATIC, "", ID_THROTTLE_MINIMUM, 83, 24, 85, 8, WS_VISIBLE | SS_TEXT | DT_LEFT | DT_TOP},
};

const DLGTEMPLATE ThrottlingDialogTemplate = {
    FCF_TITLEBAR | FCF_SYSMENU | FCF_DLGBORDER,
    "Throtting test",
    74,
    80,
    180,
    71,
    ThrottlingDialogItems,
    sizeof ThrottlingDialogItems / sizeof ThrottlingDialogItems[0],
};

void Poll(HWND hwnd) {
    char summary[THROTTLING_SUMMARY_SIZE] = "";
    char minimum[THROTTLING_MINIMUM_SIZE] = "";
    ReadThrottling(&TheStore(), summary, minimum);
    WinSetDlgItemText(hwnd, ID_THROTTLE_CURRENT, summary);
    WinSetDlgItemText(hwnd, ID_THROTTLE_MINIMUM, minimum);
}

// Decimal, 0x hexadecimal or leading-0 octal; unreadable text counts as 0.
// A value outside 0 to 100 is clamped, and the field shows what was set.
void SetDesired(HWND hwnd) {
    char text[DESIRED_TEXT_SIZE] = "";
    WinQueryDlgItemText(hwnd, ID_THROTTLE_DESIRED, DESIRED_TEXT_SIZE, text);
    long percent = strtol(text, nullptr, 0);
    if (percent < 0) {
        percent = 0;
        WinSetDlgItemText(hwnd, ID_THROTTLE_DESIRED, "0");
    } else if (percent > 100) {
        percent = 100;
        WinSetDlgItemText(hwnd, ID_THROTTLE_DESIRED, "100");
    }
    ApplyThrottling(&TheStore(), static_cast<int>(percent));
}

void Close(HWND hwnd) {
    WinStopTimer(NULLHANDLE, hwnd, THROTTLE_TIMER);
    WinDestroyWindow(hwnd);
    hwndThrottleDlg = NULLHANDLE;
}

} // namespace

void RegisterThrottlingDialogResources() {
    PmRegisterDialog(ID_THROTTLING_DIALOG, &ThrottlingDialogTemplate);
}

MRESULT EXPENTRY ThrottlingDialog(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case WM_INITDLG:
        // The placeholder shows until the first poll.
        WinSetDlgItemText(hwnd, ID_THROTTLE_CURRENT, "123456");
        WinSetDlgItemText(hwnd, ID_THROTTLE_DESIRED, "100");
        WinStartTimer(NULLHANDLE, hwnd, THROTTLE_TIMER, THROTTLE_POLL_MS);
        return MRFROMLONG(FALSE);
    case WM_TIMER:
        if (SHORT1FROMMP(mp1) == THROTTLE_TIMER) {
            Poll(hwnd);
            return 0;
        }
        break;
    case WM_COMMAND:
        switch (SHORT1FROMMP(mp1)) {
        case ID_THROTTLE_SET:
            SetDesired(hwnd);
            break;
        case ID_THROTTLE_OK:
        case ID_THROTTLE_DISMISS:
            Close(hwnd);
            break;
        }
        return 0;
    }
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}
