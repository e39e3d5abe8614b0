/*
 * Checks the keyboard calls KbdKeyWaiting and KbdReadKey against a pseudo-terminal, a pipe and a
 * test source. The fixture swaps standard input for the one under test and restores it afterwards.
 * With a terminal, keys are typed at the master end while the slave end is standard input, and the
 * tests watch the slave's settings to see that raw mode lasts only as long as a call needs it.
 * Reads that block run in a thread or a child process, so that the test itself can type or send a
 * signal.
 */
#include "platform/os2/os2.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

// Each case puts its own standard input in place and gives the real one back.
struct KbdTest : ::testing::Test {
    int savedStdin = -1;
    void SetUp() override {
        // A duplicate keeps the real input open while dup2 puts others in its place.
        savedStdin = dup(STDIN_FILENO);
        KbdSetTestSource({}, {});
    }
    void TearDown() override {
        dup2(savedStdin, STDIN_FILENO);
        close(savedStdin);
        KbdSetTestSource({}, {});
    }
    void UseAsStdin(int fd) {
        // dup2 makes a copy, so the caller may close its own descriptor afterwards, as the pipe
        // tests do.
        ASSERT_GE(dup2(fd, STDIN_FILENO), 0);
        KbdSetTestSource({}, {});
    }
};

// A pseudo-terminal: master for typing, slave as the program's terminal.
struct Terminal {
    int master = -1, slave = -1;
    Terminal() {
        // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test
        // process. If a step fails, slave stays -1, which the tests check before going on.
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
        slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    }
    ~Terminal() {
        if (slave >= 0) close(slave);
        if (master >= 0) close(master);
    }
    void Type(const std::string &keys) const {
        ASSERT_EQ(write(master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }
    bool Cooked() const {
        struct termios settings;
        // The settings belong to the terminal and not to a descriptor, so changes made by another
        // thread or process show here too.
        if (tcgetattr(slave, &settings) != 0) return false;
        return (settings.c_lflag & (ICANON | ECHO)) == (ICANON | ECHO);
    }
    // Wait for the reader to make the terminal raw (or give up after a while).
    bool WaitUntilRaw() const {
        for (int i = 0; i < 5000; ++i) {
            if (!Cooked()) return true;
            DosSleep(1);
        }
        return false;
    }
};

TEST_F(KbdTest, AnEscapeSequenceIsAKeyWithFurtherCodesAndTheTerminalStaysCooked) {
    Terminal terminal;
    ASSERT_GE(terminal.slave, 0);
    UseAsStdin(terminal.slave);

    EXPECT_FALSE(KbdKeyWaiting());
    EXPECT_TRUE(terminal.Cooked());

    terminal.Type("\x1b[A");
    // The terminal delivers the sequence once it is raw; allow it to arrive.
    bool waiting = false;
    // In cooked mode the terminal holds input back until a newline, and none was typed. The keys
    // become readable only while a call has made it raw, so the question is repeated.
    for (int i = 0; i < 5000 && !(waiting = KbdKeyWaiting()); ++i)
        DosSleep(1);
    ASSERT_TRUE(waiting);
    EXPECT_TRUE(terminal.Cooked());
    // The sequence comes out one code per read: 27 for escape, then the bracket and the letter,
    // with the rest still reported as waiting in between.
    EXPECT_EQ(KbdReadKey(), 27);
    EXPECT_TRUE(KbdKeyWaiting());
    EXPECT_EQ(KbdReadKey(), '[');
    EXPECT_TRUE(KbdKeyWaiting());
    EXPECT_EQ(KbdReadKey(), 'A');
    EXPECT_FALSE(KbdKeyWaiting());
    EXPECT_TRUE(terminal.Cooked());
}

TEST_F(KbdTest, ReadingWaitsRawAndWithoutEchoForTheKeyThenRestores) {
    Terminal terminal;
    ASSERT_GE(terminal.slave, 0);
    UseAsStdin(terminal.slave);

    std::atomic<int> code{-1};
    std::thread reader([&] { code = KbdReadKey(); });
    // Typing starts only once the reader is blocked in raw mode, so the key meets a waiting read.
    ASSERT_TRUE(terminal.WaitUntilRaw());
    struct termios settings;
    ASSERT_EQ(tcgetattr(terminal.slave, &settings), 0);
    EXPECT_EQ(settings.c_lflag & ECHO, 0u);
    terminal.Type("q");
    reader.join();
    EXPECT_EQ(code, 'q');
    EXPECT_TRUE(terminal.Cooked());
}

TEST_F(KbdTest, ATerminationSignalWhileRawRestoresTheTerminal) {
    Terminal terminal;
    ASSERT_GE(terminal.slave, 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(terminal.slave, STDIN_FILENO);
        // If the read returned after all, _exit would end the child normally and the WIFSIGNALED
        // check would fail. _exit also keeps the child out of the test runner's own cleanup.
        KbdReadKey(); // blocks raw until the signal
        _exit(0);
    }
    ASSERT_TRUE(terminal.WaitUntilRaw());
    kill(child, SIGTERM);
    int status = 0;
    // Waiting for the child first means the terminal is examined only after the child has done all
    // it will do.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM); // the signal still ends the process
    EXPECT_TRUE(terminal.Cooked());
}

TEST_F(KbdTest, OnAPipeTheEndOfInputCountsAsAKeyThatStaysWaiting) {
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    UseAsStdin(pipeEnds[0]);
    close(pipeEnds[0]);

    EXPECT_FALSE(KbdKeyWaiting()); // empty, writer still open
    ASSERT_EQ(write(pipeEnds[1], "ab", 2), 2);
    // This was the last write end, so the reader meets the end of input after a and b; while it
    // stayed open, the pipe would just look empty.
    close(pipeEnds[1]);
    EXPECT_TRUE(KbdKeyWaiting());
    EXPECT_EQ(KbdReadKey(), 'a');
    EXPECT_EQ(KbdReadKey(), 'b');
    EXPECT_TRUE(KbdKeyWaiting());
    EXPECT_EQ(KbdReadKey(), KBD_END_OF_INPUT);
    EXPECT_TRUE(KbdKeyWaiting());
}

TEST_F(KbdTest, TheTestSourceReplacesTheConsoleUntilCleared) {
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    UseAsStdin(pipeEnds[0]);
    close(pipeEnds[0]);

    int reads = 0;
    // The first function answers whether a key waits, the second gives the key. Asking does not
    // use up a key, so the first read still gives 100 and the next 101.
    KbdSetTestSource([] { return true; }, [&reads] { return 100 + reads++; });
    EXPECT_TRUE(KbdKeyWaiting());
    EXPECT_EQ(KbdReadKey(), 100);
    EXPECT_EQ(KbdReadKey(), 101);
    // The second function refers to the local reads, so the source must be cleared before this
    // test returns.
    KbdSetTestSource({}, {});
    EXPECT_FALSE(KbdKeyWaiting()); // the empty pipe again
    close(pipeEnds[1]);
}

} // namespace
