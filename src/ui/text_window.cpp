// Text windows of the inspector's kind: a frame of its own around a
// read-only multi-line field in a fixed-pitch font.
#include "src/ui/source_windows.h"

#include <memory>
#include <utility>

namespace {

#define TEXT_WINDOW_CLASS "Orbisk_text"
#define ID_TEXT_FIELD 23120
#define REFRESH_TIMER 1
#define REFRESH_EVERY 250 // ms

struct TextWindowData {
    HWND field = NULLHANDLE;
    std::function<bool(std::string *)> refresh;
    std::string shown;
};

HWND lastFrame = NULLHANDLE;

TextWindowData *DataOf(HWND hwnd) {
    return static_cast<TextWindowData *>(WinQueryWindowPtr(hwnd, QWL_USER));
}

void Show(TextWindowData *data, std::string text) {
    if (text == data->shown) return;
    data->shown = std::move(text);
    WinSetWindowText(data->field, data->shown.c_str());
}

// Asks for the text again; the timer stops once it is final.
void Refresh(HWND hwnd) {
    TextWindowData *data = DataOf(hwnd);
    if (!data || !data->refresh) return;
    std::string text;
    bool final = data->refresh(&text);
    Show(data, std::move(text));
    if (final) {
        WinStopTimer(0, hwnd, REFRESH_TIMER);
        data->refresh = nullptr;
    }
}

MRESULT EXPENTRY TextWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case WM_CREATE: {
        auto *data = new TextWindowData;
        data->field = WinCreateWindow(
            hwnd, WC_MLE, "", WS_VISIBLE | WS_TABSTOP | MLS_READONLY | MLS_VSCROLL | MLS_HSCROLL, 0,
            0, 0, 0, hwnd, HWND_TOP, ID_TEXT_FIELD, nullptr, nullptr);
        if (data->field == NULLHANDLE) {
            delete data;
            return MRFROMLONG(TRUE);
        }
        char font[] = "10.Courier";
        WinSetPresParam(data->field, PP_FONTNAMESIZE, sizeof font, font);
        WinSetWindowPtr(hwnd, QWL_USER, data);
        return MRFROMLONG(FALSE);
    }
    case WM_SIZE:
        if (TextWindowData *data = DataOf(hwnd))
            WinSetWindowPos(data->field, NULLHANDLE, 0, 0, SHORT1FROMMP(mp2), SHORT2FROMMP(mp2),
                            SWP_MOVE | SWP_SIZE);
        return 0;
    case WM_TIMER:
        if (SHORT1FROMMP(mp1) == REFRESH_TIMER) Refresh(hwnd);
        return 0;
    case WM_CLOSE:
        WinDestroyWindow(WinQueryWindow(hwnd, QW_PARENT));
        return 0;
    case WM_DESTROY:
        if (WinQueryWindow(hwnd, QW_PARENT) == lastFrame) lastFrame = NULLHANDLE;
        delete DataOf(hwnd);
        WinSetWindowPtr(hwnd, QWL_USER, nullptr);
        return 0;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

} // namespace

HWND OpenLiveTextWindow(HWND, const char *title, std::function<bool(std::string *text)> refresh) {
    // On every opening: registering again only replaces the class.
    WinRegisterClass(0, TEXT_WINDOW_CLASS, TextWindowProc, CS_SIZEREDRAW, 4);
    ULONG flags = FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER | FCF_MINMAX | FCF_SHELLPOSITION;
    HWND client = NULLHANDLE;
    HWND frame = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &flags, TEXT_WINDOW_CLASS, title, 0,
                                    NULLHANDLE, 0, &client);
    if (frame == NULLHANDLE) return NULLHANDLE;
    TextWindowData *data = DataOf(client);
    data->refresh = std::move(refresh);
    std::string text;
    if (data->refresh && !data->refresh(&text)) {
        WinStartTimer(0, client, REFRESH_TIMER, REFRESH_EVERY);
    } else {
        data->refresh = nullptr;
    }
    Show(data, std::move(text));
    lastFrame = frame;
    return frame;
}

HWND LastTextWindow() {
    return lastFrame;
}

HWND OpenTextWindow(HWND owner, const char *title, const std::string &text) {
    return OpenLiveTextWindow(owner, title, [text](std::string *out) {
        *out = text;
        return true;
    });
}

HWND TextWindowField(HWND hwndFrame) {
    TextWindowData *data = DataOf(WinWindowFromID(hwndFrame, FID_CLIENT));
    return data ? data->field : NULLHANDLE;
}
