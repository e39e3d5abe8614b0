// Small machines mirrored into the store, captured console output, fed keys,
// and a fresh working directory for the timer log.
#pragma once

#include "platform/kovra/kovra_sim.h"
#include "platform/os2/os2.h"
#include "src/diag/diag.h"
#include "console_capture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <unistd.h>

// Keys for the console seam: none waiting until released, then the queued
// codes. A released source with no codes left waits no more.
struct KeySource {
    // Guards the queue, which the test thread fills while a monitor on another thread may be
    // reading it. The other members are atomics for the same reason.
    std::mutex lock;
    std::deque<int> codes;
    // Polls to answer with "no key" before the queue is looked at. With 2, the third poll is the
    // first that can report a key.
    std::atomic<int> pollsBeforeKey{0};
    // While false, polls find no key and pollsBeforeKey is not used up, so a test can hold a
    // monitor running for as long as it needs.
    std::atomic<bool> released{true};
    std::atomic<int> polls{0};

    // The first callback tells whether a key is waiting, the second takes one code. Both capture
    // this, so the source must be removed before the object is destroyed; DiagTest::TearDown does
    // that.
    void Install() {
        KbdSetTestSource(
            [this] {
                ++polls;
                if (!released) return false;
                if (pollsBeforeKey > 0) {
                    --pollsBeforeKey;
                    return false;
                }
                std::lock_guard<std::mutex> guard(lock);
                return !codes.empty();
            },
            [this] {
                std::lock_guard<std::mutex> guard(lock);
                // An empty queue gives 0 at once, so reading too many codes cannot block a test.
                if (codes.empty()) return 0;
                int code = codes.front();
                codes.pop_front();
                return code;
            });
    }
    void Press(std::initializer_list<int> keyCodes) {
        std::lock_guard<std::mutex> guard(lock);
        codes.insert(codes.end(), keyCodes);
    }
    size_t Left() {
        std::lock_guard<std::mutex> guard(lock);
        return codes.size();
    }
};

struct DiagTest : ::testing::Test {
    NamespaceStore &store = TheStore();
    // Not owned here: the simulator holds the machine, and another Install makes this pointer
    // stale.
    kovra::Machine *machine = nullptr;
    KeySource keys;
    std::filesystem::path savedDirectory, workDirectory;
    // True between Capture and Output, so TearDown can end a capture that a failed assertion left
    // open.
    bool capturing = false;

    void SetUp() override {
        ResetStore(&store);
        auto fresh = std::make_unique<kovra::Machine>();
        // Taken before the move, which leaves fresh null.
        machine = fresh.get();
        kovra::Install(std::move(fresh));
        keys.Install();
        // Both flags outlive a single test. One left up would make the next monitor return at once
        // without output.
        thermalMonitorRunning.clear();
        timerMonitorRunning.clear();
        savedDirectory = std::filesystem::current_path();
        char pattern[] = "/tmp/orbisk_diag_XXXXXX";
        // mkdtemp writes the final name into the array, which is why the pattern is not a string
        // constant.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        workDirectory = pattern;
        std::filesystem::current_path(workDirectory);
        // The root record, as every scan begins.
        AddStoreRecord(ACPI_ROOT_OBJECT, ROOT_TYPE, "\\___", 0);
    }
    void TearDown() override {
        if (capturing) Output();
        KbdSetTestSource({}, {});
        // The process leaves the folder before it is deleted, so the next test does not start in a
        // directory that is gone.
        std::filesystem::current_path(savedDirectory);
        std::filesystem::remove_all(workDirectory);
        ResetStore(&store);
        kovra::Install(std::make_unique<kovra::Machine>());
    }

    // One store record for a machine object, at the given depth below the root.
    int AddStoreRecord(ACPI_HANDLE handle, uint32_t type, const char *name, int level,
                       const char *hardwareId = nullptr) {
        // Zeroed first, so the hardware ID, cut to one character less than its field, stays
        // terminated.
        ACPI_DEVICE_INFO info{};
        info.Type = type;
        // Copies four bytes without looking for an end, so each name needs at least four
        // characters, as in "\\___".
        memcpy(info.Name, name, 4);
        if (hardwareId) {
            info.Valid |= ACPI_VALID_HID;
            strncpy(info.HardwareId, hardwareId, ACPI_DEVICE_ID_LENGTH - 1);
        }
        // The count before adding is the index of the new record; callers pass it to Describe.
        int index = store.count;
        EXPECT_EQ(AddRecord(&store, &info, level, handle), 0);
        return index;
    }
    void Describe(int index, const std::string &text) {
        ReplaceDescription(&store.records[index], text.data(), static_cast<int>(text.size()));
    }

    void Capture() {
        StartConsoleCapture();
        capturing = true;
    }
    std::string Output() {
        capturing = false;
        return TakeConsoleCapture();
    }

    // The line RunANoneMethod prints before a failed evaluation's code.
    static std::string EvaluationError(const std::string &path, ACPI_STATUS status) {
        char line[512];
        snprintf(line, sizeof line, "ERROR RunANoneMethod for %s: !!! Status 0x%x %d - %s  ",
                 path.c_str(), status, static_cast<int>(status), StatusText(status));
        return line;
    }

    // A missing file reads as an empty string, so a test that cares about the difference must
    // check for existence as well.
    static std::string ReadFile(const std::filesystem::path &path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};
