/*
 * Checks which machine ChooseMachine sets up for a given source, and what a whole start through
 * OrbiskMain prints and asks. The fixture gives each test a temporary working folder, a new
 * simulated machine and a responder that records message boxes and answers Cancel. Choose passes
 * the source directly, while RunProgram leaves it to ORBISK_TABLES; both leave the captured
 * console text in output. Tests then compare that text and look up objects in the current machine.
 */
#include "src/app/machine_choice.h"
#include "src/app/startup.h"

#include "platform/kovra/kovra_sim.h"
#include "platform/pm/pm_test.h"
#include "src/namespace/namespace.h"
#include "console_capture.h"
#include "live_root.h"
#include "table_bytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// A DSDT that holds one object, Name (ABCD, 5), made byte by byte so the test
// needs no compiler.
std::vector<uint8_t> TinyDsdt() {
    // Seven bytes after the 36-byte table header make the 43 bytes that the expected console lines
    // name.
    return TableOf("DSDT", "TINY    ", {0x08, 'A', 'B', 'C', 'D', 0x0A, 0x05});
}

class MachineChoiceTest : public testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X characters, so this must be a writable array.
        char pattern[] = "/tmp/orbisk-choice-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        previous = std::filesystem::current_path().string();
        std::filesystem::current_path(dir);
        kovra::Install(std::make_unique<kovra::Machine>());
        PmResponder responder;
        // The responder points back at this fixture, so TearDown has to clear it before the
        // fixture goes away.
        responder.messageBox = [this](const char *text, const char *, ULONG) {
            boxes.push_back(text);
            return static_cast<ULONG>(MBID_CANCEL);
        };
        PmSetResponder(responder);
    }

    void TearDown() override {
        PmClearResponder();
        // Environment variables belong to the whole process and would otherwise carry over into
        // the next test.
        unsetenv("ORBISK_TABLES");
        unsetenv("ORBISK_LIVE");
        unsetenv("ORBISK_LIVE_ROOT");
        ResetStore(&TheStore());
        kovra::Install(std::make_unique<kovra::Machine>());
        // The working folder is restored before the temporary one is deleted. The error code form
        // of remove_all does not report a failed cleanup by throwing.
        std::filesystem::current_path(previous);
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }

    int Choose(const char *source) {
        StartConsoleCapture();
        int result = ChooseMachine(source);
        output = TakeConsoleCapture();
        return result;
    }

    // Takes the arguments by value, because argv needs writable strings that live through the
    // call.
    int RunProgram(std::vector<std::string> args) {
        args.insert(args.begin(), "orbisk");
        std::vector<char *> argv;
        for (std::string &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        StartConsoleCapture();
        int result = OrbiskMain(static_cast<int>(args.size()), argv.data(), ChooseMachine);
        output = TakeConsoleCapture();
        return result;
    }

    // Creates missing parent folders, so a name such as "dump/dsdt.dat" works. The stream closes
    // on return, so the file is complete before a test reads it.
    void WriteFile(const std::string &name, const std::vector<uint8_t> &bytes) {
        std::filesystem::create_directories(std::filesystem::path(dir + "/" + name).parent_path());
        std::ofstream out(dir + "/" + name, std::ios::binary);
        out.write(reinterpret_cast<const char *>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }

    // Names directly inside the temporary folder; an empty list shows that a run left nothing
    // behind.
    std::vector<std::string> Files() {
        std::vector<std::string> names;
        for (const auto &entry : std::filesystem::directory_iterator(dir))
            names.push_back(entry.path().filename().string());
        return names;
    }

    std::string dir, previous, output;
    std::vector<std::string> boxes;
};

TEST_F(MachineChoiceTest, TheBuiltInMachineByDefault) {
    // The cast gives the list one element type; a bare nullptr beside string literals would not
    // deduce.
    for (const char *source : {static_cast<const char *>(nullptr), "", "builtin"}) {
        // A new machine for each source, so \_SB_ cannot be left over from the previous round.
        kovra::Install(std::make_unique<kovra::Machine>());
        EXPECT_EQ(Choose(source), 0);
        EXPECT_EQ(output, "");
        EXPECT_NE(kovra::Current().Find("\\_SB_"), 0u) << (source ? source : "null");
    }
}

TEST_F(MachineChoiceTest, ASourceThatCannotBeUsedEndsBeforeTheWarningBoxWritingNothing) {
    setenv("ORBISK_TABLES", "missing", 1);
    EXPECT_EQ(RunProgram({}), 1);
    const std::string start = "In console\nOrbisk: ACPI tables from missing cannot be used: ";
    ASSERT_EQ(output.compare(0, start.size(), start), 0) << output;
    // More than the newline must follow the prefix, so a reason is given; the next check makes
    // that newline the last byte.
    EXPECT_GT(output.size(), start.size() + 1);
    EXPECT_EQ(output.find('\n', start.size()), output.size() - 1) << "one line: " << output;
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(Files().empty());
}

TEST_F(MachineChoiceTest, OutsideTextReachesTheConsoleOnlyAsPrintableBytes) {
    // The escape and bell bytes each come out as a question mark, while the printable text around
    // them stays.
    EXPECT_EQ(Choose("no\x1b]0;title\x07such"), 1);
    EXPECT_EQ(output.rfind("Orbisk: ACPI tables from no?]0;title?such cannot be used: ", 0), 0u)
        << output;
}

TEST_F(MachineChoiceTest, AReadOnlyStartReadsNoTables) {
    setenv("ORBISK_TABLES", "missing", 1);
    EXPECT_EQ(RunProgram({"/ro"}), 1); // the warning box is declined
    // Looking for the missing tables would have added a line about them here.
    EXPECT_EQ(output, "In console\n");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Orbisk in Read Only mode");
}

TEST_F(MachineChoiceTest, TablesFromAFolderRelativeToTheWorkingFolder) {
    WriteFile("dump/dsdt.dat", TinyDsdt());
    EXPECT_EQ(Choose("dump"), 0);
    EXPECT_EQ(output, "Orbisk: ACPI tables from dump: DSDT TINY (43 bytes)\n");
    ACPI_HANDLE abcd = kovra::Current().Find("\\ABCD");
    ASSERT_NE(abcd, 0u);
    // The caller supplies the memory: the result object is written into these 64 bytes and read
    // back through the cast below.
    char buffer[64];
    ACPI_BUFFER result = {sizeof(buffer), buffer};
    ASSERT_EQ(AcpiEvaluateObject(abcd, nullptr, nullptr, &result), AE_OK);
    ACPI_OBJECT *object = reinterpret_cast<ACPI_OBJECT *>(buffer);
    EXPECT_EQ(object->Type, ACPI_TYPE_INTEGER);
    EXPECT_EQ(object->Integer.Value, 5u);
}

TEST_F(MachineChoiceTest, AWrongChecksumIsSaidAndTheTableStillLoads) {
    std::vector<uint8_t> dsdt = TinyDsdt();
    // Byte 9 of an ACPI table header is the checksum. Flipping its lowest bit shifts the byte sum
    // by one, so it is no longer zero modulo 256.
    dsdt[9] ^= 0x01;
    WriteFile("dsdt.dat", dsdt);
    EXPECT_EQ(Choose("dsdt.dat"), 0);
    const std::string first = "Orbisk: ACPI tables from dsdt.dat: DSDT TINY (43 bytes)\n";
    ASSERT_EQ(output.compare(0, first.size(), first), 0) << output;
    // The search starts after the table list, so the word has to come from a further message.
    EXPECT_NE(output.find("checksum", first.size()), std::string::npos) << output;
    EXPECT_NE(kovra::Current().Find("\\ABCD"), 0u);
}

// ORBISK_LIVE=1: this computer's tables (below the stand-in root) and one
// line after the table list; a dump's tables are refused with one line.
TEST_F(MachineChoiceTest, LiveValuesAreForThisComputersTablesOnly) {
    StandInRoot root(TinyDsdt());
    root.WriteText(StandInRoot::kEc, ""); // a first read gives nothing
    setenv("ORBISK_LIVE_ROOT", root.dir.c_str(), 1);
    setenv("ORBISK_LIVE", "1", 1);
    EXPECT_EQ(Choose("system"), 0);
    EXPECT_EQ(output, "Orbisk: ACPI tables from system: DSDT TINY (43 bytes), FACP LIVELAP (116 "
                      "bytes)\n"
                      "Orbisk: live: ACPI NVS 0x100000-0x100fff, ACPI Tables 0x101000-0x101fff, "
                      "PM timer at I/O 0x408; not live: embedded controller (a read gave 0 of 1 "
                      "bytes); everything else is simulated\n");

    WriteFile("dump/dsdt.dat", TinyDsdt());
    // ORBISK_LIVE is still set, so a folder that loads without it is now refused with result 1.
    EXPECT_EQ(Choose("dump"), 1);
    EXPECT_EQ(output, "Orbisk: ORBISK_LIVE=1 reads this computer's hardware, so it needs "
                      "ORBISK_TABLES=system; the tables of dump are not this computer's\n");

    // Without a stand-in, this computer's own paths; a folder with no
    // hardware files names each source that is missing.
    setenv("ORBISK_LIVE_ROOT", dir.c_str(), 1);
    std::filesystem::create_directories(dir + "/sys/firmware/acpi");
    // The dump becomes the tables folder of the new root. It holds only a DSDT, which is why the
    // PM timer is reported as having no FADT.
    std::filesystem::rename(dir + "/dump", dir + "/sys/firmware/acpi/tables");
    // Finding nothing live is not a failure: the tables still load and the result stays 0.
    EXPECT_EQ(Choose("system"), 0);
    EXPECT_NE(output.find("Orbisk: live: nothing; not live: embedded controller (debugfs not "
                          "mounted), firmware memory (/proc/iomem: no such file or directory), PM "
                          "timer (no FADT); everything is simulated\n"),
              std::string::npos)
        << output;
}

} // namespace
