// Find over the store: by name, path, _HID, any _CID and a piece of the
// description, on a small store made by hand and on the stores of both dumps.
#include "src/source/source.h"

#include "src/eval/eval.h"
#include "src/namespace/namespace.h"
#include "tables/engine_support.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

struct Object {
    int level;
    const char *name;
    const char *hid;                // "" none
    std::vector<const char *> cids; // as the device information holds them
    const char *description;
};

// Records in walk order, under a root record as the scan makes it.
void Fill(NamespaceStore *store, const std::vector<Object> &objects) {
    ACPI_DEVICE_INFO root{};
    root.Type = ROOT_TYPE;
    memcpy(root.Name, "ROOT", 4);
    AddRecord(store, &root, 0, 0);
    ReplaceDescription(&store->records[0], "ROOT", 4);
    for (const Object &object : objects) {
        ACPI_DEVICE_INFO info{};
        info.Type = ACPI_TYPE_DEVICE;
        memcpy(info.Name, object.name, 4);
        if (*object.hid) {
            strncpy(info.HardwareId, object.hid, ACPI_DEVICE_ID_LENGTH - 1);
            info.Valid |= ACPI_VALID_HID;
        }
        for (const char *cid : object.cids)
            strncpy(info.CompatibilityId[info.CompatibilityIdCount++], cid,
                    ACPI_DEVICE_ID_LENGTH - 1);
        if (!object.cids.empty()) info.Valid |= ACPI_VALID_CID;
        ASSERT_EQ(AddRecord(store, &info, object.level, 0), RECORD_STORED);
        ReplaceDescription(&store->records[store->count - 1], object.description,
                           static_cast<int>(strlen(object.description)));
    }
}

std::string PathOf(const NamespaceRecord &record) {
    char path[PATH_SIZE];
    BuildObjectPath(&record, path);
    return path;
}

class FindInStore : public ::testing::Test {
  protected:
    void SetUp() override {
        Fill(&store_, {
                          {1, "_SB_", "", {}, "_SB_ [Device]"},                             // 1
                          {2, "PC00", "PNP0A08", {"PNP0A03"}, "PC00 [Device] PCI bus"},     // 2
                          {3, "I2C0", "INTC1055", {}, "I2C0 [Device] serial bus"},          // 3
                          {4, "TPL1", "MSHW0231", {"PNP0C51", "PNP0C50"}, "TPL1 [Device]"}, // 4
                          {3, "LPCB", "", {}, "LPCB [Device]"},                             // 5
                          {4, "BAT0", "PNP0C0A", {}, "BAT0 [Device] Control Method Battery"},
                          {4, "ADP1", "ACPI0003", {}, "ADP1 [Device] Power Source"}, // 7
                          {2, "I2C0", "", {}, "I2C0 [Device] another one"},          // 8
                      });
        // A stale identifier that the information does not hold.
        memcpy(store_.records[5].info.HardwareId, "STALE01", 8);
    }
    void TearDown() override { ResetStore(&store_); }
    NamespaceStore store_{};
};

TEST_F(FindInStore, MatchesEachKindOfText) {
    struct Case {
        const char *query;
        int from;
        int result;
        int found;
    };
    const Case cases[] = {
        {"tpl1", -1, FIND_FOUND, 4},             // the name
        {"\\_SB.PC00.I2C0", -1, FIND_FOUND, 3},  // a path, short names padded
        {"\\_sb_.pc00.i2c0", -1, FIND_FOUND, 3}, // ... or not, any case
        {"PC00.I2C0", -1, FIND_FOUND, 3},        // the end of a path
        {"_SB.I2C0", -1, FIND_FOUND, 8},         // not PC00's
        {"\\I2C0", -1, FIND_NOTHING, 0},         // none at the root
        {"\\_SB.PC00.I2C", -1, FIND_FOUND, 3},   // a path's last name begun
        {"pnp0a08", -1, FIND_FOUND, 2},          // _HID
        {"PNP0C50", -1, FIND_FOUND, 4},          // the second _CID
        {"acpi0003", -1, FIND_FOUND, 7},         // _HID
        {"method batt", -1, FIND_FOUND, 6},      // a piece of the description
        {"stale", -1, FIND_NOTHING, 0},          // not a valid _HID
        {"I2C0", 3, FIND_FOUND, 8},              // the next hit
        {"I2C0", 8, FIND_WRAPPED, 3},            // past the last, from the top
        {"battery", 6, FIND_WRAPPED, 6},         // a single hit is found again
        {"serial", 99, FIND_FOUND, 3},           // from a lost place: the top
        {"nothing like it", 2, FIND_NOTHING, 0},
        {"  ", -1, FIND_BAD_QUERY, 0},
    };
    for (const Case &c : cases) {
        int found = 0;
        EXPECT_EQ(FindNextRecord(&store_, PrepareFind(c.query), c.from, &found), c.result)
            << c.query;
        if (c.result == FIND_FOUND || c.result == FIND_WRAPPED) {
            EXPECT_EQ(found, c.found) << c.query;
        }
    }
    EXPECT_EQ(FindLine(FIND_WRAPPED, "I2C0"), "Find went on from the top");
    EXPECT_EQ(FindLine(FIND_NOTHING, "I2C9"), "Nothing matches \"I2C9\"");
}

