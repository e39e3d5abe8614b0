// The tables machine against the reference interpreter: the differential
// fixtures loaded through a table source into the tables machine and into
// acpiexec give the same namespace (paths and types, acpiexec's own \_TI_
// test objects aside) and the same results of chosen evaluations.
#include "platform/kovra/tables/kovra_tables.h"
#include "tables/acpiexec.h"
#include "tables/engine_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <vector>

namespace {

// The SSDT whose table-level error uACPI 4.0.0 turns into the loss of the
// rest of the table; our patch skips only the failing term, as acpiexec does.
constexpr const char *kTableWithError = "DIFFSSD2";

class TablesVersusAcpiexec : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!AcpiexecAvailable()) GTEST_SKIP() << "acpiexec is not installed";
    }
    void TearDown() override { kovra::Install(std::make_unique<kovra::Machine>()); }

    // Loads the fixtures on our side, with or without the table that holds the
    // error, and gives the same tables' files for acpiexec, in load order.
    void Load(bool withTableError) {
        std::vector<kovra::TableImage> tables;
        std::vector<std::string> notes;
        std::string cause;
        // The folder of compiled fixtures is itself a table source: the iasl
        // logs beside the tables are text and passed over.
        ASSERT_TRUE(kovra::ReadTableSource(ORBISK_DIFF_AML_DIR, "/", tables, notes, cause))
            << cause;
        ASSERT_EQ(tables.size(), 3u);
        if (!withTableError)
            std::erase_if(tables, [](const kovra::TableImage &table) {
                return std::string(table.oemTableId) == kTableWithError;
            });
        files.clear();
        for (const kovra::TableImage &table : tables)
            files.push_back(std::string(ORBISK_DIFF_AML_DIR) + "/" + table.origin);
        std::unique_ptr<kovra::Machine> machine = kovra::BuildTablesMachine(tables, notes, cause);
        ASSERT_NE(machine, nullptr) << cause;
        kovra::Install(std::move(machine));
        loadNotes.clear();
        for (const std::string &note : notes)
            loadNotes += note + "\n";
    }

    void ExpectNamespaceOfAcpiexec();
    void ExpectResultsOfAcpiexec(const std::vector<AcpiexecRequest> &requests);

    std::vector<std::string> files;
    std::string loadNotes;
};

// "\_SB_.PCI0 Device": one line per object, comparable as a set.
std::string Line(const std::string &path, uint32_t type) {
    const char *name = AcpiexecTypeName(static_cast<int>(type));
    return path + " " + (name[0] ? name : "type" + std::to_string(type));
}

ACPI_STATUS CollectObject(ACPI_HANDLE handle, uint32_t, void *context, void **) {
    auto &lines = *static_cast<std::vector<std::string> *>(context);
    char path[512] = {};
    ACPI_BUFFER pathBuffer{sizeof path, path};
    ACPI_DEVICE_INFO info{};
    ACPI_BUFFER infoBuffer{sizeof info, &info};
    ACPI_STATUS named = AcpiGetName(handle, ACPI_FULL_PATHNAME, &pathBuffer);
    ACPI_STATUS described = AcpiGetObjectInfo(handle, &infoBuffer);
    if (named != AE_OK || described != AE_OK)
        lines.push_back("handle " + std::to_string(handle) + ": name " + StatusText(named) +
                        ", info " + StatusText(described));
    else
        lines.push_back(Line(path, info.Type));
    return AE_OK;
}

std::string Missing(const std::multiset<std::string> &from, const std::multiset<std::string> &in) {
    std::string text;
    for (const std::string &line : from)
        if (in.count(line) < from.count(line) && text.find(line + "\n") == std::string::npos)
            text += "  " + line + "\n";
    return text;
}

void TablesVersusAcpiexec::ExpectNamespaceOfAcpiexec() {
    AcpiexecNamespace reference = AcpiexecLoadNamespace(files);
    ASSERT_TRUE(reference.ok) << reference.failure;
    std::multiset<std::string> theirs;
    for (const AcpiexecObject &object : reference.objects)
        if (object.path.rfind("\\_TI_", 0) != 0) theirs.insert(Line(object.path, object.type));
    ASSERT_EQ(static_cast<long>(theirs.size()), reference.objectCount);

    std::vector<std::string> walked;
    ASSERT_EQ(AcpiWalkNameSpace(ACPI_TYPE_ANY, ACPI_ROOT_OBJECT, ACPI_UINT32_MAX, CollectObject,
                                &walked, nullptr),
              AE_OK);
    std::multiset<std::string> ours(walked.begin(), walked.end());
    EXPECT_TRUE(ours == theirs) << "only in the tables machine:\n"
                                << Missing(ours, theirs) << "only in acpiexec:\n"
                                << Missing(theirs, ours) << "load notes:\n"
                                << loadNotes;
    // The walk's entry count is acpiexec's object count: neither counts the root.
    EXPECT_EQ(static_cast<long>(walked.size()), reference.objectCount);
}

