// Our fixes to uACPI (platform/kovra/tables/patches), each on the fixture
// that reaches its fault. Leaks fail only under the sanitizer build's leak
// check (CI runs it with detect_leaks=1); every other fault fails in any build.
#include "tables/engine_support.h"

#include "platform/kovra/tables/uacpi_owner.h"

#include <uacpi/namespace.h>
#include <uacpi/resources.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

std::string Aml(const std::string &stem) {
    return std::string(ORBISK_PATCH_AML_DIR) + "/" + stem + ".aml";
}

// Where `pattern` first stands in the table, or npos.
size_t Find(const kovra::TableImage &image, const std::vector<uint8_t> &pattern) {
    auto it = std::search(image.bytes.begin(), image.bytes.end(), pattern.begin(), pattern.end());
    return it == image.bytes.end() ? std::string::npos
                                   : static_cast<size_t>(it - image.bytes.begin());
}

std::vector<uint8_t> Bytes(const std::string &text) {
    return {text.begin(), text.end()};
}

// One damage to a table: the byte `at` past the first `pattern` becomes `value`.
struct Damage {
    std::vector<uint8_t> pattern;
    size_t at;
    uint8_t value;
};

// The compiled fixture with the damages done and its checksum made right again,
// as a firmware bug would leave it.
kovra::TableImage Damaged(const std::string &stem, const std::vector<Damage> &damages) {
    kovra::TableImage image = engine_test::ImageOf(Aml(stem));
    for (const Damage &damage : damages) {
        size_t where = Find(image, damage.pattern);
        EXPECT_NE(where, std::string::npos) << stem << ": pattern not found";
        if (where != std::string::npos) image.bytes.at(where + damage.at) = damage.value;
    }
    image.bytes[9] = 0;
    uint8_t sum = 0;
    for (uint8_t byte : image.bytes)
        sum = static_cast<uint8_t>(sum + byte);
    image.bytes[9] = static_cast<uint8_t>(-sum);
    return image;
}

// Evaluates `path` with integer arguments: the status, and the integer result.
ACPI_STATUS EvaluateInteger(const char *path, std::vector<uint64_t> args, uint64_t &value) {
    std::vector<ACPI_OBJECT> objects(args.size());
    for (size_t i = 0; i < args.size(); i++) {
        objects[i].Type = ACPI_TYPE_INTEGER;
        objects[i].Integer.Value = args[i];
    }
    ACPI_OBJECT_LIST list{static_cast<uint32_t>(objects.size()), objects.data()};
    alignas(8) uint8_t area[256] = {};
    ACPI_BUFFER result{sizeof area, area};
    ACPI_STATUS status =
        AcpiEvaluateObject(ACPI_ROOT_OBJECT, path, args.empty() ? nullptr : &list, &result);
    value = 0;
    const auto *object = reinterpret_cast<const ACPI_OBJECT *>(area);
    if (status == AE_OK && result.Length != 0 && object->Type == ACPI_TYPE_INTEGER)
        value = object->Integer.Value;
    return status;
}

// Evaluates `path` (no arguments): the status, and the text of a String result.
ACPI_STATUS EvaluateString(const char *path, std::string &text) {
    alignas(8) uint8_t area[512] = {};
    ACPI_BUFFER result{sizeof area, area};
    ACPI_STATUS status = AcpiEvaluateObject(ACPI_ROOT_OBJECT, path, nullptr, &result);
    text.clear();
    const auto *object = reinterpret_cast<const ACPI_OBJECT *>(area);
    if (status == AE_OK && result.Length != 0 && object->Type == ACPI_TYPE_STRING)
        text.assign(object->String.Pointer, object->String.Length);
    return status;
}

class Patches : public testing::Test {
  protected:
    void TearDown() override {
        kovra::tables::SetAmlCallTime(0);
        kovra::Install(std::make_unique<kovra::Machine>());
    }
};

