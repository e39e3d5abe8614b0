// On real firmware the tables machine answers as the reference interpreter
// does: every device's identification, status, resources and routing in
// both dumps beside the project, compared one by one.
#include "tables/acpiexec.h"
#include "tables/engine_support.h"

#include <gtest/gtest.h>

#include <future>
#include <set>

namespace {

// The names whose results Orbisk's descriptions, resources, routing, battery
// report and thermal monitor read.
const std::set<std::string> kCompared = {"_HID", "_CID", "_UID", "_ADR", "_STA", "_CRS", "_PRS",
                                         "_PRT", "_BBN", "_SEG", "_BIF", "_BIX", "_BST", "_PSR",
                                         "_TMP", "_CRT", "_PSV", "_HOT", "_TZP", "_AC0", "_STR"};

class RealDumpResults : public ::testing::TestWithParam<const char *> {};

// acpiexec takes a command line of at most 1,023 characters: the requests
// go in chunks, each to a fresh acpiexec and a fresh tables machine.
std::vector<std::vector<AcpiexecRequest>> Chunks(const std::vector<AcpiexecRequest> &requests) {
    std::vector<std::vector<AcpiexecRequest>> chunks(1);
    size_t length = 0;
    for (const AcpiexecRequest &request : requests) {
        if (length + request.path.size() + 10 > 1000) {
            chunks.emplace_back();
            length = 0;
        }
        chunks.back().push_back(request);
        length += request.path.size() + 10;
    }
    return chunks;
}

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

    std::vector<std::vector<AcpiexecRequest>> chunks = Chunks(requests);
    std::vector<std::future<std::vector<AcpiexecEvaluation>>> runs;
    for (const auto &chunk : chunks)
        runs.push_back(std::async(std::launch::async,
                                  [&files, chunk] { return AcpiexecEvaluateAll(files, chunk); }));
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

INSTANTIATE_TEST_SUITE_P(Firmware, RealDumpResults,
                         ::testing::Values("surface_pro_1.acpidump.txt",
                                           "surface_laptop_studio_2.acpidump.txt"));

} // namespace
