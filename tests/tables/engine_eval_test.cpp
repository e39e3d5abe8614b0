// Evaluations on the tables machine run live in the interpreter: results of
// every shape as the reference interpreter gives them, arguments of every
// kind, fields that follow writes, device information, resources and routing.
#include "tables/acpiexec.h"
#include "tables/engine_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace {

using engine_test::Evaluate;
using engine_test::Int;
using engine_test::Outcome;

// The list is both the files handed to acpiexec and the images installed here, so the two sides
// load the same tables in the same order, the DSDT first.
std::vector<std::string> DiffTables() {
    std::string dir = ORBISK_DIFF_AML_DIR;
    return {dir + "/diff_dsdt.aml", dir + "/diff_ssdt1.aml"};
}

std::string EngineDsdt() {
    return std::string(ORBISK_ENGINE_AML_DIR) + "/engine_dsdt.aml";
}

// Each test gets a newly loaded machine, which the exact values below rely on: the first \MINC of
// a test gives 0x1 only because no earlier test's count is left.
class EngineFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(engine_test::Install({engine_test::ImageOf(EngineDsdt())}));
    }
    void TearDown() override { kovra::Install(nullptr); }
};

TEST(TablesEval, ResultsMatchAcpiexec) {
    if (!AcpiexecAvailable()) GTEST_SKIP() << "acpiexec is not installed";
    // Both sides run these in this order, as a method may change what a later one reads. Failing
    // calls belong to the comparison: \NOPE names nothing, and \MADD also gets one and three
    // arguments beside its usual two, with acpiexec deciding what the status must be.
    const std::vector<AcpiexecRequest> requests = {
        {"\\MARI", {}},          {"\\MADD", {3, 0x10}}, {"\\MSTR", {}},
        {"\\MADD", {3}},         {"\\MBUF", {}},        {"\\MPKG", {}},
        {"\\MREF", {}},          {"\\PKG1", {}},        {"\\MFLD", {}},
        {"\\MLOP", {10}},        {"\\MSLP", {}},        {"\\MWAI", {}},
        {"\\MACQ", {}},          {"\\MEXT", {}},        {"\\_SB.PCI0._CRS", {}},
        {"\\_PR.CPU0", {}},      {"\\PRS0._ON", {}},    {"\\_SB.PCI0", {}},
        {"\\NOPE", {}},          {"\\INT1", {}},        {"\\ALI1", {}},
        {"\\BFFL", {}},          {"\\FLD1", {}},        {"\\_SB.PCI0.LPCB.EC0.ECF1", {}},
        {"\\_SB.PCI0._HID", {}}, {"\\_OSI", {}},        {"\\_REV", {}},
        {"\\_OS", {}},           {"\\MADD", {1, 2, 3}},
    };
    std::vector<AcpiexecEvaluation> expected = AcpiexecEvaluateAll(DiffTables(), requests);
    // The loop pairs expected[i] with requests[i], so a short answer list has to stop the test
    // before anything is indexed.
    ASSERT_EQ(expected.size(), requests.size());
    ASSERT_TRUE(engine_test::Install(engine_test::ImagesOf(DiffTables())));
    for (size_t i = 0; i < requests.size(); i++) {
        const AcpiexecRequest &request = requests[i];
        // An evaluation that acpiexec gave no usable answer for stops the test with its own
        // reason, rather than showing up as a difference in results.
        ASSERT_TRUE(expected[i].ok) << request.path << ": " << expected[i].failure;
        std::vector<ACPI_OBJECT> args;
        for (uint64_t value : request.arguments)
            args.push_back(Int(value));
        Outcome outcome = Evaluate(request.path, args);
        EXPECT_EQ(outcome.status, expected[i].status) << request.path;
        EXPECT_EQ(outcome.text, expected[i].text) << request.path;
    }
    // This suite has no fixture class to tear the machine down, so the test removes it itself.
    kovra::Install(nullptr);
}

