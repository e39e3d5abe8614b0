/*
 * Feeds records to the shared namespace store in walk order and checks the tree it builds from
 * their levels alone: parent indexes, child lists, and the records it leaves out. It also drives
 * the growth of the record array and the child lists, past their first sizes and into refused
 * memory. The fixture empties the store around each test, since the store is one object for the
 * whole process. Tests that limit memory swap the store's allocator, and the fixture puts it back.
 */
#include "src/store/store.h"
#include "console_capture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

// Exactly four characters are copied, without a terminator, so the name must have at least four.
// The rest stays zero, which marks no identifier as valid.
ACPI_DEVICE_INFO Info(uint32_t type, const char *name) {
    ACPI_DEVICE_INFO info{};
    info.Type = type;
    memcpy(info.Name, name, 4);
    return info;
}

// The store's allocator, refusing once a number of growths has been granted.
int growthsLeft = -1; // -1: no limit
// A count of 2 grants two calls and refuses from the third on, until the count is changed; a
// negative count is never used up. A refusal leaves the old block untouched, as realloc does, so
// the store can keep its records.
void *LimitedReallocate(void *block, size_t size) {
    if (growthsLeft == 0) return nullptr;
    if (growthsLeft > 0) --growthsLeft;
    return realloc(block, size);
}

struct StoreTest : ::testing::Test {
    NamespaceStore &store = TheStore();
    void SetUp() override { ResetStore(&store); }
    // This runs even when an ASSERT ends a test early, so neither the allocator nor the count
    // reaches the next test.
    void TearDown() override {
        storeReallocate = realloc;
        growthsLeft = -1;
        ResetStore(&store);
    }
    int Add(uint32_t type, const char *name, int level, ACPI_HANDLE handle = 1) {
        ACPI_DEVICE_INFO info = Info(type, name);
        return AddRecord(&store, &info, level, handle);
    }
    void LimitGrowths(int count) {
        growthsLeft = count;
        storeReallocate = LimitedReallocate;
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
    // GFX0 has level 2, so the search goes back past LPCB (3) and PCI0 (2) to _SB_ (1).
    EXPECT_EQ(store.records[4].parentIndex, 1);
    EXPECT_EQ(store.records[5].parentIndex, 0);
    ASSERT_EQ(store.records[1].childCount, 2);
    EXPECT_EQ(store.records[1].children[0], 2);
    EXPECT_EQ(store.records[1].children[1], 4);
    // The root's parent index is 0, its own, yet it is not among its children: the two are _SB_
    // and _TZ_.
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
    // ORPH has level 3 right after level 1, so no record of level 2 precedes it. Its parent index
    // stays 0, but the root still counts two children, so index 0 alone does not prove a child of
    // the root.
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
        EXPECT_EQ(AddRecord(&store, &info, 2, 5), RECORD_LEFT_OUT) << name;
        ACPI_DEVICE_INFO method = Info(ACPI_TYPE_METHOD, name);
        EXPECT_EQ(AddRecord(&store, &method, 2, 5), RECORD_LEFT_OUT) << name;
    }
    ACPI_DEVICE_INFO device = Info(ACPI_TYPE_DEVICE, "_HID");
    EXPECT_EQ(AddRecord(&store, &device, 2, 6), RECORD_STORED);
    // The root, DEV0 and the device named _HID: the eight records left out took no place.
    EXPECT_EQ(store.count, 3);
}

TEST_F(StoreTest, GrowthStepsKeepEarlierRecords) {
    Add(ROOT_TYPE, "ROOT", 0, 0);
    // With the root these make 256 records and fill the first array exactly; the next one forces
    // the growth.
    for (int i = 1; i < 256; ++i)
        Add(1, "INT0", 1, i);
    EXPECT_EQ(store.capacity, 256);
    Add(1, "INT1", 1, 256);
    EXPECT_EQ(store.capacity, 512);
    // The loop index was passed as the handle, so this shows that the last old record came through
    // the move.
    EXPECT_EQ(store.records[255].handle, 255u);
    // The root's child list grows by 128 at its 129th child.
    EXPECT_EQ(store.records[0].childCount, 256);
    EXPECT_EQ(store.records[0].childCapacity, 256);
    for (int i = 1; i <= 256; ++i)
        EXPECT_EQ(store.records[0].children[i - 1], i);
}

