// AML cannot hold the tables machine up: sleeps move a virtual clock, waits
// give up, loops and recursion end with a status and a few lines, and two
// threads may evaluate at once. What uACPI logs reaches the console
// printable and without floods.
#include "platform/kovra/tables/log.h"
#include "tables/engine_support.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using engine_test::Evaluate;
using engine_test::Int;

kovra::TableImage EngineDsdt() {
    return engine_test::ImageOf(std::string(ORBISK_ENGINE_AML_DIR) + "/engine_dsdt.aml");
}

class TablesBounds : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(engine_test::Install({EngineDsdt()})); }
    void TearDown() override { kovra::Install(nullptr); }
};

// Sleep returns at once and AML's Timer (100 ns units) saw the time go by:
// 15 s of sleeps that would hold the test up if they were real. A call may
// sleep less than its budget of AML time (1 s).
TEST_F(TablesBounds, SleepMovesTheVirtualClock) {
    uint64_t ticks = 0;
    for (int i = 0; i < 30; i++) {
        engine_test::Outcome outcome = Evaluate("\\MCLK", {Int(500)});
        ASSERT_EQ(outcome.status, "AE_OK");
        ticks += std::stoull(outcome.text, nullptr, 16);
    }
    EXPECT_GE(ticks, 30 * 500 * 10000ull);
}

TEST_F(TablesBounds, EndlessLoopsWaitsAndRecursionEndWithAStatus) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(Evaluate("\\MSPN").status, "AE_TIME"); // the call's 1 s, on the virtual clock
    std::string loop = testing::internal::GetCapturedStderr();
    EXPECT_NE(loop.find("AML time: \\MSPN was stopped after 1000 ms (AE_TIME)\n"),
              std::string::npos)
        << loop;

    EXPECT_EQ(Evaluate("\\MWFE").text, "0xFFFFFFFFFFFFFFFF"); // Wait gave up: true

    testing::internal::CaptureStderr();
    EXPECT_EQ(Evaluate("\\MREC", {Int(0)}).status, "AE_AML_METHOD_LIMIT");
    std::string recursion = testing::internal::GetCapturedStderr();
    EXPECT_EQ(recursion, "Orbisk: uACPI error (\\MREC): aborting method invocation due to previous "
                         "error: reached maximum AML call stack depth\n"
                         "Orbisk: uACPI error (\\MREC): #0 in \\MREC()\n"
                         "Orbisk: uACPI: 255 more like \"#0 in \\MREC()\"\n");

    EXPECT_EQ(Evaluate("\\MINC").text, "0x1"); // and the machine goes on
}

// A method that fails each time a monitor reads it says so once, naming it.
TEST_F(TablesBounds, ARepeatedFailureIsSaidOnce) {
    testing::internal::CaptureStderr();
    for (int i = 0; i < 40; i++)
        EXPECT_EQ(Evaluate("\\MDIV", {Int(0)}).status, "AE_AML_DIVIDE_BY_ZERO");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Orbisk: uACPI error (\\MDIV): attempted to divide by zero\n"
              "Orbisk: uACPI error (\\MDIV): aborting method invocation due to previous error: bad "
              "AML instruction encoding\n"
              "Orbisk: uACPI error (\\MDIV): #0 in \\MDIV()\n");
}

