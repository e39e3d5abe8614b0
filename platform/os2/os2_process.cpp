/*
 * Runs another program to its end without a shell and reports how it ended, what it printed and,
 * on trouble, one line of explanation. The parent prepares arguments, an empty input and two
 * pipes, forks, and learns from the error pipe whether the exec worked. It then alternates between
 * draining output and looking for a stop request, the deadline or the child's end. The order at
 * the end matters: the process group is killed while the child is still unreaped, and only then is
 * its status collected.
 */
#include "platform/os2/os2.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// How often a running program is looked at for its end, the time limit and
// the stop flag.
const int kPollSlice = 20; // ms

bool IsProgramFile(const std::string &file) {
    struct stat info;
    // Folders usually carry execute permission too, so X_OK alone would accept them; hence the
    // regular file test.
    return stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           access(file.c_str(), X_OK) == 0;
}

std::string ErrorText(int error) {
    return std::error_code(error, std::generic_category()).message();
}

std::string BaseName(const char *program) {
    const char *slash = strrchr(program, '/');
    return slash ? slash + 1 : program;
}

std::string LimitText(uint32_t milliseconds) {
    // 3000 gives "3 s", 1500 gives "1500 ms".
    if (milliseconds % 1000 == 0) return std::to_string(milliseconds / 1000) + " s";
    return std::to_string(milliseconds) + " ms";
}

// What the child says through its error pipe when it cannot become the program.
struct StartError {
    char step; // 'd': entering the folder, 'x': the exec
    int error;
};

// The child between fork and exec: only async-signal-safe calls.
[[noreturn]] void BecomeProgram(const char *file, char *const *argv, const char *folder, int input,
                                int output, int errorPipe) {
    setpgid(0, 0);
    // The signal mask survives an exec, so signals blocked in the calling thread would stay
    // blocked in the program.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // An ignored signal also stays ignored across exec, whereas caught ones go back to their
    // default by themselves.
    signal(SIGPIPE, SIG_DFL);
    StartError failure{'d', 0};
    if (folder && chdir(folder) != 0) {
        failure.error = errno;
    } else if (dup2(input, 0) < 0 || dup2(output, 1) < 0 || dup2(output, 2) < 0) {
        // dup2's copies do not inherit close-on-exec, so the program keeps 0, 1 and 2 while the
        // pipe ends they came from close.
        failure = {'x', errno};
    } else {
        execv(file, argv);
        failure = {'x', errno};
    }
    ssize_t ignored = write(errorPipe, &failure, sizeof failure);
    (void)ignored;
    // _exit, not exit: the parent's atexit handlers and its copied, unflushed stdio buffers must
    // not run or be written a second time here.
    _exit(127);
}

// Reads what is there (the descriptor is non-blocking); false at its end.
bool ReadAvailable(int fd, std::string &output) {
    char chunk[65536];
    for (;;) {
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n > 0) {
            // Past the limit the bytes are still read but dropped, so the program never blocks on
            // a full pipe. With 10 bytes of room and 100 read, 10 are kept and 90 lost.
            size_t room = RUN_OUTPUT_LIMIT - output.size();
            output.append(chunk, std::min(room, static_cast<size_t>(n)));
            continue;
        }
        if (n == 0) return false;
        if (errno == EINTR) continue;
        // Empty for now means true, try again later; any other error ends the reading as an end of
        // file does.
        return errno == EAGAIN || errno == EWOULDBLOCK;
    }
}