// The engine's own fixture, where its results can be compared: _REG
// connected for every space that has a handler, routing, resources.
TEST(TablesEval, EngineFixtureMatchesAcpiexec) {
    if (!AcpiexecAvailable()) GTEST_SKIP() << "acpiexec is not installed";
    // A failing case is compared too: \MDIV with 0 has to end with the same status on both sides.
    const std::vector<AcpiexecRequest> requests = {
        {"\\REGS", {}},          {"\\_SB.PCI0._PRT", {}}, {"\\_SB.LNKA._CRS", {}},
        {"\\_SB.LNKA._PRS", {}}, {"\\_SB.EC0.ECB0", {}},  {"\\_SB.EC0.CMB0", {}},
        {"\\MDIV", {0}},         {"\\MCAT", {1, 2}},      {"\\FBIG", {}},
    };
    std::vector<AcpiexecEvaluation> expected = AcpiexecEvaluateAll({EngineDsdt()}, requests);
    ASSERT_TRUE(engine_test::Install({engine_test::ImageOf(EngineDsdt())}));
    for (size_t i = 0; i < requests.size(); i++) {
        std::vector<ACPI_OBJECT> args;
        for (uint64_t value : requests[i].arguments)
            args.push_back(Int(value));
        Outcome outcome = Evaluate(requests[i].path, args);
        ASSERT_TRUE(expected[i].ok) << requests[i].path << ": " << expected[i].failure;
        EXPECT_EQ(outcome.status, expected[i].status) << requests[i].path;
        EXPECT_EQ(outcome.text, expected[i].text) << requests[i].path;
    }
    kovra::Install(nullptr);
}

TEST_F(EngineFixture, MethodsTakeEachArgumentKind) {
    // Only the first element is set here; the others are filled through the union member that fits
    // their type. Strings, buffers and packages just point at the local arrays, so those must
    // outlive the Evaluate calls. String lengths leave out the terminator: "abc" is 3.
    ACPI_OBJECT args[4] = {Int(5)};
    char text[] = "abc";
    uint8_t bytes[] = {1, 2};
    ACPI_OBJECT elements[2] = {Int(1)};
    args[1].String = {ACPI_TYPE_STRING, 3, text};
    args[2].Buffer = {ACPI_TYPE_BUFFER, 2, bytes};
    elements[1].String = {ACPI_TYPE_STRING, 3, text};
    args[3].Package = {ACPI_TYPE_PACKAGE, 2, elements};
    // The first four numbers match the ACPI type numbers of the arguments in order (integer 1,
    // string 2, buffer 3, package 4). The last four match the integer's value 5 and the sizes of
    // the other three: 3, 2 and 2.
    EXPECT_EQ(Evaluate("\\MARG", {args, args + 4}).text,
              "[0x1, 0x2, 0x3, 0x4, 0x5, 0x3, 0x2, 0x2]");
    EXPECT_EQ(Evaluate("\\MCAT", {args[1], args[1]}).text, "\"abcabc\"");

    struct Case {
        const char *path;
        std::vector<ACPI_OBJECT> args;
        const char *status;
        const char *text;
    };
    // The text is "none" both when a method succeeds without a result (\MNIL) and when an
    // evaluation fails, so the status is what tells them apart. In the _PRT rows, 0x1FFFF is PCI
    // device 1 with any function; the last row has 0 in place of a link device, so its 0x10 is the
    // interrupt number itself, 16.
    const Case cases[] = {
        {"\\MNIL", {}, "AE_OK", "none"},
        {"\\MDIV", {Int(4)}, "AE_OK", "0x4"},
        {"\\MDIV", {Int(0)}, "AE_AML_DIVIDE_BY_ZERO", "none"},
        {"\\MBIG", {}, "AE_NO_MEMORY", "none"},
        {"\\_SB.LNKA._STA", {}, "AE_OK", "0xB"},
        {"\\_SB.LNKA", {}, "AE_TYPE", "none"},
        {"\\MUTX", {}, "AE_TYPE", "none"},
        {"\\_SB.LNKA._CRS", {}, "AE_OK", "{23 00 08 18 79 00}"},
        {"\\_SB.PCI0._PRT",
         {},
         "AE_OK",
         "[[0x1FFFF, 0x0, ref LNKA Device, 0x0], [0x1FFFF, 0x1, ref LNKB Device, 0x0], "
         "[0x2FFFF, 0x0, 0x0, 0x10]]"},
        {"\\_PR.CPU0", {}, "AE_OK", "Processor"},
        {"\\PKIN", {}, "AE_OK", "[[0x5, \"x\"], ref MTHD Method]"},
    };
    for (const Case &c : cases) {
        Outcome outcome = Evaluate(c.path, c.args);
        EXPECT_EQ(outcome.status, c.status) << c.path;
        EXPECT_EQ(outcome.text, c.text) << c.path;
    }
    // The reference interpreter never ends on this one; it ends here, nested
    // as deep as a result may be, with a reference at the bottom.
    Outcome cycle = Evaluate("\\CYC1");
    // The whole text is not compared, so the test does not depend on the exact nesting limit.
    EXPECT_EQ(cycle.status, "AE_OK");
    EXPECT_NE(cycle.text.find("ref CYC"), std::string::npos) << cycle.text;
}

