// The main window, its commands and dialogs, and the program's resources.
#pragma once

#include "platform/pm/pm.h"
#include "src/about_texts.h"
#include "src/store/store.h"

#include <cstdint>

// Resource and window identifiers.
#define ID_MAIN_RESOURCES 22997 // menu bar, accelerator table, program icon
#define ID_CONTEXT_MENU 22990
#define ID_CONTAINER 22998
#define ID_ABOUT_DIALOG 310
#define ID_METHODS_DIALOG 23017
#define ID_THROTTLING_DIALOG 23050

// Commands.
#define CMD_CONTINUE 1210
#define CMD_READ 261
#define CMD_SAVE_AS 262
#define CMD_RUN_TEST 22946
#define CMD_EXIT 274
#define CMD_BATTERY_INFO 23026
#define CMD_TIMER_TEST 23028
#define CMD_THROTTLING_TEST 23049
#define CMD_THERMAL_TEST 23055
#define CMD_HELP_INDEX 269
#define CMD_GENERAL_HELP 270
#define CMD_USING_HELP 271
#define CMD_KEYS_HELP 272
#define CMD_PRODUCT_INFO 273
#define CMD_VIEWS 22991
#define CMD_VIEW_ICON 22992
#define CMD_VIEW_TREE 22993
#define CMD_VIEW_DETAIL 22996
#define CMD_SORT 22994
#define CMD_SORT_BY_WHAT 22995
#define CMD_EXECUTE 23010
#define CMD_GET_OBJECT_INFO 23014

// What a record's context-menu Execute item runs.
enum EvalChoice : int32_t {
    EvalNone = 0,
    EvalInteger = 1,
    EvalString = 2,
    EvalBuffer = 3,
    EvalPackage = 4,
    EvalMethod = 5,
};

// Creation data of the two modeless dialogs.
struct DlgCreateParams {
    int32_t choice; // an EvalChoice; neither dialog reads it
    int32_t storeIndex;
};

// The open modeless dialogs; empty while closed.
extern HWND hwndMethodsDlg;
extern HWND hwndThrottleDlg;

// One container record: a full RECORDCORE and the application data behind it.
struct ContainerRecord {
    RECORDCORE core;
    uint32_t sourceEmphasis;
    int32_t storeIndex;
};

#define TYPE_ICON_COUNT 17
#define PNP_CLASS_ICON_COUNT 16
#define SPECIAL_ICON_COUNT 4

struct MainWindowData {
    HWND hwndCnr;
    HPOINTER typeIcons[TYPE_ICON_COUNT];
    HPOINTER pnpClassIcons[PNP_CLASS_ICON_COUNT];
    HPOINTER specialIcons[SPECIAL_ICON_COUNT];
    HWND hwndPopup;
    uint32_t cnrEmphasis;
    EvalChoice contextChoice;
    int32_t contextIndex;
    int32_t inspectMenu; // the menu bar has the Inspect submenu (real tables)
};

// Main window (creation, sizing, painting, destruction, views).
MRESULT EXPENTRY MainWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
void SetTitleAndSwitchEntry(HWND hwndFrame);
// WM_PAINT of a client whose children cover it: the window colour shows.
void PaintWindowColour(HWND hwnd);

// Command side of the main window: WM_COMMAND other than the views, WM_CONTROL
// and WM_MENUEND. MainWindowProc hands these messages over.
MRESULT MainWindowCommand(HWND hwnd, MainWindowData *data, ULONG msg, MPARAM mp1, MPARAM mp2);
EvalChoice ChooseEvaluation(const NamespaceRecord *record);
void SetSourceEmphasis(HWND hwndCnr, bool on);

// Dialogs.
MRESULT EXPENTRY AboutDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT EXPENTRY MethodsDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT EXPENTRY ThrottlingDialog(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// Message boxes: a note alarm, then a box captioned with the program's title.
ULONG AlarmMessageBox(const char *text, ULONG style);

// Make the program's menus, accelerator table, dialog templates and pointer
// images known to the window layer. Each resource table registers itself here.
void RegisterResources();
void RegisterMethodsDialogResources();    // template 23017
void RegisterThrottlingDialogResources(); // template 23050

// ---------------------------------------------------------------------------
// Main window, About box and pointer images: further declarations.

#define ID_PROGRAM_ICON 22997
#define ID_ABOUT_ICON 23011
#define ID_ABOUT_BITMAP 23023

// Controls of the About dialog 310.
#define ID_ABOUT_TITLE 311
#define ID_ABOUT_VERSION 312
#define ID_ABOUT_DATE 314
#define ID_ABOUT_NOTICE 315
#define ID_ABOUT_FURTHER 316
#define ID_ABOUT_DESCRIPTION 317

// The caption of AlarmMessageBox: startup copies the program's title (PROGRAM_TITLE,
// about_texts.h) here before the first box.
#define CAPTION_SIZE 32
extern char programCaption[CAPTION_SIZE];

// The pointer resource a record's icon comes from: by object type, with the
// device refinement (PNP class, power button, fan, battery) and the \_SI_ and
// \_PR_ scopes.
ULONG IconResourceFor(const NamespaceRecord *record);

// The container record that shows the store record at storeIndex, or null
// when the window shows none for it (no window, or left out).
ContainerRecord *ShownRecord(int32_t storeIndex);

// Free both text copies of every container record, walking them in item order;
// the records leave ShownRecord's table.
void FreeRecordTexts(HWND hwndCnr);

// How the window allocates its MainWindowData (zero-filled); tests replace it
// to see the creation fail.
extern void *(*windowDataAllocator)(size_t count, size_t size);

// The generated pointer images and the About bitmap, registered by number.
#define POINTER_SIZE 32
#define BANNER_WIDTH 64
#define BANNER_HEIGHT 40
void RegisterPointers();
// Draw the picture of one pointer resource; false for a number without one.
bool DrawPointer(ULONG id, uint32_t pixels[POINTER_SIZE * POINTER_SIZE]);
