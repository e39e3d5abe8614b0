/*
 * Runs real programs such as sh, printf and sleep through DosRunProgram and checks the outcome,
 * exit code, captured output and failure text that come back. The cases go from plain success
 * through programs that cannot start, a signal, a time limit and a stop flag to output larger than
 * a pipe holds; DosSearchPath comes last. The cases that measure time start a 30 s sleep and
 * demand a return within 3 s, so a call that waits for the wrong process fails by the clock.
 */
#include "platform/os2/os2.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

long long MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// A process still running (not gone, not a zombie left to a parent that never reaps).
bool Running(pid_t pid) {
    // No such file, or no line in it, means the process is gone.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    // The command name stands in parentheses and may hold spaces or parentheses itself, so the
    // last one is sought. In "123 (sleep) S 1" it is at 10 and the state letter at 12.
    size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

TEST(DosRunProgram, RunsWithoutAShellInTheGivenFolder) {
    ProgramResult result;
    // A shell would expand these; the program must see them as written.
    std::vector<std::string> args = {"%s|%s\\n", "$HOME; echo no", "*"};
    EXPECT_EQ(DosRunProgram("printf", args, "/", 5000, &result), RUN_EXITED);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.output, "$HOME; echo no|*\n");
    EXPECT_EQ(result.failure, "");

    ASSERT_EQ(DosRunProgram("pwd", {}, "/usr", 5000, &result), RUN_EXITED);
    EXPECT_EQ(result.output, "/usr\n");
    // Standard error comes too, and standard input is empty.
    ASSERT_EQ(DosRunProgram("sh", {"-c", "echo out; echo err >&2; cat"}, nullptr, 5000, &result),
              RUN_EXITED);
    EXPECT_EQ(result.output, "out\nerr\n");
}

struct FailureCase {
    const char *program;
    std::vector<std::string> args;
    const char *folder;
    int outcome;
    // An errno value when the program was not started, a signal number when a signal ended it,
    // otherwise the exit code.
    int code;
    const char *failure;
};

// Two files in a fresh folder that are not programs: one not executable, one not a program.
struct NotPrograms {
    std::string folder;
    std::string plain, garbage;
    NotPrograms() {
        char pattern[] = "/tmp/orbisk-process-XXXXXX";
        // mkdtemp replaces the X's in place, so pattern has to be a writable array.
        folder = mkdtemp(pattern) ? pattern : "/tmp";
        plain = folder + "/plain";
        garbage = folder + "/garbage";
        std::ofstream(plain) << "text\n";
        std::ofstream(garbage) << "\x01\x02text\n";
        chmod(plain.c_str(), 0644);
        // Executable by its mode, so the start fails on the content with ENOEXEC; plain fails on
        // its mode with EACCES.
        chmod(garbage.c_str(), 0755);
    }
    ~NotPrograms() {
        unlink(plain.c_str());
        unlink(garbage.c_str());
        rmdir(folder.c_str());
    }
};

TEST(DosRunProgram, EachFailureIsOneClearLine) {
    NotPrograms files;
    // The c_str() pointers are borrowed from files, which has to outlive this table.
    const FailureCase cases[] = {
        {"orbisk-no-such-program",
         {},
         nullptr,
         RUN_NOT_STARTED,
         ENOENT,
         "orbisk-no-such-program was not found"},
        {"/nonexistent/iasl", {}, nullptr, RUN_NOT_STARTED, ENOENT, "iasl was not found"},
        {files.plain.c_str(),
         {},
         nullptr,
         RUN_NOT_STARTED,
         EACCES,
         "plain could not be started: Permission denied"},
        {files.garbage.c_str(),
         {},
         nullptr,
         RUN_NOT_STARTED,
         ENOEXEC,
         "garbage could not be started: Exec format error"},
        {"pwd",
         {},
         "/nonexistent",
         RUN_NOT_STARTED,
         ENOENT,
         "pwd could not be started in /nonexistent: No such file or directory"},
        {"false", {}, nullptr, RUN_EXITED, 1, "false ended with exit code 1"},
        {"sh",
         {"-c", "kill -SEGV $$"},
         nullptr,
         RUN_SIGNALED,
         SIGSEGV,
         "sh was ended by signal 11 (Segmentation fault)"},
    };
    for (const FailureCase &c : cases) {
        ProgramResult result;
        EXPECT_EQ(DosRunProgram(c.program, c.args, c.folder, 5000, &result), c.outcome)
            << c.program;
        EXPECT_EQ(result.exitCode, c.code) << c.program;
        EXPECT_EQ(result.failure, c.failure);
    }
}

