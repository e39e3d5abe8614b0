// The Inspect menu of a window over real tables: put into the menu bar as the
// window is made, and its commands on the record that has the tree's cursor.
#include "src/ui/inspector.h"
#include "src/ui/ui.h"

namespace {

// The Inspect submenu stands after Files and Actions.
#define INSPECT_MENU_POSITION 2

// The record that has the container's cursor, else the first selected one.
NamespaceRecord *CursoredRecord(HWND hwndCnr) {
    for (USHORT emphasis : {CRA_CURSORED, CRA_SELECTED}) {
        auto *shown = static_cast<ContainerRecord *>(PVOIDFROMMR(WinSendMsg(
            hwndCnr, CM_QUERYRECORDEMPHASIS, MPFROMLONG(CMA_FIRST), MPFROMSHORT(emphasis))));
        if (!shown || shown == reinterpret_cast<ContainerRecord *>(-1)) continue;
        NamespaceStore &store = TheStore();
        if (shown->storeIndex >= 0 && shown->storeIndex < store.count)
            return &store.records[shown->storeIndex];
    }
    return nullptr;
}

} // namespace

void AddInspectMenu(HWND hwndFrame) {
    HWND hwndMenu = WinWindowFromID(hwndFrame, FID_MENU);
    HWND submenu = WinLoadMenu(hwndMenu, NULLHANDLE, ID_INSPECT_MENU);
    if (hwndMenu == NULLHANDLE || submenu == NULLHANDLE) return;
    MENUITEM item{INSPECT_MENU_POSITION, MIS_TEXT | MIS_SUBMENU, 0, ID_INSPECT_MENU, submenu, 0};
    WinSendMsg(hwndMenu, MM_INSERTITEM, MPFROMP(&item), MPFROMP("~Inspect"));
    HACCEL accelerators = WinLoadAccelTable(NULLHANDLE, NULLHANDLE, ID_INSPECT_MENU);
    if (accelerators != NULLHANDLE && !WinSetAccelTable(NULLHANDLE, accelerators, hwndFrame))
        WinDestroyAccelTable(accelerators);
}

bool InspectCommand(HWND hwnd, HWND hwndCnr, ULONG command) {
    switch (command) {
    case CMD_INSPECT_OBJECT:
    case CMD_INSPECT_SOURCE: {
        NamespaceRecord *record = CursoredRecord(hwndCnr);
        if (!record || record->type == ROOT_TYPE) {
            WinAlarm(HWND_DESKTOP, WA_WARNING); // no object has the cursor
            return true;
        }
        if (command == CMD_INSPECT_OBJECT)
            OpenInspector(hwnd, record);
        else
            OpenSourceView(hwnd, record);
        return true;
    }
    case CMD_INSPECT_FIND:
        OpenFindDialog(hwnd);
        return true;
    case CMD_INSPECT_TABLES:
        OpenTablesWindow(hwnd);
        return true;
    default:
        return false;
    }
}
