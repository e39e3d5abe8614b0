/*
 * Checks how ReadThrottling turns the processors in the store into a summary and a minimum text,
 * and how ApplyThrottling sets one percentage on them. The processor ID and block length come from
 * each record's description, while the throttling state is read from and written to the simulated
 * machine. A test adds its processors to both sides, makes the call and compares the texts or the
 * machine's state, mostly with a check that no session stays open.
 */
#include "diag_fixture.h"

namespace {

struct ThrottlingTest : DiagTest {
    char summary[THROTTLING_SUMMARY_SIZE];
    char minimum[THROTTLING_MINIMUM_SIZE];
    void SetUp() override {
        DiagTest::SetUp();
        // Filled with junk so that a summary appended to old content, or left without a
        // terminator, would show.
        memset(summary, 'x', sizeof summary);
        minimum[0] = 0;
        ACPI_HANDLE pr = machine->AddScope(ACPI_ROOT_OBJECT, "_PR_");
        AddStoreRecord(pr, ACPI_TYPE_LOCAL_SCOPE, "_PR_", 1);
        prScope = pr;
    }
    ACPI_HANDLE prScope = 0;
    // A processor in machine and store, described as the scan describes it.
    void AddCpu(const char *name, uint32_t procId, uint32_t blockLength, uint32_t percent,
                uint8_t dutyWidth) {
        char description[128];
        snprintf(description, sizeof description,
                 "%s Type:0xc ProcId:0x%x P_BLK:0x810 P_BLKlen:0x%x", name, procId, blockLength);
        AddCpuDescribed(name, procId, blockLength, description);
        machine->SetThrottlingState(procId, percent, dutyWidth);
    }
    // Lets the description disagree with the machine or lack a field. It sets no throttling state,
    // so a test that needs one must set it.
    void AddCpuDescribed(const char *name, uint32_t procId, uint32_t blockLength,
                         const std::string &description) {
        ACPI_HANDLE cpu = machine->AddProcessor(prScope, name, procId, 0x810, blockLength);
        int index = AddStoreRecord(cpu, ACPI_TYPE_PROCESSOR, name, 2);
        Describe(index, description);
    }
};

TEST_F(ThrottlingTest, SummariesOfThrottledAndDisabledProcessors) {
    AddCpu("CPU0", 0, 6, 50, 0);
    AddCpu("CPU1", 1, 6, 50, 0);
    EXPECT_EQ(ReadThrottling(&store, summary, minimum), 0);
    // A percentage piece ends in a space, but a "disabled" piece does not, so in the second
    // summary the next name follows directly.
    EXPECT_STREQ(summary, "CPU0 50% CPU1 50% ");
    EXPECT_STREQ(minimum, ""); // a duty width of 0 writes no minimum

    machine->SetThrottlingState(0, 0, 0);
    machine->SetThrottlingState(1, 0, 0);
    EXPECT_EQ(ReadThrottling(&store, summary, minimum), 0);
    EXPECT_STREQ(summary, "CPU0 disabledCPU1 disabled");
    EXPECT_EQ(machine->openSessions, 0);
}

TEST_F(ThrottlingTest, ShortOrMissingBlocksShowNotAvailable) {
    AddCpu("CPU0", 0, 0, 50, 0);
    AddCpu("CPU1", 1, 4, 25, 0); // exactly 4: read
    AddCpuDescribed("CPU2", 2, 6, "CPU2 Type:0xc ProcId:0x2 P_BLK:0x810");
    // Without ProcId: the processor ID is 0.
    AddCpuDescribed("CPU3", 0, 6, "CPU3 Type:0xc P_BLK:0x810 P_BLKlen:6");
    // CPU3 falls back to ID 0 and so shows this 75. CPU0 has the same ID but stays N/A, because
    // its block length is 0.
    machine->SetThrottlingState(0, 75, 0);
    EXPECT_EQ(ReadThrottling(&store, summary, minimum), 0);
    // Four pieces: " N/A", "CPU1 25% ", " N/A" and "CPU3 75% ". An N/A piece carries no processor
    // name and no space at its end.
    EXPECT_STREQ(summary, " N/ACPU1 25%  N/ACPU3 75% ");
}

TEST_F(ThrottlingTest, TheLastNonZeroDutyWidthGivesTheMinimum) {
    AddCpu("CPU0", 0, 6, 50, 1);
    AddCpu("CPU1", 1, 6, 50, 3);
    AddCpu("CPU2", 2, 6, 50, 0);
    EXPECT_EQ(ReadThrottling(&store, summary, minimum), 0);
    // Width 3 gives 100 / 2^3 = 12.5, shown as 13. Width 1 would give 50, and the width 0 of CPU2
    // does not clear the text already written.
    EXPECT_STREQ(minimum, "Min set is 13");
}

TEST_F(ThrottlingTest, AFailedReadKeepsThePiecesSoFar) {
    AddCpu("CPU0", 0, 0, 0, 0);
    AddCpu("CPU1", 1, 6, 50, 0);
    // CPU0 has no usable block, so it gets its piece without asking the driver, and the fault
    // first strikes at CPU1.
    machine->faults.getThrottlingStatus = AE_NO_HARDWARE_RESPONSE;
    Capture();
    EXPECT_EQ(ReadThrottling(&store, summary, minimum), 1);
    EXPECT_EQ(Output(),
              "CPU1 Error get throttling rc=" + std::to_string(AE_NO_HARDWARE_RESPONSE) + "\n");
    EXPECT_STREQ(summary, " N/A");
    EXPECT_EQ(machine->openSessions, 0);
}

TEST_F(ThrottlingTest, ALongSummaryKeepsWholePiecesThatFit) {
    // 26 pieces of 10 characters do not fit 255; the 26th is dropped whole
    // and the short piece behind it still fits.
    for (int i = 0; i < 26; ++i) {
        char name[5];
        // Four characters and the terminator fill the array; "C000 100% " then makes a piece of
        // exactly 10.
        snprintf(name, sizeof name, "C%03d", i);
        AddCpu(name, i, 6, 100, 0);
    }
    // 25 pieces take 250 characters, and the 4 of " N/A" bring the summary to 254.
    AddCpu("LAST", 99, 0, 0, 0);
    EXPECT_EQ(ReadThrottling(&store, summary, minimum), 0);
    std::string expected;
    for (int i = 0; i < 25; ++i) {
        char piece[16];
        snprintf(piece, sizeof piece, "C%03d 100%% ", i);
        expected += piece;
    }
    expected += " N/A";
    EXPECT_EQ(std::string(summary), expected);
    EXPECT_LT(strlen(summary), size_t(THROTTLING_SUMMARY_SIZE));
}

TEST_F(ThrottlingTest, SettingTouchesOnlyBlocksOfFiveOrMore) {
    // Length 4 is enough for reading but not for setting, which needs 5.
    AddCpu("CPU0", 0, 4, 0, 2);
    AddCpu("CPU1", 1, 5, 0, 2);
    AddCpu("CPU2", 2, 0, 0, 2);
    // The machine gives this processor a block of 6, but its description names no length, so it is
    // passed over.
    AddCpuDescribed("CPU3", 3, 6, "CPU3 Type:0xc ProcId:0x3");
    EXPECT_EQ(ApplyThrottling(&store, 25), 0);
    EXPECT_EQ(machine->ThrottlingPercent(0), 0u);
    EXPECT_EQ(machine->ThrottlingPercent(1), 25u);
    EXPECT_EQ(machine->ThrottlingPercent(2), 0u);
    EXPECT_EQ(machine->ThrottlingPercent(3), 0u);
    // One call in all: the other three processors were skipped, not tried and refused.
    EXPECT_EQ(machine->setThrottlingCalls, 1);
    EXPECT_EQ(machine->openSessions, 0);
}

} // namespace