TEST(DosRunProgram, ATimeLimitKillsTheWholeGroup) {
    ProgramResult result;
    Clock::time_point start = Clock::now();
    // The shell's child holds the output pipe as well: both must end.
    EXPECT_EQ(DosRunProgram("sh", {"-c", "sleep 30 & echo $!; wait"}, nullptr, 300, &result),
              RUN_TIMED_OUT);
    EXPECT_LT(MillisecondsSince(start), 3000);
    EXPECT_EQ(result.failure, "sh did not finish within 300 ms and was stopped");
    // Output read before the time limit is kept: the shell printed the process id of its sleep,
    // and atoi stops at the newline.
    pid_t sleeper = static_cast<pid_t>(atoi(result.output.c_str()));
    ASSERT_GT(sleeper, 0);
    // The sleeper may take a moment to go: up to 100 looks 10 ms apart, about 1 s.
    for (int i = 0; i < 100 && Running(sleeper); i++)
        usleep(10000);
    EXPECT_FALSE(Running(sleeper));
    EXPECT_EQ(DosRunProgram("sleep", {"5"}, nullptr, 1000, &result), RUN_TIMED_OUT);
    // 1000 ms is worded as 1 s, while 300 ms above stays in milliseconds.
    EXPECT_EQ(result.failure, "sleep did not finish within 1 s and was stopped");
}

TEST(DosRunProgram, EndsWhenTheProgramEndsThoughItsChildKeepsThePipe) {
    ProgramResult result;
    Clock::time_point start = Clock::now();
    EXPECT_EQ(DosRunProgram("sh", {"-c", "sleep 30 & echo left; exit 3"}, nullptr, 10000, &result),
              RUN_EXITED);
    // The background sleep inherits the output pipe, so end of file would come after 30 s; the
    // call has to return on the shell's exit.
    EXPECT_LT(MillisecondsSince(start), 3000);
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_EQ(result.output, "left\n");
}

TEST(DosRunProgram, TheStopFlagEndsItEarly) {
    std::atomic<bool> stop{false};
    std::thread raiser([&stop] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        stop = true;
    });
    ProgramResult result;
    Clock::time_point start = Clock::now();
    EXPECT_EQ(DosRunProgram("sleep", {"30"}, nullptr, 20000, &result, &stop), RUN_STOPPED);
    // raiser refers to stop, so it is joined before stop goes out of scope.
    raiser.join();
    EXPECT_LT(MillisecondsSince(start), 3000);
    EXPECT_EQ(result.failure, "sleep was stopped");
}

TEST(DosRunProgram, KeepsLargeOutputWhole) {
    ProgramResult result;
    // Far more than a pipe holds: unless the output is read while head runs, head blocks on the
    // full pipe.
    ASSERT_EQ(DosRunProgram("head", {"-c", "3000000", "/dev/zero"}, nullptr, 10000, &result),
              RUN_EXITED);
    EXPECT_EQ(result.output.size(), 3000000u);
}

TEST(DosSearchPath, FindsExecutableFilesOnly) {
    std::string found;
    ASSERT_TRUE(DosSearchPath("sh", &found));
    EXPECT_EQ(found.back(), 'h');
    EXPECT_EQ(access(found.c_str(), X_OK), 0);
    EXPECT_FALSE(DosSearchPath("orbisk-no-such-program", &found));
    NotPrograms files;
    EXPECT_FALSE(DosSearchPath(files.plain.c_str(), &found));
    // The search goes by the file's mode, not its content: garbage is found although it cannot be
    // started.
    EXPECT_TRUE(DosSearchPath(files.garbage.c_str(), &found));
    EXPECT_FALSE(DosSearchPath("", &found));
}

} // namespace
