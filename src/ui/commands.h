// Process-wide state of the main window's commands and the Methods dialog,
// for the code that starts and inspects them (the commands and their tests).
#pragma once

#include "src/ui/ui.h"

#include <cstdint>

// Method argument kinds, in the order of the dialog's radio buttons.
enum MethodArgKind : int32_t {
    MethodArgNone = 0,
    MethodArgInteger = 1,
    MethodArgString = 2,
    MethodArgPackage = 3,
};

#define METHOD_PARAM_SIZE 256    // the kept parameter text, up to 255 characters
#define METHOD_OUTPUT_SIZE 10240 // the result box's import buffer

// The last argument kind and parameter text, kept across openings of the dialog.
extern MethodArgKind methodArgKind;
extern char methodParamText[METHOD_PARAM_SIZE];

// How a monitor thread is started (DosCreateThread); tests replace it to see
// a start fail.
extern int (*monitorThreadStarter)(void (*body)(), uint32_t stackSize);
// Monitor threads started by the commands that have not returned yet.
int MonitorThreadsActive();
