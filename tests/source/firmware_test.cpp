// On both acpidumps beside the project: every object of the tables
// machine's namespace is found in iasl's text at the line where iasl writes
// it, with an operator that makes its type, or is one the interpreter makes.
#include "src/source/source.h"

#include "tables/engine_support.h"

#include <gtest/gtest.h>

#include <cctype>

namespace {

// iasl writes "_SB" for _SB_ and "EC0" for EC0_.
std::string Written(const std::string &name) {
    size_t end = name.find_last_not_of('_');
    return end == std::string::npos ? name : name.substr(0, end + 1);
}

bool HoldsWord(const std::string &line, const std::string &word) {
    auto namePart = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    for (size_t at = line.find(word); at != std::string::npos; at = line.find(word, at + 1)) {
        size_t end = at + word.size();
        if ((at == 0 || !namePart(line[at - 1])) && (end == line.size() || !namePart(line[end])))
            return true;
    }
    return false;
}

class FirmwareSource : public ::testing::TestWithParam<const char *> {};

TEST_P(FirmwareSource, EveryDefinedObjectIsFoundAtItsLine) {
    std::string dump = std::string(ORBISK_FIRMWARE_DIR "/") + GetParam();
    if (!std::filesystem::exists(dump)) GTEST_SKIP() << dump << " is not here";
    std::vector<kovra::TableImage> images = engine_test::SourceImages(dump);
    ASSERT_FALSE(images.empty());
    std::vector<SourceTable> tables;
    for (const kovra::TableImage &image : images)
        tables.push_back({image.signature, image.oemTableId, image.bytes});
    SourceCache cache;
    ASSERT_TRUE(cache.Start(tables));
    cache.Wait();
    for (int i = 0; i < cache.TableCount(); i++)
        ASSERT_EQ(cache.Table(i).state, DISASSEMBLY_DONE) << cache.Table(i).failure;

    ASSERT_TRUE(engine_test::Install(images));
    std::vector<engine_test::Walked> objects = engine_test::WalkAll();
    kovra::Install(nullptr);
    ASSERT_GT(objects.size(), 1000u);
    int predefined = 0;
    int wrong = 0;
    for (const engine_test::Walked &object : objects) {
        SourceSpan span;
        int result = cache.Locate(object.path, &span, object.type);
        if (result == LOCATE_PREDEFINED) {
            predefined++;
            continue;
        }
        if (result != LOCATE_FOUND) {
            if (wrong++ < 20) ADD_FAILURE() << LocateLine(result, object.path);
            continue;
        }
        const AslDefinition &at = span.definition;
        std::string line = cache.Lines(span.table, at.firstLine, at.firstLine);
        std::string name = Written(object.path.substr(object.path.size() - 4));
        std::string trimmed = line.substr(line.find_first_not_of(' '));
        bool written = at.fieldUnit
                           ? trimmed.rfind(name + ",", 0) == 0
                           : line.find(std::string(at.keyword) + " (") != std::string::npos &&
                                 HoldsWord(line, name);
        bool typed = DefinitionMakesType(at, object.type);
        bool lines = at.firstLine <= at.lastLine && at.outerFirst <= at.firstLine &&
                     at.lastLine <= at.outerLast;
        if ((!written || !typed || !lines) && wrong++ < 20)
            ADD_FAILURE() << object.path << " (type " << object.type << ") at "
                          << cache.TableLabel(span.table) << " line " << at.firstLine << ": "
                          << line;
    }
    EXPECT_EQ(wrong, 0) << "of " << objects.size();
    // \_GPE, \_PR_, \_SB_, \_SI_, \_TZ_, \_GL_, \_OS_, \_OSI and \_REV: no
    // other object of these dumps is made at run time.
    EXPECT_EQ(predefined, 9);
}

INSTANTIATE_TEST_SUITE_P(Firmware, FirmwareSource,
                         ::testing::Values("surface_pro_1.acpidump.txt",
                                           "surface_laptop_studio_2.acpidump.txt"));

} // namespace
