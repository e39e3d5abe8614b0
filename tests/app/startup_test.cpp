/*
 * Runs OrbiskMain inside the test process against a simulated ACPI machine and checks what a start
 * leaves behind: exit code, console text, message boxes and files. The fixture gives a test its
 * own machine and an empty working directory, and its message box responder records the boxes and
 * answers them. Answering the opening box also schedules the closing of the main window, since a
 * start that gets that far stays in its message loop until then. Tests that start the program
 * under several conditions call TearDown and SetUp themselves between rounds. The death tests at
 * the end use a separate process, because they change the environment or end through exit().
 */
#include "src/app/startup.h"

#include "platform/kovra/kovra_sim.h"
#include "platform/os2/os2.h"
#include "platform/pm/pm_test.h"
#include "src/namespace/namespace.h"
#include "src/ui/ui.h"
#include "console_capture.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

const char WarningText[] = "Orbisk was designed for computer specialists only. Unskilled usage of "
                           "Orbisk may cause malfunction of your computer.";
const char UsageText[] = "Usage:\nOrbisk [[/ro] [file]] | [/noe] | [/?]\n";

// Written by CloseWhenShown and not reset by the fixture, so a test that reads it must clear it
// before its run.
bool f3EndedTheLoop = false;

// Close the window of a running program as soon as its loop runs. F3 is
// pressed first: whether it ended the loop is kept, and the frame is closed
// either way, so a test cannot hang.
void CloseWhenShown(bool byF3) {
    // The call comes from the opening box, when the frame does not exist yet. The zero timer fires
    // once events are processed, and while there is still no frame it posts itself again. A run
    // that never gets a frame must therefore not rely on it to finish.
    QTimer::singleShot(0, [byF3] {
        if (program.hwndFrame == NULLHANDLE) {
            CloseWhenShown(byF3);
            return;
        }
        if (byF3) {
            PmPressKey(program.hwndFrame, VK_F3);
            f3EndedTheLoop = PmProcessPending();
        }
        PmCloseWindow(program.hwndFrame);
    });
}

class StartupTest : public testing::Test {
  protected:
    void SetUp() override {
        boxes.clear();
        ResetStore(&TheStore());
        auto built = std::make_unique<kovra::Machine>();
        // Ownership goes to kovra::Install on the next line, so the plain pointer has to be taken
        // first. It serves tests that add faults before Run, and it must not be used after another
        // machine is installed.
        machine = built.get();
        kovra::Install(std::move(built));
        machine->AddInteger(0, "INT0", 42);
        ACPI_HANDLE sb = machine->AddScope(0, "_SB_");
        ACPI_HANDLE bat = machine->AddDevice(sb, "BAT0");
        machine->AddString(bat, "_HID", "PNP0C0A");

        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/orbisk-app-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        // Kept so that TearDown can go back before it deletes the directory.
        previous = std::filesystem::current_path().string();
        std::filesystem::current_path(dir);

        PmResponder responder;
        // Style 0x1028 marks the opening box, and its answer decides whether the start goes on.
        // Other boxes are simply acknowledged with MBID_OK. The closing is scheduled here because
        // OrbiskMain does not return to the test while its loop runs.
        responder.messageBox = [this](const char *text, const char *caption, ULONG style) {
            boxes.push_back({text, caption, style});
            if (style == 0x1028) {
                if (closeByF3 >= 0) CloseWhenShown(closeByF3 == 1);
                return warningAnswer;
            }
            return static_cast<ULONG>(MBID_OK);
        };
        PmSetResponder(responder);
    }

    void TearDown() override {
        PmClearResponder();
        // Paths that end at once leave the queue and anchor block behind.
        if (program.hwndFrame != NULLHANDLE) WinDestroyWindow(program.hwndFrame);
        // The queue goes after the window and before the anchor block, the reverse of the order in
        // which they are built on each other.
        if (program.hmq != NULLHANDLE) WinDestroyMsgQueue(program.hmq);
        if (program.hab != NULLHANDLE) WinTerminate(program.hab);
        // Clears the old handles, since CloseWhenShown and the checks above take a handle other
        // than NULLHANDLE for a live object.
        memset(&program, 0, sizeof(program));
        // Undoes the failing allocator of the window creation test, which would otherwise break
        // later starts.
        windowDataAllocator = calloc;
        SetNoEvaluation(false);
        ResetStore(&TheStore());
        kovra::Install(std::make_unique<kovra::Machine>());
        std::filesystem::current_path(previous);
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }

