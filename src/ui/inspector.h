// The inspector's inside: what it knows of its object, the text it shows
// (inspector_text.cpp), and its worker (inspector.cpp). The entry points are
// in inspect_menu.h.
#pragma once

#include "src/inspect/inspect.h"
#include "src/ui/inspect_menu.h"

#include <cstdint>
#include <string>

// The object as the window thread reads it from its store record, so that
// the worker needs nothing of the store.
struct InspectTarget {
    ACPI_HANDLE handle = 0;
    ACPI_HANDLE parent = 0; // ACPI_ROOT_OBJECT for an object at the root
    std::string path;       // "\_SB_.PCI0._PRT", as the program writes paths
    char name[5] = {};      // "_PRT"
    uint32_t type = 0;      // ACPI_TYPE_*
};

// Where the object comes from and how many arguments a method takes.
struct InspectFacts {
    bool known = false; // the library answered (a tables machine)
    KOVRA_OBJECT_ORIGIN origin{};
};
InspectFacts FactsOf(ACPI_HANDLE handle);

// Whether the window shows the Inspect menu: real tables that the program
// evaluates (not the built-in machine, not a read-only start).
bool InspectMenuWanted();

// The whole text of an object: its path, type and origin; for a device every
// identification value and its current resources; its value, or a method's
// result when it takes no arguments; predefined names and resource
// templates decoded; `facts` are FactsOf the target. Runs AML: the worker
// calls it.
std::string InspectorText(const InspectTarget &target, const InspectFacts &facts);
// The text of one evaluation with these arguments, read from `line`.
std::string EvaluationText(const InspectTarget &target, const std::string &line,
                           ArgumentList &arguments);
// The text of a value or result: ASL notation, then what its name and its
// bytes say (a predefined layout, a damaged resource template). Every line
// ends in '\n'.
std::string ResultSection(const char *name, const WholeResult &result, ACPI_HANDLE parent);

// Puts the Inspect submenu into the frame's menu bar between Actions and
// Help, and its accelerators in place of the frame's.
void AddInspectMenu(HWND hwndFrame);
// Runs a command of the Inspect menu for the main window whose container
// is hwndCnr; false for any other command.
bool InspectCommand(HWND hwnd, HWND hwndCnr, ULONG command);

// Worker and windows.
#define WM_INSPECT_DONE (WM_USER + 0x180) // mp1: the finished job's number
#define ID_INSPECTOR_RESOURCES 23110      // the inspector frame's accelerator table
#define ID_INSPECT_TEXT 23111             // the read-only text
#define ID_INSPECT_ARGUMENTS 23112        // the argument line
#define ID_INSPECT_EVALUATE 23113         // its button
#define ID_INSPECT_LABEL 23114            // "Arguments (4):"
#define ID_INSPECT_STATUS 23115           // a mistake at its column, or what runs

// How the worker thread is started (DosCreateThread); tests replace it to
// see a start fail.
extern int (*inspectorThreadStarter)(void (*body)(), uint32_t stackSize);
// Whether a new inspector is shown; tests keep theirs hidden, as a hidden
// window draws nothing on Qt's worker threads.
extern bool inspectorsShown;
// Evaluations queued or running; 0 when the worker is idle.
int InspectorJobsPending();
// The open inspector frames, oldest first.
int InspectorCount();
HWND InspectorFrame(int index);
// The controls of an inspector frame, by ID_INSPECT_*.
HWND InspectorControl(HWND hwndFrame, ULONG id);
// Closes every inspector and waits for the worker to finish what it runs;
// the main window calls it as it goes.
void CloseInspectors();
// Registers the inspector's window class and resources.
void RegisterInspectorResources();
