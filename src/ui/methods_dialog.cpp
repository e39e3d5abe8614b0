// The Methods dialog: runs one object with no argument or one argument of a
// chosen kind and stacks the reports in its result box, newest on top.
#include "src/eval/eval.h"
#include "src/ui/commands.h"
#include "src/ui/ui.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#define ID_METHOD_EXECUTE DID_OK
#define ID_METHOD_CANCEL DID_CANCEL
#define ID_METHOD_PATH 23018
#define ID_METHOD_NONE 23024
#define ID_METHOD_INTEGER 23019
#define ID_METHOD_STRING 23020
#define ID_METHOD_PACKAGE 23054
#define ID_METHOD_PARAMETER 23021
#define ID_METHOD_RESULT 23022

#define METHOD_PARAM_LIMIT 32 // characters the parameter field takes

MethodArgKind methodArgKind = MethodArgNone;
char methodParamText[METHOD_PARAM_SIZE] = "0";

namespace {

char methodOutput[METHOD_OUTPUT_SIZE];
int32_t methodStoreIndex; // the object of the open dialog

// Template 23017, in dialog units from the bottom left.
const DLGTITEM MethodsDialogItems[] = {
    // class, text, id, x, y, cx, cy, style
    {WC_BUTTON, "Execute", ID_METHOD_EXECUTE, 8, 6, 56, 14,
     WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_PUSHBUTTON | BS_DEFAULT},
    {WC_BUTTON, "Cancel", ID_METHOD_CANCEL, 70, 6, 56, 14, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON},
    {WC_STATIC, "Full path:", -1, 8, 192, 44, 8, WS_VISIBLE | SS_TEXT | DT_LEFT | DT_VCENTER},
    {WC_STATIC, "", ID_METHOD_PATH, 54, 192, 258, 8, WS_VISIBLE | SS_TEXT | DT_LEFT | DT_VCENTER},
    {WC_STATIC, "Method Type", -1, 8, 158, 304, 28, WS_VISIBLE | SS_GROUPBOX},
    {WC_BUTTON, "None", ID_METHOD_NONE, 16, 164, 64, 10,
     WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON},
    {WC_BUTTON, "Integer", ID_METHOD_INTEGER, 88, 164, 64, 10, WS_VISIBLE | BS_AUTORADIOBUTTON},
    {WC_BUTTON, "String", ID_METHOD_STRING, 160, 164, 64, 10, WS_VISIBLE | BS_AUTORADIOBUTTON},
    {WC_BUTTON, "Package", ID_METHOD_PACKAGE, 232, 164, 64, 10, WS_VISIBLE | BS_AUTORADIOBUTTON},
    {WC_STATIC, "Parameter", -1, 8, 142, 44, 8, WS_VISIBLE | SS_TEXT | DT_LEFT | DT_VCENTER},
    {WC_ENTRYFIELD, "", ID_METHOD_PARAMETER, 56, 141, 160, 10,
     WS_VISIBLE | WS_TABSTOP | WS_GROUP | ES_LEFT | ES_MARGIN | ES_AUTOSCROLL},
    {WC_STATIC, "Result:", -1, 8, 126, 44, 8, WS_VISIBLE | SS_TEXT | DT_LEFT | DT_VCENTER},
    {WC_MLE, "", ID_METHOD_RESULT, 8, 26, 304, 98,
     WS_VISIBLE | WS_TABSTOP | MLS_BORDER | MLS_VSCROLL | MLS_HSCROLL | MLS_IGNORETAB},
};

const DLGTEMPLATE MethodsDialogTemplate = {
    FCF_TITLEBAR | FCF_SYSMENU | FCF_DLGBORDER,
    "Methods Dialog ",
    40,
    40,
    320,
    206,
    MethodsDialogItems,
    sizeof MethodsDialogItems / sizeof MethodsDialogItems[0],
};

// The radio buttons in the order of their kinds.
const ULONG ArgKindButtons[] = {ID_METHOD_NONE, ID_METHOD_INTEGER, ID_METHOD_STRING,
                                ID_METHOD_PACKAGE};

NamespaceRecord *DialogRecord() {
    NamespaceStore &store = TheStore();
    if (methodStoreIndex < 0 || methodStoreIndex >= store.count) return nullptr;
    return &store.records[methodStoreIndex];
}

void ShowButton(HWND hwnd, ULONG id, bool show) {
    WinShowWindow(WinWindowFromID(hwnd, id), show ? TRUE : FALSE);
}

// Each checked button sets its kind; the last one checked wins.
void ReadArgKind(HWND hwnd) {
    for (int kind = MethodArgNone; kind <= MethodArgPackage; ++kind)
        if (WinQueryButtonCheckstate(hwnd, ArgKindButtons[kind]))
            methodArgKind = static_cast<MethodArgKind>(kind);
}

void ReadParameter(HWND hwnd) {
    WinQueryDlgItemText(hwnd, ID_METHOD_PARAMETER, METHOD_PARAM_SIZE, methodParamText);
}

// The newest text goes above everything the box already shows.
void ImportAtTop(HWND hwnd) {
    IPT insertion = 0;
    WinSendDlgItemMsg(hwnd, ID_METHOD_RESULT, MLM_IMPORT, MPFROMP(&insertion),
                      MPFROMLONG(strlen(methodOutput)));
}

// An integer literal as a formatted scan with "%i" reads it: decimal, 0x
// hexadecimal or leading-0 octal, with an optional sign; the low 32 bits count.
bool ReadIntegerParameter(const char *text, int32_t *value) {
    errno = 0;
    char *end = nullptr;
    long long number = strtoll(text, &end, 0);
    if (end == text || errno == ERANGE) return false;
    *value = static_cast<int32_t>(static_cast<uint32_t>(number));
    return true;
}

void Start(HWND hwnd, const DlgCreateParams *params) {
    methodStoreIndex = params ? params->storeIndex : -1;
    NamespaceRecord *record = DialogRecord();

    char path[PATH_SIZE] = "";
    int returnsValue = 0;
    int argCount = -2;
    if (record) {
        BuildObjectPath(record, path);
        argCount = LookupPredefinedName(record, &returnsValue);
    }
    WinSetDlgItemText(hwnd, ID_METHOD_PATH, path);

    // A predefined name without arguments runs only without one; one with
    // arguments needs one; any other name may take any kind.
    if (argCount == 0) {
        methodArgKind = MethodArgNone;
        ShowButton(hwnd, ID_METHOD_NONE, true);
        ShowButton(hwnd, ID_METHOD_INTEGER, false);
        ShowButton(hwnd, ID_METHOD_STRING, false);
        ShowButton(hwnd, ID_METHOD_PACKAGE, false);
    } else if (argCount > 0) {
        ShowButton(hwnd, ID_METHOD_NONE, false);
        if (methodArgKind == MethodArgNone) methodArgKind = MethodArgInteger;
        ShowButton(hwnd, ID_METHOD_INTEGER, true);
        ShowButton(hwnd, ID_METHOD_STRING, true);
        ShowButton(hwnd, ID_METHOD_PACKAGE, true);
    }
    for (int kind = MethodArgNone; kind <= MethodArgPackage; ++kind)
        WinSendDlgItemMsg(hwnd, ArgKindButtons[kind], BM_SETCHECK,
                          MPFROMSHORT(kind == methodArgKind ? 1 : 0), MPVOID);

    WinSendDlgItemMsg(hwnd, ID_METHOD_PARAMETER, EM_SETTEXTLIMIT, MPFROMSHORT(METHOD_PARAM_LIMIT),
                      MPVOID);
    WinSetDlgItemText(hwnd, ID_METHOD_PARAMETER, methodParamText);

    memset(methodOutput, 0, sizeof methodOutput);
    WinSendDlgItemMsg(hwnd, ID_METHOD_RESULT, MLM_SETIMPORTEXPORT, MPFROMP(methodOutput),
                      MPFROMLONG(sizeof methodOutput));
    WinSendDlgItemMsg(hwnd, ID_METHOD_RESULT, MLM_FORMAT, MPFROMSHORT(MLFIE_NOTRANS), MPVOID);

    // " Method with 1 arguments, must return a value"; empty for other names.
    char header[80] = "";
    if (argCount >= 0) {
        snprintf(header, sizeof header, "%s Method with %i arguments", "", argCount);
        if (returnsValue) strcat(header, ", must return a value");
    }
    snprintf(methodOutput, sizeof methodOutput, "[%i]%s\n\r", methodStoreIndex, header);
    ImportAtTop(hwnd);
}

void Execute(HWND hwnd) {
    ReadArgKind(hwnd);
    ReadParameter(hwnd);
    printf("Exec: mode=%i, text=%s\n", methodArgKind, methodParamText);
    fflush(stdout);
    memset(methodOutput, 0, sizeof methodOutput);

    NamespaceRecord *record = DialogRecord();
    if (!record) return;
    const int room = METHOD_OUTPUT_SIZE - 1;
    switch (methodArgKind) {
    case MethodArgNone:
        RunNoneMethod(record, methodOutput, room, 0);
        break;
    case MethodArgInteger: {
        int32_t value = 0;
        if (ReadIntegerParameter(methodParamText, &value))
            IntMethod(record, value, methodOutput, room);
        else
            snprintf(methodOutput, sizeof methodOutput,
                     "Parameter \"%s\" is not an integer: nothing was run\n", methodParamText);
        break;
    }
    case MethodArgString:
        StringMethod(record, methodParamText, methodOutput, room);
        break;
    case MethodArgPackage: {
        // The package parser splits its input in place; the kept text stays whole.
        char input[METHOD_PARAM_SIZE];
        memcpy(input, methodParamText, sizeof input);
        PackageMethod(record, input, methodOutput, room);
        break;
    }
    }
    methodOutput[METHOD_OUTPUT_SIZE - 1] = 0;
    ImportAtTop(hwnd);
}

void Cancel(HWND hwnd) {
    ReadArgKind(hwnd);
    ReadParameter(hwnd);
    WinDestroyWindow(hwnd);
    hwndMethodsDlg = NULLHANDLE;
}

} // namespace

void RegisterMethodsDialogResources() {
    PmRegisterDialog(ID_METHODS_DIALOG, &MethodsDialogTemplate);
}

MRESULT EXPENTRY MethodsDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case WM_INITDLG:
        Start(hwnd, static_cast<const DlgCreateParams *>(PVOIDFROMMP(mp2)));
        return MRFROMLONG(FALSE);
    case WM_COMMAND:
        switch (SHORT1FROMMP(mp1)) {
        case ID_METHOD_EXECUTE:
            Execute(hwnd);
            break;
        case ID_METHOD_CANCEL:
            Cancel(hwnd);
            break;
        }
        return 0;
    }
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}