    // Takes the arguments by value because argv points into these strings. The program name is
    // inserted before the pointers are collected, as an insertion moves the strings. Run({"/ro"})
    // passes argc 2 and argv {"orbisk", "/ro", null}; the closing null is not counted.
    int Run(std::vector<std::string> args) {
        args.insert(args.begin(), "orbisk");
        std::vector<char *> argv;
        for (std::string &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        StartConsoleCapture();
        int result = OrbiskMain(static_cast<int>(args.size()), argv.data());
        output = TakeConsoleCapture();
        return result;
    }

    // Sorted because a directory iterator gives no fixed order, so tests can compare with a
    // literal list.
    std::vector<std::string> Files() {
        std::vector<std::string> names;
        for (const auto &entry : std::filesystem::directory_iterator(dir))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // The size is compared first: with a text shorter than the ending, the unsigned subtraction
    // would wrap round to a huge position.
    static bool EndsWith(const std::string &text, const std::string &end) {
        return text.size() >= end.size() &&
               text.compare(text.size() - end.size(), end.size(), end) == 0;
    }

    // Holds copies of the strings, so the boxes can be examined after OrbiskMain has returned.
    struct Box {
        std::string text;
        std::string caption;
        ULONG style;
    };
    std::vector<Box> boxes;
    ULONG warningAnswer = MBID_ENTER;
    int closeByF3 = 0; // 0 close the frame, 1 press F3, -1 leave it
    kovra::Machine *machine = nullptr;
    std::string dir;
    std::string previous;
    std::string output;
};

TEST_F(StartupTest, UsageTextEndsAtOnce) {
    for (const char *option : {"/?", "/help", "-?", "-HELP"}) {
        EXPECT_EQ(Run({option}), 0) << option;
        EXPECT_EQ(output, std::string("In console\n") + UsageText) << option;
    }
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(Files().empty());
}

// 256 characters is one more than fits. The second case puts the long name after an option, so the
// check must also reach a later argument.
TEST_F(StartupTest, AFileNameThatDoesNotFitIsRefusedBeforeAnything) {
    for (std::vector<std::string> args :
         {std::vector<std::string>{std::string(256, 'n')}, {"/ro", std::string(300, 'n')}}) {
        EXPECT_EQ(Run(args), 1);
        EXPECT_EQ(output, "In console\nOrbisk: the file name is too long; at most 255 characters "
                          "fit.\n");
    }
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(Files().empty());
    EXPECT_EQ(TheStore().count, 0);
}

TEST_F(StartupTest, ADeclinedWarningEndsWithNothingWritten) {
    struct Case {
        std::vector<std::string> args;
        const char *text;
    };
    const Case cases[] = {
        {{}, WarningText},
        {{"/noe"}, WarningText},
        {{"/ro"}, "Orbisk in Read Only mode"},
    };
    // MBID_ERROR is what a box that could not be shown returns; it must count as a refusal, not as
    // consent.
    for (ULONG answer : {static_cast<ULONG>(MBID_CANCEL), static_cast<ULONG>(MBID_ERROR)}) {
        for (const Case &c : cases) {
            boxes.clear();
            warningAnswer = answer;
            EXPECT_EQ(Run(c.args), 1);
            EXPECT_EQ(output, "In console\n");
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, c.text);
            EXPECT_EQ(boxes[0].caption, "Orbisk");
            EXPECT_EQ(boxes[0].style, 0x1028u);
            EXPECT_TRUE(Files().empty());
            EXPECT_EQ(TheStore().count, 0);
            // A fresh directory, store and machine for the next round. The pair leaves a complete
            // fixture behind, which the framework's own final TearDown then takes down. SetUp does
            // not restore warningAnswer, so the loop sets it each time.
            TearDown();
            SetUp();
        }
    }
}

TEST_F(StartupTest, EachFatalMessageOnTheConsoleAndInABox) {
    struct Case {
        std::vector<std::string> args;
        // Applied to the fixture's machine before the run; null means no fault, as in the
        // read-only cases, which fail because the new directory holds no such file.
        std::function<void(kovra::Machine &)> fault;
        std::string message;
    };
    const Case cases[] = {
        {{"/ro"}, nullptr, "Fatal: Error reading file AcpiInfo.dat in Read-Only mode\n"},
        {{"saved.dat", "-RO"}, nullptr, "Fatal: Error reading file saved.dat in Read-Only mode\n"},
        {{}, [](kovra::Machine &m) { m.faults.openStatus = AE_ERROR; }, "Fatal: Error open ACPI\n"},
        {{},
         [](kovra::Machine &m) { m.faults.openStatus = KOVRA_WRONG_VERSION; },
         "Fatal: Wrong ACPI version\n"},
        {{},
         [](kovra::Machine &m) { m.faults.openStatus = KOVRA_DRIVER_NOT_LOADED; },
         "Fatal: No ACPI driver found\n"},
        {{}, [](kovra::Machine &m) { m.versions.addMinor = 10; }, "Fatal: wrong ACPI version\n"},
        {{},
         [](kovra::Machine &m) { m.faults.resolutionStatus = AE_ERROR; },
         "Fatal: PMTimer test failed\n"},
    };
    for (const Case &c : cases) {
        if (c.fault) c.fault(*machine);
        EXPECT_EQ(Run(c.args), 1) << c.message;
        // "In console\n" is 11 characters long. Just the start and the end of the output are
        // compared, so progress text between them may vary.
        EXPECT_EQ(output.substr(0, 11), "In console\n");
        EXPECT_TRUE(EndsWith(output, c.message)) << output;
        // Box 0 is the opening question and box 1 the fatal message; the count is asserted because
        // the next lines index into the list.
        ASSERT_EQ(boxes.size(), 2u) << c.message;
        EXPECT_EQ(boxes[1].text, c.message);
        EXPECT_EQ(boxes[1].caption, "Orbisk");
        EXPECT_EQ(boxes[1].style, 0x1040u);
        EXPECT_EQ(program.hwndFrame, NULLHANDLE);
        TearDown();
        SetUp();
    }
}

TEST_F(StartupTest, ALiveStartRunsUntilTheWindowCloses) {
    EXPECT_EQ(Run({}), 0);
    EXPECT_EQ(output.substr(0, 11), "In console\n");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, WarningText);
    EXPECT_EQ(boxes[0].style, 0x1028u);
    EXPECT_EQ(Files(), (std::vector<std::string>{"AcpiInfo.dat", "AcpiLstInfo.lst", "Orbisk.log"}));
    EXPECT_EQ(DosGetInfoBlocks()->processType, 3u);
    std::vector<SWCNTRL> entries = PmRecordedSwitchEntries();
    ASSERT_FALSE(entries.empty());
    EXPECT_STREQ(entries.back().szSwtitle, "Orbisk");
    EXPECT_EQ(program.hwndFrame, NULLHANDLE); // the teardown destroyed it
}

