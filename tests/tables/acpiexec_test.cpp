// The acpiexec harness on the differential fixtures: it must see every
// object kind they hold, read results of every shape, and keep its guards.
#include "tables/acpiexec.h"

#include "namespace/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

// Runs the real acpiexec on three fixture tables and checks what the harness reads back: the
// namespace listing, the text and structure of results, the refusal of bad paths and the kill at a
// deadline. DiffTables supplies the DSDT and two SSDTs for all but the timeout test, which writes
// a table of its own. The fixture class skips a test when acpiexec cannot be run. Expected values
// are tied to the contents of those tables, so a change there has to be carried over here.
std::vector<std::string> DiffTables() {
    std::string dir = ORBISK_DIFF_AML_DIR;
    return {dir + "/diff_dsdt.aml", dir + "/diff_ssdt1.aml", dir + "/diff_ssdt2.aml"};
}

// SetUp runs before each test, so each one first pays for a short "-v" run. A skip raised there
// also keeps the test body from running.
class AcpiexecHarness : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!AcpiexecAvailable()) GTEST_SKIP() << "acpiexec is not installed";
    }
};

// The pointer leads into ns.objects, so it holds only while that namespace lives unchanged. Paths
// must match exactly, with segments padded to four characters as in "\_SB_".
const AcpiexecObject *Find(const AcpiexecNamespace &ns, const std::string &path) {
    auto it = std::find_if(ns.objects.begin(), ns.objects.end(),
                           [&](const AcpiexecObject &object) { return object.path == path; });
    return it == ns.objects.end() ? nullptr : &*it;
}

TEST_F(AcpiexecHarness, ListsEveryObjectKindWithFullPathsAndCounts) {
    AcpiexecNamespace ns = AcpiexecLoadNamespace(DiffTables());
    ASSERT_TRUE(ns.ok) << ns.failure;

    std::set<std::string> kinds;
    for (const AcpiexecObject &object : ns.objects) {
        kinds.insert(object.typeName);
        // A type of -1 would mean that acpiexec printed a name the harness's type table does not
        // have.
        EXPECT_GE(object.type, 0) << object.path << " " << object.typeName;
    }
    for (const char *kind :
         {"Integer", "String", "Buffer", "Package", "Method", "Device", "Processor", "Thermal",
          "Power", "Mutex", "Event", "Region", "RegionField", "BankField", "IndexField",
          "BufferField", "Alias", "Scope"})
        EXPECT_TRUE(kinds.count(kind)) << kind;

    struct Expected {
        const char *path;
        const char *typeName;
        int type;
    };
    const Expected expected[] = {
        {"\\_SB_.PCI0.LPCB.SIO0", "Device", 6},
        {"\\_SB_.PCI0.LPCB.EC0_.ECF1", "RegionField", 17}, // an SSDT inside a DSDT device
        {"\\_SB_.PCI0.GFX0.GDEV", "Method", 8},
        {"\\_SB_.PCI0.SSD2", "String", 2}, // after the table-level error
        {"\\_SB_.DEV2._STA", "Method", 8},
        {"\\_PR_.CPU1", "Processor", 12},
        {"\\_TZ_.TZ00._CRT", "Integer", 1},
        {"\\PRS0._OFF", "Method", 8},
        {"\\BKF1", "BankField", 18},
        {"\\IXF0", "IndexField", 19},
        {"\\ALI1", "Alias", 21},
        {"\\_GPE", "Scope", 27},
        {"\\SBAD", "BufferField", 14}, // acpiexec keeps the node of the failed field
    };
    for (const Expected &e : expected) {
        const AcpiexecObject *object = Find(ns, e.path);
        // This has to be an ASSERT: the two checks after it read through the pointer.
        ASSERT_NE(object, nullptr) << e.path;
        EXPECT_EQ(object->typeName, e.typeName) << e.path;
        EXPECT_EQ(object->type, e.type) << e.path;
    }
    EXPECT_EQ(Find(ns, "\\"), nullptr); // the root is not listed

    // The listing, its count and the initialisation count agree; only
    // acpiexec's own \_TI_ and \_TI_._T97 lie between them.
    EXPECT_EQ(ns.nodeCount, static_cast<long>(ns.objects.size()));
    // Both of acpiexec's own nodes are in the listing but came after the initialisation count was
    // printed, hence the difference of 2.
    EXPECT_EQ(ns.objectCount, ns.nodeCount - 2);
    EXPECT_NE(Find(ns, "\\_TI_._T97"), nullptr);
}

