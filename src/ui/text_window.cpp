// Text windows of the inspector's kind: a frame of its own around a
// read-only multi-line field in a fixed-pitch font.
#include "src/ui/source_windows.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace {

#define TEXT_WINDOW_CLASS "Orbisk_text"
#define ID_TEXT_FIELD 23137
#define REFRESH_TIMER 1
#define REFRESH_EVERY 250 // ms

// The frame's size in characters of the fixed-pitch font: the text's, within these.
#define WIDEST_TEXT 160
#define LONGEST_TEXT 60
#define NARROWEST_TEXT 64
#define SHORTEST_TEXT 12

// One per window, kept in the client's window word from WM_CREATE until WM_DESTROY deletes it. The
// frame handle is filled in only once WinCreateStdWindow has returned.
struct TextWindowData {
    HWND frame = NULLHANDLE;
    HWND field = NULLHANDLE;
    // Fills in the current text and returns true when that text is final; empty from then on.
    std::function<bool(std::string *)> refresh;
    std::string shown;
    bool sized = false; // to its final text, once
};

// Frame of the window opened last. Destroying that window clears it; it does not go back to an
// earlier window that is still open.
HWND lastFrame = NULLHANDLE;

TextWindowData *DataOf(HWND hwnd) {
    return static_cast<TextWindowData *>(WinQueryWindowPtr(hwnd, QWL_USER));
}

// A text equal to the one shown leaves the field untouched, so polling four times a second does
// not keep resetting what the user is reading.
void Show(TextWindowData *data, std::string text) {
    if (text == data->shown) return;
    data->shown = std::move(text);
    WinSetWindowText(data->field, data->shown.c_str());
}

void SizeToText(TextWindowData *data) {
    SizeFrameToText(data->frame, data->field, data->shown, 0);
    data->sized = true;
}

// Asks for the text again; the timer stops once it is final.
void Refresh(HWND hwnd) {
    TextWindowData *data = DataOf(hwnd);
    // A timer message that arrives after the final text finds refresh empty and ends here.
    if (!data || !data->refresh) return;
    std::string text;
    bool final = data->refresh(&text);
    Show(data, std::move(text));
    if (final) {
        WinStopTimer(0, hwnd, REFRESH_TIMER);
        // Dropped only after the call has returned; this also frees whatever the function
        // captured.
        data->refresh = nullptr;
        if (!data->sized) SizeToText(data);
    }
}

MRESULT EXPENTRY TextWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case WM_CREATE: {
        auto *data = new TextWindowData;
        data->field = WinCreateWindow(
            hwnd, WC_MLE, "", WS_VISIBLE | WS_TABSTOP | MLS_READONLY | MLS_VSCROLL | MLS_HSCROLL, 0,
            0, 0, 0, hwnd, HWND_TOP, ID_TEXT_FIELD, nullptr, nullptr);
        // TRUE from WM_CREATE makes the window creation fail. The data is not yet in the window
        // word, so it has to be freed here.
        if (data->field == NULLHANDLE) {
            delete data;
            return MRFROMLONG(TRUE);
        }
        SetFixedPitchFont(data->field);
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
        // Closing destroys the frame; the client goes with it as its child and frees its data in
        // WM_DESTROY.
        WinDestroyWindow(WinQueryWindow(hwnd, QW_PARENT));
        return 0;
    case WM_DESTROY:
        if (WinQueryWindow(hwnd, QW_PARENT) == lastFrame) lastFrame = NULLHANDLE;
        delete DataOf(hwnd);
        // DataOf gives null for any later message, which the handlers check for.
        WinSetWindowPtr(hwnd, QWL_USER, nullptr);
        return 0;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

} // namespace