TEST_F(StartupTest, TheBuiltInMachineRunsEndToEnd) {
    kovra::Install(kovra::BuildDefaultMachine());
    EXPECT_EQ(Run({}), 0);
    // The store still holds its records after the run, while the shown records must be gone with
    // the window.
    EXPECT_GT(TheStore().count, 20);
    for (int i = 0; i < TheStore().count; ++i)
        EXPECT_EQ(ShownRecord(i), nullptr) << i; // released with the window
    EXPECT_EQ(Files(), (std::vector<std::string>{"AcpiInfo.dat", "AcpiLstInfo.lst", "Orbisk.log"}));
}

TEST_F(StartupTest, F3EndsTheProgramWithExitCodeZero) {
    closeByF3 = 1;
    // The exit code alone would prove nothing, because CloseWhenShown closes the frame even when
    // F3 had no effect.
    f3EndedTheLoop = false;
    EXPECT_EQ(Run({}), 0);
    EXPECT_TRUE(f3EndedTheLoop);
}

TEST_F(StartupTest, ANamedSnapshotIsWrittenAndReadBack) {
    EXPECT_EQ(Run({"mine.dat"}), 0);
    EXPECT_TRUE(std::filesystem::exists("mine.dat"));
    EXPECT_FALSE(std::filesystem::exists("AcpiInfo.dat"));
    // The count is kept and the store emptied, so an equal count later can come only from reading
    // the file. The list file is removed so that its absence shows the read-only run wrote none.
    int count = TheStore().count;
    ResetStore(&TheStore());
    std::filesystem::remove("AcpiLstInfo.lst");
    boxes.clear();

    EXPECT_EQ(Run({"/ro", "mine.dat"}), 0);
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes[0].text, "Orbisk in Read Only mode");
    EXPECT_EQ(TheStore().readOnly, 1);
    EXPECT_EQ(TheStore().count, count);
    EXPECT_FALSE(std::filesystem::exists("AcpiLstInfo.lst"));
}