// Data objects and fields read what they hold now, not what the load left.
TEST_F(EngineFixture, ValuesAreReadLive) {
    EXPECT_EQ(Evaluate("\\FWRD").text, "0x0"); // memory reads zero until written
    EXPECT_EQ(Evaluate("\\MSET", {Int(0x12345678)}).status, "AE_OK");
    EXPECT_EQ(Evaluate("\\FWRD").text, "0x12345678");
    // What \MSET wrote shows in \FWRD alone; this field still reads zero.
    EXPECT_EQ(Evaluate("\\FQWD").text, "0x0");
    EXPECT_EQ(Evaluate("\\MINC").text, "0x1");
    EXPECT_EQ(Evaluate("\\MINC").text, "0x2");
    // Reading the object directly sees the two increments made through the method.
    EXPECT_EQ(Evaluate("\\CNT0").text, "0x2");

    // Every space keeps what AML wrote and gives 0 elsewhere.
    const char *fields[] = {"\\_SB.EC0.ECB0", "\\_SB.EC0.CMB0", "\\_SB.EC0.IOB0",
                            "\\_SB.PCI0.PCB0"};
    // Reading zero first proves that the values found later come from \MPUT.
    for (const char *field : fields)
        EXPECT_EQ(Evaluate(field).text, "0x0") << field;
    EXPECT_EQ(Evaluate("\\MPUT", {Int(0x40)}).status, "AE_OK");
    // Same order as fields. \MPUT with 0x40 leaves a different value in each, 0x40 to 0x43, so a
    // write that landed in the wrong space would show.
    const char *written[] = {"0x40", "0x41", "0x42", "0x43"};
    for (size_t i = 0; i < std::size(fields); i++)
        EXPECT_EQ(Evaluate(fields[i]).text, written[i]) << fields[i];
}

TEST_F(EngineFixture, ObjectInfoHasIdsAndTheirValidBits) {
    // The block is the caller's own storage, passed with its size. The checks are EXPECT because
    // gtest's ASSERT macros cannot be used in a lambda that returns a value.
    auto info = [](const char *path) {
        ACPI_DEVICE_INFO block{};
        ACPI_BUFFER buffer{sizeof block, &block};
        ACPI_HANDLE handle = kovra::Current().Find(path);
        EXPECT_NE(handle, 0u) << path;
        EXPECT_EQ(AcpiGetObjectInfo(handle, &buffer), AE_OK) << path;
        return block;
    };
    ACPI_DEVICE_INFO pci = info("\\_SB_.PCI0");
    EXPECT_EQ(pci.Type, ACPI_TYPE_DEVICE);
    // Valid is compared whole, so a bit for an ID the device lacks fails as well as a missing one.
    EXPECT_EQ(pci.Valid, ACPI_VALID_HID | ACPI_VALID_CID | ACPI_VALID_SXDS);
    EXPECT_STREQ(pci.HardwareId, "PNP0A08");
    ASSERT_EQ(pci.CompatibilityIdCount, 2u);
    EXPECT_STREQ(pci.CompatibilityId[0], "PNP0A03");
    EXPECT_STREQ(pci.CompatibilityId[1], "ORBK0A03");
    // The array starts at S1, so index 2 is the S3 entry; 0xFF marks a state the device gives no
    // value for.
    EXPECT_EQ(pci.HighestDstates[2], 2);
    EXPECT_EQ(pci.HighestDstates[0], 0xFF);

    ACPI_DEVICE_INFO link = info("\\_SB_.LNKA");
    EXPECT_EQ(link.Valid, ACPI_VALID_HID | ACPI_VALID_UID | ACPI_VALID_STA);
    EXPECT_STREQ(link.UniqueId, "1");
    EXPECT_EQ(link.CurrentStatus, 0x0Bu);
    EXPECT_STREQ(info("\\_SB_.LNKB").UniqueId, "B");

    ACPI_DEVICE_INFO lpc = info("\\_SB_.PCI0.LPCB");
    EXPECT_EQ(lpc.Valid, ACPI_VALID_ADR);
    // A PCI _ADR holds the device in the high word and the function in the low one: device 0x1F,
    // function 0.
    EXPECT_EQ(lpc.Address, 0x001F0000u);
    // Exactly four bytes are compared, so no terminator is expected after the name.
    EXPECT_EQ(std::memcmp(lpc.Name, "LPCB", 4), 0);
}

