// Standard output of the code under test, captured for byte-for-byte comparison.
// The code under test writes with printf, so each end flushes first.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

inline void StartConsoleCapture() {
    fflush(stdout);
    testing::internal::CaptureStdout();
}

inline std::string TakeConsoleCapture() {
    fflush(stdout);
    return testing::internal::GetCapturedStdout();
}