// A Name the running method cannot create: it exists already (RECU entered
// again through BACK, which is what a second thread in RECU meets too; the
// machine serialises its callers, so re-entry is how one run shows it) or its
// name string is damaged. The method fails with the reference interpreter's
// status instead of the interpreter writing through a null node, and runs
// again afterwards.
TEST_F(Patches, MethodThatCannotCreateItsNameFails) {
    kovra::TableImage dsdt = Damaged("name_in_method", {{Bytes("\x08NAMD"), 1, '!'}});
    ASSERT_TRUE(engine_test::Install({dsdt, engine_test::ImageOf(Aml("name_in_method_ssdt"))}));

    struct Case {
        const char *path;
        std::vector<uint64_t> args;
        ACPI_STATUS status;
    };
    const Case cases[] = {
        {"\\RECU", {1}, AE_ALREADY_EXISTS},
        {"\\DAMG", {}, AE_AML_BAD_NAME},
    };
    for (const Case &c : cases) {
        uint64_t value = 0;
        EXPECT_EQ(EvaluateInteger(c.path, c.args, value), c.status) << c.path;
    }
    uint64_t value = 0;
    EXPECT_EQ(EvaluateInteger("\\RECU", {0}, value), AE_OK);
    EXPECT_EQ(value, 7u);
}

// An If whose package length runs past the end of its method: one byte past
// (the inner If ends the code, the outer one claims a byte more) and three.
// Each method runs to the end of its code, never reading beyond it.
TEST_F(Patches, PackageLengthPastTheEndOfTheCodeStopsThere) {
    // The outer If (One) of OVRD, and the If (Zero) of OVR2 after its Store.
    kovra::TableImage dsdt =
        Damaged("package_past_end", {{{0xA0, 0x0C, 0x01, 0xA0}, 1, 0x0D},
                                     {{0x0A, 0x33, 'H', 'I', 'T', 'S', 0xA0, 0x09}, 7, 0x0C}});
    ASSERT_TRUE(engine_test::Install({dsdt}));

    struct Case {
        const char *method;
        uint64_t hits;
    };
    for (const Case &c : {Case{"\\OVRD", 0x11}, Case{"\\OVR2", 0x33}}) {
        uint64_t value = 0;
        EXPECT_EQ(EvaluateInteger(c.method, {}, value), AE_OK) << c.method;
        EXPECT_EQ(EvaluateInteger("\\HITS", {}, value), AE_OK);
        EXPECT_EQ(value, c.hits) << c.method;
    }
}

// A serialized method called above its sync level fails before it runs; the
// method it had taken hold of leaked (the sanitizer build's leak check shows
// it). The caller's mutex is let go, so the failure repeats the same way, and
// the method runs normally on its own.
TEST_F(Patches, CallThatFailsBeforeTheMethodRunsHoldsNothing) {
    ASSERT_TRUE(engine_test::Install({engine_test::ImageOf(Aml("method_sync_level"))}));
    uint64_t value = 0;
    for (int attempt = 0; attempt < 2; attempt++)
        EXPECT_EQ(EvaluateInteger("\\HIGH", {}, value), AE_AML_MUTEX_ORDER) << attempt;
    EXPECT_EQ(EvaluateInteger("\\LOWR", {}, value), AE_OK);
    EXPECT_EQ(value, 0x2Au);
}

// Calls that end early must hold on to nothing (the sanitizer build's leak
// check shows what they kept): CUT0, its code cut short inside its Name,
// returns as the reference interpreter lets it; _OSI fails on an Integer
// (AE_TYPE, as the reference interpreter gives), here answered by the machine
// before uACPI is asked. Each is called twice.
TEST_F(Patches, CallsThatEndEarlyHoldNothing) {
    // CUT0's package length, one byte shorter: the Name loses its value.
    kovra::TableImage dsdt =
        Damaged("code_cut_short", {{{0x14, 0x0C, 'C', 'U', 'T', '0'}, 1, 0x0B}});
    ASSERT_TRUE(engine_test::Install({dsdt}));
    uint64_t value = 0;
    for (int attempt = 0; attempt < 2; attempt++) {
        EXPECT_EQ(EvaluateInteger("\\CUT0", {}, value), AE_OK) << attempt;
        EXPECT_EQ(EvaluateInteger("\\_OSI", {5}, value), AE_TYPE) << attempt;
    }
    EXPECT_EQ(EvaluateInteger("\\AFTR", {}, value), AE_OK);
    EXPECT_EQ(value, 5u);
}

// uACPI's own _OSI, reached through an Alias, fails on an Integer as the
// reference interpreter does (AE_TYPE), and the failed call holds on to
// nothing: not the method, not its argument (the sanitizer build's leak check
// shows what it kept). Called twice.
TEST_F(Patches, FailedCallOfUacpisOwnOsiHoldsNothing) {
    ASSERT_TRUE(engine_test::Install({engine_test::ImageOf(Aml("osi_alias"))}));
    uint64_t value = 0;
    for (int attempt = 0; attempt < 2; attempt++)
        EXPECT_EQ(EvaluateInteger("\\OSIA", {5}, value), AE_TYPE) << attempt;
}