engine_test::Outcome EvaluateHere(const AcpiexecRequest &request) {
    std::vector<ACPI_OBJECT> arguments;
    for (uint64_t argument : request.arguments)
        arguments.push_back(engine_test::Int(argument));
    return engine_test::Evaluate(request.path, arguments);
}

void TablesVersusAcpiexec::ExpectResultsOfAcpiexec(const std::vector<AcpiexecRequest> &requests) {
    std::vector<AcpiexecEvaluation> theirs = AcpiexecEvaluateAll(files, requests);
    ASSERT_EQ(theirs.size(), requests.size());
    for (size_t i = 0; i < requests.size(); ++i) {
        ASSERT_TRUE(theirs[i].ok) << requests[i].path << ": " << theirs[i].failure;
        engine_test::Outcome ours = EvaluateHere(requests[i]);
        EXPECT_EQ(ours.status, theirs[i].status) << requests[i].path;
        EXPECT_EQ(ours.text, theirs[i].text) << requests[i].path;
    }
}

TEST_F(TablesVersusAcpiexec, NamespacePathsAndTypesAreAcpiexecs) {
    ASSERT_NO_FATAL_FAILURE(Load(false));
    ExpectNamespaceOfAcpiexec();
}

TEST_F(TablesVersusAcpiexec, ResultsAreAcpiexecs) {
    ASSERT_NO_FATAL_FAILURE(Load(false));
    // In this order on both sides: some write what later ones read.
    ExpectResultsOfAcpiexec({
        {"\\MARI", {}},           {"\\MADD", {3, 0x10}},    {"\\MSTR", {}},
        {"\\MHEX", {}},           {"\\MBUF", {}},           {"\\MPKG", {}},
        {"\\MREF", {}},           {"\\PKG1", {}},           {"\\PKGF", {}},
        {"\\MTYP", {}},           {"\\MFLD", {}},           {"\\MLOP", {10}},
        {"\\MBRK", {}},           {"\\MFAC", {10}},         {"\\MSLP", {}},
        {"\\MTMR", {}},           {"\\MWAI", {}},           {"\\MSIG", {}},
        {"\\MRST", {}},           {"\\MACQ", {}},           {"\\MFWR", {}},
        {"\\MSPC", {}},           {"\\MOPS", {}},           {"\\MEXT", {}},
        {"\\TLV1", {}},           {"\\OSIY", {}},           {"\\ALI1", {}},
        {"\\BFQ0", {}},           {"\\BFFL", {}},           {"\\BFBT", {}},
        {"\\_SB_.PCI0._CRS", {}}, {"\\_SB_.PCI0._HID", {}}, {"\\_TZ_.TZ00._TMP", {}},
        {"\\_PR_.CPU0", {}},      {"\\PRS0._ON_", {}},      {"\\PRS0._STA", {}},
        {"\\_SB_.PCI0", {}},      {"\\NOPE", {}},           {"\\MCV0", {}},
        {"\\MCV1", {}},           {"\\MCV2", {}},           {"\\MCV3", {}},
        {"\\MCV4", {}},           {"\\MCV5", {}},           {"\\MCV6", {}},
        {"\\MCV7", {}},           {"\\MOSI", {}},           {"\\MDV0", {0}},
        {"\\MIDX", {}},           {"\\MUNL", {0}},          {"\\MST0", {}},
        {"\\MST1", {}},           {"\\MST2", {}},           {"\\MST3", {}},
        {"\\MIX0", {}},           {"\\MIX1", {}},           {"\\MMAT", {}},
        {"\\MCRF", {}},           {"\\MSHF", {}},
    });
}

// A term at table level that fails (a buffer field past its buffer's end)
// loses that term only: the objects after it load, and the field's name
// stays as a field that cannot be read, as in acpiexec. Needs our uACPI patch
// that skips the failing term (without it uACPI drops the rest of the table).
TEST_F(TablesVersusAcpiexec, ATableLevelErrorLosesOnlyItsTerm) {
    ASSERT_NO_FATAL_FAILURE(Load(true));
    ExpectNamespaceOfAcpiexec();
    ExpectResultsOfAcpiexec({
        {"\\SBAD", {}},
        {"\\_SB_.PCI0.SSD2", {}},
        {"\\_SB_.DEV2._STA", {}},
        {"\\_SB_.DEV2._STR", {}},
        {"\\MEXT", {}},
    });
}

} // namespace
