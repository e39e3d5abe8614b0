// Program entry: command line, start warning, the scan, the main window and its loop.
#pragma once

#include "platform/pm/pm.h"

#include <cstdint>

#define FILE_NAME_SIZE 256 // the snapshot file name buffer, terminator included

// What one command-line argument is.
enum ArgumentKind : int32_t {
    ArgFileName = 0, // anything that is not an option
    ArgReadOnly = 1,
    ArgNoEvaluation = 2,
    ArgUsage = 3,
};

struct OptionName {
    const char *text; // compared without regard to case
    ArgumentKind kind;
};
extern const OptionName OptionTable[];
extern const int OptionCount;

ArgumentKind ClassifyArgument(const char *argument);

// Settings from the command line.
struct CommandLine {
    int32_t readOnlyMode;
    int32_t noEvaluation;
    int32_t showUsage;
    int32_t nameTooLong; // the chosen file name does not fit the buffer; nothing else is set
    char snapshotFile[FILE_NAME_SIZE];
};

// Read the arguments (argv[1] .. argv[argc - 1]) into settings.
void ParseCommandLine(int argc, char **argv, CommandLine *settings);

#define USAGE_TEXT "Usage:\nOrbisk [[/ro] [file]] | [/noe] | [/?]\n"

// The fatal message for a non-zero AcpiMain result, formatted into message.
#define FATAL_MESSAGE_SIZE 320 // the longest file name fits beside the longest text
void FormatFatalMessage(int result, int readOnlyMode, const char *snapshotFile, char *message,
                        int size);

// The program's windowing state. A start that the user declines, or whose scan
// fails, ends without the teardown and leaves these as they were.
struct ProgramState {
    HAB hab;
    HMQ hmq;
    HWND hwndFrame;
    HWND hwndClient;
};
extern ProgramState program;

#define MAIN_WINDOW_CLASS "Orbisk_container"
// Title bar, system menu, menu, sizing border, min and max buttons, shell
// position, icon and accelerator table; no task-list entry.
#define MAIN_FRAME_FLAGS 0xC43F

// Installs the machine the library answers from for a start that is read-only
// or not (see ChooseMachine); gives 0, or 1 when the start must end.
typedef int (*MachineChooser)(bool readOnly);

// The program: gives the exit code. A start first asks `chooseMachine` (when
// given) for its machine.
int OrbiskMain(int argc, char **argv, MachineChooser chooseMachine = nullptr);
