// A fresh temporary directory per test, removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

struct TempDir {
    std::string path;
    std::string previous;
    bool entered = false;
    TempDir() {
        char pattern[] = "/tmp/orbisk-test-XXXXXX";
        char *made = mkdtemp(pattern);
        EXPECT_NE(made, nullptr);
        path = made ? made : "/tmp";
    }
    ~TempDir() {
        if (entered) Leave();
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string File(const std::string &name) const { return path + "/" + name; }
    // Work inside the directory (for code that writes fixed names there).
    void Enter() {
        previous = std::filesystem::current_path().string();
        std::filesystem::current_path(path);
        entered = true;
    }
    void Leave() {
        std::filesystem::current_path(previous);
        entered = false;
    }
};

inline std::vector<uint8_t> ReadBytes(const std::string &file) {
    std::ifstream in(file, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline std::string ReadText(const std::string &file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::string &file, const void *data, size_t size) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char *>(data), static_cast<std::streamsize>(size));
}

inline void WriteText(const std::string &file, const std::string &text) {
    WriteBytes(file, text.data(), text.size());
}

// Shared folders, as /tmp: anyone may add a name, only its owner may take it
// away. Links of another user need root to make; tests of them skip otherwise.
#define SKIP_UNLESS_ROOT()                                                                         \
    if (geteuid() != 0) GTEST_SKIP() << "making another user's link needs root"
const uid_t OTHER_USER = 4242;

inline void MakeShared(const std::string &folder) {
    ASSERT_EQ(chmod(folder.c_str(), 01777), 0) << folder;
}

// A symbolic link name -> target, owned by owner.
inline void LinkOwnedBy(uid_t owner, const std::string &target, const std::string &name) {
    ASSERT_EQ(symlink(target.c_str(), name.c_str()), 0) << name;
    ASSERT_EQ(lchown(name.c_str(), owner, owner), 0) << name;
}
