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
