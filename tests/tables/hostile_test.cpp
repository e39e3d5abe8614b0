// Hostile but valid firmware, generated as ASL and compiled by iasl: every
// call into the interpreter ends within its AML time, a few timeouts shrink
// the budget of the rest, a notification storm and kept buffers hit their
// caps, each with one line, and the machine goes on.
#include "inspect/iasl_tool.h"
#include "tables/engine_support.h"

#include "platform/kovra/tables/uacpi_owner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

namespace {

using engine_test::Evaluate;
using kovra::tables::AmlBudget;
using kovra::tables::Uacpi;

// `body` inside a DSDT, compiled by iasl in a fresh folder.
kovra::TableImage Compiled(const std::string &body) {
    TempDir dir;
    std::string log;
    std::string aml = CompileAsl(
        dir, "hostile",
        "DefinitionBlock (\"\", \"DSDT\", 2, \"ORBISK\", \"HOSTILE\", 1)\n{\n" + body + "}\n", log);
    EXPECT_FALSE(aml.empty()) << body << log;
    return engine_test::ImageOf(aml);
}

// `count` devices under \_SB, each with this _STA.
std::string Devices(int count, const std::string &sta) {
    std::string text = "Scope (\\_SB)\n{\n";
    for (int i = 0; i < count; i++) {
        char name[16];
        std::snprintf(name, sizeof name, "D%03d", i);
        text += std::string("Device (") + name + ") { Name (_HID, \"PNP0C0A\") Method (_STA) { " +
                sta + " } }\n";
    }
    return text + "}\n";
}

size_t Count(const std::vector<std::string> &lines, const std::string &line) {
    return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
}

uint64_t SpentNs() {
    std::lock_guard<std::recursive_mutex> guard(Uacpi().Lock());
    return Uacpi().Active()->budget.spentNs;
}

class Hostile : public testing::Test {
  protected:
    void TearDown() override {
        kovra::Install(nullptr);
        kovra::tables::SetAmlMemoryLimit(0);
        kovra::tables::SetAmlCallTime(0);
    }
};

// Eight devices whose _STA loops (sleeping, so that the test runs on the
// virtual clock): the first three each take their 1 s, then one line, and
// the rest 50 ms each. The device's object information says it timed out.
TEST_F(Hostile, LoopingStaOfManyDevicesCostsAFewSecondsInAll) {
    std::vector<std::string> notes;
    ASSERT_TRUE(engine_test::Install({Compiled(Devices(8, "While (One) { Sleep (10) }"))}, &notes));
    EXPECT_EQ(Count(notes, "AML time: \\_SB_.D000._STA was stopped after 1000 ms (AE_TIME)"), 1u);
    EXPECT_EQ(Count(notes, "AML time: 3 calls ran out of time; further calls get 50 ms each"), 1u);
    uint64_t spent = SpentNs();
    EXPECT_GE(spent, 3 * AmlBudget::kCallNs + 5 * AmlBudget::kReducedNs);
    EXPECT_LT(spent, 3 * AmlBudget::kCallNs + 8 * AmlBudget::kReducedNs);

    ACPI_DEVICE_INFO info{};
    ACPI_BUFFER buffer{sizeof info, &info};
    EXPECT_EQ(AcpiGetObjectInfo(kovra::Current().Find("\\_SB_.D007"), &buffer), AE_TIME);
    testing::internal::CaptureStderr();
    EXPECT_EQ(Evaluate("\\_SB.D005._STA").status, "AE_TIME");
    std::string line = testing::internal::GetCapturedStderr();
    EXPECT_NE(line.find("AML time: \\_SB_.D005._STA was stopped after 50 ms (AE_TIME)\n"),
              std::string::npos)
        << line;
}

// The start's shrunk budget is the start's: the user's commands after it get
// their full second again, with one line.
TEST_F(Hostile, AfterTheStartEachCallGetsItsFullTimeAgain) {
    ASSERT_TRUE(engine_test::Install({Compiled(Devices(4, "While (One) { Sleep (10) }"))}));
    testing::internal::CaptureStderr();
    KovraStartEnded();
    EXPECT_EQ(Evaluate("\\_SB.D003._STA").status, "AE_TIME");
    KovraStartEnded(); // nothing shrank since: no second line
    std::string said = testing::internal::GetCapturedStderr();
    const std::string over = "Orbisk: AML time: the start is over; each call gets 1000 ms again\n";
    EXPECT_EQ(said.find(over), 0u) << said;
    EXPECT_EQ(said.find(over, 1), std::string::npos) << said;
    EXPECT_NE(said.find("AML time: \\_SB_.D003._STA was stopped after 1000 ms (AE_TIME)\n"),
              std::string::npos)
        << said;
}

// Sleeps that overrun their budget still count in full: after 20 s of AML
// time in all, every further call gets 1 ms, with one line.
TEST_F(Hostile, AfterTwentySecondsInAllCallsGetAMillisecond) {
    std::vector<std::string> notes;
    ASSERT_TRUE(
        engine_test::Install({Compiled(Devices(12, "Sleep (2000) Return (0x0F)"))}, &notes));
    EXPECT_EQ(Count(notes, "AML time: the interpreter has run 20 s in all; further calls get 1 ms "
                           "each"),
              1u);
    testing::internal::CaptureStderr();
    EXPECT_EQ(Evaluate("\\_SB.D000._STA").status, "AE_TIME");
    std::string line = testing::internal::GetCapturedStderr();
    EXPECT_NE(line.find("was stopped after 1 ms (AE_TIME)"), std::string::npos) << line;
}

// A method that calls itself twice to a depth of 40, no loop and no sleep:
// 2^41 calls, stopped after 1 s of real time.
TEST_F(Hostile, RecursionWithoutALoopEnds) {
    ASSERT_TRUE(engine_test::Install(
        {Compiled("Method (RECU, 1) { If (Arg0) { RECU (Arg0 - One) RECU (Arg0 - One) } }\n")}));
    auto start = std::chrono::steady_clock::now();
    testing::internal::CaptureStderr();
    EXPECT_EQ(Evaluate("\\RECU", {engine_test::Int(40)}).status, "AE_TIME");
    testing::internal::GetCapturedStderr();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

// A notification storm: one that waits already is not queued again, and
// different ones fill the deferred work up to its cap, where the storm fails
// with AE_NO_MEMORY and one line says so; what waited is delivered.
TEST_F(Hostile, NotificationStormIsCoalescedAndStopsAtTheCap) {
    ASSERT_TRUE(engine_test::Install(
        {Compiled(Devices(1, "Return (0x0F)") +
                  "Method (SAME) { Local0 = 0 While (Local0 < 1000) { Notify (\\_SB.D000, 0x80) "
                  "Local0++ } Return (Local0) }\n"
                  "Method (STRM) { Local0 = 0 While (Local0 < 1000) { Notify (\\_SB.D000, "
                  "Local0) Local0++ } Return (Local0) }\n")}));
    {
        std::lock_guard<std::recursive_mutex> guard(Uacpi().Lock());
        Uacpi().Active()->maxWork = 100;
    }
    EXPECT_EQ(Evaluate("\\SAME").text, "0x3E8");
    testing::internal::CaptureStderr();
    EXPECT_EQ(Evaluate("\\STRM").status, "AE_NO_MEMORY");
    EXPECT_EQ(Evaluate("\\STRM").status, "AE_NO_MEMORY");
    std::string lines = testing::internal::GetCapturedStderr();
    const std::string line = "AML notifications: 100 wait already, the most the interpreter "
                             "keeps; further ones fail (AE_NO_MEMORY)\n";
    EXPECT_NE(lines.find(line), std::string::npos) << lines;
    EXPECT_EQ(lines.find(line), lines.rfind(line)) << lines;
    std::lock_guard<std::recursive_mutex> guard(Uacpi().Lock());
    EXPECT_TRUE(Uacpi().Active()->work.empty());
    EXPECT_TRUE(Uacpi().Active()->pendingNotifications.empty());
}

// Buffers that AML keeps, each well under the one-allocation bound, fill
// the interpreter up to its cap: the next allocation fails with
// AE_NO_MEMORY and one line, and the machine goes on.
TEST_F(Hostile, KeptBuffersStopAtTheMemoryCap) {
    kovra::tables::SetAmlMemoryLimit(48u << 20);
    kovra::tables::SetAmlCallTime(20000000000ull); // filling 48 MB is slow under the checkers
    ASSERT_TRUE(engine_test::Install({Compiled(
        "Name (PKG, Package (32) {})\n"
        "Method (KEEP) { Local0 = 0 While (Local0 < 32) { PKG [Local0] = Buffer (0x200000) {} "
        "Local0++ } Return (Local0) }\n"
        "Method (ANSW) { Return (0x2A) }\n")}));
    testing::internal::CaptureStderr();
    EXPECT_EQ(Evaluate("\\KEEP").status, "AE_NO_MEMORY");
    std::string lines = testing::internal::GetCapturedStderr();
    EXPECT_NE(lines.find("AML memory: the interpreter holds "), std::string::npos) << lines;
    EXPECT_NE(lines.find(" MB, of at most 48 MB; further allocations fail (AE_NO_MEMORY)\n"),
              std::string::npos)
        << lines;
    EXPECT_LE(kovra::tables::AmlMemoryHeld(), 48u << 20);
    EXPECT_EQ(Evaluate("\\ANSW").text, "0x2A");
    kovra::Install(nullptr);
    EXPECT_LT(kovra::tables::AmlMemoryHeld(), 1u << 20); // all given back with the machine
}

// _REG disconnections do not run when the machine is torn down: three that
// loop would cost 3 s.
TEST_F(Hostile, TearingDownRunsNoReg) {
    std::string body;
    for (int i = 0; i < 3; i++) {
        std::string n = std::to_string(i);
        body += "Device (EC" + n + ") { Name (_HID, \"PNP0C09\") OperationRegion (ECR" + n +
                ", EmbeddedControl, 0, 0x10) Field (ECR" + n + ", ByteAcc, NoLock, Preserve) { F" +
                n + "00, 8 } Method (_REG, 2) { If (Arg1 == Zero) { While (One) {} } } }\n";
    }
    ASSERT_TRUE(engine_test::Install({Compiled("Scope (\\_SB) {\n" + body + "}\n")}));
    auto start = std::chrono::steady_clock::now();
    kovra::Install(nullptr);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
}

} // namespace
