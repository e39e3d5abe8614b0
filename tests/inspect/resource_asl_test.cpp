// Resource templates from raw bytes, against iasl: its disassembly of the same
// bytes is the expected text, and the text compiles back to the same bytes.
#include "inspect/inspect_fixture.h"

#include <gtest/gtest.h>

#include <set>

using namespace inspect_test;

namespace {

std::vector<uint8_t> Hex(const char *text) {
    std::vector<uint8_t> bytes;
    for (const char *p = text; *p;) {
        while (*p == ' ')
            ++p;
        // Trailing spaces lead here: the skip above has stopped at the terminator, and there is no
        // pair left to read.
        if (!*p) break;
        // The two-character copy keeps strtoul within this pair; given the pointer itself it would
        // run on into digits that follow without a space.
        bytes.push_back(static_cast<uint8_t>(strtoul(std::string(p, 2).c_str(), nullptr, 16)));
        p += 2;
    }
    return bytes;
}

// Closes a template with the small end tag: 0x79 is the tag with one data byte, and a checksum
// byte of 0 counts as valid without being computed. The vector comes by value, so the caller's
// bytes stay as they were. Any length field inside a descriptor must be filled in before this,
// because the end tag is not part of it.
std::vector<uint8_t> WithEndTag(std::vector<uint8_t> bytes) {
    bytes.push_back(0x79);
    bytes.push_back(0x00);
    return bytes;
}

// What comparing a set of templates with iasl found.
struct Comparison {
    std::string failure; // iasl could not run on them
    // One text per difference. A template can add two: one when its disassembly differs, one when
    // its text compiles back to other bytes.
    std::vector<std::string> mismatches;
};

// iasl disassembles each template from its bytes; ours must read the same.
// Then our text, compiled in one batch, must give the same bytes again
// (where `compiles` has no false for it: values that no ASL keyword says).
Comparison CompareWithIasl(const std::vector<std::vector<uint8_t>> &templates,
                           const std::vector<bool> &compiles = {}) {
    Comparison comparison;
    TempDir dir;
    std::string log;
    std::vector<std::string> buffers, texts;
    std::vector<size_t> compiled; // the templates in the batch of texts
    for (size_t i = 0; i < templates.size(); ++i) {
        const std::vector<uint8_t> &bytes = templates[i];
        buffers.push_back(ByteInitializer(bytes));
        // A template marked false stays in `buffers`, so its disassembly is still compared; it is
        // left out of the compile-back alone. Indexes past the end of `compiles` count as true,
        // which is how the default empty vector means all of them. From here on the two batches
        // may number differently: with {true, false, true}, `compiled` is {0, 2}, and the second
        // text belongs to template 2.
        if (i < compiles.size() && !compiles[i]) continue;
        texts.push_back(DisassembleResources(bytes.data(), bytes.size(), 2).text);
        compiled.push_back(i);
    }
    // The first batch holds the raw bytes, so that iasl decodes them without our text having any
    // part in it. Compiling and disassembling are two runs; if the first gives no AML the second
    // is not started, and `log` still holds what the compiler said.
    std::string aml = CompileAsl(dir, "bytes", TemplateBatch(buffers, true), log);
    std::string dsl = aml.empty() ? "" : DisassembleAml(dir, "bytes_d", aml, log);
    if (dsl.empty()) {
        comparison.failure = "iasl on the bytes: " + log;
        return comparison;
    }
    std::map<std::string, std::string> bodies = TemplateBodies(dsl);
    for (size_t i = 0; i < templates.size(); ++i) {
        // Disassembled again at the default indentation, which is the form the bodies are compared
        // in; the text for the batch was made at level 2.
        std::string ours = DisassembleResources(templates[i].data(), templates[i].size()).text;
        auto found = bodies.find(BatchName(i));
        // An end tag alone is a template, but iasl writes it as a buffer.
        bool empty = templates[i].size() == 2;
        // Just the absence is excused. If iasl did write an end tag alone as a template, its text
        // is compared like the others.
        if (found == bodies.end() && empty) continue;
        if (found == bodies.end())
            comparison.mismatches.push_back(BatchName(i) +
                                            ": iasl does not take it for a template");
        else if (found->second != ours)
            comparison.mismatches.push_back(BatchName(i) + ":\n--- ours\n" + ours + "--- iasl\n" +
                                            found->second);
    }

    // The way back: our text goes through the compiler, and the bytes are then read from the
    // resulting AML by evaluating it, not by parsing compiler listings. Mismatches found so far
    // stay in the result if this fails, but the failure is what the caller reports first.
    std::string back = CompileAsl(dir, "texts", TemplateBatch(texts, false), log, true);
    if (back.empty()) {
        comparison.failure = "iasl on our text: " + log;
        return comparison;
    }
    if (!engine_test::Install(engine_test::ImagesOf({back}))) {
        comparison.failure = "the compiled text does not load";
        return comparison;
    }
    // `k` counts places in the batch of texts, `compiled[k]` the template it came from. The object
    // is looked up by the first and reported by the second, so that a message names the same
    // template as the disassembly check does.
    for (size_t k = 0; k < compiled.size(); ++k) {
        std::vector<uint8_t> bytes = BufferOf(Evaluate("\\" + BatchName(k)));
        if (bytes != templates[compiled[k]])
            comparison.mismatches.push_back(BatchName(compiled[k]) +
                                            ": compiles back to other bytes:\n" + texts[k]);
    }
    // The bytes were copied into vectors as they were read, so nothing here still needs the
    // installed tables.
    kovra::Install(nullptr);
    return comparison;
}

// Reports what CompareWithIasl found. At most ten differences are printed in full, and the count
// at the end still gives the whole number: with 25 mismatches, ten texts appear, followed by 25
// "of" the number of templates.
void ExpectSameAsIasl(const std::vector<std::vector<uint8_t>> &templates,
                      const std::vector<bool> &compiles = {}) {
    Comparison comparison = CompareWithIasl(templates, compiles);
    // A fatal check leaves this function but not the test that called it. It comes first because
    // after a failed iasl run the list of mismatches is incomplete, and an empty one would say
    // nothing.
    ASSERT_EQ(comparison.failure, "");
    for (size_t i = 0; i < comparison.mismatches.size() && i < 10; ++i)
        ADD_FAILURE() << comparison.mismatches[i];
    EXPECT_EQ(comparison.mismatches.size(), 0u) << "of " << templates.size();
}

// One large buffer with the descriptor kinds the fixture's ASL can give, checked by itself before
// iasl sees it.
TEST(ResourceAsl, EveryKindReadsAsIaslWritesIt) {
    REQUIRE_IASL();
    ASSERT_TRUE(InstallFixture("every_kind"));
    std::vector<uint8_t> bytes = BufferOf(Evaluate("\\RT00"));
    // The machine is put away before the comparison, which installs one of its own for the
    // compiled text; `bytes` is a copy and outlives it.
    kovra::Install(nullptr);
    // A method that failed to evaluate would leave a short or empty buffer. Stopping here keeps
    // that apart from a decoding error.
    ASSERT_GT(bytes.size(), 900u);
    ResourceText text = DisassembleResources(bytes.data(), bytes.size());
    EXPECT_TRUE(text.whole) << text.fault;
    // The end tag is not in this number: below, the bytes "79 00 22" are expected to count 0
    // descriptors.
    EXPECT_EQ(text.descriptors, 49u);
    ExpectSameAsIasl({bytes});
}

// Descriptors made byte by byte, with the flags and parts that the fixture's
// ASL cannot give: iasl's disassembly of each is the expected text.
// Those with values that no ASL keyword says (iasl's "InvalidSize", a
// reserved polarity, ignored bits set) or parts in another form than iasl
// gives them (no vendor data offset, an older revision) are read as iasl
// reads them but do not compile back to the same bytes.
const struct {
    const char *what;
    // One descriptor or a short run of them, without the end tag, which the test adds. The first
    // byte says how the length is kept: a small tag has it in its low three bits (0x23 is followed
    // by 3 bytes, 0x47 by 7), while a large one, with the top bit set, has two bytes for it, low
    // byte first ("88 0D 00" is followed by 13). A changed row must keep its length and inner
    // offsets in step.
    const char *bytes;
    // False takes the row out of the compile-back and leaves the comparison of its disassembly in
    // place. The default makes a row without the third value prove both directions.
    bool sameBytes = true;
} kEdgeDescriptors[] = {
    {"IRQ of three bytes, edge high exclusive", "23 08 00 01"},
    {"IRQ wake", "23 08 00 29"},
    {"IRQ of two bytes", "22 00 00"},
    {"priorities", "31 0A 47 01 60 00 60 00 01 01 31 01 38"},
    {"no priority", "30 47 01 60 00 60 00 01 01 30 38"},
    {"missing EndDependentFn", "31 01", false},
    {"DMA", "2A 02 E5", false},
    {"DMA invalid size", "2A 00 03", false},
    {"FixedDMA invalid width", "55 05 00 06 00 07", false},
    {"FixedDMA width 0x0A", "55 05 00 06 00 0A", false},
    {"IO decode10", "47 00 60 00 60 00 01 01"},
    {"VendorShort", "73 01 02 03"},
    {"VendorShort empty", "70"},
    {"VendorLong UUID sized", "84 11 00 01 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF 00"},
    {"VendorLong empty", "84 00 00"},
    {"Word memory", "88 0D 00 00 0C 00 00 00 10 00 20 00 00 00 11 00", false},
    {"DWord bus", "87 17 00 02 0C 00 00 00 00 00 10 00 00 00 20 00 00 00 00 00 00 00 11 00 00 00",
     false},
    {"DWord IO index only",
     "87 18 00 01 0C 03 00 00 00 00 10 00 00 00 20 00 00 00 00 00 00 00 11 00 00 00 07"},
    {"DWord IO index and name",
     "87 1A 00 01 0C 03 00 00 00 00 10 00 00 00 20 00 00 00 00 00 00 00 11 00 00 00 07 41 00"},
    {"DWord IO ranges 0",
     "87 17 00 01 0C 00 00 00 00 00 10 00 00 00 20 00 00 00 00 00 00 00 11 00 00 00", false},
    {"DWord memory all flags",
     "87 17 00 00 0F 3F 00 00 00 00 10 00 00 00 20 00 00 00 00 00 00 00 11 00 00 00"},
    {"Interrupt index only", "89 07 00 01 01 05 00 00 00 03"},
    {"Interrupt all flags", "89 06 00 1F 01 05 00 00 00"},
    {"Register access size 0", "82 0C 00 00 08 00 00 10 00 00 00 00 00 00 00"},
    {"Register PCC", "82 0C 00 0A 08 00 04 10 00 00 00 00 00 00 00"},
    {"Register space 0x40", "82 0C 00 40 08 00 00 10 00 00 00 00 00 00 00"},
    {"Memory24 read-only", "81 09 00 00 00 10 00 20 00 01 00 01"},
    {"GpioInt, no vendor offset",
     "8C 20 00 01 00 01 00 00 00 00 00 00 00 00 17 00 00 19 00 00 00 00 00 05 00 5C 5F 53 42 2E 47 "
     "50 49 30 00",
     false},
    {"GpioInt all flags",
     "8C 20 00 01 00 00 00 1F 00 03 00 00 64 00 17 00 00 19 00 00 00 00 00 05 00 5C 5F 53 42 2E 47 "
     "50 49 30 00",
     false},
    {"GpioInt pull 0x40",
     "8C 20 00 01 00 01 00 04 00 40 00 00 00 00 17 00 00 19 00 00 00 00 00 05 00 5C 5F 53 42 2E 47 "
     "50 49 30 00",
     false},
    {"GpioIo vendor",
     "8C 34 00 01 01 01 00 01 00 02 10 00 00 00 17 00 00 19 00 23 00 14 00 05 00 5C 5F 53 42 2E 47 "
     "50 49 30 00 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13"},
    {"GpioIo three pins",
     "8C 24 00 01 01 01 00 1B 00 02 10 00 00 00 17 00 00 1D 00 00 00 00 00 05 00 06 00 07 00 5C 5F "
     "53 42 2E 47 50 49 30 00",
     false},
    {"GpioInt index 3",
     "8C 20 00 01 00 01 00 00 00 00 00 00 00 00 17 00 03 19 00 00 00 00 00 05 00 5C 5F 53 42 2E 47 "
     "50 49 30 00",
     false},
    {"GpioInt no pins",
     "8C 1E 00 01 00 01 00 00 00 00 00 00 00 00 17 00 00 17 00 00 00 00 00 5C 5F 53 42 2E 47 50 49 "
     "30 00",
     false},
    {"I2C 10-bit shared device initiated",
     "8E 19 00 01 00 01 07 01 00 01 06 00 A0 86 01 00 50 02 5C 5F 53 42 2E 49 32 43 30 00", false},
    {"I2C vendor", "8E 22 00 02 00 01 00 00 00 01 0F 00 A0 86 01 00 50 00 00 01 02 03 04 05 06 07 "
                   "08 5C 5F 53 42 2E 49 32 43 30 00"},
    {"SPI", "8E 1C 00 02 00 02 02 03 00 01 09 00 40 42 0F 00 08 00 00 00 00 5C 5F 53 42 2E 53 50 "
            "49 30 00"},
    {"SPI phase 3",
     "8E 1C 00 02 00 02 02 00 00 01 09 00 40 42 0F 00 10 03 03 01 00 5C 5F 53 42 2E 53 50 49 30 00",
     false},
    {"UART unknown keywords",
     "8E 1D 00 02 00 03 02 FF 00 01 0A 00 80 25 00 00 10 00 20 00 05 3F 5C 5F 53 42 2E 55 52 54 30 "
     "00",
     false},
    {"UART nine bits", "8E 1D 00 02 00 03 02 4E 00 01 0A 00 80 25 00 00 10 00 20 00 02 00 5C 5F 53 "
                       "42 2E 55 52 54 30 00"},
    {"PinFunction vendor", "8D 1E 00 01 01 00 03 10 00 12 00 00 14 00 1E 00 03 00 01 00 5C 5F 53 "
                           "42 2E 47 50 49 30 00 01 02 03"},
    {"PinFunction pull 7",
     "8D 1B 00 01 03 00 07 10 00 12 00 02 14 00 1E 00 00 00 01 00 5C 5F 53 42 2E 47 50 49 30 00",
     false},
    {"PinConfig large value", "8F 1D 00 01 02 00 0D 45 23 01 00 14 00 00 16 00 20 00 00 00 01 00 "
                              "5C 5F 53 42 2E 47 50 49 30 00"},
    {"PinConfig vendor type", "8F 1D 00 01 03 00 80 78 56 34 12 14 00 00 16 00 20 00 00 00 01 00 "
                              "5C 5F 53 42 2E 47 50 49 30 00"},
    {"PinGroup vendor",
     "90 3D 01 01 01 00 0E 00 10 00 14 00 2C 01 01 00 67 72 70 00 00 01 02 03 04 05 06 07 08 09 0A "
     "0B 0C 0D 0E 0F 10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F 20 21 22 23 24 25 26 27 28 29 "
     "2A 2B 2C 2D 2E 2F 30 31 32 33 34 35 36 37 38 39 3A 3B 3C 3D 3E 3F 40 41 42 43 44 45 46 47 48 "
     "49 4A 4B 4C 4D 4E 4F 50 51 52 53 54 55 56 57 58 59 5A 5B 5C 5D 5E 5F 60 61 62 63 64 65 66 67 "
     "68 69 6A 6B 6C 6D 6E 6F 70 71 72 73 74 75 76 77 78 79 7A 7B 7C 7D 7E 7F 80 81 82 83 84 85 86 "
     "87 88 89 8A 8B 8C 8D 8E 8F 90 91 92 93 94 95 96 97 98 99 9A 9B 9C 9D 9E 9F A0 A1 A2 A3 A4 A5 "
     "A6 A7 A8 A9 AA AB AC AD AE AF B0 B1 B2 B3 B4 B5 B6 B7 B8 B9 BA BB BC BD BE BF C0 C1 C2 C3 C4 "
     "C5 C6 C7 C8 C9 CA CB CC CD CE CF D0 D1 D2 D3 D4 D5 D6 D7 D8 D9 DA DB DC DD DE DF E0 E1 E2 E3 "
     "E4 E5 E6 E7 E8 E9 EA EB EC ED EE EF F0 F1 F2 F3 F4 F5 F6 F7 F8 F9 FA FB FC FD FE FF 00 01 02 "
     "03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F 20 21 "
     "22 23 24 25 26 27 28 29 2A 2B"},
    {"PinGroupFunction", "91 1D 00 01 03 00 03 00 01 11 00 1B 00 1F 00 01 00 5C 5F 53 42 2E 47 50 "
                         "49 30 00 67 72 70 00 01"},
    {"PinGroupConfig", "92 1F 00 01 00 00 02 05 00 00 00 00 14 00 1E 00 22 00 00 00 5C 5F 53 42 2E "
                       "47 50 49 30 00 67 72 70 00"},
};

// Each row becomes a template of its own, so a row that iasl reads otherwise cannot disturb its
// neighbours. The two vectors are filled in step, because CompareWithIasl pairs them by index.
TEST(ResourceAsl, EdgeDescriptorsReadAsIaslWritesThem) {
    REQUIRE_IASL();
    std::vector<std::vector<uint8_t>> templates;
    std::vector<bool> compiles;
    for (const auto &descriptor : kEdgeDescriptors) {
        templates.push_back(WithEndTag(Hex(descriptor.bytes)));
        compiles.push_back(descriptor.sameBytes);
    }
    ExpectSameAsIasl(templates, compiles);
}

// Every template of a real dump: each _CRS, _PRS and _AEI result and each
// named buffer that is one, read by the tables machine.
class RealDumpTemplates : public ::testing::TestWithParam<const char *> {};

// Collects templates from two sources, resource objects by name and plain buffers by content, and
// sends the distinct ones to iasl in one batch. It ends as skipped when the dump is not present.
TEST_P(RealDumpTemplates, ReadAsIaslWritesThemAndCompileBack) {
    REQUIRE_IASL();
    std::string dump = std::string(ORBISK_FIRMWARE_DIR "/") + GetParam();
    if (!std::filesystem::exists(dump)) GTEST_SKIP() << dump << " is not here";
    ASSERT_TRUE(engine_test::Install(engine_test::SourceImages(dump)));
    static const std::set<std::string> kNames = {"_CRS", "_PRS", "_AEI"};
    // Firmware repeats the same template under many devices. Comparing whole byte strings keeps
    // one of each, which makes the batch smaller without losing a case.
    std::set<std::vector<uint8_t>> seen;
    std::vector<std::vector<uint8_t>> templates;
    size_t resourceObjects = 0;
    for (const engine_test::Walked &object : engine_test::WalkAll()) {
        // The last segment of a path is four characters, so "\_SB_.PCI0._CRS" gives "_CRS". The
        // length test comes first because the subtraction would wrap round for a shorter path.
        bool resources =
            object.path.size() > 4 && kNames.count(object.path.substr(object.path.size() - 4));
        // Other objects are evaluated only when they are buffers, so that methods of other names
        // are not run.
        if (!resources && object.type != ACPI_TYPE_BUFFER) continue;
        std::vector<uint8_t> bytes = BufferOf(Evaluate(object.path));
        // Objects that gave no bytes are passed over before they are counted, so `resourceObjects`
        // stands for those really decoded.
        if (bytes.empty()) continue;
        ResourceText text = DisassembleResources(bytes.data(), bytes.size());
        if (resources) {
            ++resourceObjects;
            // A resource object has to decode to its end. A plain buffer need not, since it may
            // hold any data, and one that does not decode is simply left out below.
            EXPECT_TRUE(text.whole) << object.path << ": " << text.fault;
        }
        // The order matters: the bytes enter `seen` only once they are known to be a whole
        // template.
        if (text.whole && seen.insert(bytes).second) templates.push_back(bytes);
    }
    kovra::Install(nullptr);
    // Lower bounds against an empty pass: had the walk or the evaluation found nothing, the
    // comparison would have had nothing to object to.
    EXPECT_GT(resourceObjects, 10u);
    EXPECT_GT(templates.size(), 15u);
    ExpectSameAsIasl(templates);
}

INSTANTIATE_TEST_SUITE_P(Firmware, RealDumpTemplates,
                         ::testing::Values("surface_pro_1.acpidump.txt",
                                           "surface_laptop_studio_2.acpidump.txt"));

// Kinds newer than the iasl at hand: ACPI 6.4's Csi2Bus and 6.5's ClockInput,
// written in their macros' argument order.
TEST(ResourceAsl, NewerKindsFollowTheirMacros) {
    // The expected texts are written by hand, since there is no iasl output to take them from. In
    // the third row the flags 0x0003 split into bit 0 (Variable) and the scale in the next two
    // bits, 1 (KHz); 0x0004 gives Fixed and scale 2 (MHz), and 0x0006 gives scale 3, which has no
    // keyword and is written as a comment. For Csi2Bus, 0x05 likewise gives 1 from its low two
    // bits and 1 from the bits above them.
    const struct {
        const char *bytes;
        // A single backslash in the descriptor (5C) is doubled in ASL text, and doubled once more
        // by the C++ literal.
        const char *text;
    } cases[] = {
        {"8E 13 00 02 00 04 03 05 00 01 00 00 5C 5F 53 42 2E 43 53 49 30 00",
         "Csi2Bus (DeviceInitiated, 0x01, 0x01, \"\\\\_SB.CSI0\",\n"
         "    0x00, ResourceConsumer, ,\n"
         "    )\n"},
        {"8E 15 00 02 00 04 02 05 00 01 02 00 01 02 5C 5F 53 42 2E 43 53 49 30 00",
         "Csi2Bus (ControllerInitiated, 0x01, 0x01, \"\\\\_SB.CSI0\",\n"
         "    0x00, ResourceConsumer, ,\n"
         "    RawDataBuffer (0x02)  // Vendor Data\n"
         "    {\n"
         "        0x01, 0x02\n"
         "    })\n"},
        {"93 14 00 01 03 00 01 00 19 00 00 00 02 5C 5F 53 42 2E 43 4C 4B 30 00",
         "ClockInput (0x00000019, 0x0001, KHz, Variable, \"\\\\_SB.CLK0\", 0x02)\n"},
        {"93 0A 00 01 04 00 03 00 00 01 00 00 00",
         "ClockInput (0x00000100, 0x0003, MHz, Fixed, , )\n"},
        {"93 0A 00 01 06 00 03 00 00 01 00 00 00",
         "ClockInput (0x00000100, 0x0003, /* reserved frequency scale 3 */, Fixed, , )\n"},
    };
    for (const auto &c : cases) {
        std::vector<uint8_t> bytes = WithEndTag(Hex(c.bytes));
        ResourceText text = DisassembleResources(bytes.data(), bytes.size());
        EXPECT_TRUE(text.whole) << c.bytes << ": " << text.fault;
        EXPECT_EQ(text.text, c.text);
    }
}

// A name longer than any line is written whole, its closing quote and the
// fields behind it too.
TEST(ResourceAsl, LongNamesAreWrittenWhole) {
    std::string name = "\\" + std::string(300, 'A');
    // The two length bytes are zero until the name has been added and the size is known.
    std::vector<uint8_t> bytes = Hex("93 00 00 01 03 00 01 00 19 00 00 00 02");
    bytes.insert(bytes.end(), name.begin(), name.end());
    bytes.push_back(0);
    // The length leaves out the three header bytes: 13 fixed bytes, 301 of name and 1 terminator
    // make 315, so 312 or 0x0138 is stored as 38 01. This has to be done before the end tag is
    // added, whose two bytes would otherwise be counted in.
    bytes[1] = static_cast<uint8_t>((bytes.size() - 3) & 0xFF);
    bytes[2] = static_cast<uint8_t>((bytes.size() - 3) >> 8);
    bytes = WithEndTag(bytes);
    ResourceText text = DisassembleResources(bytes.data(), bytes.size());
    EXPECT_TRUE(text.whole) << text.fault;
    EXPECT_EQ(text.text, "ClockInput (0x00000019, 0x0001, KHz, Variable, \"\\\\" +
                             std::string(300, 'A') + "\", 0x02)\n");
}

// A descriptor per line, as a log or a summary shows them.
TEST(ResourceAsl, OneLineFormJoinsEachDescriptor) {
    // Three descriptors of different kinds in one template. The values can be followed into the
    // text: 80 1A 06 00 is the speed 0x00061A80 (400000), 12 00 is pin 0x0012, and the IRQ mask
    // 0x0008 has bit 3 set, which gives {3}.
    std::vector<uint8_t> bytes = WithEndTag(
        Hex("8E 1E 00 02 00 01 02 00 00 01 06 00 80 1A 06 00 2C 00 5C 5F 53 42 2E 50 43 30 30 2E "
            "49 32 43 30 00"
            "8C 20 00 01 00 01 00 12 00 00 00 00 00 00 17 00 00 19 00 23 00 00 00 12 00 5C 5F 53 "
            "42 2E 47 50 49 30 00"
            "23 08 00 18"));
    // Level 1 is the indentation of four spaces, and the last argument asks for the joined form.
    // Without it the interrupt list stands on a line of its own, as the damaged template's text
    // below shows.
    ResourceText text = DisassembleResources(bytes.data(), bytes.size(), 1, true);
    EXPECT_TRUE(text.whole) << text.fault;
    EXPECT_EQ(text.text,
              "    I2cSerialBusV2 (0x002C, ControllerInitiated, 0x00061A80, AddressingMode7Bit, "
              "\"\\\\_SB.PC00.I2C0\", 0x00, ResourceConsumer, , Exclusive, )\n"
              "    GpioInt (Level, ActiveLow, ExclusiveAndWake, PullDefault, 0x0000, "
              "\"\\\\_SB.GPI0\", 0x00, ResourceConsumer, , ) { 0x0012 }\n"
              "    IRQ (Level, ActiveLow, Shared, ) {3}\n");
}

// A damaged template: what decodes before the fault, then where and why it breaks.
TEST(ResourceAsl, DamagedTemplatesSayWhereAndWhy) {
    const struct {
        // These rows bring their own end tag, or none, because the end is part of what is damaged;
        // the test must not add one.
        const char *bytes;
        // How many descriptors were decoded before the fault. An end tag does not count, so "79 00
        // 22" gives 0.
        size_t descriptors;
        // The offset where the faulty descriptor begins, not the field at fault within it. In "23
        // 08 00 01 10 79 00" the IRQ takes bytes 0 to 3, so the reserved tag is at 4. When the end
        // tag is absent it is the offset just past the last byte, 3 for "22 08 00".
        size_t brokenAt;
        // The numbers in the text come from the bytes: 0x10 shifted right by three is small type
        // 0x02, and 0x7F is an end tag whose low three bits claim 7 bytes. In the pin table row
        // the fixed part ends at 0x17 and the descriptor at 3 + 0x17 = 0x1A, so the offset 0x30
        // lies outside.
        const char *fault;
    } cases[] = {
        {"47 01 60 00", 0, 0, "IO of 8 bytes runs past the end, 4 bytes left"},
        {"23 08 00 01 10 79 00", 1, 4, "reserved small descriptor type 0x02"},
        {"83 00 00 79 00", 0, 0, "reserved large descriptor type 0x03"},
        {"86", 0, 0, "a large descriptor header needs 3 bytes, 1 byte left"},
        {"22 08 00", 1, 3, "no end tag"},
        {"22 08 00 79", 1, 3, "end tag of 2 bytes runs past the end, 1 byte left"},
        {"79 00 22", 0, 2, "bytes follow the end tag"},
        {"81 08 00 01 00 10 00 20 00 01 00 79 00", 0, 0, "Memory24 with a length of 8, not 9"},
        {"88 0C 00 00 0C 00 00 00 10 00 20 00 00 00 11 79 00", 0, 0,
         "Word address space with a length of 12, less than 13"},
        {"2A 02 E5 7F 00 00 00 00 00 00 00", 1, 3, "end tag with a length of 7"},
        {"89 06 00 01 02 05 00 00 00 79 00", 0, 0,
         "Interrupt lists 2 numbers, more than its length holds"},
        {"89 02 00 01 00 79 00", 0, 0, "Interrupt with a length of 2, less than 6"},
        {"89 06 00 01 00 00 00 00 00 79 00", 0, 0, "Interrupt with no interrupt numbers"},
        {"8C 17 00 01 00 01 00 00 00 00 00 00 00 00 30 00 00 19 00 00 00 00 00 05 00 41 00 79 00",
         0, 0, "GPIO connection: pin table offset 0x0030 lies outside 0x0017..0x001A"},
        {"8C 17 00 01 02 01 00 00 00 00 00 00 00 00 17 00 00 19 00 00 00 00 00 05 00 41 00 79 00",
         0, 0, "GPIO connection of reserved type 0x02"},
        {"8E 0A 00 02 00 05 02 00 00 01 00 00 41 79 00", 0, 0,
         "serial bus connection of reserved bus type 0x05"},
        {"8E 0A 00 02 00 01 02 00 00 01 09 00 41 79 00", 0, 0,
         "serial bus type data of 9 bytes runs past its end"},
        {"90 0D 00 01 01 00 0E 00 10 00 14 00 09 00 01 00 61 00 79 00", 0, 0,
         "PinGroup: vendor data of 9 bytes at 0x0014 lies outside the descriptor"},
    };
    for (const auto &c : cases) {
        std::vector<uint8_t> bytes = Hex(c.bytes);
        ResourceText text = DisassembleResources(bytes.data(), bytes.size());
        EXPECT_FALSE(text.whole) << c.bytes;
        // The yes-or-no question must agree with the full decoding, or a damaged buffer would be
        // taken for a template.
        EXPECT_FALSE(IsResourceTemplate(bytes.data(), bytes.size())) << c.bytes;
        EXPECT_EQ(text.descriptors, c.descriptors) << c.bytes;
        EXPECT_EQ(text.brokenAt, c.brokenAt) << c.bytes;
        EXPECT_EQ(text.fault, c.fault) << c.bytes;
    }
    // The text ends with the fault, after what was decoded.
    std::vector<uint8_t> bytes = Hex("23 08 00 01 10 79 00");
    EXPECT_EQ(DisassembleResources(bytes.data(), bytes.size(), 1).text,
              "    IRQ (Edge, ActiveHigh, Exclusive, )\n"
              "        {3}\n"
              "    /* Damaged at offset 0x0004: reserved small descriptor type 0x02 */\n");
    // A null pointer is read as no bytes at all, whatever length comes with it, and gives the same
    // fault as a template that ends too soon.
    EXPECT_EQ(DisassembleResources(nullptr, 4).fault, "no end tag");
}

} // namespace
