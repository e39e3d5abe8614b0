/*
 * Checks that DosCreateThread runs a body on a stack of the size asked for and refuses a null
 * body, and that DosGetInfoBlocks keeps one record for the process; the thread reports back
 * through two atomics.
 */
#include "platform/os2/os2.h"

#include <gtest/gtest.h>

#include <atomic>
#include <pthread.h>
#include <unistd.h>

namespace {

std::atomic<size_t> seenStackSize{0};
std::atomic<bool> bodyDone{false};

void MeasureStack() {
    pthread_attr_t attributes;
    size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
        pthread_attr_getstacksize(&attributes, &size);
        pthread_attr_destroy(&attributes);
    }
    seenStackSize = size;
    // Set last: the test reads seenStackSize once it sees this flag, so the size has to be stored
    // by then.
    bodyDone = true;
}

TEST(DosCreateThread, RunsTheBodyOnAStackOfTheGivenSize) {
    ASSERT_EQ(DosCreateThread(MeasureStack, 640000), 0);
    // The thread is detached; its body says when it has run.
    for (int i = 0; i < 5000 && !bodyDone; ++i)
        DosSleep(1);
    ASSERT_TRUE(bodyDone);
    EXPECT_GE(seenStackSize.load(), 640000u);
    // Not the default stack of several megabytes (sanitizers add some room).
    EXPECT_LT(seenStackSize.load(), 2u * 1024 * 1024);
}

TEST(DosCreateThread, GivesNonZeroWhenThereIsNothingToStart) {
    EXPECT_NE(DosCreateThread(nullptr, 640000), 0);
}

TEST(DosGetInfoBlocks, IsOneRecordOfThisProcessThatKeepsItsType) {
    ProcessInfo *info = DosGetInfoBlocks();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->processId, static_cast<uint32_t>(getpid()));
    EXPECT_EQ(info->parentId, static_cast<uint32_t>(getppid()));
    info->processType = 3;
    // The same address, so the type written above is still there on the next call.
    EXPECT_EQ(DosGetInfoBlocks(), info);
    EXPECT_EQ(DosGetInfoBlocks()->processType, 3u);
}

} // namespace