TEST_F(StartupTest, NoEvaluationServesOnlyTheInitialScan) {
    EXPECT_EQ(Run({"/NOE"}), 0);
    EXPECT_FALSE(NoEvaluation());
    // The snapshot keeps the scan's description of INT0, without its value;
    // the window rebuilt it with the value.
    std::ifstream in("AcpiInfo.dat", std::ios::binary);
    // Reads the whole file as bytes, so the searches below also look past embedded zeros.
    std::string saved((std::istreambuf_iterator<char>(in)), {});
    const NamespaceRecord *integer = nullptr;
    for (int i = 0; i < TheStore().count; ++i)
        if (memcmp(TheStore().records[i].info.Name, "INT0", 4) == 0)
            integer = &TheStore().records[i];
    ASSERT_NE(integer, nullptr);
    ASSERT_NE(integer->description, nullptr);
    std::string shown = integer->description;
    EXPECT_EQ(saved.find(shown), std::string::npos) << shown;
    EXPECT_NE(saved.find("INT0 ["), std::string::npos);
}

TEST_F(StartupTest, AFailedWindowCreationEndsWithExitCodeOne) {
    windowDataAllocator = [](size_t, size_t) -> void * { return nullptr; };
    // No frame will ever exist here, so the closing timer would go on posting itself; it is left
    // out.
    closeByF3 = -1;
    EXPECT_EQ(Run({}), 1);
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[1].text, "No memory is available");
    EXPECT_EQ(boxes[2].text, "The standard windows could not be created.");
    EXPECT_EQ(boxes[2].caption, "Orbisk");
    EXPECT_EQ(boxes[2].style, 0x1040u);
}

// Runs in a fresh process: no display, the console line on standard error.
void RunWithoutDisplay() {
    unsetenv("QT_QPA_PLATFORM");
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    // EXPECT_EXIT matches standard error, so standard output is sent there too.
    dup2(2, 1);
    char name[] = "orbisk";
    char *argv[] = {name, nullptr};
    int result = OrbiskMain(1, argv);
    // _exit does not flush stdio buffers; without this the expected line could be lost.
    fflush(stdout);
    _exit(result);
}

TEST(StartupDeathTest, NoDisplayNamesTheCauseAndEndsWithExitCodeOne) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(RunWithoutDisplay(), testing::ExitedWithCode(1),
                "In console\nOrbisk: WinInitialize failed");
}

// The process ends through exit() as the program's entry does: static
// objects go down after paths that skip the teardown too.
void RunAndExit(ULONG warningAnswer, std::vector<std::string> args) {
    char pattern[] = "/tmp/orbisk-exit-XXXXXX";
    // 99 differs from the exit codes the tests expect, so a failed preparation cannot pass for a
    // result.
    if (mkdtemp(pattern) == nullptr || chdir(pattern) != 0) _exit(99);
    PmResponder responder;
    responder.messageBox = [warningAnswer](const char *, const char *, ULONG style) {
        if (style == 0x1028 && warningAnswer == MBID_ENTER) CloseWhenShown(false);
        return style == 0x1028 ? warningAnswer : static_cast<ULONG>(MBID_OK);
    };
    PmSetResponder(responder);
    args.insert(args.begin(), "orbisk");
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int result = OrbiskMain(static_cast<int>(args.size()), argv.data());
    std::error_code ignored;
    std::filesystem::remove_all(pattern, ignored);
    // Unlike _exit, this runs the destructors of static objects; a crash in one of them would
    // change how the process ends and fail the test.
    exit(result);
}

TEST(StartupDeathTest, EveryWayOutEndsTheProcessCleanly) {
    // This style starts the test program anew for the child, so it does not inherit state from
    // tests that ran earlier.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(RunAndExit(MBID_CANCEL, {}), testing::ExitedWithCode(1), "");
    EXPECT_EXIT(RunAndExit(MBID_ENTER, {"/ro", "missing.dat"}), testing::ExitedWithCode(1), "");
    EXPECT_EXIT(RunAndExit(MBID_ENTER, {}), testing::ExitedWithCode(0), "");
}

} // namespace
