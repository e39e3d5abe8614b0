// Our uACPI fixes for references that lead back to the object holding them,
// and for the type of a name kept in a package. Where the reference
// interpreter gives a result, it is the expected one (and acpiexec is asked
// again when it is installed).
#include "tables/acpiexec.h"
#include "tables/engine_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

std::string Aml(const std::string &stem) {
    return std::string(ORBISK_PATCH_AML_DIR) + "/" + stem + ".aml";
}

struct Case {
    const char *path;
    std::vector<uint64_t> args;
    const char *status, *text;
};

// Evaluates each case here, and in acpiexec when `acpiexecToo` and it is
// installed; both must give the case's outcome.
void ExpectOutcomes(const std::string &aml, const std::vector<Case> &cases, bool acpiexecToo) {
    std::vector<AcpiexecRequest> requests;
    for (const Case &c : cases) {
        std::vector<ACPI_OBJECT> args;
        for (uint64_t value : c.args)
            args.push_back(engine_test::Int(value));
        engine_test::Outcome ours = engine_test::Evaluate(c.path, args);
        EXPECT_EQ(ours.status, c.status) << c.path;
        EXPECT_EQ(ours.text, c.text) << c.path;
        requests.push_back({c.path, c.args});
    }
    if (!acpiexecToo || !AcpiexecAvailable()) return;
    std::vector<AcpiexecEvaluation> theirs = AcpiexecEvaluateAll({aml}, requests);
    ASSERT_EQ(theirs.size(), cases.size());
    for (size_t i = 0; i < cases.size(); i++) {
        ASSERT_TRUE(theirs[i].ok) << cases[i].path << ": " << theirs[i].failure;
        EXPECT_EQ(theirs[i].status, cases[i].status) << "acpiexec " << cases[i].path;
        EXPECT_EQ(theirs[i].text, cases[i].text) << "acpiexec " << cases[i].path;
    }
}

class Cycles : public testing::Test {
  protected:
    void TearDown() override { kovra::Install(std::make_unique<kovra::Machine>()); }
};

// A reference stored into the object it leads back to (a local, a name, a
// loop of two locals or two names, an argument) lets the method return with
// the reference interpreter's result; a later store overwrites it. Reading
// it (which the reference interpreter never returns from) gives an
// uninitialized object. The names stay walkable, and the machine's teardown
// frees everything (the sanitizer build's leak check shows what it kept).
TEST_F(Cycles, ReferenceThatLeadsBackToItsHolderEnds) {
    ASSERT_TRUE(engine_test::Install({engine_test::ImageOf(Aml("cycle_reference"))}));
    ExpectOutcomes(Aml("cycle_reference"),
                   {
                       {"\\M000", {}, "AE_OK", "0x1234"},
                       {"\\M001", {}, "AE_OK", "0x55"},
                       {"\\M002", {}, "AE_OK", "0x1"},
                       {"\\M003", {}, "AE_OK", "0x78"},
                       {"\\M004", {}, "AE_OK", "0x3"},
                       {"\\M005", {}, "AE_OK", "0x7A"},
                       {"\\M008", {}, "AE_OK", "0x7B"},
                       {"\\M009", {}, "AE_OK", "0x9"},
                       {"\\M010", {}, "AE_OK", "0x2"},
                       {"\\M011", {}, "AE_OK", "0xB"},
                   },
                   true);
    // Each again, on the names the first calls changed.
    ExpectOutcomes(Aml("cycle_reference"),
                   {
                       {"\\M000", {}, "AE_OK", "0x1234"},
                       {"\\M001", {}, "AE_OK", "0x55"},
                       {"\\M004", {}, "AE_OK", "0x3"},
                       {"\\M006", {}, "AE_OK", "0x0"},
                       {"\\M007", {}, "AE_OK", "0x0"},
                   },
                   false);
    std::vector<engine_test::Walked> walked = engine_test::WalkAll();
    for (const char *name : {"\\RRR_", "\\SSS_", "\\TTT_"})
        EXPECT_TRUE(
            std::any_of(walked.begin(), walked.end(),
                        [&](const engine_test::Walked &object) { return object.path == name; }))
            << name;
}

// The fuzz find: at table level, `If (CondRefOf (Local4, Local4))` stores a
// reference to Local4 into Local4 (and the If's body then calls _OSI with an
// Integer, which fails). The load ends, the failing term is skipped and the
// Name after it loads.
TEST_F(Cycles, TableLevelReferenceToItselfLoads) {
    const uint8_t aml[] = {
        0xA0, 0x0F, 0x5B, 0x12, 0x64, 0x64, 0x64, 0x64, 0x64, 0x64, 0x5C,
        0x5F, 0x4F, 0x53, 0x49, 0x00, 0x08, 'O',  'S',  'I',  'Y',  0x01,
    };
    const char header[] = "DSDT\0\0\0\0\x02\0ORBISKFUZZ\0\0\0\0\x01\0\0\0INTL\x25\x09\x20\x20";
    kovra::TableImage dsdt;
    dsdt.bytes.resize(36 + sizeof aml);
    std::copy(header, header + 36, dsdt.bytes.begin());
    std::copy(aml, aml + sizeof aml, dsdt.bytes.begin() + 36);
    dsdt.bytes[4] = static_cast<uint8_t>(dsdt.bytes.size());
    uint8_t sum = 0;
    for (uint8_t byte : dsdt.bytes)
        sum = static_cast<uint8_t>(sum + byte);
    dsdt.bytes[9] = static_cast<uint8_t>(-sum);
    dsdt.origin = "dsdt.dat";
    std::copy(header, header + 4, dsdt.signature);
    std::copy(header + 16, header + 24, dsdt.oemTableId);
    dsdt.checksumOk = true;

    ASSERT_TRUE(engine_test::Install({dsdt}));
    engine_test::Outcome outcome = engine_test::Evaluate("\\OSIY");
    EXPECT_EQ(outcome.status, "AE_OK");
    EXPECT_EQ(outcome.text, "0x1");
}

// ObjectType of a name kept in a package gives the type of what it names,
// as the reference interpreter resolves it (uACPI gave String): a device
// defined after the package, through DerefOf and through an Index; an
// Integer's name; a full path; names of other kinds in a package a method
// makes; names seen from the package's own scope. A name that names
// nothing is an uninitialized element, a real string stays a String.
TEST_F(Cycles, TypeOfANameInAPackageIsTheNamedObjects) {
    ASSERT_TRUE(engine_test::Install({engine_test::ImageOf(Aml("cycle_named_element"))}));
    ExpectOutcomes(Aml("cycle_named_element"),
                   {
                       {"\\ODEV", {}, "AE_OK", "0x6"},
                       {"\\OIDX", {}, "AE_OK", "0x6"},
                       {"\\OINT", {}, "AE_OK", "0x1"},
                       {"\\OFUL", {}, "AE_OK", "0x6"},
                       {"\\OKND", {}, "AE_OK", "[0x3, 0x9, 0xD, 0x8]"},
                       {"\\_SB_.OSCP", {}, "AE_OK", "[0x6, 0x6]"},
                       {"\\ONON", {}, "AE_OK", "0x0"},
                       {"\\OSTR", {}, "AE_OK", "0x2"},
                   },
                   true);
}

} // namespace
