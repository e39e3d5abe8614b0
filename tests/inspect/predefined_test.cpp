// Predefined names decoded by their layouts: the fixture's objects read as
// the golden text says (its values are those the ASL gives, the _PLD bits
// those iasl's ToPLD packs), their values as acpiexec reads them, and real
// firmware's objects of these names read without a shape left unexplained.
#include "inspect/acpiexec_notation.h"
#include "inspect/inspect_fixture.h"

#include <gtest/gtest.h>

#include <future>
#include <sstream>

using namespace inspect_test;

namespace {

#ifndef ORBISK_INSPECT_SOURCE_DIR
#define ORBISK_INSPECT_SOURCE_DIR "."
#endif

// The fixture's objects that have layouts, in the golden file's order.
const char *const kFixturePaths[] = {
    "\\_SB.BAT0._BIX",
    "\\_SB.BAT0._BST",
    "\\_SB.BAT0._STA",
    "\\_SB.BAT1._BIF",
    "\\_SB.CPU0._PCT",
    "\\_SB.CPU0._PSS",
    "\\_SB.CPU0._PPC",
    "\\_SB.CPU0._TSS",
    "\\_SB.CPU0._TPC",
    "\\_SB.CPU0._PSD",
    "\\_SB.CPU0._TSD",
    "\\_SB.CPU0._CSD",
    "\\_SB.CPU0._CST",
    "\\_SB.PCI0._PRT",
    "\\_SB.PCI0.USB1._UPC",
    "\\_SB.PCI0.USB1._PLD",
    "\\_SB.PCI0.I2C0._DSD",
    "\\_TZ.TZ00._TMP",
    "\\_TZ.TZ00._CRT",
    "\\_TZ.TZ00._PSV",
    "\\_TZ.TZ00._AC0",
    "\\_S3_",
    "\\_S5_",
};

std::string LastName(const std::string &path) {
    return path.substr(path.size() - 4);
}

// The decoding as the inspector asks for it: a battery's unit from the
// battery, a routing table's link devices with their resources.
std::string Decode(const std::string &path, const ACPI_OBJECT &value) {
    DecodeContext context;
    context.linkResources = LinkDeviceResources;
    if (LastName(path) == "_BST") {
        std::string battery = path.substr(0, path.size() - 5);
        for (const engine_test::Walked &object : engine_test::WalkAll())
            if (AslPath(object.path.c_str()) == battery)
                context.powerUnit = BatteryPowerUnit(object.handle);
    }
    return DecodePredefined(LastName(path).c_str(), value, context);
}

TEST(Predefined, FixtureObjectsReadAsTheGoldenTextSays) {
    ASSERT_TRUE(InstallFixture("inspect_values"));
    std::string text;
    for (const char *path : kFixturePaths) {
        WholeResult result = Evaluate(path);
        ASSERT_NE(result.Object(), nullptr) << path << ": " << StatusText(result.status);
        ASSERT_TRUE(HasPredefinedLayout(LastName(path).c_str())) << path;
        text += Decode(path, *result.Object());
    }
    kovra::Install(nullptr);
    std::string golden = ReadText(ORBISK_INSPECT_SOURCE_DIR "/fixtures/predefined_decoded.txt");
    EXPECT_EQ(text, golden);
}

TEST(Predefined, BatteriesGiveTheirPowerUnit) {
    ASSERT_TRUE(InstallFixture("inspect_values"));
    std::map<std::string, int> units;
    for (const engine_test::Walked &object : engine_test::WalkAll())
        units[object.path] = BatteryPowerUnit(object.handle);
    kovra::Install(nullptr);
    EXPECT_EQ(units["\\_SB_.BAT0"], 0); // from _BIX
    EXPECT_EQ(units["\\_SB_.BAT1"], 1); // from _BIF
    EXPECT_EQ(units["\\_SB_.PCI0"], -1);
}

// A value of another shape than its name's layout says so, and names
// without a layout give nothing to show beside their value.
TEST(Predefined, OtherShapesSaySo) {
    char text[] = "x";
    ACPI_OBJECT integer{}, string{}, rows[2] = {}, package{};
    integer.Integer = {ACPI_TYPE_INTEGER, 0, 5};
    string.String = {ACPI_TYPE_STRING, 1, text};
    rows[0] = integer;
    rows[1] = string;
    package.Package = {ACPI_TYPE_PACKAGE, 2, rows};
    const struct {
        const char *name;
        const ACPI_OBJECT *value;
        const char *expected;
    } cases[] = {
        {"_BIF", &integer, "Battery information (_BIF): 0x05 (not a package)\n"},
        {"_TMP", &string, "Current temperature (_TMP): \"x\" (not an integer)\n"},
        {"_PSS", &package,
         "Performance states (_PSS), 2 entries:\n"
         "    [0] 0x05 (not a package)\n"
         "    [1] \"x\" (not a package)\n"},
        {"_BST", &package,
         "Battery status (_BST):\n"
         "    Battery State              = 0x05 (discharging, critical)\n"
         "    Battery Present Rate       = \"x\" (not the expected type)\n"
         "    (2 of the 4 fields given)\n"},
        {"_CST", &package,
         "C-states (_CST), count 5 (1 entries follow):\n"
         "    [0] \"x\" (not a package)\n"},
        {"_DSD", &package,
         "Device specific data (_DSD):\n"
         "    [0] 0x05 (not a UUID)\n"},
        {"_PLD", &package,
         "Physical location of device (_PLD):\n"
         "    [0] 0x05 (not a buffer of 16 or 20 bytes)\n"
         "    [1] \"x\" (not a buffer of 16 or 20 bytes)\n"},
        {"_HID", &integer, ""},
        {"_S3", &integer, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DecodePredefined(c.name, *c.value), c.expected) << c.name;
    EXPECT_FALSE(HasPredefinedLayout("_XYZ"));
    EXPECT_FALSE(HasPredefinedLayout(nullptr));
}

// The first number of a decoded line's value: "Red = 18 (0x12)" gives 18.
uint64_t DecodedNumber(const std::string &line) {
    return strtoull(line.c_str() + line.find(" = ") + 3, nullptr, 0);
}

// acpiexec decodes a _PLD buffer too ("PLD_Red : 12", hexadecimal): each of
// its fields must be ours, in order (ours has the reserved bits besides).
void ExpectPldAsAcpiexecs(const std::string &path, const std::string &ours,
                          const std::vector<std::string> &theirs) {
    std::vector<uint64_t> values;
    std::istringstream in(ours);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("        ", 0) == 0 && line.find(" = ") != std::string::npos &&
            line.find("Reserved") == std::string::npos)
            values.push_back(DecodedNumber(line));
    ASSERT_EQ(values.size(), theirs.size()) << path << "\n" << ours;
    for (size_t i = 0; i < theirs.size(); ++i)
        EXPECT_EQ(values[i], strtoull(theirs[i].c_str() + theirs[i].find(" : ") + 3, nullptr, 16))
            << path << ": " << theirs[i];
}

// Our values of these objects, written in acpiexec's notation, against what
// acpiexec prints for the same AML files; and our _PLD fields against its.
void ExpectAcpiexecValues(const std::vector<std::string> &amlFiles,
                          const std::vector<kovra::TableImage> &images,
                          const std::vector<std::string> &paths) {
    std::vector<AcpiexecRequest> requests;
    for (const std::string &path : paths)
        requests.push_back({path, {}});
    std::vector<std::vector<AcpiexecRequest>> chunks = AcpiexecChunks(requests);
    auto runs = AcpiexecStartChunks(amlFiles, chunks);
    ASSERT_TRUE(engine_test::Install(images));
    for (size_t c = 0; c < chunks.size(); ++c) {
        std::vector<AcpiexecEvaluation> expected = runs[c].get();
        ASSERT_FALSE(expected.empty());
        std::vector<AcpiexecBlock> blocks = AcpiexecBlocks(expected[0].run.out);
        ASSERT_EQ(blocks.size(), chunks[c].size());
        for (size_t i = 0; i < chunks[c].size(); ++i) {
            const std::string &path = chunks[c][i].path;
            ASSERT_TRUE(expected[i].ok) << path << ": " << expected[i].failure;
            WholeResult ours = Evaluate(path);
            EXPECT_EQ(StatusText(ours.status), expected[i].status) << path;
            std::string text;
            if (ours.Object()) AcpiexecNotation(text, *ours.Object(), 2, engine_test::NodeName);
            EXPECT_EQ(text, blocks[i].value) << path;
            if (LastName(path) == "_PLD" && ours.Object())
                ExpectPldAsAcpiexecs(path, Decode(AslPath(path.c_str()), *ours.Object()),
                                     blocks[i].decoded);
        }
    }
    kovra::Install(nullptr);
}

TEST(Predefined, FixtureValuesAreAcpiexecs) {
    if (!AcpiexecAvailable()) GTEST_SKIP() << "acpiexec is not installed";
    std::vector<std::string> paths(std::begin(kFixturePaths), std::end(kFixturePaths));
    std::vector<std::string> files = {AmlFile("inspect_values")};
    ExpectAcpiexecValues(files, engine_test::ImagesOf(files), paths);
}

// Real firmware: a few objects of each name with a layout, their values as
// acpiexec reads them, decoded without a shape the layout does not explain.
class RealDumpPredefined : public ::testing::TestWithParam<const char *> {};

TEST_P(RealDumpPredefined, DecodeAcpiexecsValues) {
    if (!AcpiexecAvailable()) GTEST_SKIP() << "acpiexec is not installed";
    std::string dump = std::string(ORBISK_FIRMWARE_DIR "/") + GetParam();
    if (!std::filesystem::exists(dump)) GTEST_SKIP() << dump << " is not here";
    TempDir dir;
    std::vector<std::string> files = engine_test::ExtractDump(dump, dir);
    ASSERT_FALSE(files.empty());
    std::vector<kovra::TableImage> images = engine_test::SourceImages(dump);
    ASSERT_TRUE(engine_test::Install(images));
    std::map<std::string, int> perName;
    std::vector<std::string> paths;
    for (const engine_test::Walked &object : engine_test::WalkAll()) {
        std::string name = LastName(object.path);
        if (!HasPredefinedLayout(name.c_str()) || perName[name]++ >= 4) continue;
        WholeResult result = Evaluate(object.path);
        if (!result.Object()) continue;
        std::string text = Decode(AslPath(object.path.c_str()), *result.Object());
        EXPECT_EQ(text.find("(not "), std::string::npos) << object.path << "\n" << text;
        EXPECT_EQ(text.find("fields given"), std::string::npos) << object.path << "\n" << text;
        paths.push_back(object.path);
    }
    kovra::Install(nullptr);
    EXPECT_GT(perName.size(), 10u);
    ExpectAcpiexecValues(files, images, paths);
}

INSTANTIATE_TEST_SUITE_P(Firmware, RealDumpPredefined,
                         ::testing::Values("surface_pro_1.acpidump.txt",
                                           "surface_laptop_studio_2.acpidump.txt"));

} // namespace
