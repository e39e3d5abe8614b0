// The About box and the program's alarm message boxes.
#include "src/ui/ui.h"

#include "src/about_texts.h"

#include <cstdio>
#include <cstdlib>
#include <strings.h>

char programCaption[CAPTION_SIZE];

namespace {

// Texts of the About box.
const char AboutTitle[] = "About";
const char AboutTitleRussian[] = "\x8E \xAF\xE0\xAE\xA3\xE0\xA0\xAC\xAC\xA5"; // code page 866
const char VersionText[] = ABOUT_VERSION_TEXT;
const char BuildDateText[] = ABOUT_BUILD_DATE_TEXT;
const char NoticeText[] = ABOUT_NOTICE_TEXT;
const char FurtherText[] = "";
const char DescriptionText[] = ABOUT_DESCRIPTION_TEXT;

} // namespace

MRESULT EXPENTRY AboutDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case WM_INITDLG: {
        // Only the whole value "ru_ru" selects Russian; "ru_RU.UTF-8" does not.
        const char *lang = getenv("LANG");
        bool russian = lang != nullptr && strcasecmp(lang, "ru_ru") == 0;
        WinSetWindowText(hwnd, russian ? AboutTitleRussian : AboutTitle);
        WinSetDlgItemText(hwnd, ID_ABOUT_TITLE, PROGRAM_TITLE);
        WinSetDlgItemText(hwnd, ID_ABOUT_VERSION, VersionText);
        WinSetDlgItemText(hwnd, ID_ABOUT_DATE, BuildDateText);
        WinSetDlgItemText(hwnd, ID_ABOUT_NOTICE, NoticeText);
        WinSetDlgItemText(hwnd, ID_ABOUT_FURTHER, FurtherText);
        WinSetDlgItemText(hwnd, ID_ABOUT_DESCRIPTION, DescriptionText);
        return MRFROMLONG(FALSE);
    }
    case WM_COMMAND:
        // Esc arrives as the cancel command and is swallowed: only OK closes the box.
        if (SHORT1FROMMP(mp1) == DID_OK) WinDismissDlg(hwnd, 1);
        return 0;
    }
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

ULONG AlarmMessageBox(const char *text, ULONG style) {
    WinAlarm(HWND_DESKTOP, WA_NOTE);
    return WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, text, programCaption, 256, style);
}