// The first text is fetched before returning. If it is final, the frame is sized to it and no
// timer starts; otherwise the frame keeps its initial size until Refresh gets the final text. An
// empty refresh counts as final with an empty text.
HWND OpenLiveTextWindow(HWND, const char *title, std::function<bool(std::string *text)> refresh) {
    // On every opening: registering again only replaces the class.
    WinRegisterClass(0, TEXT_WINDOW_CLASS, TextWindowProc, CS_SIZEREDRAW, 4);
    ULONG flags = FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER | FCF_MINMAX | FCF_SHELLPOSITION;
    HWND client = NULLHANDLE;
    HWND frame = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &flags, TEXT_WINDOW_CLASS, title, 0,
                                    NULLHANDLE, 0, &client);
    if (frame == NULLHANDLE) return NULLHANDLE;
    TextWindowData *data = DataOf(client);
    data->frame = frame;
    data->refresh = std::move(refresh);
    std::string text;
    bool final = !data->refresh || data->refresh(&text);
    Show(data, std::move(text));
    if (final) {
        data->refresh = nullptr;
        SizeToText(data);
    } else {
        WinStartTimer(0, client, REFRESH_TIMER, REFRESH_EVERY);
    }
    lastFrame = frame;
    return frame;
}

HWND LastTextWindow() {
    return lastFrame;
}

HWND OpenTextWindow(HWND owner, const char *title, const std::string &text) {
    // The text is captured by value, so the caller's string need not outlive the call.
    return OpenLiveTextWindow(owner, title, [text](std::string *out) {
        *out = text;
        return true;
    });
}

HWND TextWindowField(HWND hwndFrame) {
    TextWindowData *data = DataOf(WinWindowFromID(hwndFrame, FID_CLIENT));
    return data ? data->field : NULLHANDLE;
}

void SetFixedPitchFont(HWND window) {
    char font[] = "10.Courier";
    WinSetPresParam(window, PP_FONTNAMESIZE, sizeof font, font);
}

FONTMETRICS FieldMetrics(HWND field) {
    FONTMETRICS metrics{};
    HPS hps = WinGetPS(field);
    // Without usable metrics an 8 by 16 cell stands in, so the sizes computed from it stay
    // positive.
    if (!GpiQueryFontMetrics(hps, sizeof metrics, &metrics) || metrics.lAveCharWidth <= 0 ||
        metrics.lMaxBaselineExt <= 0) {
        metrics.lAveCharWidth = 8;
        metrics.lMaxBaselineExt = 16;
    }
    WinReleasePS(hps);
    return metrics;
}

void SizeFrameToText(HWND frame, HWND field, const std::string &text, LONG below) {
    size_t lines = 0, widest = 0, width = 0;
    for (char c : text) {
        if (c == '\n') {
            ++lines;
            widest = std::max(widest, width);
            width = 0;
        } else {
            ++width;
        }
    }
    // The last line may have no newline, so its width is counted here.
    widest = std::max(widest, width);
    FONTMETRICS metrics = FieldMetrics(field);
    LONG columns = static_cast<LONG>(std::clamp<size_t>(widest + 2, NARROWEST_TEXT, WIDEST_TEXT));
    LONG rows = static_cast<LONG>(std::clamp<size_t>(lines + 1, SHORTEST_TEXT, LONGEST_TEXT));
    const LONG scrollBar = 24, margins = 12; // the field's scroll bars and document margin
    LONG cx = columns * metrics.lAveCharWidth + scrollBar + margins;
    LONG cy =
        rows * (metrics.lMaxBaselineExt + metrics.lExternalLeading) + scrollBar + margins + below;
    // At most nine tenths of the full-screen area, so long texts scroll instead of outgrowing the
    // screen.
    cx = std::min(cx, WinQuerySysValue(HWND_DESKTOP, SV_CXFULLSCREEN) * 9 / 10);
    cy = std::min(cy, WinQuerySysValue(HWND_DESKTOP, SV_CYFULLSCREEN) * 9 / 10);
    WinSetWindowPos(frame, NULLHANDLE, 0, 0, cx, cy, SWP_SIZE);
}
