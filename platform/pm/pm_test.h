// Test seam of the window layer: answers boxes, modal dialogs and popup
// menus without blocking, and lets tests look at what the layer drew and
// recorded. The program itself never includes this header; its functions
// are the library pm_test_seam (seam/pm_test.cpp), which only the tests and
// benchmarks link. The layer's own files know PmResponder alone.
#pragma once

#include "platform/pm/pm.h"

#include <functional>
#include <string>
#include <vector>

class QWidget;

// Answers in place of the user. An empty function leaves that kind to the
// default answer: message boxes give their first button (MBID_OK or
// MBID_ENTER ...), dialogs are left to the caller, popup menus choose nothing.
struct PmResponder {
    // Gets the text, caption (code page 866) and style; gives the MBID_...
    std::function<ULONG(const char *text, const char *caption, ULONG style)> messageBox;
    // Called once for a modal dialog after WM_INITDLG; may send it messages,
    // press keys or dismiss it. What it posted is then handled as the
    // dialog's loop would; a dialog still open after that is dismissed with
    // DID_ERROR.
    std::function<void(HWND hwndDlg)> dialog;
    // Called for WinPopupMenu with the menu and its owner; gives the chosen
    // item id or 0. WM_MENUEND is sent right after; a chosen enabled item's
    // WM_COMMAND (or WM_HELP) is posted.
    std::function<ULONG(HWND hwndMenu, HWND hwndOwner)> popupMenu;
};
// While a responder is set no box, modal dialog or popup menu waits for a user.
void PmSetResponder(const PmResponder &responder);
void PmClearResponder();

// Delivers pending Qt events and dispatches every posted message until the
// queue is empty. A WM_QUIT met on the way is removed; gives true if there
// was one.
bool PmProcessPending();

// What the container draws for a record (or the container itself for a null
// record): CRA_SOURCE when the dotted source outline is drawn, CRA_SELECTED
// when the record is drawn selected.
ULONG PmQueryDrawnEmphasis(HWND hwndCnr, const RECORDCORE *record);
// Whether the record is shown expanded in the tree view.
bool PmIsRecordExpanded(HWND hwndCnr, const RECORDCORE *record);
// The text and the pointer handle the current view shows for a record.
std::string PmRecordShownText(HWND hwndCnr, const RECORDCORE *record);
HPOINTER PmRecordShownIcon(HWND hwndCnr, const RECORDCORE *record);

// The resource number a pointer handle was loaded from, 0 for none.
ULONG PmPointerResourceId(HPOINTER hptr);

// Recorded since WinInitialize: alarms (WA_...) and switch entries.
std::vector<ULONG> PmRecordedAlarms();
std::vector<SWCNTRL> PmRecordedSwitchEntries();

// The Qt widget behind a window, for widget-level checks.
QWidget *PmWidget(HWND hwnd);

// User actions, delivered as Qt input to the window's widget.
// A key (VK_ESC, VK_ENTER, VK_TAB, VK_F3 ...) to the window or its focus widget.
bool PmPressKey(HWND hwnd, ULONG vk);
// A character key with AF_CONTROL, AF_ALT or AF_SHIFT held (0: none), as a
// keyboard gives it: Ctrl with a letter types its control character.
bool PmPressChar(HWND hwnd, char character, ULONG modifiers);
// A click on a button.
bool PmClickButton(HWND hwndButton);
// A right click on a container record, or on empty space for a null record.
bool PmContextMenu(HWND hwndCnr, const RECORDCORE *record);
// Choosing an item of a frame's menu bar (hwndFrame) or of a shown popup menu.
bool PmChooseMenuItem(HWND hwndFrameOrMenu, ULONG id);
// Closing a frame or dialog from its system menu.
bool PmCloseWindow(HWND hwnd);
// Select exactly these records, as a user's clicks would.
bool PmSelectRecords(HWND hwndCnr, const std::vector<const RECORDCORE *> &records);