// ToHexString of an Integer gives every digit of the integer width, without
// a prefix, as the reference interpreter does (uACPI gave "0x1F"); Buffers
// and ToDecimalString were already alike.
TEST_F(Patches, HexStringOfAnIntegerIsTheReferenceInterpreters) {
    struct Case {
        const char *table, *method, *text;
    };
    const Case cases[] = {
        {"hex_string", "\\HSML", "000000000000001F"}, {"hex_string", "\\HFUL", "FEDCBA9876543210"},
        {"hex_string", "\\HBUF", "0x01,0xAB"},        {"hex_string", "\\HDEC", "31"},
        {"hex_string_rev1", "\\HSML", "0000001F"},
    };
    std::string installed;
    for (const Case &c : cases) {
        if (installed != c.table) {
            ASSERT_TRUE(engine_test::Install({engine_test::ImageOf(Aml(c.table))}));
            installed = c.table;
        }
        std::string text;
        EXPECT_EQ(EvaluateString(c.method, text), AE_OK) << c.table << " " << c.method;
        EXPECT_EQ(text, c.text) << c.table << " " << c.method;
    }
}

// A store to a named Integer or String converts the value to the target's
// type; uACPI copied the bytes ("0x10" became 0x30317830, 0x1234 "4\x12").
// The expected values are the reference interpreter's.
TEST_F(Patches, StoreConvertsToTheTargetsType) {
    ASSERT_TRUE(engine_test::Install({engine_test::ImageOf(Aml("store_conversion"))}));
    const uint64_t integers[] = {0x123, 0x10, 0x10, 0x12, 0x123456789ABCDEF0ull, 0};
    for (uint64_t which = 0; which < std::size(integers); which++) {
        uint64_t value = ~0ull;
        EXPECT_EQ(EvaluateInteger("\\IHEX", {which}, value), AE_OK) << which;
        EXPECT_EQ(value, integers[which]) << which;
    }
    struct Case {
        const char *method, *text;
    };
    for (const Case &c : {Case{"\\SINT", "0000000000001234"}, Case{"\\SBUF", "0x41 0x42"},
                          Case{"\\SSTR", "a longer one"}, Case{"\\SREF", "0000000000000099"}}) {
        std::string text;
        EXPECT_EQ(EvaluateString(c.method, text), AE_OK) << c.method;
        EXPECT_EQ(text, c.text) << c.method;
    }
}

// A String or Buffer where an Integer operand is wanted converts to one;
// uACPI failed the op. The expected values are the reference interpreter's.
TEST_F(Patches, StringAndBufferOperandsConvertToIntegers) {
    ASSERT_TRUE(engine_test::Install({engine_test::ImageOf(Aml("operand_conversion"))}));
    struct Case {
        const char *method;
        uint64_t value;
    };
    for (const Case &c : {Case{"\\OBUF", 0x202}, Case{"\\OLNG", 0x0807060504030201ull},
                          Case{"\\OSTR", 0x11}, Case{"\\OLOC", 0x1FE}, Case{"\\OIF0", 2}}) {
        uint64_t value = 0;
        EXPECT_EQ(EvaluateInteger(c.method, {}, value), AE_OK) << c.method;
        EXPECT_EQ(value, c.value) << c.method;
    }
}

// uacpi_for_each_resource's callback, counting and stopping a walk that
// would never end.
uacpi_iteration_decision CountResource(void *context, uacpi_resource *) {
    int &calls = *static_cast<int *>(context);
    return ++calls >= 100 ? UACPI_ITERATION_DECISION_BREAK : UACPI_ITERATION_DECISION_CONTINUE;
}

