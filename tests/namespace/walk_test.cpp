/*
 * Builds small ACPI namespaces on a test machine, runs ScanNamespace over them and checks the run
 * log, the console text, the counters and the stored records. A test adds its objects through
 * machine, may set up failures there or through storeReallocate, and then calls Scan, which sends
 * the log to a file in a temporary directory and returns its text. Expected logs are mostly put
 * together with Entry, so they contain the handles that the machine gave out. Counters and records
 * are examined after the walk has ended.
 */
#include "namespace/machine_fixture.h"
#include "namespace/temp_dir.h"
#include "console_capture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using kovra::Value;

struct WalkTest : MachineFixture {
    TempDir dir;

    void SetUp() override {
        MachineFixture::SetUp();
        // The tests expect exact counts, so nothing from an earlier walk may be left in the
        // counters.
        memset(TypeCounters, 0, sizeof TypeCounters);
        visitedCount = 0;
    }
    void TearDown() override {
        SetRunLog(nullptr);
        MachineFixture::TearDown();
    }

    // The run log of one walk, and the console it left.
    std::string Scan(std::string *console = nullptr) {
        std::string file = dir.File("AcpiLstInfo.lst");
        FILE *log = fopen(file.c_str(), "w");
        // Scan returns a string, so it can use EXPECT_NE but not ASSERT_NE, which needs a void
        // function.
        EXPECT_NE(log, nullptr);
        SetRunLog(log);
        StartConsoleCapture();
        ScanNamespace();
        std::string out = TakeConsoleCapture();
        if (console) *console = out;
        // The log is detached before fclose so that nothing writes to a closed stream, and closed
        // before ReadText so that buffered text has reached the file.
        SetRunLog(nullptr);
        fclose(log);
        return ReadText(file);
    }

    // The two lines of one stored object.
    static std::string Entry(int level, const std::string &description, ACPI_HANDLE handle) {
        std::string indent;
        // Counting starts at 1, so level 1 gets no indent and level 3 gets two steps, six spaces.
        // Both lines of the entry share it.
        for (int i = 1; i < level; ++i)
            indent += "   ";
        return indent + "|\n" + indent + "+* " + description + " " + Hex(handle) + "\n";
    }

    static std::string Hex(ACPI_HANDLE handle) {
        // %X prints an unsigned int, at most eight digits for 32 bits, so 16 bytes leave room to
        // spare.
        char text[16];
        snprintf(text, sizeof text, "%X", handle);
        return text;
    }
};

TEST_F(WalkTest, TreeLinesCountersAndRecords) {
    // The walk goes down before it goes on to the next sibling, so the stored order is _SB_, PCI0,
    // LPCB, VAL0 and last _GPE. The expected lines and the record indexes below rest on that.
    ACPI_HANDLE sb = machine->AddScope(0, "_SB_");
    ACPI_HANDLE pci = machine->AddDevice(sb, "PCI0");
    ACPI_HANDLE adr = machine->AddInteger(pci, "_ADR", 0);
    ACPI_HANDLE lpc = machine->AddDevice(pci, "LPCB");
    ACPI_HANDLE val = machine->AddInteger(lpc, "VAL0", 0x2A);
    ACPI_HANDLE gpe = machine->AddScope(0, "_GPE");
    (void)adr;

    std::string log = Scan();
    std::string device = std::string(" [") + TypeName(6) + "]";
    std::string scope = std::string(" T:(1b)[") + TypeName(27) + "]";
    std::string expected = "Test AcpiWalkNameSpace\n@\n";
    expected += Entry(1, "_SB_" + scope, sb);
    // The value of the _ADR child appears here, on its parent's line.
    expected += Entry(2, "PCI0" + device + " ADR:[0x0]", pci);
    expected += Entry(3, "LPCB" + device, lpc);
    expected += Entry(4, "VAL0 [" + std::string(TypeName(1)) + "] 0x2a | 42", val);
    expected += Entry(1, "_GPE" + scope, gpe);
    expected += "Status 0x0 0 - " + std::string(StatusText(AE_OK)) + "\n";
    EXPECT_EQ(log, expected);

    // _ADR was visited and counted, but not stored.
    EXPECT_EQ(visitedCount, 6);
    EXPECT_EQ(TypeCounters[ACPI_TYPE_LOCAL_SCOPE], 2);
    EXPECT_EQ(TypeCounters[ACPI_TYPE_DEVICE], 2);
    EXPECT_EQ(TypeCounters[ACPI_TYPE_INTEGER], 2);
    // Six again, but of other things: record 0 is the root, which visitedCount leaves out, while
    // _ADR has no record. So PCI0 is record 2, LPCB 3 and VAL0 4.
    ASSERT_EQ(store.count, 6);
    EXPECT_EQ(store.records[3].handle, lpc);
    EXPECT_EQ(store.records[3].parentIndex, 2);
    EXPECT_EQ(store.records[4].level, 4);
    // The walk caches what it wrote.
    EXPECT_EQ(Stored(4), "VAL0 [" + std::string(TypeName(1)) + "] 0x2a | 42");
}

