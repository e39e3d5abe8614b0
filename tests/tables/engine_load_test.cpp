// The tables machine loads real and made tables, and its namespace is the
// reference interpreter's: the same paths with the same types, the same count.
#include "tables/acpiexec.h"
#include "tables/engine_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>

namespace {

using engine_test::Walked;

const std::string kFirmware = ORBISK_FIRMWARE_DIR "/";

// The differential fixtures but diff_ssdt2, whose table-level error is a
// fault of uACPI's own (it drops the rest of the table) with a test of its own.
std::vector<std::string> DiffTables() {
    std::string dir = ORBISK_DIFF_AML_DIR;
    return {dir + "/diff_dsdt.aml", dir + "/diff_ssdt1.aml"};
}

// acpiexec's test objects, not the firmware's.
bool AcpiexecOwn(const std::string &path) {
    return path.rfind("\\_TI_", 0) == 0;
}

// Loads the files in both and compares the namespaces: every path with its
// type, and acpiexec's counts, of the whole and of each table's load. The
// root is in neither count: acpiexec counts the nodes below it, and a walk
// from the root never visits the root.
void ExpectSameNamespace(const std::vector<std::string> &files,
                         std::vector<kovra::TableImage> images = {}) {
    if (images.empty()) images = engine_test::ImagesOf(files);
    if (!AcpiexecAvailable()) GTEST_SKIP() << "acpiexec is not installed";
    AcpiexecNamespace reference = AcpiexecLoadNamespace(files, 120000);
    ASSERT_TRUE(reference.ok) << reference.failure;
    std::map<std::string, int> expected;
    for (const AcpiexecObject &object : reference.objects)
        if (!AcpiexecOwn(object.path)) expected[object.path] = object.type;

    std::vector<std::string> notes;
    std::vector<int> defined;
    ASSERT_TRUE(engine_test::Install(images, &notes, &defined));
    ASSERT_EQ(defined.size(), images.size());
    std::vector<AcpiexecTableLoad> loads;
    for (size_t i = 0; i < images.size(); i++)
        if (defined[i] >= 0) loads.push_back({images[i].signature, "", defined[i]});
    ASSERT_EQ(loads.size(), reference.tables.size());
    for (size_t i = 0; i < loads.size(); i++) {
        EXPECT_EQ(loads[i].signature, reference.tables[i].signature) << i;
        EXPECT_EQ(loads[i].objects, reference.tables[i].objects)
            << "table " << i << " (" << reference.tables[i].oemTableId << ")";
    }
    std::vector<Walked> walked = engine_test::WalkAll();
    std::map<std::string, int> actual;
    for (const Walked &object : walked)
        actual[object.path] = static_cast<int>(object.type);

    EXPECT_EQ(static_cast<long>(walked.size()), reference.objectCount);
    EXPECT_EQ(actual.size(), walked.size()) << "a path seen twice";
    int shown = 0;
    for (const auto &[path, type] : expected) {
        auto it = actual.find(path);
        if (it == actual.end()) {
            if (shown++ < 20) ADD_FAILURE() << "missing " << path << " (type " << type << ")";
        } else if (it->second != type) {
            if (shown++ < 20)
                ADD_FAILURE() << path << ": type " << it->second << ", acpiexec " << type;
        }
    }
    for (const auto &[path, type] : actual)
        if (!expected.count(path) && shown++ < 20)
            ADD_FAILURE() << "extra " << path << " (type " << type << ")";
}

TEST(TablesLoad, DifferentialFixturesMatchAcpiexec) {
    ExpectSameNamespace(DiffTables());
}

TEST(TablesLoad, EngineFixtureMatchesAcpiexec) {
    ExpectSameNamespace({std::string(ORBISK_ENGINE_AML_DIR) + "/engine_dsdt.aml"});
}

class RealDump : public ::testing::TestWithParam<const char *> {};

TEST_P(RealDump, LoadsWithAcpiexecsNamespace) {
    std::string dump = kFirmware + GetParam();
    if (!std::filesystem::exists(dump)) GTEST_SKIP() << dump << " is not here";
    TempDir dir;
    std::vector<std::string> files = engine_test::ExtractDump(dump, dir);
    ASSERT_FALSE(files.empty()) << "acpixtract found no DSDT in " << dump;
    ExpectSameNamespace(files, engine_test::SourceImages(dump)); // our reader, their splitter
}

INSTANTIATE_TEST_SUITE_P(Firmware, RealDump,
                         ::testing::Values("surface_pro_1.acpidump.txt",
                                           "surface_laptop_studio_2.acpidump.txt"));

// This computer's own tables, where they can be read (root).
TEST(TablesLoad, ThisComputersTables) {
    const std::string dir = "/sys/firmware/acpi/tables/";
    std::ifstream probe(dir + "DSDT", std::ios::binary);
    if (!probe) GTEST_SKIP() << "this computer's DSDT cannot be read";
    std::vector<std::string> files = {dir + "DSDT"};
    std::vector<std::string> ssdts;
    for (const auto &entry : std::filesystem::directory_iterator(dir)) {
        std::string name = entry.path().filename().string();
        if (name.rfind("SSDT", 0) == 0) ssdts.push_back(entry.path().string());
    }
    std::sort(ssdts.begin(), ssdts.end(), [](const std::string &a, const std::string &b) {
        return engine_test::TableNumber(a) < engine_test::TableNumber(b);
    });
    files.insert(files.end(), ssdts.begin(), ssdts.end());
    ExpectSameNamespace(files, engine_test::SourceImages("system"));
}

} // namespace

namespace {

// A table that AML loads later (LoadTable, as _PDC and _OSC methods load
// processor tables) joins the namespace behind the objects already there.
TEST(TablesLoad, ATableThatAmlLoadsJoinsTheNamespace) {
    std::string dir = ORBISK_ENGINE_AML_DIR;
    ASSERT_TRUE(engine_test::Install(
        engine_test::ImagesOf({dir + "/engine_dsdt.aml", dir + "/engine_oem1.aml"})));
    ACPI_HANDLE pci = kovra::Current().Find("\\_SB_.PCI0");
    size_t before = engine_test::WalkAll().size();
    EXPECT_EQ(kovra::Current().Find("\\DYN1"), 0u);

    EXPECT_EQ(engine_test::Evaluate("\\MLOD").text, "0x1");
    EXPECT_EQ(engine_test::Evaluate("\\DYN1").text, "0x77");
    EXPECT_EQ(kovra::Current().Find("\\_SB_.PCI0"), pci);
    std::vector<engine_test::Walked> after = engine_test::WalkAll();
    EXPECT_EQ(after.size(), before + 3); // DYN1, DYND, DYND._HID
    ACPI_DEVICE_INFO info{};
    ACPI_BUFFER buffer{sizeof info, &info};
    ASSERT_EQ(AcpiGetObjectInfo(kovra::Current().Find("\\_SB_.DYND"), &buffer), AE_OK);
    EXPECT_STREQ(info.HardwareId, "ORBK0D0D");
    kovra::Install(nullptr);
}

} // namespace
