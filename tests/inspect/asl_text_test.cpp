// Values in ASL notation: iasl's own disassembly of the same objects is the
// reference, and the one-line form is what logs and property lists show.
#include "inspect/inspect_fixture.h"

#include <gtest/gtest.h>

using namespace inspect_test;

namespace {

TEST(AslText, ConstantsTakeTheWidthOfTheirValue) {
    const struct {
        uint64_t value;
        const char *text;
    } cases[] = {{0, "0x00"},
                 {0xFF, "0xFF"},
                 {0x100, "0x0100"},
                 {0xFFFF, "0xFFFF"},
                 {0x10000, "0x00010000"},
                 {0xFFFFFFFF, "0xFFFFFFFF"},
                 {0x100000000ull, "0x0000000100000000"},
                 {~0ull, "0xFFFFFFFFFFFFFFFF"}};
    for (const auto &c : cases)
        EXPECT_EQ(AslInteger(c.value), c.text);
}

TEST(AslText, StringsAndPathsAreWrittenAsTheyCompile) {
    const char raw[] = "a\"b\\c'\a\b\f\n\r\t\v\x01\x7f\xe9";
    EXPECT_EQ(AslString(raw, sizeof raw - 1),
              "\"a\\\"b\\\\c\\'\\a\\b\\f\\n\\r\\t\\v\\x01\\x7F\\xE9\"");
    EXPECT_EQ(AslPath("\\_SB_.PCI0.LPC_"), "\\_SB.PCI0.LPC");
    EXPECT_EQ(AslPath("\\____.A___"), "\\_.A");
    EXPECT_EQ(AslPath("^^AB__"), "^^AB");
    EXPECT_EQ(AslPath("\\"), "\\");
    // A path longer than the first name area is had whole.
    auto machine = std::make_unique<kovra::Machine>();
    ACPI_HANDLE device = ACPI_ROOT_OBJECT;
    std::string expected;
    for (int i = 0; i < 60; ++i) {
        device = machine->AddDevice(device, "DEV_");
        expected += i ? ".DEV" : "\\DEV";
    }
    kovra::Install(std::move(machine));
    EXPECT_EQ(HandlePath(device), expected);
    EXPECT_EQ(HandlePath(0x12345), "");
    kovra::Install(nullptr);
}

// Every V??? object of the fixture, read through the tables machine, is
// written as iasl's disassembler writes its Name.
TEST(AslText, ValuesAreWrittenAsIaslDisassemblesThem) {
    REQUIRE_IASL();
    TempDir dir;
    std::string log;
    std::string dsl = DisassembleAml(dir, "values", AmlFile("inspect_values"), log);
    ASSERT_FALSE(dsl.empty()) << log;
    std::map<std::string, std::string> expected = NameValues(dsl);
    ASSERT_TRUE(InstallFixture("inspect_values"));
    int compared = 0;
    for (const auto &[name, text] : expected) {
        if (name[0] != 'V') continue;
        WholeResult result = Evaluate("\\" + name);
        ASSERT_NE(result.Object(), nullptr) << name << ": " << StatusText(result.status);
        EXPECT_EQ(WriteAslObject(*result.Object(), 1, ASL_TEMPLATES), text) << name;
        ++compared;
    }
    EXPECT_EQ(compared, 15);
    kovra::Install(nullptr);
}

TEST(AslText, OneLineFormLeavesCommentsOut) {
    uint8_t bytes[] = {1, 2, 3, 4};
    char text[] = "text";
    ACPI_OBJECT elements[3] = {};
    elements[0].Integer = {ACPI_TYPE_INTEGER, 0, 1};
    elements[1].String = {ACPI_TYPE_STRING, 4, text};
    elements[2].Buffer = {ACPI_TYPE_BUFFER, 4, bytes};
    ACPI_OBJECT package{};
    package.Package = {ACPI_TYPE_PACKAGE, 3, elements};
    EXPECT_EQ(WriteAslObject(package, 0, ASL_ONE_LINE),
              "Package (0x03) { 0x01, \"text\", Buffer (0x04) { 0x01, 0x02, 0x03, 0x04 } }");
    // Comment marks inside strings are text; byte offsets and characters go.
    EXPECT_EQ(JoinAslLines("Name (X, \"a // b /* c */\")  // note\n"
                           "    /* 0008 */  0x01, /* Slew Rate */ 0x02  // ..\n"),
              "Name (X, \"a // b /* c */\") 0x01, /* Slew Rate */ 0x02");
    EXPECT_EQ(JoinAslLines("FixedIO (\n    0x0080,  // Address\n    )\n"), "FixedIO (0x0080, )");
}

TEST(AslText, ReferencesNameTheirObjectsAndUnsetElementsHoldAPlace) {
    ASSERT_TRUE(InstallFixture("inspect_values"));
    WholeResult refs = Evaluate("\\REFS");
    ASSERT_NE(refs.Object(), nullptr);
    EXPECT_EQ(WriteAslObject(*refs.Object(), 0, ASL_ONE_LINE),
              "Package (0x03) { \\_SB.PCI0.LNKA, \\_SB.PCI0, \\_SB }");
    // Unset elements at the end are left to the count, as iasl does; one
    // before a set element holds its place.
    ACPI_OBJECT elements[3] = {};
    elements[0].Type = ACPI_TYPE_ANY;
    elements[1].Integer = {ACPI_TYPE_INTEGER, 0, 7};
    elements[2].Type = ACPI_TYPE_ANY;
    ACPI_OBJECT package{};
    package.Package = {ACPI_TYPE_PACKAGE, 3, elements};
    EXPECT_EQ(WriteAslObject(package, 0, ASL_ONE_LINE),
              "Package (0x03) { Zero /* Null Object */, 0x07 }");
    WholeResult processor = Evaluate("\\CPU1");
    ASSERT_NE(processor.Object(), nullptr);
    EXPECT_EQ(WriteAslObject(*processor.Object()),
              "/* Processor: ProcId 0x03, PblkAddress 0x00000410, PblkLength 0x06 */");
    kovra::Install(nullptr);
}

} // namespace
