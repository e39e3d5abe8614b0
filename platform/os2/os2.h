// The base and keyboard services Orbisk expects of its system.
#pragma once

#include <cstdint>
#include <functional>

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

// Console keyboard of the terminal that started the program.
// An escape sequence is one key whose further codes wait behind it: ESC [ A
// reads as 27, then '[' and 'A'. When standard input is not a terminal, its
// end counts as a key that is always waiting and reads as KBD_END_OF_INPUT.
#define KBD_END_OF_INPUT 4
bool KbdKeyWaiting(); // a key is waiting (end of input counts as a key)
int KbdReadKey();     // one key code without echo; waits for it
// Test seam: feed keys instead of the terminal. An empty function restores it.
// Either way, codes read ahead from the console and a seen end of input are forgotten.
void KbdSetTestSource(std::function<bool()> waiting, std::function<int()> read);