TEST(FindQuery, TellsPathsFromTexts) {
    FindQuery path = PrepareFind(" \\_SB.PC00.I2C ");
    EXPECT_EQ(path.lowered, "\\_sb.pc00.i2c");
    EXPECT_EQ(path.path, "\\_SB_.PC00.I2C_");
    EXPECT_TRUE(path.absolute);
    EXPECT_EQ(path.segments, (std::vector<std::string>{"I2C", "PC00", "_SB_"}));
    FindQuery relative = PrepareFind("pc00.i2c0");
    EXPECT_FALSE(relative.absolute);
    EXPECT_EQ(relative.segments, (std::vector<std::string>{"I2C0", "PC00"}));
    // Texts with a dot that are not paths stay texts.
    EXPECT_TRUE(PrepareFind("v1.2.3").segments.empty());
    EXPECT_TRUE(PrepareFind("0.5 volts").segments.empty());
    EXPECT_TRUE(PrepareFind("\\").segments.empty());
    EXPECT_TRUE(PrepareFind("bus").segments.empty());
}

// The store of a dump as the program's start makes it.
class FindOnFirmware : public ::testing::Test {
  protected:
    bool Scan(const char *dumpName) {
        std::string dump = std::string(ORBISK_FIRMWARE_DIR "/") + dumpName;
        if (!std::filesystem::exists(dump)) return false;
        std::vector<kovra::TableImage> images = engine_test::SourceImages(dump);
        if (!engine_test::Install(images)) return false;
        NamespaceStore &store = TheStore();
        ResetStore(&store);
        ACPI_DEVICE_INFO root{};
        root.Type = ROOT_TYPE;
        memcpy(root.Name, "ROOT", 4);
        AddRecord(&store, &root, 0, 0);
        FILE *quiet = fopen("/dev/null", "w");
        SetRunLog(quiet);
        ScanNamespace();
        SetRunLog(nullptr);
        fclose(quiet);
        return true;
    }
    void TearDown() override {
        ResetStore(&TheStore());
        kovra::Install(nullptr);
    }
    // The path of the first hit from the top, or "".
    std::string First(const char *query) {
        int found = -1;
        int result = FindNextRecord(&TheStore(), PrepareFind(query), -1, &found);
        return result == FIND_FOUND ? PathOf(TheStore().records[found]) : "";
    }
};

// Every hit of a query, from the top until Find wraps.
std::vector<std::string> AllHits(const char *query) {
    std::vector<std::string> hits;
    FindQuery prepared = PrepareFind(query);
    int at = -1;
    for (int n = 0; n < 100; n++) {
        int found = -1;
        int result = FindNextRecord(&TheStore(), prepared, at, &found);
        if (result == FIND_NOTHING || (result == FIND_WRAPPED && at >= 0 && !hits.empty())) break;
        hits.push_back(PathOf(TheStore().records[found]));
        at = found;
    }
    return hits;
}

TEST_F(FindOnFirmware, SurfacePro) {
    if (!Scan("surface_pro_1.acpidump.txt")) GTEST_SKIP() << "the dump is not here";
    EXPECT_EQ(First("bat0"), "\\_SB_.PCI0.BAT0");
    EXPECT_EQ(First("\\_SB.PCI0.AC0"), "\\_SB_.PCI0.AC0_");
    EXPECT_EQ(First("ACPI0003"), "\\_SB_.PCI0.AC0_"); // _HID
    EXPECT_EQ(First("pnp0c31"), "\\_SB_.TPM_");       // _CID
    EXPECT_EQ(First("PNP0C60"), "\\_SB_.WSLT");       // _CID
    EXPECT_EQ(First("control method battery"), "\\_SB_.PCI0.BAT0");
    EXPECT_EQ(AllHits("PNP0C0A"),
              (std::vector<std::string>{"\\_SB_.PCI0.BAT0", "\\_SB_.PCI0.BAT1"}));
}

TEST_F(FindOnFirmware, SurfaceLaptopStudio) {
    if (!Scan("surface_laptop_studio_2.acpidump.txt")) GTEST_SKIP() << "the dump is not here";
    // The second _CID of a package, which no description shows.
    EXPECT_EQ(First("PNP0A05"), "\\_SB_.PC00.HDAS.IDA_.SNDW");
    EXPECT_EQ(First("\\_SB.PC00.HDAS.IDA.SNDW"), "\\_SB_.PC00.HDAS.IDA_.SNDW");
    EXPECT_EQ(First("hdas.ida.sndw"), "\\_SB_.PC00.HDAS.IDA_.SNDW");
    EXPECT_EQ(First("\\_SB.PC00.I2C0"), "\\_SB_.PC00.I2C0");
    EXPECT_EQ(First("MSHW"), "\\_SB_.SSH_");
    std::vector<std::string> controllers = {"\\_SB_.PC00.I2CH"};
    for (char n = '0'; n <= '7'; n++)
        controllers.push_back(std::string("\\_SB_.PC00.I2C") + n);
    EXPECT_EQ(AllHits("\\_SB.PC00.I2C"), controllers);
}

} // namespace