// Collapsed kinds: what the hidden lines said differently is listed, paths
// beside paths of the same scope by their last name, up to a few lines; a
// kind seen too often falls silent for good.
TEST(TablesLog, CollapsedKindsListWhatDiffered) {
    using kovra::tables::LogCollapser;
    auto run = [](const std::vector<std::string> &lines) {
        LogCollapser collapser;
        std::string shown;
        for (const std::string &line : lines)
            if (collapser.Admit(line)) shown += line + "\n";
        for (const std::string &line : collapser.Overflow())
            shown += line + "\n";
        return shown;
    };
    auto lookup = [](const std::string &path) {
        return "unable to lookup named object '" + path + "': not found";
    };
    std::vector<std::string> lines;
    for (const char *port : {"SS01", "SS02", "SS03", "SS04", "SS05"})
        lines.push_back(lookup(std::string("\\_SB_.PC00.TXHC.RHUB.") + port));
    for (const char *port : {"HS01", "HS02"})
        lines.push_back(lookup(std::string("\\_SB_.PC00.XHCI.RHUB.") + port));
    EXPECT_EQ(run(lines), lookup("\\_SB_.PC00.TXHC.RHUB.SS01") + "\n" +
                              lookup("\\_SB_.PC00.TXHC.RHUB.SS02") + "\n" +
                              lookup("\\_SB_.PC00.TXHC.RHUB.SS03") +
                              "\n"
                              "uACPI: 4 more like \"" +
                              lookup("\\_SB_.PC00.TXHC.RHUB.SS01") +
                              "\":\n"
                              "  SS04, SS05, \\_SB_.PC00.XHCI.RHUB.HS01, HS02\n");

    // Many: a few lines, then how many are left out.
    lines.clear();
    for (int i = 0; i < 200; i++)
        lines.push_back(lookup("\\_SB_.PC00.RP" + std::to_string(100 + i) + ".PXSX"));
    std::string many = run(lines);
    size_t rows = static_cast<size_t>(std::count(many.begin(), many.end(), '\n'));
    EXPECT_EQ(rows, 3u + 1u + LogCollapser::kListLines) << many;
    EXPECT_NE(many.find("  \\_SB_.PC00.RP103.PXSX, \\_SB_.PC00.RP104.PXSX,"), std::string::npos)
        << many;
    EXPECT_NE(many.find(" more\n"), std::string::npos) << many;
    for (size_t at = 0, end; (end = many.find('\n', at)) != std::string::npos; at = end + 1) {
        if (many.compare(at, 2, "  ") == 0) {
            EXPECT_LE(end - at, LogCollapser::kListWidth) << many;
        }
    }

    // Only counts differ (a backtrace's depths): nothing to list.
    EXPECT_EQ(run({"#0 in \\MREC()", "#1 in \\MREC()", "#2 in \\MREC()"}),
              "#0 in \\MREC()\nuACPI: 2 more like \"#0 in \\MREC()\"\n");

    // A kind shown often, call after call, falls silent.
    LogCollapser collapser;
    int shown = 0;
    std::string last;
    for (int call = 0; call < 40; call++) {
        if (collapser.Admit(lookup("\\X" + std::to_string(call)))) shown++;
        for (const std::string &line : collapser.Overflow())
            last = line;
    }
    EXPECT_EQ(shown, LogCollapser::kShownForGood);
    EXPECT_EQ(last, "uACPI: further messages like \"" + lookup("\\X23") + "\" are not shown");
}

// The thermal monitor's thread and the window thread evaluate together.
TEST_F(TablesBounds, TwoThreadsEvaluateTogether) {
    constexpr int kRounds = 200;
    auto work = [] {
        for (int i = 0; i < kRounds; i++) {
            EXPECT_EQ(Evaluate("\\MINC").status, "AE_OK");
            EXPECT_EQ(Evaluate("\\MDIV", {Int(4)}).text, "0x4");
            EXPECT_EQ(Evaluate("\\_SB.LNKA._CRS").text, "{23 00 08 18 79 00}");
            ACPI_DEVICE_INFO info{};
            ACPI_BUFFER buffer{sizeof info, &info};
            EXPECT_EQ(AcpiGetObjectInfo(kovra::Current().Find("\\_SB_.PCI0"), &buffer), AE_OK);
        }
    };
    std::thread other(work);
    work();
    other.join();
    EXPECT_EQ(Evaluate("\\CNT0").text, "0x190"); // every increment of both
}

// uACPI's lines come from the tables: any bytes. The load's go to the
// notes, printable, a few per kind.
TEST(TablesLog, LoadMessagesArePrintableAndCollapsed) {
    // An SSDT whose OEM ID holds control bytes and whose body fails to load.
    std::vector<uint8_t> ssdt(40, 0);
    std::memcpy(ssdt.data(), "SSDT", 4);
    ssdt[4] = 40;
    ssdt[8] = 2;
    std::memcpy(ssdt.data() + 10, "\x01\x1B[2J\xFF", 6);
    std::memcpy(ssdt.data() + 36, "\x5B\x82\xFF\xFF", 4); // a Device op with a broken length
    kovra::TableImage bad;
    std::memcpy(bad.signature, "SSDT", 4);
    bad.bytes = ssdt;
    bad.origin = "ssdt1.dat";
    std::vector<kovra::TableImage> tables = {EngineDsdt()};
    for (int i = 0; i < 6; i++)
        tables.push_back(bad);

    std::vector<std::string> notes;
    ASSERT_TRUE(engine_test::Install(tables, &notes));
    ASSERT_FALSE(notes.empty());
    size_t failed = 0, counted = 0;
    for (const std::string &note : notes) {
        for (char c : note)
            EXPECT_TRUE(c >= 0x20 && c < 0x7F) << note;
        if (note.rfind("uACPI warning: failed to load 'SSDT' (OEM ID '??[2J?'", 0) == 0) failed++;
        if (note.rfind("uACPI: 3 more like \"failed to load", 0) == 0) counted++;
        EXPECT_EQ(note.find("Notify"), std::string::npos) << note; // someone listens
    }
    EXPECT_EQ(failed, size_t(kovra::tables::LogCollapser::kShownPerKind));
    EXPECT_EQ(counted, 1u);
    EXPECT_EQ(Evaluate("\\MINC").text, "0x1");
    kovra::Install(nullptr);
}

} // namespace
