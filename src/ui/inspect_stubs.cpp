// Stand-ins for the Inspect menu's windows that are not here yet: each does
// nothing. Weak, so that a real one takes its place.
#include "src/ui/inspect_menu.h"

__attribute__((weak)) void OpenSourceView(HWND, NamespaceRecord *) {}
__attribute__((weak)) void OpenFindDialog(HWND) {}
__attribute__((weak)) void OpenTablesWindow(HWND) {}