// The expected texts are in AcpiexecValueText's form, with integers in hex: \MADD with 3 and 0x10
// gives 0x13. An evaluation that fails keeps its status and has the text "none", the same text as
// a method without a result.
TEST_F(AcpiexecHarness, ReadsResultsOfEveryShape) {
    struct Case {
        const char *path;
        std::vector<uint64_t> arguments;
        const char *status;
        const char *text;
    };
    const Case cases[] = {
        {"\\MARI", {}, "AE_OK", "0x80"},
        {"\\MADD", {3, 0x10}, "AE_OK", "0x13"},
        {"\\MSTR", {}, "AE_OK", "\"Orbisk/tables\""},
        {"\\MHEX", {}, "AE_OK", "\"0000000012345678\""},
        {"\\MBUF", {}, "AE_OK", "{AA BB CC}"},
        {"\\MPKG", {}, "AE_OK", "[0x1, \"x\", {09}, [0x2, 0x3]]"},
        {"\\MREF", {}, "AE_OK", "[ref PCI0 Device, 0x1]"},
        {"\\PKG1", {}, "AE_OK", "[0x2A, \"two\", {03 04}, [0x5], 0x7]"},
        {"\\MFLD", {}, "AE_OK", "0x60C"},
        {"\\MLOP", {10}, "AE_OK", "0x2D"},
        {"\\MSLP", {}, "AE_OK", "0x1"},
        {"\\MWAI", {}, "AE_OK", "0xFFFFFFFFFFFFFFFF"},
        {"\\MACQ", {}, "AE_OK", "0x0"},
        {"\\MEXT", {}, "AE_OK", "0x79"},
        {"\\_SB.PCI0._CRS",
         {},
         "AE_OK",
         "{88 0D 00 02 0C 00 00 00 00 00 FF 00 00 00 00 01 47 01 F8 0C F8 0C 01 08 79 00}"},
        {"\\_PR.CPU0", {}, "AE_OK", "Processor"},
        {"\\PRS0._ON", {}, "AE_OK", "none"},
        {"\\_SB.PCI0", {}, "AE_TYPE", "none"},
        {"\\SBAD", {}, "AE_AML_BUFFER_LIMIT", "none"},
        {"\\NOPE", {}, "AE_NOT_FOUND", "none"},
    };
    // All cases go into one batch, which also tests the pairing: results[i] has to belong to
    // cases[i] even after evaluations that failed or returned nothing.
    std::vector<AcpiexecRequest> requests;
    for (const Case &c : cases)
        requests.push_back({c.path, c.arguments});
    std::vector<AcpiexecEvaluation> results = AcpiexecEvaluateAll(DiffTables(), requests);
    // Stops the test on a wrong count, since the loop uses the same index for both lists.
    ASSERT_EQ(results.size(), std::size(cases));
    for (size_t i = 0; i < results.size(); ++i) {
        const Case &c = cases[i];
        const AcpiexecEvaluation &result = results[i];
        ASSERT_TRUE(result.ok) << c.path << ": " << result.failure;
        EXPECT_EQ(result.status, c.status) << c.path;
        EXPECT_EQ(result.text, c.text) << c.path;
    }
}

// Checks the parsed fields themselves, because equal text alone would not show that the nested
// package and the buffer landed in the right members.
TEST_F(AcpiexecHarness, NestedValuesKeepTheirStructure) {
    std::vector<AcpiexecEvaluation> results =
        AcpiexecEvaluateAll(DiffTables(), {{"\\MPKG", {}}, {"\\_SB.DEV2._STR", {}}});
    const AcpiexecEvaluation &result = results[0];
    ASSERT_TRUE(result.returned);
    ASSERT_EQ(result.value.elements.size(), 4u);
    EXPECT_EQ(result.value.elements[1].string, "x");
    EXPECT_EQ(result.value.elements[2].buffer, std::vector<uint8_t>{0x09});
    ASSERT_EQ(result.value.elements[3].elements.size(), 2u);
    EXPECT_EQ(result.value.elements[3].elements[1].integer, 3u);

    const AcpiexecEvaluation &unicode = results[1];
    ASSERT_EQ(unicode.value.buffer.size(), 26u); // two lines of dump
    EXPECT_EQ(unicode.value.buffer[0], 'S');
    // Index 24 lies on the second dump line, so this byte is there only if ParseValue went on to
    // the deeper line.
    EXPECT_EQ(unicode.value.buffer[24], 0);
}

// Paths go into acpiexec's batch line: a ';' would add a command.
TEST_F(AcpiexecHarness, RefusesPathsThatAreNotAcpiNames) {
    // The cases are a command separator, a blank, an empty path, lower case and a trailing
    // newline. Each differs from a valid path in one way, so each tests a rule of its own.
    for (const char *path : {"\\MSTR;quit", "\\MSTR namespace", "", "\\mstr", "\\MSTR\n"}) {
        AcpiexecEvaluation result = AcpiexecEvaluate(DiffTables(), path);
        EXPECT_FALSE(result.ok) << path;
        // `started` being false shows that the path was refused before any process was made, and
        // not rejected by acpiexec.
        EXPECT_FALSE(result.run.started) << path;
    }
}

// A method that never ends: the harness kills acpiexec at its deadline.
TEST_F(AcpiexecHarness, EndsARunAtItsTimeout) {
    // DefinitionBlock ("", "DSDT", 2, "ORBISK", "HANG", 1) { Method (HANG) { While (One) {} } }
    const uint8_t hang[] = {0x44, 0x53, 0x44, 0x54, 0x2e, 0x00, 0x00, 0x00, 0x02, 0x33, 0x4f, 0x52,
                            0x42, 0x49, 0x53, 0x4b, 0x48, 0x41, 0x4e, 0x47, 0x00, 0x00, 0x00, 0x00,
                            0x01, 0x00, 0x00, 0x00, 0x49, 0x4e, 0x54, 0x4c, 0x25, 0x09, 0x20, 0x20,
                            0x14, 0x09, 0x48, 0x41, 0x4e, 0x47, 0x00, 0xa2, 0x02, 0x01};
    TempDir dir;
    // A name that begins with '-' must still reach acpiexec as a file.
    dir.Enter();
    WriteBytes("-hang.aml", hang, sizeof hang);
    // The 1500 ms replace the default of 60000, as this test always waits for the whole deadline.
    AcpiexecEvaluation result = AcpiexecEvaluate({"-hang.aml"}, "\\HANG", {}, 1500);
    dir.Leave();
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.run.timedOut);
    // The signal is read from the wait status, so this shows that the child was really killed and
    // reaped, beyond the harness noticing the deadline.
    EXPECT_EQ(result.run.signal, SIGKILL);
    // Output read before the deadline is kept after the kill. The "./" in the echoed name shows
    // that the leading '-' was not taken for an option.
    EXPECT_NE(result.run.err.find("Input file ./-hang.aml"), std::string::npos) << result.run.err;
}

} // namespace