// The engine decodes _CRS with our own decoder; uACPI's conversion is shown
// directly, under the engine's lock. An I2C descriptor whose resource source
// lost its NUL does not convert: the conversion fails instead of giving a
// buffer without an end tag, and a walk over such a buffer (a zero-length
// entry) fails instead of never ending.
TEST_F(Patches, ResourcesThatDoNotConvertFailInsteadOfLosingTheirEndTag) {
    struct Case {
        bool damaged;
        uacpi_status status;
        int entries; // the I2C connection and the end tag
    };
    for (const Case &c :
         {Case{false, UACPI_STATUS_OK, 2}, Case{true, UACPI_STATUS_AML_INVALID_RESOURCE, 0}}) {
        std::vector<Damage> damages;
        if (c.damaged) damages.push_back({Bytes("I2C1"), 4, '@'});
        ASSERT_TRUE(engine_test::Install({Damaged("resource_source", damages)}));

        std::lock_guard<std::recursive_mutex> guard(kovra::tables::Uacpi().Lock());
        uacpi_namespace_node *pad = nullptr;
        ASSERT_EQ(uacpi_namespace_node_find(nullptr, "\\TPAD", &pad), UACPI_STATUS_OK);
        uacpi_resources *resources = nullptr;
        EXPECT_EQ(uacpi_get_current_resources(pad, &resources), c.status);
        int calls = 0;
        if (resources != nullptr) {
            EXPECT_EQ(uacpi_for_each_resource(resources, CountResource, &calls), UACPI_STATUS_OK);
            uacpi_free_resources(resources);
        }
        EXPECT_EQ(calls, c.entries);
    }

    alignas(uacpi_resources) uint8_t zeroed[sizeof(uacpi_resources) + 32] = {};
    auto *resources = reinterpret_cast<uacpi_resources *>(zeroed);
    resources->length = 32;
    resources->entries = reinterpret_cast<uacpi_resource *>(zeroed + sizeof(uacpi_resources));
    int calls = 0;
    EXPECT_EQ(uacpi_for_each_resource(resources, CountResource, &calls),
              UACPI_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(calls, 0);
}

// Failing table-level terms are skipped, each with one note naming the table,
// the term's offset in it and the status; everything after them loads. The
// failed fields keep their names as the reference interpreter keeps them
// (BufferField), and reading or writing one fails.
TEST_F(Patches, FailingTableLevelTermIsSkippedAndTheRestLoads) {
    kovra::TableImage dsdt = engine_test::ImageOf(Aml("table_term"));
    std::vector<std::string> notes;
    ASSERT_TRUE(engine_test::Install({dsdt}, &notes));

    // CreateDWordField, CreateField, CreateWordField on SBUF.
    const std::vector<std::vector<uint8_t>> terms = {
        {0x8A, 'S', 'B', 'U', 'F'}, {0x5B, 0x13, 'S', 'B', 'U', 'F'}, {0x8B, 'S', 'B', 'U', 'F'}};
    std::vector<std::string> expected;
    for (const auto &term : terms) {
        size_t offset = Find(dsdt, term);
        ASSERT_NE(offset, std::string::npos);
        char line[128];
        std::snprintf(line, sizeof line,
                      "uACPI error: DSDT (%s): skipping the term at AML offset 0x%zX: "
                      "out of bounds AML index",
                      dsdt.oemTableId, offset);
        expected.push_back(line);
    }
    std::vector<std::string> skipped;
    for (const std::string &note : notes)
        if (note.find("skipping") != std::string::npos) skipped.push_back(note);
    EXPECT_EQ(skipped, expected);

    std::set<std::pair<std::string, uint32_t>> walked;
    for (const engine_test::Walked &object : engine_test::WalkAll())
        walked.insert({object.path, object.type});
    const std::pair<std::string, uint32_t> present[] = {
        {"\\BEFO", ACPI_TYPE_INTEGER},
        {"\\BADF", ACPI_TYPE_BUFFER_FIELD},
        {"\\AFTR", ACPI_TYPE_INTEGER},
        {"\\WRAP", ACPI_TYPE_BUFFER_FIELD},
        {"\\DEV0", ACPI_TYPE_DEVICE},
        {"\\DEV0._HID", ACPI_TYPE_STRING},
        {"\\DEV0.INNR", ACPI_TYPE_BUFFER_FIELD},
        {"\\DEV0._UID", ACPI_TYPE_INTEGER},
        {"\\DEV0._STA", ACPI_TYPE_METHOD},
        {"\\_SB_.LAST", ACPI_TYPE_STRING},
        {"\\RWRP", ACPI_TYPE_METHOD},
        {"\\WBAD", ACPI_TYPE_METHOD},
    };
    for (const auto &object : present)
        EXPECT_TRUE(walked.count(object)) << object.first << " (type " << object.second << ")";

    uint64_t value = 0;
    EXPECT_EQ(EvaluateInteger("\\DEV0._UID", {}, value), AE_OK);
    EXPECT_EQ(value, 5u);
    EXPECT_EQ(EvaluateInteger("\\RWRP", {}, value), AE_AML_BUFFER_LIMIT);
    EXPECT_EQ(EvaluateInteger("\\WBAD", {}, value), AE_AML_BUFFER_LIMIT);
}

// A Scope whose name no table defines is skipped with one note naming the
// table, the term's offset, the name and the status (uACPI said two lines
// naming neither table nor term); the rest of the table loads.
TEST_F(Patches, ScopeOfAnUnknownNameIsSkippedWithTableAndOffset) {
    kovra::TableImage ssdt = engine_test::ImageOf(Aml("unknown_scope"));
    std::vector<std::string> notes;
    ASSERT_TRUE(engine_test::Install({engine_test::ImageOf(Aml("table_term")), ssdt}, &notes));
    std::vector<std::string> expected;
    for (const char *path : {"XHCIRHUBHS01", "XHCIRHUBHS02", "TXHCRHUBSS01"}) {
        // The name after the Scope op and its one-byte length (its External comes first).
        std::vector<uint8_t> named = Bytes(std::string("\\/\x05_SB_PCI0") + path);
        auto at = ssdt.bytes.begin();
        while ((at = std::search(at + 1, ssdt.bytes.end(), named.begin(), named.end())) !=
                   ssdt.bytes.end() &&
               *(at - 2) != 0x10) {
        }
        ASSERT_NE(at, ssdt.bytes.end()) << path;
        size_t name = static_cast<size_t>(at - ssdt.bytes.begin());
        std::string dotted =
            std::string(path, 4) + "." + std::string(path + 4, 4) + "." + (path + 8);
        char line[200];
        std::snprintf(line, sizeof line,
                      "uACPI warning: SSDT (%s): skipping the term at AML offset 0x%zX: unable to "
                      "lookup named object '\\_SB_.PCI0.%s': not found",
                      ssdt.oemTableId, name - 2, dotted.c_str());
        expected.push_back(line);
    }
    std::vector<std::string> said;
    for (const std::string &note : notes)
        if (note.find("PSCOPE") != std::string::npos || note.find("ScopeOp") != std::string::npos)
            said.push_back(note);
    EXPECT_EQ(said, expected);
    uint64_t value = 0;
    EXPECT_EQ(EvaluateInteger("\\PAFT", {}, value), AE_OK);
    EXPECT_EQ(value, 2u);
}

// Once loaded, the tables are checked as the reference interpreter checks
// them: a zero-length ID string and package elements that name no object
// each get one note; elements that name objects get none.
TEST_F(Patches, LoadWarnsOfEmptyIdsAndElementsThatNameNothing) {
    // DEV0's "PNP0C0B" becomes "" and seven Noops.
    std::vector<Damage> emptied = {{Bytes("_HID\x0D"), 5, 0x00}};
    for (size_t at = 6; at <= 12; at++)
        emptied.push_back({Bytes("_HID\x0D"), at, 0xA3});
    kovra::TableImage dsdt = Damaged("load_warnings", emptied);
    std::vector<std::string> notes;
    ASSERT_TRUE(engine_test::Install({dsdt}, &notes));
    EXPECT_EQ(notes, (std::vector<std::string>{
                         "\\DEV0._HID: a zero-length _HID string",
                         "\\DEV1.PKG1: package element [2][0] names no object: \\_SB_.GONE",
                         "\\PKG0: package element [1] names no object: NOPE",
                     }));
}

// A field wider than its access width is read one access at a time; each
// access zeroed the rest of the result again, so a read took time quadratic
// in the field's size (a 64 KB field: seconds, more than READ's loop bound
// of 1 s, which then fails it with AE_AML_LOOP_TIMEOUT). The fields lie over
// sandbox memory holding a known pattern; every bit read is checked against
// the pattern's bits at the field's offset.
TEST_F(Patches, WideFieldReadGivesItsBitsInLinearTime) {
    // Room for the checking builds; a quadratic read of READ's two still overruns it.
    kovra::tables::SetAmlCallTime(5000000000ull);
    ASSERT_TRUE(engine_test::Install({engine_test::ImageOf(Aml("misaligned_field"))}));
    const uint64_t base = 0x30000000;
    std::vector<uint8_t> pattern(0x10008);
    uint32_t state = 0x2545F491; // xorshift32: no period within the region
    for (uint8_t &byte : pattern) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<uint8_t>(state >> 11);
    }
    {
        std::lock_guard<std::recursive_mutex> guard(kovra::tables::Uacpi().Lock());
        for (size_t i = 0; i < pattern.size(); i++)
            kovra::tables::Uacpi().Active()->memory.Set(base + i, pattern[i]);
    }

    struct Case {
        uint64_t which;
        const char *field;
        size_t bitOffset, bitLength;
    };
    const Case cases[] = {
        {0, "MISB", 3, 0x80000},
        {1, "MISQ", 3, 0x7FFFB},
        {2, "ALGN", 0, 0x80000},
    };
    std::vector<uint64_t> area(0x10000 / 8 + 64);
    for (const Case &c : cases) {
        std::vector<uint8_t> expected((c.bitLength + 7) / 8, 0);
        for (size_t bit = 0; bit < c.bitLength; bit++) {
            size_t from = c.bitOffset + bit;
            if (pattern[from / 8] >> (from % 8) & 1) expected[bit / 8] |= 1 << (bit % 8);
        }

        ACPI_OBJECT arg{};
        arg.Integer.Type = ACPI_TYPE_INTEGER;
        arg.Integer.Value = c.which;
        ACPI_OBJECT_LIST list{1, &arg};
        ACPI_BUFFER result{static_cast<uint32_t>(area.size() * sizeof area[0]), area.data()};
        ASSERT_EQ(AcpiEvaluateObject(ACPI_ROOT_OBJECT, "\\READ", &list, &result), AE_OK) << c.field;
        const auto *object = reinterpret_cast<const ACPI_OBJECT *>(area.data());
        ASSERT_EQ(object->Type, ACPI_TYPE_BUFFER) << c.field;
        ASSERT_EQ(object->Buffer.Length, expected.size()) << c.field;
        size_t firstWrong =
            std::mismatch(expected.begin(), expected.end(), object->Buffer.Pointer).first -
            expected.begin();
        EXPECT_EQ(firstWrong, expected.size()) << c.field << ": the first wrong byte";
    }
}