bool HasEnded(pid_t child) {
    siginfo_t info;
    // With WNOHANG waitid also succeeds when the child is still running, so a zero si_pid is what
    // tells that case apart.
    info.si_pid = 0;
    // WNOWAIT: the child stays a zombie, so its group id cannot be reused
    // before the group is killed.
    while (waitid(P_PID, child, &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        if (errno != EINTR) return true;
    return info.si_pid == child;
}

int Reap(pid_t child) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// Leaves result->output alone, so what was printed before a timeout or stop remains available.
int Finish(ProgramResult *result, int outcome, int code, std::string failure) {
    result->outcome = outcome;
    result->exitCode = code;
    result->failure = std::move(failure);
    return outcome;
}

} // namespace

bool DosSearchPath(const char *program, std::string *found) {
    if (!program || !*program) return false;
    if (strchr(program, '/')) {
        if (!IsProgramFile(program)) return false;
        if (found) *found = program;
        return true;
    }
    const char *path = getenv("PATH");
    std::string folders = path ? path : "/bin:/usr/bin";
    size_t start = 0;
    for (;;) {
        size_t end = folders.find(':', start);
        // An empty entry means the current folder: "/bin::/usr/bin" is tried as "/bin", "." and
        // "/usr/bin".
        std::string folder = folders.substr(start, end == std::string::npos ? end : end - start);
        std::string file = (folder.empty() ? std::string(".") : folder) + "/" + program;
        if (IsProgramFile(file)) {
            if (found) *found = file;
            return true;
        }
        if (end == std::string::npos) return false;
        start = end + 1;
    }
}

int DosRunProgram(const char *program, const std::vector<std::string> &arguments,
                  const char *folder, uint32_t timeLimit, ProgramResult *result,
                  const std::atomic<bool> *stop) {
    ProgramResult local;
    if (!result) result = &local;
    result->output.clear();
    std::string name = BaseName(program ? program : "");
    // A named file is left to exec, which says why it cannot run it.
    std::string file = program ? program : "";
    if (!program || (!strchr(program, '/') && !DosSearchPath(program, &file)))
        return Finish(result, RUN_NOT_STARTED, ENOENT, name + " was not found");

    // Everything the child needs is made before the fork.
    std::vector<std::string> words;
    words.push_back(program);
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char *> argv;
    // argv points into the strings of words, so words must not change from here until the fork.
    for (std::string &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    int input = open("/dev/null", O_RDONLY | O_CLOEXEC);
    int output[2] = {-1, -1};
    int errors[2] = {-1, -1};
    if (input < 0 || pipe2(output, O_CLOEXEC) != 0 || pipe2(errors, O_CLOEXEC) != 0) {
        // Saved first, because the closes below may overwrite errno.
        int error = errno;
        for (int fd : {input, output[0], output[1], errors[0], errors[1]})
            if (fd >= 0) close(fd);
        return Finish(result, RUN_NOT_STARTED, error,
                      name + " could not be started: " + ErrorText(error));
    }
    // Taken before the fork, so the time spent starting counts against the limit.
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeLimit);
    pid_t child = fork();
    if (child == 0) BecomeProgram(file.c_str(), argv.data(), folder, input, output[1], errors[1]);
    int forkError = errno;
    close(input);
    // While the parent held a write end, neither pipe could ever report its end, and the read of
    // the error pipe below would hang after a successful exec.
    close(output[1]);
    close(errors[1]);
    if (child < 0) {
        close(output[0]);
        close(errors[0]);
        return Finish(result, RUN_NOT_STARTED, forkError,
                      name + " could not be started: " + ErrorText(forkError));
    }
    setpgid(child, child); // also here: the group exists before any kill below

    // The error pipe closes on a successful exec, or brings the reason.
    StartError failure{0, 0};
    ssize_t got;
    while ((got = read(errors[0], &failure, sizeof failure)) < 0 && errno == EINTR) {
    }
    close(errors[0]);
    // A successful exec gives got == 0; a full record means the child is on its way to _exit, so
    // reaping it does not wait long.
    if (got == static_cast<ssize_t>(sizeof failure)) {
        close(output[0]);
        Reap(child);
        if (failure.step == 'd')
            return Finish(result, RUN_NOT_STARTED, failure.error,
                          name + " could not be started in " + folder + ": " +
                              ErrorText(failure.error));
        if (failure.error == ENOENT)
            return Finish(result, RUN_NOT_STARTED, ENOENT, name + " was not found");
        return Finish(result, RUN_NOT_STARTED, failure.error,
                      name + " could not be started: " + ErrorText(failure.error));
    }

    // ReadAvailable reads until nothing is left, which on a blocking pipe would stall past the
    // deadline and the stop flag.
    fcntl(output[0], F_SETFL, fcntl(output[0], F_GETFL) | O_NONBLOCK);
    bool reading = true;
    int outcome = RUN_EXITED;
    for (;;) {
        if (stop && stop->load()) {
            outcome = RUN_STOPPED;
            break;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            outcome = RUN_TIMED_OUT;
            break;
        }
        // With 500 ms left it waits 20, with 7 ms left only 7, so the deadline is not overslept by
        // a whole slice.
        int wait = static_cast<int>(std::min<long long>(left.count(), kPollSlice));
        if (reading) {
            pollfd watched{output[0], POLLIN, 0};
            if (poll(&watched, 1, wait) > 0) reading = ReadAvailable(output[0], result->output);
        } else {
            // Once the output has ended, poll would return at once each time and spin, so the
            // slice is slept instead.
            usleep(static_cast<useconds_t>(wait) * 1000);
        }
        if (HasEnded(child)) {
            // What it left in the pipe, then whatever of its group still runs.
            if (reading) reading = ReadAvailable(output[0], result->output);
            break;
        }
    }
    // Done on a normal exit too, for background processes the program left in its group. It must
    // precede Reap, which frees the id.
    kill(-child, SIGKILL);
    close(output[0]);
    int status = Reap(child);

    // The loop's outcome is looked at before the status, since our own SIGKILL would otherwise be
    // reported as RUN_SIGNALED.
    if (outcome == RUN_TIMED_OUT)
        return Finish(result, outcome, 0,
                      name + " did not finish within " + LimitText(timeLimit) + " and was stopped");
    if (outcome == RUN_STOPPED) return Finish(result, outcome, 0, name + " was stopped");
    if (WIFSIGNALED(status)) {
        int number = WTERMSIG(status);
        return Finish(result, RUN_SIGNALED, number,
                      name + " was ended by signal " + std::to_string(number) + " (" +
                          strsignal(number) + ")");
    }
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : 0;
    return Finish(result, RUN_EXITED, code,
                  code == 0 ? std::string()
                            : name + " ended with exit code " + std::to_string(code));
}
