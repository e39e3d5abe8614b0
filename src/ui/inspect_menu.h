// The Inspect submenu of a window over real tables, and the windows it opens.
// The built-in machine's window has no such menu.
#pragma once

#include "platform/pm/pm.h"
#include "src/store/store.h"

#define ID_INSPECT_MENU 23100
#define CMD_INSPECT_OBJECT 23101 // "~Object...\tCtrl+I"
#define CMD_INSPECT_SOURCE 23102 // "~Source...\tCtrl+U"
#define CMD_INSPECT_FIND 23103   // "~Find...\tCtrl+F"
#define CMD_INSPECT_TABLES 23104 // "~Tables..."

// The inspector on one record: a window of its own, titled with the path.
void OpenInspector(HWND owner, NamespaceRecord *record);
// The ASL source of the record's definition, in an inspector-style window.
void OpenSourceView(HWND owner, NamespaceRecord *record);
// The small Find dialog over the store; a hit gets the tree's cursor.
void OpenFindDialog(HWND owner);
// The loaded tables, one line each; a chosen table shows its disassembly.
void OpenTablesWindow(HWND owner);