// Growing the record array or a child list fails: the store says so once,
// keeps what it holds intact and stores nothing after, so no later object
// hangs under a wrong parent even when memory comes back.
TEST_F(StoreTest, AStoreThatCannotGrowSaysSoOnceAndStoresNothingMore) {
    struct Case {
        const char *what;
        int records; // stored before the refusal
        int growths; // granted before the refusal
    };
    // In the first case _SB_ has 254 children, which takes two steps of 128, and the fifth growth,
    // for record 256, is refused. In the second, the first child of _SB_ needs a list and the
    // third growth is refused.
    const Case cases[] = {
        {"record array", 256, 1 + 1 + 2}, // records, root's list, _SB_'s list twice
        {"child list", 2, 1 + 1},         // records, root's child list
    };
    for (const Case &c : cases) {
        // The growths are counted from an empty store, so what the previous case allocated has to
        // be released first.
        ResetStore(&store);
        LimitGrowths(c.growths);
        StartConsoleCapture();
        ASSERT_EQ(Add(ROOT_TYPE, "ROOT", 0, 0), RECORD_STORED) << c.what;
        ASSERT_EQ(Add(27, "_SB_", 1), RECORD_STORED) << c.what;
        for (int i = 2; i < c.records; ++i)
            ASSERT_EQ(Add(1, "INT0", 2, i), RECORD_STORED) << c.what;
        EXPECT_EQ(Add(1, "INT1", 2, 9000), RECORD_NO_MEMORY) << c.what;
        growthsLeft = -1; // memory is back
        // DEV0 would hang under the root, whose list has room, and memory is back; it is refused
        // because the store remembers the failure until it is reset.
        EXPECT_EQ(Add(6, "DEV0", 1, 9001), RECORD_NO_MEMORY) << c.what;
        EXPECT_EQ(Add(1, "INT2", 2, 9002), RECORD_NO_MEMORY) << c.what;
        char expected[80];
        snprintf(expected, sizeof expected,
                 "Out of memory: namespace records past %d are not stored\n", c.records);
        // Three refused records and a single line: the message must not repeat.
        EXPECT_EQ(TakeConsoleCapture(), expected) << c.what;

        EXPECT_EQ(store.count, c.records) << c.what;
        EXPECT_EQ(store.records[0].childCount, 1) << c.what;
        EXPECT_EQ(store.records[1].childCount, c.records - 2) << c.what;
        // A child index at or past the count would point to a record that was refused.
        for (int i = 0; i < store.records[1].childCount; ++i)
            EXPECT_LT(store.records[1].children[i], store.count) << c.what;
    }
    // A fresh store stores again.
    ResetStore(&store);
    EXPECT_EQ(Add(ROOT_TYPE, "ROOT", 0, 0), RECORD_STORED);
}

TEST_F(StoreTest, SecondCommentReplacesFirstAndLeavesDescription) {
    Add(ROOT_TYPE, "ROOT", 0, 0);
    ReplaceDescription(&store.records[0], "ROOT", 4);
    SetComment(&store.records[0], "first comment that is long");
    SetComment(&store.records[0], "second");
    EXPECT_STREQ(store.records[0].comment, "second");
    EXPECT_STREQ(store.records[0].description, "ROOT");
    char copy[3];
    // Three bytes hold two characters and the terminator; the result counts the characters copied.
    EXPECT_EQ(CopyDescription(&store.records[0], copy, sizeof copy), 2);
    EXPECT_STREQ(copy, "RO");
    // An empty description is kept as a null pointer, so readers must expect null and not "".
    ReplaceDescription(&store.records[0], "", 0);
    EXPECT_EQ(store.records[0].description, nullptr);
    EXPECT_EQ(store.records[0].descriptionLength, 0);
}

} // namespace
