// The console keyboard: the terminal that started the program, or whatever
// standard input is. The terminal is raw (no line editing, no echo) only for
// the length of one call, or while a monitor holds the console, and gets its
// settings back afterwards, also before the process dies of a signal that
// arrived in between.
#include "platform/os2/os2.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

std::mutex kbdLock; // one reader of the console at a time (both monitors read it)
std::function<bool()> testWaiting;
std::function<int()> testRead;

// Codes read from the console and not yet delivered: the terminal gives a
// whole escape sequence (ESC [ A) in one read, and we hand it out code by code.
std::deque<int> pending;
bool endOfInput = false;

// The settings the terminal had before the current call made it raw.
struct termios savedSettings;
std::atomic<bool> rawActive{false};

// Monitors that hold the console raw between their calls (KbdHold).
int holders = 0;

const int guardedSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction previousActions[3];
bool guardsInstalled = false;

void RestoreIfRaw() {
    if (rawActive.exchange(false)) tcsetattr(STDIN_FILENO, TCSANOW, &savedSettings);
}

// Put the terminal back, then let the signal do what it would have done.
void SignalGuard(int signalNumber) {
    RestoreIfRaw();
    for (int i = 0; i < 3; ++i) {
        if (guardedSignals[i] == signalNumber) {
            sigaction(signalNumber, &previousActions[i], nullptr);
            break;
        }
    }
    raise(signalNumber);
}

void InstallGuards() {
    if (guardsInstalled) return;
    guardsInstalled = true;
    for (int i = 0; i < 3; ++i) {
        struct sigaction current;
        if (sigaction(guardedSignals[i], nullptr, &current) != 0) continue;
        previousActions[i] = current;
        // A signal the process was told to ignore stays ignored.
        if (current.sa_handler == SIG_IGN) continue;
        struct sigaction guard {};
        guard.sa_handler = SignalGuard;
        sigemptyset(&guard.sa_mask);
        sigaction(guardedSignals[i], &guard, nullptr);
    }
    atexit(RestoreIfRaw);
}

void Queue(const unsigned char *bytes, ssize_t count) {
    for (ssize_t i = 0; i < count; ++i)
        pending.push_back(bytes[i]);
}

// One read of what standard input holds, queued code by code; gives read's result.
ssize_t ReadCodes() {
    unsigned char bytes[16];
    ssize_t n;
    do {
        n = read(STDIN_FILENO, bytes, sizeof bytes);
    } while (n < 0 && errno == EINTR);
    if (n > 0) Queue(bytes, n);
    return n;
}

// Make the terminal raw, keeping its settings to restore. False if it is none.
bool MakeRaw(int minimumCodes) {
    struct termios raw;
    if (tcgetattr(STDIN_FILENO, &savedSettings) != 0) return false;
    InstallGuards();
    raw = savedSettings;
    raw.c_lflag &= ~(ICANON | ECHO);
    raw.c_cc[VMIN] = minimumCodes;
    raw.c_cc[VTIME] = 0;
    rawActive = true;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) {
        rawActive = false;
        return false;
    }
    return true;
}

// Standard input is a pipe or a file, whose end counts as a key, or a terminal
// a monitor holds raw.
void ReadStream(bool waitForKey) {
    struct pollfd poller {
        STDIN_FILENO, POLLIN, 0
    };
    int ready;
    do {
        ready = poll(&poller, 1, waitForKey ? -1 : 0);
    } while (ready < 0 && errno == EINTR);
    if (ready == 0) return;
    if (ready < 0 || (poller.revents & POLLNVAL)) {
        endOfInput = true;
        return;
    }
    ssize_t n = ReadCodes();
    // A held terminal reads nothing when no key came; a stream's end is a key.
    if (n == 0 && (!rawActive || (poller.revents & POLLHUP)))
        endOfInput = true;
    else if (n < 0 && errno != EAGAIN)
        endOfInput = true;
}

// Read what the terminal holds, raw. waitForKey: block until at least one code.
void ReadTerminal(bool waitForKey) {
    // Held raw by a monitor: the terminal reads like a stream, without echo.
    if (holders > 0 && rawActive) {
        ReadStream(waitForKey);
        return;
    }
    if (!MakeRaw(waitForKey ? 1 : 0)) {
        if (errno != EINTR) endOfInput = true; // no terminal to ask any more
        return;
    }
    ssize_t n = ReadCodes();
    if (n < 0 && errno != EAGAIN) endOfInput = true; // hung up
    RestoreIfRaw();
}

void ReadConsole(bool waitForKey) {
    if (isatty(STDIN_FILENO))
        ReadTerminal(waitForKey);
    else
        ReadStream(waitForKey);
}

} // namespace

bool KbdKeyWaiting() {
    std::lock_guard<std::mutex> guard(kbdLock);
    if (testWaiting) return testWaiting();
    if (pending.empty() && !endOfInput) ReadConsole(false);
    return !pending.empty() || endOfInput;
}

int KbdReadKey() {
    std::lock_guard<std::mutex> guard(kbdLock);
    if (testRead) return testRead();
    while (pending.empty() && !endOfInput)
        ReadConsole(true);
    if (pending.empty()) return KBD_END_OF_INPUT;
    int code = pending.front();
    pending.pop_front();
    return code;
}

void KbdHold() {
    std::lock_guard<std::mutex> guard(kbdLock);
    if (holders++ == 0 && !testWaiting && isatty(STDIN_FILENO)) MakeRaw(0);
}

void KbdRelease() {
    std::lock_guard<std::mutex> guard(kbdLock);
    if (holders > 0 && --holders == 0) RestoreIfRaw();
}

void KbdSetTestSource(std::function<bool()> waiting, std::function<int()> read) {
    std::lock_guard<std::mutex> guard(kbdLock);
    if (waiting && read) {
        testWaiting = std::move(waiting);
        testRead = std::move(read);
    } else {
        testWaiting = nullptr;
        testRead = nullptr;
    }
    // Either way the console is read afresh from here on.
    pending.clear();
    endOfInput = false;
}
