// On real firmware the tables machine answers as the reference interpreter
// does: every device's identification, status, resources and routing in
// both dumps beside the project, compared one by one.
#include "tables/acpiexec.h"
#include "tables/engine_support.h"

#include <gtest/gtest.h>

#include <future>
#include <map>
#include <set>

namespace {

// The names whose results Orbisk's descriptions, resources, routing, battery
// report and thermal monitor read.
const std::set<std::string> kCompared = {"_HID", "_CID", "_UID", "_ADR", "_STA", "_CRS", "_PRS",
                                         "_PRT", "_BBN", "_SEG", "_BIF", "_BIX", "_BST", "_PSR",
                                         "_TMP", "_CRT", "_PSV", "_HOT", "_TZP", "_AC0", "_STR"};

class RealDumpResults : public ::testing::TestWithParam<const char *> {};

TEST_P(RealDumpResults, MatchAcpiexec) {
    if (!AcpiexecAvailable()) GTEST_SKIP() << "acpiexec is not installed";
    std::string dump = std::string(ORBISK_FIRMWARE_DIR "/") + GetParam();
    if (!std::filesystem::exists(dump)) GTEST_SKIP() << dump << " is not here";
    TempDir dir;
    std::vector<std::string> files = engine_test::ExtractDump(dump, dir);
    ASSERT_FALSE(files.empty());
    std::vector<kovra::TableImage> images = engine_test::SourceImages(dump);
    ASSERT_TRUE(engine_test::Install(images));
    std::vector<AcpiexecRequest> requests;
    for (const engine_test::Walked &object : engine_test::WalkAll())
        if (object.path.size() > 5 && kCompared.count(object.path.substr(object.path.size() - 4)))
            requests.push_back({object.path, {}});
    ASSERT_GT(requests.size(), 50u);

    // Each chunk to a fresh acpiexec and a fresh tables machine.
    std::vector<std::vector<AcpiexecRequest>> chunks = AcpiexecChunks(requests);
    auto runs = AcpiexecStartChunks(files, chunks);
    int mismatches = 0;
    for (size_t c = 0; c < chunks.size(); c++) {
        std::vector<AcpiexecEvaluation> expected = runs[c].get();
        ASSERT_TRUE(engine_test::Install(images));
        for (size_t i = 0; i < chunks[c].size(); i++) {
            const std::string &path = chunks[c][i].path;
            engine_test::Outcome ours = engine_test::Evaluate(path);
            ASSERT_TRUE(expected[i].ok) << path << ": " << expected[i].failure;
            if (ours.status == expected[i].status && ours.text == expected[i].text) continue;
            if (mismatches++ < 20)
                ADD_FAILURE() << path << ": " << ours.status << " " << ours.text << "\n  acpiexec "
                              << expected[i].status << " " << expected[i].text;
        }
    }
    kovra::Install(nullptr);
    EXPECT_EQ(mismatches, 0) << "of " << requests.size();
}

// The record types of a template's items, split by their headers alone, up
// to the end tag or to an item that runs past the end or is of a reserved kind.
struct Split {
    std::vector<uint32_t> types;
    bool whole = false; // ended in an end tag
};
Split SplitTemplate(const std::vector<uint8_t> &bytes) {
    // Item name -> record type; -1 reserved.
    static const int kSmall[16] = {-1, -1, -1, -1, 0, 1, 2, 3, 4, 5, 16, -1, -1, -1, 6, 7};
    static const int kLarge[20] = {-1, 8,  14, -1, 6,  9,  10, 12, 11, 15,
                                   13, 17, 18, 19, 20, 21, 22, 23, 24, 25};
    Split split;
    size_t at = 0;
    while (at < bytes.size()) {
        uint8_t tag = bytes[at];
        size_t size = 1 + (tag & 7);
        int type = kSmall[(tag >> 3) & 15];
        if (tag & 0x80) {
            if (at + 3 > bytes.size()) break;
            size = 3 + (bytes[at + 1] | bytes[at + 2] << 8);
            type = (tag & 0x7F) < 20 ? kLarge[tag & 0x7F] : -1;
        }
        if (at + size > bytes.size() || type < 0) break;
        split.types.push_back(static_cast<uint32_t>(type));
        if (type == ACPI_RSTYPE_END_TAG) {
            split.whole = true;
            break;
        }
        at += size;
    }
    return split;
}

ACPI_STATUS CollectType(ACPI_RESOURCE *resource, void *context) {
    static_cast<std::vector<uint32_t> *>(context)->push_back(resource->Type);
    return AE_OK;
}

struct DumpTemplates {
    const char *dump;
    int modernItems; // at least so many items of the kinds from code 16 on
};
void PrintTo(const DumpTemplates &templates, std::ostream *out) {
    *out << templates.dump;
}
class RealDumpTemplates : public ::testing::TestWithParam<DumpTemplates> {};

// Every _CRS, _PRS and _AEI template: the walk hands over the items of
// acpiexec's buffer for the same object, in number and kind, and a whole
// template decodes without a fault.
TEST_P(RealDumpTemplates, WalkHandsOverEveryItem) {
    if (!AcpiexecAvailable()) GTEST_SKIP() << "acpiexec is not installed";
    std::string dump = std::string(ORBISK_FIRMWARE_DIR "/") + GetParam().dump;
    if (!std::filesystem::exists(dump)) GTEST_SKIP() << dump << " is not here";
    TempDir dir;
    std::vector<std::string> files = engine_test::ExtractDump(dump, dir);
    ASSERT_FALSE(files.empty());
    std::vector<kovra::TableImage> images = engine_test::SourceImages(dump);
    ASSERT_TRUE(engine_test::Install(images));
    std::map<std::string, ACPI_HANDLE> handles;
    std::vector<AcpiexecRequest> requests;
    for (const engine_test::Walked &object : engine_test::WalkAll()) {
        handles[object.path] = object.handle;
        std::string name = object.path.size() > 5 ? object.path.substr(object.path.size() - 4) : "";
        if (name == "_CRS" || name == "_PRS" || name == "_AEI")
            requests.push_back({object.path, {}});
    }
    ASSERT_GE(requests.size(), 10u); // most of them wait for If blocks that zeros leave out

    // Each chunk to a fresh acpiexec and a fresh tables machine.
    std::vector<std::vector<AcpiexecRequest>> chunks = AcpiexecChunks(requests);
    auto runs = AcpiexecStartChunks(files, chunks);
    int mismatches = 0, modern = 0;
    for (size_t c = 0; c < chunks.size(); c++) {
        std::vector<AcpiexecEvaluation> expected = runs[c].get();
        ASSERT_TRUE(engine_test::Install(images));
        for (size_t i = 0; i < chunks[c].size(); i++) {
            const std::string &path = chunks[c][i].path;
            ASSERT_TRUE(expected[i].ok) << path << ": " << expected[i].failure;
            Split split;
            if (expected[i].returned && expected[i].value.kind == "Buffer")
                split = SplitTemplate(expected[i].value.buffer);
            for (uint32_t type : split.types)
                modern += type >= ACPI_RSTYPE_FIXED_DMA;
            std::vector<uint32_t> ours;
            ACPI_STATUS status =
                WalkResources(handles[path.substr(0, path.size() - 5)],
                              path.substr(path.size() - 4).c_str(), CollectType, &ours);
            if (ours == split.types && (status == AE_OK) == split.whole) continue;
            if (mismatches++ < 20)
                ADD_FAILURE() << path << ": " << ours.size() << " items, " << StatusText(status)
                              << "\n  acpiexec " << split.types.size() << " items"
                              << (split.whole ? "" : ", not whole") << ": " << expected[i].text;
        }
    }
    kovra::Install(nullptr);
    EXPECT_EQ(mismatches, 0) << "of " << requests.size();
    EXPECT_GE(modern, GetParam().modernItems);
}

INSTANTIATE_TEST_SUITE_P(Firmware, RealDumpTemplates,
                         ::testing::Values(DumpTemplates{"surface_pro_1.acpidump.txt", 0},
                                           // GPIO, I2C and UART connections
                                           DumpTemplates{"surface_laptop_studio_2.acpidump.txt",
                                                         12}));

INSTANTIATE_TEST_SUITE_P(Firmware, RealDumpResults,
                         ::testing::Values("surface_pro_1.acpidump.txt",
                                           "surface_laptop_studio_2.acpidump.txt"));

} // namespace
