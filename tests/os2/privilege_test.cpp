// Giving up root after sudo, in a child process: the test runner stays root.
#include "platform/os2/os2.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr uid_t kUser = 65534; // nobody
constexpr gid_t kGroup = 65534;

class GiveUpRoot : public testing::Test {
  protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "needs root";
        char pattern[] = "/tmp/orbisk-drop-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        ASSERT_EQ(chmod(dir.c_str(), 01777), 0);
        secret = dir + "/root-only";
        int fd = open(secret.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0);
        close(fd);
    }
    void TearDown() override {
        std::error_code ignored;
        if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
    }

    // Runs `body` in a child after DosGiveUpRoot with these sudo variables;
    // gives the child's exit code (the step that failed).
    int InChild(const char *uid, const char *gid, int (*body)(const std::string &dir)) {
        pid_t child = fork();
        if (child == 0) {
            setenv("SUDO_UID", uid, 1);
            setenv("SUDO_GID", gid, 1);
            int given = DosGiveUpRoot();
            if (given != 0) _exit(100 + (given & 0x3F));
            _exit(body(dir));
        }
        int status = 0;
        waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
    }

    std::string dir, secret;
};

TEST_F(GiveUpRoot, FilesBelongToTheUserAndRootOnlyFilesStayShut) {
    int code = InChild("65534", "65534", [](const std::string &dir) {
        if (geteuid() != kUser || getuid() != kUser || getegid() != kGroup) return 1;
        // A file the program writes, through its own writer.
        int cause = 0;
        FILE *file = DosOpenWriteFile((dir + "/Orbisk.log").c_str(), "w", &cause);
        if (file == nullptr) return 2;
        fclose(file);
        int fd = open((dir + "/root-only").c_str(), O_RDONLY);
        if (fd >= 0 || errno != EACCES) return 3;
        if (setuid(0) == 0 || seteuid(0) == 0) return 4; // no way back
        return 0;
    });
    ASSERT_EQ(code, 0);
    struct stat info {};
    ASSERT_EQ(stat((dir + "/Orbisk.log").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, kUser);
    EXPECT_EQ(info.st_gid, kGroup);
}

TEST_F(GiveUpRoot, WithoutSudoOrWithBadIdsRootStaysOrTheStartIsRefused) {
    // Root's own start: nothing to give up.
    EXPECT_EQ(InChild("", "", [](const std::string &) { return geteuid() == 0 ? 0 : 1; }), 0);
    EXPECT_EQ(InChild("0", "0", [](const std::string &) { return geteuid() == 0 ? 0 : 1; }), 0);
    // Ids that are no numbers: refused, never half given up.
    EXPECT_EQ(InChild("65534x", "65534", [](const std::string &) { return 0; }), 100 + EINVAL);
    EXPECT_EQ(InChild("65534", "", [](const std::string &) { return 0; }), 100 + EINVAL);
}

} // namespace
