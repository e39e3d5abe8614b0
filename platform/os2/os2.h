// The base, process, keyboard and file services Orbisk expects of its system.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

void DosSleep(uint32_t milliseconds);
// The system's millisecond count (free-running, wraps at 2^32).
uint32_t SysMilliseconds();
// Milliseconds since the process started.
uint32_t ProcessMilliseconds();

// Start a thread with the given stack size and no argument. Gives 0, or an
// error code when the thread could not be started.
int DosCreateThread(void (*body)(), uint32_t stackSize);

// The process information record.
struct ProcessInfo {
    uint32_t processId;
    uint32_t parentId;
    uint32_t processType; // 3: Presentation Manager
};
ProcessInfo *DosGetInfoBlocks();

// Started through sudo as root: gives up root for the user who ran sudo
// (SUDO_UID, SUDO_GID and that user's groups, for good), so that what the
// process makes from now on is theirs; HOME, USER and LOGNAME become theirs.
// Gives 0 (nothing to give up, or given up), or an errno value when root
// could not be given up completely.
int DosGiveUpRoot();

// Console keyboard of the terminal that started the program.
// An escape sequence is one key whose further codes wait behind it: ESC [ A
// reads as 27, then '[' and 'A'. When standard input is not a terminal, its
// end counts as a key that is always waiting and reads as KBD_END_OF_INPUT.
#define KBD_END_OF_INPUT 4
bool KbdKeyWaiting(); // a key is waiting (end of input counts as a key)
int KbdReadKey();     // one key code without echo; waits for it
// A monitor holds the console while it waits for its key, so that keys typed
// between two tests are neither echoed nor held back for a line end. Every
// KbdHold is matched by one KbdRelease; the last release restores the terminal.
void KbdHold();
void KbdRelease();
// Test seam: feed keys instead of the terminal. An empty function restores it.
// Either way, codes read ahead from the console and a seen end of input are forgotten.
void KbdSetTestSource(std::function<bool()> waiting, std::function<int()> read);

// Files Orbisk writes. A name is followed through its symbolic links (a chain
// too, and to a target not made yet) to the file a write replaces. A link in a
// world-writable sticky folder such as /tmp is followed only when its owner is
// the process's effective user or the folder's owner, as the kernel's
// protected-symlinks rule does. Gives 0 with the path to write, or the cause
// why the name cannot be written: an errno value or one of these.
#define FILE_FOREIGN_LINK (-1) // another user's link in a shared folder
#define FILE_NOT_REGULAR (-2)  // the name stands for no regular file
int DosWriteTarget(const char *fileName, std::string *target);
// The system's reason for an errno value, or the text of a cause above.
const char *DosFileCauseText(int cause);
// A text file opened at DosWriteTarget's path for writing ("w", emptied) or
// appending ("a"). Its first failed write or close is one console line,
// "Cannot write <file name>: <reason>"; later failures of the stream stay
// silent. Gives null with the cause in *cause when it cannot be opened.
FILE *DosOpenWriteFile(const char *fileName, const char *mode, int *cause);

// All `size` bytes written to `fd`, an interrupted write taken up again;
// gives 0 or the errno value of the failure (ENOSPC when the system takes
// none), with the bytes written by then in *done when it is given.
int DosWriteAll(int fd, const void *data, size_t size, size_t *done = nullptr);

// Running a program to its end: no shell, in a given folder, with a time limit.
#define RUN_EXITED 0      // it ended by itself; exitCode holds its exit code
#define RUN_NOT_STARTED 1 // it could not be started; exitCode holds the errno
#define RUN_TIMED_OUT 2   // the time limit passed: its whole process group was killed
#define RUN_SIGNALED 3    // a signal ended it; exitCode holds the signal number
#define RUN_STOPPED 4     // the caller's stop flag was raised: killed as on a timeout
struct ProgramResult {
    int outcome = RUN_NOT_STARTED;
    int exitCode = 0;
    std::string output;  // standard output and error as written, at most RUN_OUTPUT_LIMIT bytes
    std::string failure; // one line saying what went wrong; empty when it exited with code 0
};
#define RUN_OUTPUT_LIMIT (16 * 1024 * 1024)
// Runs `program` (looked up on PATH when it holds no '/') with `arguments`
// after its name, in `folder` (null: the current one), standard input empty.
// Gives the outcome, also kept in result. `stop`, when given, is polled while
// the program runs. Never waits longer than timeLimit milliseconds plus the kill.
int DosRunProgram(const char *program, const std::vector<std::string> &arguments,
                  const char *folder, uint32_t timeLimit, ProgramResult *result,
                  const std::atomic<bool> *stop = nullptr);
// Looks `program` up as DosRunProgram would: gives true with its file in found.
bool DosSearchPath(const char *program, std::string *found);