// The resource walk decodes what _CRS and _PRS give, method or buffer.
TEST_F(EngineFixture, ResourcesComeFromTheRealTemplates) {
    struct Seen {
        std::vector<uint32_t> types;
        std::vector<uint8_t> irqs;
    };
    // The callback is a plain function pointer and cannot capture, so the collected lists travel
    // through the context argument.
    auto walk = [](const char *name) {
        Seen seen;
        ACPI_STATUS status = WalkResources(
            kovra::Current().Find("\\_SB_.LNKA"), name,
            [](ACPI_RESOURCE *resource, void *context) -> ACPI_STATUS {
                auto *seen = static_cast<Seen *>(context);
                seen->types.push_back(resource->Type);
                // Data is read as an IRQ only after the type check, since its layout depends on
                // the type.
                if (resource->Type == ACPI_RSTYPE_IRQ)
                    for (uint8_t i = 0; i < resource->Data.Irq.NumberOfInterrupts; i++)
                        seen->irqs.push_back(resource->Data.Irq.Interrupts[i]);
                return AE_OK;
            },
            &seen);
        EXPECT_EQ(status, AE_OK) << name;
        return seen;
    };
    Seen current = walk("_CRS");
    // The end tag is reported to the callback like a resource, so it is counted here.
    EXPECT_EQ(current.types, (std::vector<uint32_t>{ACPI_RSTYPE_IRQ, ACPI_RSTYPE_END_TAG}));
    // The template's mask bytes 00 08 read as 0x0800, which is bit 11.
    EXPECT_EQ(current.irqs, std::vector<uint8_t>{11});
    EXPECT_EQ(walk("_PRS").irqs, (std::vector<uint8_t>{3, 4, 10}));
}

} // namespace

namespace {

// uACPI holds one state: a second tables machine takes it over, and the
// first one's evaluations then fail cleanly while its namespace stays.
TEST(TablesLifetime, ASecondMachineRetiresTheFirst) {
    ASSERT_TRUE(engine_test::Install({engine_test::ImageOf(EngineDsdt())}));
    EXPECT_EQ(Evaluate("\\MINC").text, "0x1");
    std::vector<std::string> notes;
    std::string cause;
    // Building alone retires the first machine; the second is not installed yet, so the checks
    // below still go to the first.
    std::unique_ptr<kovra::Machine> second =
        kovra::BuildTablesMachine({engine_test::ImageOf(EngineDsdt())}, notes, cause);
    ASSERT_TRUE(second) << cause;
    EXPECT_EQ(Evaluate("\\MINC").status, "AE_NOT_EXIST");
    EXPECT_NE(kovra::Current().Find("\\_SB_.PCI0"), 0u);
    EXPECT_GT(engine_test::WalkAll().size(), 20u);

    kovra::Install(std::move(second));
    // The first machine had already counted to 1, so a count carried over would give 0x2.
    EXPECT_EQ(Evaluate("\\MINC").text, "0x1"); // a fresh start
    kovra::Install(nullptr);
}

// The same while another thread evaluates on the first: each of its
// evaluations either runs whole or fails cleanly.
TEST(TablesLifetime, ASecondMachineBuiltWhileTheFirstEvaluates) {
    ASSERT_TRUE(engine_test::Install({engine_test::ImageOf(EngineDsdt())}));
    std::atomic<bool> stop{false};
    // The evaluator thread writes these counters while the test thread polls them, hence the
    // atomics.
    std::atomic<int> ran{0}, refused{0};
    std::thread evaluator([&] {
        while (!stop) {
            Outcome outcome = Evaluate("\\MDIV", {Int(2)});
            // \MDIV with 2 gives 0x8 when it runs whole; any outcome other than this or
            // AE_NOT_EXIST fails the test.
            if (outcome.status == "AE_OK" && outcome.text == "0x8")
                ran++;
            else if (outcome.status == "AE_NOT_EXIST")
                refused++;
            else
                ADD_FAILURE() << outcome.status << " " << outcome.text;
        }
    });
    // At least one evaluation must have succeeded before the first build, otherwise the first
    // machine might be retired without ever having run.
    while (ran == 0)
        std::this_thread::yield();
    for (int i = 0; i < 3; i++) {
        std::vector<std::string> notes;
        std::string cause;
        // Each built machine is a temporary that is destroyed at the end of the statement, so
        // teardown also overlaps with the evaluator.
        EXPECT_NE(kovra::BuildTablesMachine({engine_test::ImageOf(EngineDsdt())}, notes, cause),
                  nullptr);
    }
    // The first machine stays installed but retired, so the evaluator is bound to be refused and
    // this wait ends.
    while (refused == 0)
        std::this_thread::yield();
    stop = true;
    // The thread is joined before the machine is removed, and before the counters it holds by
    // reference go out of scope.
    evaluator.join();
    kovra::Install(nullptr);
}

} // namespace
