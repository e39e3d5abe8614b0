// Skeleton: every operation answers "failed" until the Qt side lands.
#include "platform/pm/pm.h"
#include "platform/pm/pm_test.h"

BOOL PmRegisterMenu(ULONG, const MENUITEMTEMPLATE *, ULONG) {
    return FALSE;
}
BOOL PmRegisterAccelTable(ULONG, const ACCEL *, ULONG) {
    return FALSE;
}
BOOL PmRegisterDialog(ULONG, const DLGTEMPLATE *) {
    return FALSE;
}
BOOL PmRegisterPointer(ULONG, LONG, LONG, const uint32_t *) {
    return FALSE;
}
BOOL PmRegisterBitmap(ULONG, LONG, LONG, const uint32_t *) {
    return FALSE;
}
const char *PmLastError() {
    return "not implemented";
}
HAB WinInitialize(ULONG) {
    return NULLHANDLE;
}
BOOL WinTerminate(HAB) {
    return FALSE;
}
HMQ WinCreateMsgQueue(HAB, LONG) {
    return NULLHANDLE;
}
BOOL WinDestroyMsgQueue(HMQ) {
    return FALSE;
}
ERRORID WinGetLastError(HAB) {
    return 0;
}
BOOL WinRegisterClass(HAB, PCSZ, PFNWP, ULONG, ULONG) {
    return FALSE;
}
HWND WinCreateStdWindow(HWND, ULONG, PULONG, PCSZ, PCSZ, ULONG, HMODULE, ULONG, PHWND) {
    return NULLHANDLE;
}
HWND WinCreateWindow(HWND, PCSZ, PCSZ, ULONG, LONG, LONG, LONG, LONG, HWND, HWND, ULONG, PVOID,
                     PVOID) {
    return NULLHANDLE;
}
BOOL WinDestroyWindow(HWND) {
    return FALSE;
}
MRESULT EXPENTRY WinDefWindowProc(HWND, ULONG, MPARAM, MPARAM) {
    return 0;
}
MRESULT EXPENTRY WinDefDlgProc(HWND, ULONG, MPARAM, MPARAM) {
    return 0;
}
BOOL WinSetWindowPtr(HWND, LONG, PVOID) {
    return FALSE;
}
PVOID WinQueryWindowPtr(HWND, LONG) {
    return nullptr;
}
HWND WinQueryWindow(HWND, LONG) {
    return NULLHANDLE;
}
HWND WinWindowFromID(HWND, ULONG) {
    return NULLHANDLE;
}
BOOL WinSetWindowPos(HWND, HWND, LONG, LONG, LONG, LONG, ULONG) {
    return FALSE;
}
BOOL WinShowWindow(HWND, BOOL) {
    return FALSE;
}
BOOL WinSetWindowText(HWND, PCSZ) {
    return FALSE;
}
LONG WinQueryWindowText(HWND, LONG, PCH) {
    return 0;
}
MRESULT WinSendMsg(HWND, ULONG, MPARAM, MPARAM) {
    return 0;
}
BOOL WinPostMsg(HWND, ULONG, MPARAM, MPARAM) {
    return FALSE;
}
BOOL WinGetMsg(HAB, PQMSG, HWND, ULONG, ULONG) {
    return FALSE;
}
MRESULT WinDispatchMsg(HAB, PQMSG) {
    return 0;
}
HPS WinBeginPaint(HWND, HPS, PRECTL) {
    return NULLHANDLE;
}
BOOL WinFillRect(HPS, PRECTL, LONG) {
    return FALSE;
}
BOOL WinEndPaint(HPS) {
    return FALSE;
}
BOOL WinInvalidateRegion(HWND, HRGN, BOOL) {
    return FALSE;
}
LONG WinRealizePalette(HWND, HPS, PULONG) {
    return 0;
}
HPOINTER WinLoadPointer(HWND, HMODULE, ULONG) {
    return NULLHANDLE;
}
BOOL WinDestroyPointer(HPOINTER) {
    return FALSE;
}
HWND WinLoadMenu(HWND, HMODULE, ULONG) {
    return NULLHANDLE;
}
BOOL WinPopupMenu(HWND, HWND, HWND, LONG, LONG, LONG, ULONG) {
    return FALSE;
}
BOOL WinQueryPointerPos(HWND, PPOINTL) {
    return FALSE;
}
BOOL WinMapWindowPoints(HWND, HWND, PPOINTL, LONG) {
    return FALSE;
}
HWND WinLoadDlg(HWND, HWND, PFNWP, HMODULE, ULONG, PVOID) {
    return NULLHANDLE;
}
ULONG WinDlgBox(HWND, HWND, PFNWP, HMODULE, ULONG, PVOID) {
    return DID_ERROR;
}
BOOL WinDismissDlg(HWND, ULONG) {
    return FALSE;
}
BOOL WinSetDlgItemText(HWND, ULONG, PCSZ) {
    return FALSE;
}
ULONG WinQueryDlgItemText(HWND, ULONG, LONG, PSZ) {
    return 0;
}
MRESULT WinSendDlgItemMsg(HWND, ULONG, ULONG, MPARAM, MPARAM) {
    return 0;
}
ULONG WinStartTimer(HAB, HWND, ULONG, ULONG) {
    return 0;
}
BOOL WinStopTimer(HAB, HWND, ULONG) {
    return FALSE;
}
ULONG WinMessageBox(HWND, HWND, PCSZ, PCSZ, ULONG, ULONG) {
    return MBID_ERROR;
}
BOOL WinAlarm(HWND, ULONG) {
    return FALSE;
}
HSWITCH WinAddSwitchEntry(PSWCNTRL) {
    return NULLHANDLE;
}

void PmSetResponder(const PmResponder &) {}
void PmClearResponder() {}
bool PmProcessPending() {
    return false;
}
ULONG PmQueryDrawnEmphasis(HWND, const RECORDCORE *) {
    return 0;
}
bool PmIsRecordExpanded(HWND, const RECORDCORE *) {
    return false;
}
std::string PmRecordShownText(HWND, const RECORDCORE *) {
    return {};
}
HPOINTER PmRecordShownIcon(HWND, const RECORDCORE *) {
    return NULLHANDLE;
}
ULONG PmPointerResourceId(HPOINTER) {
    return 0;
}
std::vector<ULONG> PmRecordedAlarms() {
    return {};
}
std::vector<SWCNTRL> PmRecordedSwitchEntries() {
    return {};
}
QWidget *PmWidget(HWND) {
    return nullptr;
}
bool PmPressKey(HWND, ULONG) {
    return false;
}
bool PmClickButton(HWND) {
    return false;
}
bool PmContextMenu(HWND, const RECORDCORE *) {
    return false;
}
bool PmChooseMenuItem(HWND, ULONG) {
    return false;
}
bool PmCloseWindow(HWND) {
    return false;
}
bool PmSelectRecords(HWND, const std::vector<const RECORDCORE *> &) {
    return false;
}