TEST_F(WalkTest, FailedQueriesAreLoggedAndTheObjectStillStored) {
    ACPI_HANDLE sb = machine->AddScope(0, "_SB_");
    ACPI_HANDLE noInfo = machine->AddDevice(sb, "DEV1");
    ACPI_HANDLE neither = machine->AddDevice(sb, "DEV2");
    // DEV1 loses only its info, DEV2 its name as well. Both keep their place in the tree, with
    // type 0 for want of the info.
    machine->FailInfo(noInfo, AE_NOT_FOUND);
    machine->FailInfo(neither, AE_NOT_FOUND);
    machine->FailName(neither, AE_BAD_PARAMETER);

    std::string log = Scan();
    std::string anyType = std::string(" T:(0)[") + TypeName(0) + "]";
    std::string expected = "Test AcpiWalkNameSpace\n@\n";
    expected += Entry(1, "_SB_ T:(1b)[" + std::string(TypeName(27)) + "]", sb);
    // Failure lines come before the entry of the object they concern, the name query ahead of the
    // info query. The status is given in decimal and then in hex, so 4097 is followed by 1001.
    expected += "?|!!!AcpiGetObjectInfo status 5 (5)\n";
    expected += Entry(2, "DEV1" + anyType, noInfo);
    expected += "?|!!!AcpiGetName status 4097 (1001)\n";
    expected += "?|!!!AcpiGetObjectInfo status 5 (5)\n";
    expected += Entry(2, anyType, neither); // no name at all
    expected += "Status 0x0 0 - " + std::string(StatusText(AE_OK)) + "\n";
    EXPECT_EQ(log, expected);
    ASSERT_EQ(store.count, 4);
    EXPECT_EQ(store.records[2].type, 0u);
    // The name query worked for DEV1, so its letters are in the record although the info failed.
    // For DEV2 the name stays four zero bytes and prints as nothing.
    EXPECT_EQ(memcmp(store.records[2].info.Name, "DEV1", 4), 0);
    EXPECT_EQ(memcmp(store.records[3].info.Name, "\0\0\0\0", 4), 0);
    EXPECT_EQ(TypeCounters[0], 2);
}

int growthsLeft = 0;
// Takes the place of realloc in the store: it grows a block growthsLeft times, then returns null
// and leaves the old block valid, as a failing realloc does.
void *LimitedReallocate(void *block, size_t size) {
    if (growthsLeft == 0) return nullptr;
    --growthsLeft;
    return realloc(block, size);
}

// Past a store that cannot grow the walk goes on counting, but stores and
// logs no further object; the console says so once.
TEST_F(WalkTest, AStoreThatCannotGrowEndsTheTreeAndSaysSoOnce) {
    ACPI_HANDLE sb = machine->AddScope(0, "_SB_");
    ACPI_HANDLE pci = machine->AddDevice(sb, "PCI0");
    machine->AddInteger(pci, "VAL0", 1);
    machine->AddScope(0, "_GPE");
    growthsLeft = 1; // the root's child list, then nothing more
    storeReallocate = LimitedReallocate;
    std::string console;
    std::string log = Scan(&console);
    // Put back before the checks, so that later growth uses the plain realloc again.
    storeReallocate = realloc;

    std::string expected = "Test AcpiWalkNameSpace\n@\n";
    expected += Entry(1, "_SB_ T:(1b)[" + std::string(TypeName(27)) + "]", sb);
    expected += "Status 0x0 0 - " + std::string(StatusText(AE_OK)) + "\n";
    EXPECT_EQ(log, expected);
    // The 2 counts the root and _SB_. PCI0 is the first object refused; VAL0 and _GPE after it add
    // no second message, though all four objects are visited.
    EXPECT_EQ(console, "Out of memory: namespace records past 2 are not stored\n");
    EXPECT_EQ(store.count, 2);
    EXPECT_EQ(visitedCount, 4);
}

TEST_F(WalkTest, HighTypeCodesHaveTheirOwnSlotsAndTheWalkStatusIsReported) {
    ACPI_HANDLE sb = machine->AddScope(0, "_SB_");
    machine->AddObject(sb, "T28_", 28);
    machine->AddObject(sb, "T31_", 31);
    machine->AddObject(sb, "T40_", 40);
    machine->AddObject(sb, "T99_", 99);
    machine->faults.walkStatus = AE_ERROR;
    std::string console;
    std::string log = Scan(&console);
    EXPECT_EQ(TypeCounters[27], 1);
    EXPECT_EQ(TypeCounters[28], 1);
    // Types 27 and 28 have slots to themselves, while 40 and 99 join 31 in slot 31, which makes
    // three.
    EXPECT_EQ(TypeCounters[31], 3);
    EXPECT_EQ(TypeCounters[25], 0);
    std::string tail = "Status 0x1 1 - " + std::string(StatusText(AE_ERROR)) + "\n";
    // With a log shorter than the tail, the unsigned subtraction below would wrap and substr would
    // throw.
    ASSERT_GE(log.size(), tail.size());
    EXPECT_EQ(log.substr(log.size() - tail.size()), tail);
    EXPECT_EQ(console, "");
}

TEST_F(WalkTest, OnlyTheFinalNewlineOfADescriptionIsDropped) {
    ACPI_HANDLE sb = machine->AddScope(0, "_SB_");
    ACPI_HANDLE com = machine->AddDevice(sb, "COM1");
    ACPI_HANDLE crs = machine->AddBuffer(
        com, "_CRS", kovra::ResourceTemplate().Io(true, 0x3F8, 0x3F8, 8, 8).Irq({4}).End());
    std::string log = Scan();
    // The root, _SB_ and COM1 take records 0 to 2, so _CRS is record 3.
    const NamespaceRecord &record = store.records[3];
    ASSERT_EQ(record.handle, crs);
    std::string description = Stored(3);
    ASSERT_EQ(description.back(), '\n');
    ASSERT_NE(description.find('\n'), description.size() - 1); // several lines
    // Six spaces are the indent of level 3, as Entry makes it. The handle follows the last line of
    // text directly because the final newline is gone, while the inner ones remain.
    std::string line =
        "      +* " + description.substr(0, description.size() - 1) + " " + Hex(crs) + "\n";
    EXPECT_NE(log.find(line), std::string::npos) << log;
}

} // namespace
