// The program itself, started on a window system platform that cannot
// start: it says why on the console and ends with exit code 1.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Ended {
    std::string output; // standard output
    int exitCode = -1;  // -1: did not exit normally
};

// Runs the program with this QT_QPA_PLATFORM and DISPLAY (null: unset).
Ended RunProgram(const char *platform, const char *display) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return {};
    pid_t child = fork();
    if (child == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDERR_FILENO);
        close(pipeFds[0]);
        unsetenv("WAYLAND_DISPLAY");
        setenv("QT_QPA_PLATFORM", platform, 1);
        if (display)
            setenv("DISPLAY", display, 1);
        else
            unsetenv("DISPLAY");
        execl(ORBISK_PROGRAM, "orbisk", static_cast<char *>(nullptr));
        _exit(127);
    }
    close(pipeFds[1]);
    Ended ended;
    char buffer[4096];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        ended.output.append(buffer, size_t(n));
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFEXITED(status)) ended.exitCode = WEXITSTATUS(status);
    return ended;
}

// An X display that accepts connections and closes them at once, so that
// it seems to be there until Qt tries to speak to it.
class MuteDisplay {
  public:
    // The first free display number from `first` on: another run of the
    // tests on this machine may hold one.
    explicit MuteDisplay(int first) {
        fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        for (int tried = first; fd >= 0 && !ok && tried < first + 100; tried++) {
            number = tried;
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::string name = "/tmp/.X11-unix/X" + std::to_string(tried);
            std::memcpy(address.sun_path + 1, name.data(), name.size()); // abstract name
            socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size());
            ok = bind(fd, reinterpret_cast<sockaddr *>(&address), length) == 0;
        }
        ok = ok && listen(fd, 8) == 0;
        if (ok)
            closer = std::thread([this] {
                for (;;) {
                    int peer = accept(fd, nullptr, nullptr);
                    if (peer < 0 || stop) break;
                    close(peer);
                }
            });
    }
    ~MuteDisplay() {
        stop = true;
        if (fd >= 0) shutdown(fd, SHUT_RDWR);
        if (closer.joinable()) closer.join();
        if (fd >= 0) close(fd);
    }
    bool ok = false;
    int number = 0;

  private:
    int fd = -1;
    std::atomic<bool> stop{false};
    std::thread closer;
};

const char Start[] = "In console\nOrbisk: WinInitialize failed, the window system could not be "
                     "started: ";

TEST(PlatformStart, APlatformThatCannotStartIsNamedAndEndsWithExitCodeOne) {
    struct Case {
        const char *platform;
        const char *display;
        const char *cause; // after Start, before " (available: ..."
    } cases[] = {
        {"nosuch", nullptr,
         "QT_QPA_PLATFORM names the platform \"nosuch\", which Qt does not have"},
        {"xcb", nullptr, "the xcb platform cannot start, no display: DISPLAY is not set"},
        {"xcb:foo=1", ":987", "the xcb platform cannot start, cannot open display :987"},
        {"nosuch;xcb", ":987", "the xcb platform cannot start, cannot open display :987"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.platform);
        Ended ended = RunProgram(c.platform, c.display);
        EXPECT_EQ(ended.exitCode, 1);
        std::string expected = std::string(Start) + c.cause + " (available: ";
        EXPECT_EQ(ended.output.substr(0, std::min(expected.size(), ended.output.size())), expected);
        EXPECT_NE(ended.output.find("offscreen"), std::string::npos) << ended.output;
        EXPECT_TRUE(ended.output.ends_with(")\n")) << ended.output;
    }
}

// The display answers, but Qt cannot start on it: Qt's own cause is told.
TEST(PlatformStart, AFailureInsideQtIsToldTooAndEndsWithExitCodeOne) {
    MuteDisplay display(3917);
    ASSERT_TRUE(display.ok) << std::strerror(errno);
    std::string name = ":" + std::to_string(display.number);
    Ended ended = RunProgram("xcb", name.c_str());
    EXPECT_EQ(ended.exitCode, 1);
    EXPECT_EQ(ended.output, std::string(Start) +
                                "Qt could not start its platform: could not connect to display " +
                                name + "\n");
}

} // namespace
