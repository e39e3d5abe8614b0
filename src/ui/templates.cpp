// The program's menu, accelerator and dialog templates: the menu bar, the context
// menu, the accelerator table, the Inspect submenu and the About dialog.
#include "src/ui/inspector.h"
#include "src/ui/ui.h"

#include <iterator>
#include <vector>

#define COUNT_OF(table) static_cast<ULONG>(sizeof(table) / sizeof((table)[0]))

namespace {

// Ids of the menu bar's submenus; they never reach the window as commands.
#define ID_FILES_MENU 22980
#define ID_ACTIONS_MENU 22981
#define ID_HELP_MENU 22982
#define ID_SEPARATOR (-1)

#define ITEM(id, text)                                                                             \
    { id, MIS_TEXT, 0, text, nullptr, 0 }
#define DISABLED_ITEM(id, text)                                                                    \
    { id, MIS_TEXT, MIA_DISABLED, text, nullptr, 0 }
#define HELP_ITEM(id, text)                                                                        \
    { id, MIS_TEXT | MIS_HELP, 0, text, nullptr, 0 }
#define SEPARATOR                                                                                  \
    { ID_SEPARATOR, MIS_SEPARATOR, 0, nullptr, nullptr, 0 }
#define SUBMENU(id, text, items)                                                                   \
    { id, MIS_TEXT | MIS_SUBMENU, 0, text, items, COUNT_OF(items) }

// Menu bar 22997. The four Files items other than Exit have no command yet and stay
// disabled; Throttling test is disabled at window creation unless the store can throttle.
const MENUITEMTEMPLATE FilesMenu[] = {
    DISABLED_ITEM(CMD_CONTINUE, "~Continue"),
    DISABLED_ITEM(CMD_READ, "~Read"),
    SEPARATOR,
    DISABLED_ITEM(CMD_SAVE_AS, "~Save as..."),
    SEPARATOR,
    DISABLED_ITEM(CMD_RUN_TEST, "~Run test"),
    SEPARATOR,
    ITEM(CMD_EXIT, "~Exit"),
};
const MENUITEMTEMPLATE ActionsMenu[] = {
    ITEM(CMD_BATTERY_INFO, "~Battery Info"),
    ITEM(CMD_TIMER_TEST, "~Timer test"),
    ITEM(CMD_THROTTLING_TEST, "T~hrottling test"),
    ITEM(CMD_THERMAL_TEST, "Th~ermal test"),
};
const MENUITEMTEMPLATE HelpMenu[] = {
    HELP_ITEM(CMD_HELP_INDEX, "Help ~index"),
    HELP_ITEM(CMD_GENERAL_HELP, "~General help"),
    HELP_ITEM(CMD_USING_HELP, "~Using help"),
    ITEM(CMD_KEYS_HELP, "~Keys help"),
    SEPARATOR,
    ITEM(CMD_PRODUCT_INFO, "~Product information..."),
};
const MENUITEMTEMPLATE MenuBar[] = {
    SUBMENU(ID_FILES_MENU, "~Files", FilesMenu),
    SUBMENU(ID_ACTIONS_MENU, "~Actions", ActionsMenu),
    SUBMENU(ID_HELP_MENU, "~Help", HelpMenu),
};

// Context menu 22990 of the container. The window disables Views and Sort.
const MENUITEMTEMPLATE ViewsMenu[] = {
    ITEM(CMD_VIEW_ICON, "~Icon"),
    ITEM(CMD_VIEW_DETAIL, "~Detail"),
    ITEM(CMD_VIEW_TREE, "~Tree"),
};
const MENUITEMTEMPLATE SortMenu[] = {
    ITEM(CMD_SORT_BY_WHAT, "By ~what ?"),
};
const MENUITEMTEMPLATE ContextMenu[] = {
    SUBMENU(CMD_VIEWS, "~Views   ", ViewsMenu),
    SEPARATOR,
    SUBMENU(CMD_SORT, "~Sort", SortMenu),
    SEPARATOR,
    ITEM(CMD_EXECUTE, "~Execute"),
    ITEM(CMD_GET_OBJECT_INFO, "~Get Object Info"),
};

// Accelerator table 22997.
const ACCEL MainAccelerators[] = {
    {AF_VIRTUALKEY, VK_F3, CMD_EXIT},
};

// The Inspect submenu 23100 that a window over real tables puts between
// Actions and Help, and the rows its accelerator table 23100 adds to 22997's.
const MENUITEMTEMPLATE InspectMenu[] = {
    ITEM(CMD_INSPECT_OBJECT, "~Object...\tCtrl+I"),
    ITEM(CMD_INSPECT_SOURCE, "~Source...\tCtrl+U"),
    ITEM(CMD_INSPECT_FIND, "~Find...\tCtrl+F"),
    ITEM(CMD_INSPECT_TABLES, "~Tables..."),
};
const ACCEL InspectAccelerators[] = {
    {AF_CHAR | AF_CONTROL, 'i', CMD_INSPECT_OBJECT},
    {AF_CHAR | AF_CONTROL, 'u', CMD_INSPECT_SOURCE},
    {AF_CHAR | AF_CONTROL, 'f', CMD_INSPECT_FIND},
};

// About dialog 310: title bar, no system menu. Positions in dialog units from the bottom left.
#define NO_ID (-1)
const DLGTITEM AboutItems[] = {
    // Program icon, title, version and build date.
    {WC_STATIC, "", NO_ID, 6, 112, 208, 56, WS_VISIBLE | SS_GROUPBOX},
    {WC_STATIC, "#22997", NO_ID, 14, 132, 22, 22, WS_VISIBLE | SS_ICON},
    {WC_STATIC, "", ID_ABOUT_TITLE, 44, 144, 160, 12, WS_VISIBLE | SS_TEXT | DT_LEFT | DT_VCENTER},
    {WC_STATIC, "Version", NO_ID, 44, 122, 36, 10, WS_VISIBLE | SS_TEXT | DT_LEFT | DT_VCENTER},
    {WC_STATIC, "", ID_ABOUT_VERSION, 82, 122, 44, 10, WS_VISIBLE | SS_TEXT | DT_LEFT | DT_VCENTER},
    {WC_STATIC, "", ID_ABOUT_DATE, 128, 122, 76, 10, WS_VISIBLE | SS_TEXT | DT_LEFT | DT_VCENTER},
    // Notice, a further line, the second icon and the bitmap.
    {WC_STATIC, "#23011", NO_ID, 8, 84, 22, 22, WS_VISIBLE | SS_ICON},
    {WC_STATIC, "", ID_ABOUT_NOTICE, 34, 96, 136, 10, WS_VISIBLE | SS_TEXT | DT_LEFT | DT_VCENTER},
    {WC_STATIC, "", ID_ABOUT_FURTHER, 34, 84, 136, 10, WS_VISIBLE | SS_TEXT | DT_LEFT | DT_VCENTER},
    {WC_STATIC, "#23023", NO_ID, 174, 82, 40, 24, WS_VISIBLE | SS_BITMAP},
    // Description.
    {WC_STATIC, "", NO_ID, 6, 26, 208, 52, WS_VISIBLE | SS_GROUPBOX},
    {WC_STATIC, "", ID_ABOUT_DESCRIPTION, 12, 30, 196, 40,
     WS_VISIBLE | SS_TEXT | DT_LEFT | DT_TOP | DT_WORDBREAK},
    {WC_BUTTON, "OK", DID_OK, 90, 6, 40, 14,
     WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_PUSHBUTTON | BS_DEFAULT},
};
const DLGTEMPLATE AboutDialog = {
    FCF_TITLEBAR | FCF_DLGBORDER, "About", 60, 60, 220, 174, AboutItems, COUNT_OF(AboutItems),
};

} // namespace

void RegisterResources() {
    PmRegisterMenu(ID_MAIN_RESOURCES, MenuBar, COUNT_OF(MenuBar));
    PmRegisterAccelTable(ID_MAIN_RESOURCES, MainAccelerators, COUNT_OF(MainAccelerators));
    PmRegisterMenu(ID_CONTEXT_MENU, ContextMenu, COUNT_OF(ContextMenu));
    PmRegisterMenu(ID_INSPECT_MENU, InspectMenu, COUNT_OF(InspectMenu));
    std::vector<ACCEL> inspectAccelerators(std::begin(MainAccelerators),
                                           std::end(MainAccelerators));
    inspectAccelerators.insert(inspectAccelerators.end(), std::begin(InspectAccelerators),
                               std::end(InspectAccelerators));
    PmRegisterAccelTable(ID_INSPECT_MENU, inspectAccelerators.data(),
                         static_cast<ULONG>(inspectAccelerators.size()));
    RegisterInspectorResources();
    PmRegisterDialog(ID_ABOUT_DIALOG, &AboutDialog);
    RegisterPointers();
    RegisterMethodsDialogResources();
    RegisterThrottlingDialogResources();
}
