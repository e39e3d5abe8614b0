// Where an object of real tables is defined (KovraObjectOrigin): its table,
// its place among the tables of that signature, and the AML offset of the
// term that defines it, found here in the table's own bytes.
#include "engine_support.h"

namespace {

std::string Dir() {
    return ORBISK_ENGINE_AML_DIR;
}

// The first term in `bytes` that starts with `op`, has a package length
// when `packaged`, and then names `name` (as the AML writes it): its offset,
// with the package length's value in *packageLength; -1 when there is none.
long FindTerm(const std::vector<uint8_t> &bytes, std::vector<uint8_t> op, bool packaged,
              const std::string &name, uint32_t *packageLength = nullptr) {
    // Starts at 36 to skip the standard ACPI table header, whose bytes could match by chance. The
    // strict bound leaves at least one byte beyond the opcode and name, so reading the lead byte
    // of a package length stays inside the table.
    for (size_t at = 36; at + op.size() + name.size() < bytes.size(); at++) {
        if (!std::equal(op.begin(), op.end(), bytes.begin() + static_cast<long>(at))) continue;
        size_t cursor = at + op.size();
        uint32_t length = 0;
        if (packaged) {
            // The top two bits of the lead byte say how many bytes follow. With none, the low six
            // bits are the length; otherwise the low four bits are its lowest nibble and each
            // following byte adds eight higher bits. For example, 0x41 0x02 gives 0x1 | 0x02 << 4
            // = 0x21.
            uint8_t lead = bytes[cursor];
            size_t follow = lead >> 6;
            length = follow == 0 ? lead & 0x3F : lead & 0x0F;
            for (size_t i = 0; i < follow; i++)
                length |= static_cast<uint32_t>(bytes[cursor + 1 + i]) << (4 + 8 * i);
            cursor += 1 + follow;
        }
        // Skipping the package length can move the cursor further than the loop bound allowed for,
        // so the end is checked again before the name is compared. An opcode match alone proves
        // little, since the same bytes can occur inside data.
        if (cursor + name.size() <= bytes.size() &&
            std::equal(name.begin(), name.end(), bytes.begin() + static_cast<long>(cursor))) {
            if (packageLength) *packageLength = length;
            return static_cast<long>(at);
        }
    }
    return -1;
}

// Uses EXPECT because ASSERT needs a function returning void. After a failed lookup the test goes
// on with whatever the zeroed structure then holds, and the path in the message tells which object
// it was.
KOVRA_OBJECT_ORIGIN OriginOf(const char *path) {
    KOVRA_OBJECT_ORIGIN origin{};
    ACPI_HANDLE handle = kovra::Current().Find(path);
    EXPECT_NE(handle, 0u) << path;
    EXPECT_EQ(KovraObjectOrigin(handle, &origin), AE_OK) << path;
    return origin;
}

struct Origin : testing::Test {
    // The order matters: tests pick tables by index, 0 for the DSDT, 1 and 2 for the SSDTs, 3 for
    // OEM1. The images stay here so that expected offsets come from the same bytes that were
    // installed.
    std::vector<kovra::TableImage> images =
        engine_test::ImagesOf({Dir() + "/origin_dsdt.aml", Dir() + "/origin_ssdt1.aml",
                               Dir() + "/origin_ssdt2.aml", Dir() + "/engine_oem1.aml"});
    // A fatal failure here keeps the test body from running without its tables.
    void SetUp() override { ASSERT_TRUE(engine_test::Install(images)); }
    void TearDown() override { kovra::Install(nullptr); }
};

TEST_F(Origin, EachKindOfDefinitionIsFoundAtItsTerm) {
    const std::vector<uint8_t> &dsdt = images[0].bytes;
    const std::vector<uint8_t> &ssdt1 = images[1].bytes;
    const std::vector<uint8_t> &ssdt2 = images[2].bytes;
    struct Case {
        const char *path;
        const char *signature;
        const char *oemTableId;
        uint32_t number;
        long offset;
    };
    // The opcodes are Name 0x08, Method 0x14, and after the 0x5B prefix OperationRegion 0x80,
    // Field 0x81 and Device 0x82. Name and OperationRegion carry no package length. FLD1 is sought
    // through REG0, the region name that follows its Field's length.
    const Case cases[] = {
        {"\\NUM0", "DSDT", "ORIGIN", 1, FindTerm(dsdt, {0x08}, false, "NUM0")},
        {"\\_SB_.DEV0", "DSDT", "ORIGIN", 1, FindTerm(dsdt, {0x5B, 0x82}, true, "DEV0")},
        {"\\_SB_.DEV0._HID", "DSDT", "ORIGIN", 1, FindTerm(dsdt, {0x08}, false, "_HID")},
        {"\\_SB_.DEV0.REG0", "DSDT", "ORIGIN", 1, FindTerm(dsdt, {0x5B, 0x80}, false, "REG0")},
        // A field unit is where its Field begins.
        {"\\_SB_.DEV0.FLD1", "DSDT", "ORIGIN", 1, FindTerm(dsdt, {0x5B, 0x81}, true, "REG0")},
        {"\\_SB_.DEV0.CHLD", "SSDT", "FIRST", 1, FindTerm(ssdt1, {0x14}, true, "CHLD")},
        {"\\SSD2", "SSDT", "SECOND", 2, FindTerm(ssdt2, {0x08}, false, "\\SSD2")},
    };
    for (const Case &c : cases) {
        // Also catches the -1 of a failed search before the cast to unsigned below would turn it
        // into a huge offset.
        ASSERT_GE(c.offset, 36) << c.path << ": the fixture lacks the term";
        KOVRA_OBJECT_ORIGIN origin = OriginOf(c.path);
        EXPECT_EQ(origin.Kind, static_cast<uint32_t>(KOVRA_ORIGIN_TABLE)) << c.path;
        EXPECT_STREQ(origin.Signature, c.signature) << c.path;
        EXPECT_STREQ(origin.OemTableId, c.oemTableId) << c.path;
        EXPECT_EQ(origin.TableNumber, c.number) << c.path;
        // The count covers tables sharing the signature: two SSDTs, but one DSDT.
        EXPECT_EQ(origin.TableCount, std::string(c.signature) == "SSDT" ? 2u : 1u) << c.path;
        EXPECT_EQ(origin.AmlOffset, static_cast<uint32_t>(c.offset)) << c.path;
        // CHLD is the one method among these cases; adding 0u makes the bool unsigned like the
        // field.
        EXPECT_EQ(origin.IsMethod, 0u + (std::string(c.path).find("CHLD") != std::string::npos))
            << c.path;
    }
}

TEST_F(Origin, AMethodHasItsLengthAndArguments) {
    struct Case {
        const char *path;
        const char *name;
        size_t table;
        uint32_t args;
    };
    const Case cases[] = {
        {"\\MTH2", "MTH2", 0, 2},
        {"\\_SB_.DEV0._STA", "_STA", 0, 0},
        {"\\_SB_.DEV0.CHLD", "CHLD", 1, 1},
    };
    for (const Case &c : cases) {
        uint32_t packageLength = 0;
        // Searches for the bare four-character name, as the term holds it, not the full path. The
        // length it returns counts its own bytes but not the opcode.
        long offset = FindTerm(images[c.table].bytes, {0x14}, true, c.name, &packageLength);
        ASSERT_GE(offset, 36) << c.path;
        KOVRA_OBJECT_ORIGIN origin = OriginOf(c.path);
        EXPECT_EQ(origin.IsMethod, 1u) << c.path;
        EXPECT_EQ(origin.ArgCount, c.args) << c.path;
        EXPECT_EQ(origin.AmlOffset, static_cast<uint32_t>(offset)) << c.path;
        // The opcode, then as many bytes as the package length counts.
        EXPECT_EQ(origin.AmlLength, 1 + packageLength) << c.path;
    }
}

TEST_F(Origin, InterpreterObjectsAndATableAmlLoadedLater) {
    // These names exist without any table defining them, so there is no term to search for.
    for (const char *path : {"\\_SB_", "\\_OSI", "\\_GL_"})
        EXPECT_EQ(OriginOf(path).Kind, static_cast<uint32_t>(KOVRA_ORIGIN_INTERPRETER)) << path;
    KOVRA_OBJECT_ORIGIN root{};
    EXPECT_EQ(KovraObjectOrigin(ACPI_ROOT_OBJECT, &root), AE_OK);
    EXPECT_EQ(root.Kind, static_cast<uint32_t>(KOVRA_ORIGIN_INTERPRETER));

    // Has to run before \DYN1 is looked up, as it brings in the OEM1 table that defines that name.
    EXPECT_EQ(engine_test::Evaluate("\\MLOD").text, "0x1");
    KOVRA_OBJECT_ORIGIN loaded = OriginOf("\\DYN1");
    EXPECT_EQ(loaded.Kind, static_cast<uint32_t>(KOVRA_ORIGIN_LOADED));
    EXPECT_STREQ(loaded.Signature, "OEM1");
    EXPECT_STREQ(loaded.OemTableId, "DYNAMIC");
    EXPECT_EQ(loaded.AmlOffset,
              static_cast<uint32_t>(FindTerm(images[3].bytes, {0x08}, false, "\\DYN1")));
}

TEST(OriginOnTheBuiltInMachine, HasNoTablesAndBadInputIsRefused) {
    kovra::Install(std::make_unique<kovra::Machine>());
    KOVRA_OBJECT_ORIGIN origin{};
    // The root is a valid handle, so the answer is "not found" and not "bad parameter"; with
    // tables installed the same handle reports the interpreter as its origin.
    EXPECT_EQ(KovraObjectOrigin(ACPI_ROOT_OBJECT, &origin), AE_NOT_FOUND);
    EXPECT_EQ(KovraObjectOrigin(ACPI_ROOT_OBJECT, nullptr), AE_BAD_PARAMETER);
    EXPECT_EQ(KovraObjectOrigin(0x12345678, &origin), AE_BAD_PARAMETER);
    // This test has no fixture to do the teardown, so it removes its machine itself.
    kovra::Install(nullptr);
}

} // namespace
