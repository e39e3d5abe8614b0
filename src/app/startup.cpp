// The program entry: from the console into Presentation Manager and back.
#include "src/app/startup.h"

#include "platform/os2/os2.h"
#include "src/scan/scan.h"
#include "src/namespace/namespace.h"
#include "src/ui/ui.h"

#include <cfenv>
#include <cstdio>
#include <cstring>

#include <unistd.h>

ProgramState program;

namespace {

#define MESSAGE_QUEUE_SIZE 32
#define CLIENT_STYLE 4
#define BOX_WARNING (MB_ENTERCANCEL | MB_ICONEXCLAMATION | MB_SYSTEMMODAL) // 0x1028
#define BOX_FATAL (MB_OK | MB_ICONHAND | MB_SYSTEMMODAL)                   // 0x1040

const char WarningText[] = "Orbisk was designed for computer specialists only. Unskilled usage of "
                           "Orbisk may cause malfunction of your computer.";
const char ReadOnlyWarningText[] = "Orbisk in Read Only mode";

// What the window layer says about its last failure.
const char *FailureCause() {
    const char *cause = PmLastError();
    return cause != nullptr && cause[0] != '\0' ? cause : "no reason given";
}

// The window system did not start: said on the console, which is flushed, as
// the process may end right after.
void ReportStartFailure(const char *cause) {
    printf("Orbisk: WinInitialize failed, the window system could not be started: %s\n", cause);
    fflush(stdout);
}

// Qt's platform failed inside WinInitialize, which does not return then.
void EndOnStartFailure(const char *cause) {
    ReportStartFailure(cause);
    _exit(1);
}

// The main window and its loop; gives the exit code. The caller tears down.
int RunMainWindow() {
    if (!WinRegisterClass(program.hab, MAIN_WINDOW_CLASS, MainWindowProc, CS_SIZEREDRAW, 4)) {
        AlarmMessageBox("Window class could not be registered.", BOX_FATAL);
        return 1;
    }
    ULONG frameFlags = MAIN_FRAME_FLAGS;
    program.hwndFrame =
        WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &frameFlags, MAIN_WINDOW_CLASS, "",
                           CLIENT_STYLE, NULLHANDLE, ID_MAIN_RESOURCES, &program.hwndClient);
    if (program.hwndFrame == NULLHANDLE) {
        WinGetLastError(program.hab);
        AlarmMessageBox("The standard windows could not be created.", BOX_FATAL);
        return 1;
    }
    SetTitleAndSwitchEntry(program.hwndFrame);

    // Floating-point underflow gives zero instead of a trap.
    fedisableexcept(FE_UNDERFLOW);

    QMSG message;
    while (WinGetMsg(program.hab, &message, NULLHANDLE, 0, 0))
        WinDispatchMsg(program.hab, &message);
    return 0;
}

} // namespace

int OrbiskMain(int argc, char **argv, MachineChooser chooseMachine) {
    printf("In console\n");
    DosGetInfoBlocks()->processType = 3; // Presentation Manager
    snprintf(programCaption, sizeof(programCaption), "%s", PROGRAM_TITLE);

    CommandLine settings;
    ParseCommandLine(argc, argv, &settings);
    if (settings.nameTooLong) {
        printf("Orbisk: the file name is too long; at most %i characters fit.\n",
               FILE_NAME_SIZE - 1);
        return 1;
    }
    if (settings.showUsage) {
        printf("%s", USAGE_TEXT);
        return 0;
    }
    SetNoEvaluation(settings.noEvaluation != 0);
    if (chooseMachine != nullptr && chooseMachine(settings.readOnlyMode != 0) != 0) return 1;
    // The tables and live sources are open: no window or file is made as root.
    int dropped = DosGiveUpRoot();
    if (dropped != 0) {
        printf("Orbisk: root could not be given up for the user who started sudo: %s\n",
               DosFileCauseText(dropped));
        fflush(stdout);
        return 1;
    }

    memset(&program, 0, sizeof(program));
    int result = 1;
    fflush(stdout);
    // The toolkit's own messages are for debugging the window layer, not the report.
    const char *toolkit = getenv("ORBISK_TOOLKIT_MESSAGES");
    PmShowToolkitMessages(toolkit != nullptr && strcmp(toolkit, "1") == 0);
    PmOnStartFailure(EndOnStartFailure);
    program.hab = WinInitialize(0);
    PmOnStartFailure(nullptr);
    if (program.hab == NULLHANDLE) {
        ReportStartFailure(FailureCause());
    } else {
        program.hmq = WinCreateMsgQueue(program.hab, MESSAGE_QUEUE_SIZE);
        if (program.hmq == NULLHANDLE)
            printf("Orbisk: WinCreateMsgQueue failed, the message queue could not be created: %s\n",
                   FailureCause());
    }

    if (program.hmq != NULLHANDLE) {
        RegisterResources();
        fflush(stdout);
        // Nothing is scanned or written unless the user confirms the start.
        ULONG answer =
            AlarmMessageBox(settings.readOnlyMode ? ReadOnlyWarningText : WarningText, BOX_WARNING);
        if (answer != MBID_ENTER) return 1;

        int acpiResult = AcpiMain(settings.readOnlyMode, settings.snapshotFile, "AcpiLstInfo.lst",
                                  "Orbisk.log", "Orbisk.cfg");
        if (acpiResult != 0) {
            char message[FATAL_MESSAGE_SIZE];
            FormatFatalMessage(acpiResult, settings.readOnlyMode, settings.snapshotFile, message,
                               sizeof(message));
            printf("%s", message);
            fflush(stdout);
            AlarmMessageBox(message, BOX_FATAL);
            return 1;
        }
        // The no-evaluation setting served the initial scan; later descriptions evaluate.
        if (!settings.readOnlyMode) SetNoEvaluation(false);

        result = RunMainWindow();
    }

    // Teardown.
    ULONG colours = 0;
    WinRealizePalette(HWND_DESKTOP, NULLHANDLE, &colours);
    WinInvalidateRegion(HWND_DESKTOP, NULLHANDLE, TRUE);
    if (program.hwndFrame != NULLHANDLE) WinDestroyWindow(program.hwndFrame);
    if (program.hmq != NULLHANDLE) WinDestroyMsgQueue(program.hmq);
    if (program.hab != NULLHANDLE) WinTerminate(program.hab);
    memset(&program, 0, sizeof(program));
    return result;
}