// Namespace initialisation runs _REG space by space, in the order of the
// handlers at the root, and within a space in namespace order, whether the
// regions are found by a walk per handler or by one walk (0203).
TEST_F(Patches, RegistrationRunsSpaceBySpaceInNamespaceOrder) {
    ASSERT_TRUE(engine_test::Install({engine_test::ImageOf(Aml("reg_order"))}));
    uint64_t order = 0;
    ASSERT_EQ(EvaluateInteger("\\RORD", {}, order), AE_OK);
    std::vector<std::pair<int, int>> calls; // (space, device), first call first
    for (int shift = 56; shift >= 0; shift -= 8)
        if (uint64_t byte = order >> shift & 0xFF) calls.emplace_back(byte >> 4, byte & 0xF);
    // GeneralPurposeIo 8, SMBus 4, EmbeddedControl 3: the last handler
    // installed stands first at the root.
    const std::vector<std::pair<int, int>> expected = {{8, 1}, {8, 2}, {4, 1},
                                                       {4, 2}, {3, 1}, {3, 2}};
    EXPECT_EQ(calls, expected);
}

// The host's budget for a call counts all of its AML time: sleeps in a row
// and a recursion without a loop (uACPI's loop timeout never fires) end with
// AE_TIME after 1 s on the virtual clock, and the machine goes on.
TEST_F(Patches, CallWithoutALoopEndsWithinItsTime) {
    ASSERT_TRUE(engine_test::Install({engine_test::ImageOf(Aml("aml_time"))}));
    uint64_t value = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(EvaluateInteger("\\SLPS", {}, value), AE_TIME);
    EXPECT_EQ(EvaluateInteger("\\RECS", {10}, value), AE_TIME);
    std::string lines = testing::internal::GetCapturedStderr();
    EXPECT_NE(lines.find("AML time: \\SLPS was stopped after 1000 ms (AE_TIME)\n"),
              std::string::npos)
        << lines;
    EXPECT_NE(lines.find("AML time: \\RECS was stopped after 1000 ms (AE_TIME)\n"),
              std::string::npos)
        << lines;
    // 1 s of 10 ms calls: about a hundred of the 2,047.
    ASSERT_EQ(EvaluateInteger("\\QUIK", {}, value), AE_OK);
    EXPECT_GE(value, 90u);
    EXPECT_LE(value, 110u);
}

} // namespace
