// Evaluation into an area that grows: large results come back whole, and an
// outcome without a value says what happened.
#include "inspect/inspect_fixture.h"

#include <gtest/gtest.h>

using namespace inspect_test;

namespace {

class EvaluateWholeTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(InstallFixture("inspect_values")); }
    void TearDown() override { kovra::Install(nullptr); }
};

// 110,000 bytes, past the program's 4096-byte area and past the first area.
TEST_F(EvaluateWholeTest, ALargeResultComesBackWhole) {
    for (uint32_t first : {4096u, static_cast<uint32_t>(WHOLE_FIRST_AREA)}) {
        WholeResult result = Evaluate("\\BIGB", nullptr, first);
        ASSERT_EQ(result.status, AE_OK) << StatusText(result.status);
        EXPECT_EQ(result.runs, 2);
        EXPECT_EQ(result.length, sizeof(ACPI_OBJECT) + 110000);
        ASSERT_NE(result.Object(), nullptr);
        EXPECT_EQ(result.Object()->Buffer.Length, 110000u);
        // Moved, the result still reads from its own area.
        WholeResult moved = std::move(result);
        std::string text = WholeResultText(moved);
        EXPECT_EQ(text.rfind("Buffer (0x0001ADB0)\n{\n    /* 0000 */  0x00, ", 0), 0u);
        EXPECT_NE(text.find("\n    /* 1ADA8 */  0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00"
                            "   // ........\n}"),
                  std::string::npos);
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 110000 / 8 + 2);
    }
    // A result that fits the first area is evaluated once.
    WholeResult small = Evaluate("\\VPKG");
    EXPECT_EQ(small.runs, 1);
}

// A result that grows with every run cannot be had whole: the evaluation
// stops after a few runs and says so.
TEST_F(EvaluateWholeTest, AResultThatKeepsGrowingEndsInOverflow) {
    WholeResult result = Evaluate("\\GROW", nullptr, 64);
    EXPECT_EQ(result.status, AE_BUFFER_OVERFLOW);
    EXPECT_EQ(result.runs, 4);
    EXPECT_EQ(result.Object(), nullptr);
    EXPECT_EQ(WholeResultText(result), "Failed: AE_BUFFER_OVERFLOW");
}

TEST_F(EvaluateWholeTest, OutcomesWithoutAValueSayWhatHappened) {
    EXPECT_EQ(WholeResultText(Evaluate("\\NOTHERE")), "Failed: AE_NOT_FOUND");
    EXPECT_EQ(WholeResultText(Evaluate("\\NONE")), "No object returned");
    WholeResult failed = Evaluate("\\FAIL");
    EXPECT_NE(failed.status, AE_OK);
    // The interpreter's own line says why.
    EXPECT_EQ(WholeResultText(failed), std::string("Failed: ") + StatusText(failed.status) +
                                           "\nInterpreter: unable to lookup named object 'NOPE' "
                                           "within (or above) scope '\\FAIL': not found");
    EXPECT_EQ(WholeResultText(failed, 1), std::string("Failed: ") + StatusText(failed.status) +
                                              "\n    Interpreter: unable to lookup named object "
                                              "'NOPE' within (or above) scope '\\FAIL': not found");
    EXPECT_EQ(WholeResultText(Evaluate("\\_SB.PCI0")), "Failed: AE_TYPE");
    // A record's handle and a name below it, as the tree gives them.
    int found = 0;
    for (const engine_test::Walked &object : engine_test::WalkAll()) {
        if (object.path != "\\_SB_.BAT0") continue;
        EXPECT_EQ(WholeResultText(EvaluateWhole(object.handle, "_STA", nullptr)), "0x1F");
        ++found;
    }
    EXPECT_EQ(found, 1);
}

} // namespace
