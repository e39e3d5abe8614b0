#include "src/store/store.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

ACPI_DEVICE_INFO Info(uint32_t type, const char *name) {
    ACPI_DEVICE_INFO info{};
    info.Type = type;
    memcpy(info.Name, name, 4);
    return info;
}

struct StoreTest : ::testing::Test {
    NamespaceStore &store = TheStore();
    void SetUp() override { ResetStore(&store); }
    void TearDown() override { ResetStore(&store); }
    void Add(uint32_t type, const char *name, int level, ACPI_HANDLE handle = 1) {
        ACPI_DEVICE_INFO info = Info(type, name);
        AddRecord(&store, &info, level, handle);
    }
};

TEST_F(StoreTest, ParentsComeFromTheNearestEarlierRecordOneLevelUp) {
    Add(ROOT_TYPE, "ROOT", 0, 0);
    Add(27, "_SB_", 1);
    Add(6, "PCI0", 2);
    Add(6, "LPCB", 3);
    Add(6, "GFX0", 2);
    Add(27, "_TZ_", 1);
    ASSERT_EQ(store.count, 6);
    EXPECT_EQ(store.records[0].parentIndex, 0);
    EXPECT_EQ(store.records[2].parentIndex, 1);
    EXPECT_EQ(store.records[3].parentIndex, 2);
    EXPECT_EQ(store.records[4].parentIndex, 1);
    EXPECT_EQ(store.records[5].parentIndex, 0);
    ASSERT_EQ(store.records[1].childCount, 2);
    EXPECT_EQ(store.records[1].children[0], 2);
    EXPECT_EQ(store.records[1].children[1], 4);
    ASSERT_EQ(store.records[0].childCount, 2);
    for (int i = 0; i < store.count; ++i) {
        EXPECT_EQ(store.records[i].index, i);
        EXPECT_EQ(store.records[i].store, &store);
    }
}

// A level that does not follow its predecessor's finds no parent and hangs in
// no child list; a later record one level up becomes the parent again.
TEST_F(StoreTest, OrphanLevelsAndReturnsToShallowerLevels) {
    Add(ROOT_TYPE, "ROOT", 0, 0);
    Add(27, "_SB_", 1);
    Add(6, "ORPH", 3);
    Add(6, "PCI0", 2);
    Add(6, "LPCB", 3);
    Add(6, "EC0_", 4);
    Add(6, "GFX0", 3);
    Add(27, "_TZ_", 1);
    Add(13, "THRM", 2);
    EXPECT_EQ(store.records[2].parentIndex, 0);
    EXPECT_EQ(store.records[0].childCount, 2);
    EXPECT_EQ(store.records[1].childCount, 1);
    EXPECT_EQ(store.records[4].parentIndex, 3);
    EXPECT_EQ(store.records[5].parentIndex, 4);
    EXPECT_EQ(store.records[6].parentIndex, 3);
    EXPECT_EQ(store.records[8].parentIndex, 7);
    ASSERT_EQ(store.records[3].childCount, 2);
    EXPECT_EQ(store.records[3].children[1], 6);
}

TEST_F(StoreTest, IdentificationNamesAreFilteredExceptOnDevices) {
    Add(ROOT_TYPE, "ROOT", 0, 0);
    Add(6, "DEV0", 1);
    for (const char *name : {"_HID", "_UID", "_CID", "_ADR"}) {
        ACPI_DEVICE_INFO info = Info(ACPI_TYPE_INTEGER, name);
        EXPECT_EQ(AddRecord(&store, &info, 2, 5), 1) << name;
        ACPI_DEVICE_INFO method = Info(ACPI_TYPE_METHOD, name);
        EXPECT_EQ(AddRecord(&store, &method, 2, 5), 1) << name;
    }
    ACPI_DEVICE_INFO device = Info(ACPI_TYPE_DEVICE, "_HID");
    EXPECT_EQ(AddRecord(&store, &device, 2, 6), 0);
    EXPECT_EQ(store.count, 3);
}

TEST_F(StoreTest, GrowthStepsKeepEarlierRecords) {
    Add(ROOT_TYPE, "ROOT", 0, 0);
    for (int i = 1; i < 256; ++i)
        Add(1, "INT0", 1, i);
    EXPECT_EQ(store.capacity, 256);
    Add(1, "INT1", 1, 256);
    EXPECT_EQ(store.capacity, 512);
    EXPECT_EQ(store.records[255].handle, 255u);
    // The root's child list grows by 128 at its 129th child.
    EXPECT_EQ(store.records[0].childCount, 256);
    EXPECT_EQ(store.records[0].childCapacity, 256);
    for (int i = 1; i <= 256; ++i)
        EXPECT_EQ(store.records[0].children[i - 1], i);
}

TEST_F(StoreTest, SecondCommentReplacesFirstAndLeavesDescription) {
    Add(ROOT_TYPE, "ROOT", 0, 0);
    ReplaceDescription(&store.records[0], "ROOT", 4);
    SetComment(&store.records[0], "first comment that is long");
    SetComment(&store.records[0], "second");
    EXPECT_STREQ(store.records[0].comment, "second");
    EXPECT_STREQ(store.records[0].description, "ROOT");
    char copy[3];
    EXPECT_EQ(CopyDescription(&store.records[0], copy, sizeof copy), 2);
    EXPECT_STREQ(copy, "RO");
    ReplaceDescription(&store.records[0], "", 0);
    EXPECT_EQ(store.records[0].description, nullptr);
    EXPECT_EQ(store.records[0].descriptionLength, 0);
}

} // namespace
