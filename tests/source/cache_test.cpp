// The disassembly cache on the ASL fixtures with the real iasl, and with
// stubs in its place that fail, hang, crash or are not there.
#include "src/source/source.h"

#include "namespace/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <sys/stat.h>

namespace {

// The signature is bytes 0 to 3 and the OEM table ID bytes 16 to 23, copied at its full eight
// bytes. An ID like SOURCE therefore arrives with its padding, which the expected label "DSDT
// (SOURCE)" no longer has.
SourceTable Fixture(const std::string &name) {
    SourceTable table;
    table.bytes = ReadBytes(ORBISK_SOURCE_AML_DIR "/" + name + ".aml");
    // ASSERT cannot be used in a function that returns a value, so a short file is reported here
    // and the test goes on. The size check below then keeps both copies inside the bytes.
    EXPECT_GE(table.bytes.size(), 36u) << name;
    if (table.bytes.size() >= 24) {
        table.signature.assign(reinterpret_cast<const char *>(table.bytes.data()), 4);
        table.oemTableId.assign(reinterpret_cast<const char *>(table.bytes.data()) + 16, 8);
    }
    return table;
}

// A FACS: a table iasl decodes as data, not AML.
SourceTable Facs() {
    SourceTable table{"FACS", "", std::vector<uint8_t>(64, 0)};
    memcpy(table.bytes.data(), "FACS", 4);
    // The length field is little-endian: 64 fits its low byte and the other three stay zero.
    table.bytes[4] = 64;
    // The version, which the first test looks for in iasl's text as "Version : 02".
    table.bytes[32] = 2;
    return table;
}

// Records the progress calls, which come from the worker.
struct Progress {
    std::mutex lock;
    std::vector<std::pair<int, int>> calls;
    // The function returned holds a pointer to this object, so a Progress must be declared before
    // the cache that calls it and outlive that cache.
    std::function<void(int, int)> Callback() {
        return [this](int done, int total) {
            std::lock_guard<std::mutex> guard(lock);
            calls.push_back({done, total});
        };
    }
};

std::string LineAt(const SourceCache &cache, const SourceSpan &span) {
    return cache.Lines(span.table, span.definition.firstLine, span.definition.firstLine);
}

// The inner block ends the cache's life before the test does, so that the removal of its folder
// can be checked afterwards. The order of the tables given to Start sets the indexes 0, 1 and 2
// used throughout.
TEST(SourceCache, DisassemblesEachTableOnceWithTheOthersAsExternals) {
    Progress progress;
    std::string folder;
    {
        SourceCache cache;
        ASSERT_TRUE(cache.Start({Fixture("source_dsdt"), Fixture("source_ssdt_method"), Facs()},
                                progress.Callback()));
        EXPECT_FALSE(cache.Start({Facs()})); // once per cache
        cache.Wait();
        EXPECT_TRUE(cache.Finished());
        EXPECT_EQ(cache.StartFailure(), "");
        folder = cache.Folder();
        struct stat info;
        ASSERT_EQ(stat(folder.c_str(), &info), 0);
        // The mask drops the file type bits; what remains must give access to the owner alone.
        EXPECT_EQ(info.st_mode & 0777, 0700u);

        for (int i = 0; i < 3; i++) {
            TableSource table = cache.Table(i);
            EXPECT_EQ(table.state, DISASSEMBLY_DONE) << table.failure;
            EXPECT_EQ(table.note, "");
        }
        EXPECT_EQ(cache.TableLabel(0), "DSDT (SOURCE)");
        EXPECT_EQ(cache.TableLabel(1), "SSDT (SRCMTHD)");
        // Facs() has an empty OEM table ID, so its label has no brackets.
        EXPECT_EQ(cache.TableLabel(2), "FACS");
        // With the SSDT as an external, the call has its two arguments.
        EXPECT_NE(cache.Table(0).text.find("Return (XTRN (One, 0x02))"), std::string::npos);
        EXPECT_NE(cache.Table(2).text.find("Version : 02"), std::string::npos);
        EXPECT_TRUE(cache.Definitions(2).empty());

        SourceSpan span;
        // Locate takes a name with its trailing underscores or without them, and a path with or
        // without the leading backslash: compare "_SB_.PCI0.XTRN" below.
        ASSERT_EQ(cache.Locate("\\_SB.PCI0._STA", &span), LOCATE_FOUND);
        EXPECT_EQ(span.table, 0);
        std::string body = cache.Lines(0, span.definition.firstLine, span.definition.lastLine);
        // Position 0 means that the span begins at the method's own line, indentation included.
        EXPECT_EQ(body.find("            Method (_STA, 0, NotSerialized)"), 0u) << body;
        // The braces inside this string must not be counted as a scope when the end of the method
        // is looked for, or the span would end in the wrong place.
        EXPECT_NE(body.find("Name (LOCL, \"{ not a scope }\")"), std::string::npos);
        // Twelve spaces, the brace and the newline make 14 characters: the last line is the brace
        // that closes the method at its own indentation.
        EXPECT_EQ(body.substr(body.size() - 14), "            }\n");
        ASSERT_EQ(cache.Locate("_SB_.PCI0.XTRN", &span), LOCATE_FOUND);
        EXPECT_EQ(span.table, 1);
        EXPECT_NE(LineAt(cache, span).find("Method (XTRN, 2, NotSerialized)"), std::string::npos);
        ASSERT_EQ(cache.Locate("\\_SB.PCI0.LPCB.IDXF", &span), LOCATE_FOUND);
        // A field unit is located at its entry in the list, while the keyword names the operator
        // whose list it is.
        EXPECT_TRUE(span.definition.fieldUnit);
        EXPECT_STREQ(span.definition.keyword, "IndexField");
        EXPECT_NE(LineAt(cache, span).find("IDXF,   8"), std::string::npos);
        // Made by the interpreter itself, or by a method while it runs.
        EXPECT_EQ(cache.Locate("\\_SB", &span), LOCATE_PREDEFINED);
        // LOCL does stand in the text, as the check on the method's body shows, but a Name inside
        // a method makes no object until the method runs.
        EXPECT_EQ(cache.Locate("\\_SB.PCI0._STA.LOCL", &span), LOCATE_NOT_IN_TEXT);
        EXPECT_EQ(LocateLine(LOCATE_NOT_IN_TEXT, "\\_SB_.PCI0._STA.LOCL"),
                  "\\_SB_.PCI0._STA.LOCL is not defined in the tables' text: AML created it at "
                  "run time");
        EXPECT_EQ(cache.Locate("not a path!", &span), LOCATE_BAD_PATH);
    }
    struct stat info;
    EXPECT_NE(stat(folder.c_str(), &info), 0) << "the folder outlived its cache";
    // One call comes before the first table and one after each table, so three tables make four
    // calls. Comparing the whole list also checks their order.
    std::vector<std::pair<int, int>> expected = {{0, 3}, {1, 3}, {2, 3}, {3, 3}};
    EXPECT_EQ(progress.calls, expected);
    EXPECT_EQ(ProgressLine(1, 3), "Disassembling the tables with iasl: 1 of 3");
}

// Tables 1 and 2 both define ALT0 and ALTN, so the two together cannot serve as externals for
// table 0. One is left out, and the note says so although the disassembly succeeds.
TEST(SourceCache, TablesThatDefineTheSameObjectAreLeftOutOfEachOthersExternals) {
    SourceCache cache;
    ASSERT_TRUE(cache.Start(
        {Fixture("source_dsdt"), Fixture("source_ssdt_method"), Fixture("source_ssdt_other")}));
    cache.Wait();
    for (int i = 0; i < 3; i++)
        ASSERT_EQ(cache.Table(i).state, DISASSEMBLY_DONE) << cache.Table(i).failure;
    EXPECT_EQ(cache.Table(0).note,
              "1 of 2 other tables left out of the externals: they define the same objects");
    // The call still has its two arguments, so the table that defines XTRN was the one kept.
    EXPECT_NE(cache.Table(0).text.find("Return (XTRN (One, 0x02))"), std::string::npos);
    SourceSpan span;
    // The first table in load order defines it.
    ASSERT_EQ(cache.Locate("\\_SB.PCI0.ALT0", &span), LOCATE_FOUND);
    EXPECT_EQ(span.table, 1);
    // A method in an If block of the first, a Name in the second: the
    // namespace's type tells which one the load made.
    ASSERT_EQ(cache.Locate("\\_SB.PCI0.ALTN", &span), LOCATE_FOUND);
    EXPECT_EQ(span.table, 1);
    EXPECT_STREQ(span.definition.keyword, "Method");
    // An integer cannot come from a Method, so the type passes over table 1 and picks the Name in
    // table 2.
    ASSERT_EQ(cache.Locate("\\_SB.PCI0.ALTN", &span, ACPI_TYPE_INTEGER), LOCATE_FOUND);
    EXPECT_EQ(span.table, 2);
    EXPECT_STREQ(span.definition.keyword, "Name");
}

// A stub in iasl's place: a shell script named iasl in its own folder.
std::string Stub(const TempDir &dir, const std::string &kind, const std::string &body) {
    // A folder for each kind keeps the stubs of one test apart, since every stub has the same file
    // name.
    std::string folder = dir.File(kind);
    mkdir(folder.c_str(), 0700);
    std::string file = folder + "/iasl";
    WriteText(file, "#!/bin/sh\n" + body + "\n");
    // Without the execute bit the script could not be started as a program.
    chmod(file.c_str(), 0700);
    return file;
}

TEST(SourceCache, AFailingOrHangingIaslIsOneLinePerTable) {
    TempDir dir;
    struct Case {
        const char *kind, *body, *line;
    };
    // The expected lines show how a failure is reduced to one line: runs of spaces in iasl's
    // message shrink to one and the exit code follows. An exit code of 0 without any output is
    // still a failure. In "hang", exec puts sleep in the shell's own process, so stopping that
    // process leaves no child behind.
    const Case cases[] = {
        {"fail", "echo '  Error    6092 -  Could not open file' >&2; exit 1",
         "Error 6092 - Could not open file (iasl ended with exit code 1)"},
        {"hang", "exec sleep 30", "iasl did not finish within 300 ms and was stopped"},
        {"crash", "kill -SEGV $$", "iasl was ended by signal 11 (Segmentation fault)"},
        {"silent", "exit 0", "iasl wrote no disassembly"},
    };
    for (const Case &c : cases) {
        auto start = std::chrono::steady_clock::now();
        // Start works once per cache, so each case makes its own; 300 is the time limit in
        // milliseconds.
        SourceCache cache(Stub(dir, c.kind, c.body), 300);
        ASSERT_TRUE(cache.Start({Fixture("source_dsdt"), Fixture("source_ssdt_method")}));
        cache.Wait();
        // Waiting for even one sleep to end would take 30 seconds, so a run below 10 shows that
        // the limit did stop it.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << c.kind;
        EXPECT_EQ(cache.Table(0).failure,
                  std::string("DSDT (SOURCE) could not be disassembled: ") + c.line);
        EXPECT_EQ(cache.Table(1).failure,
                  std::string("SSDT (SRCMTHD) could not be disassembled: ") + c.line);
        SourceSpan span;
        // With tables unread, a name that is not found may still be defined in one of them, so the
        // answer is "incomplete" and not "not in the text".
        EXPECT_EQ(cache.Locate("\\_SB.PCI0", &span), LOCATE_INCOMPLETE) << c.kind;
    }
}

// A failed Start leaves the cache in a finished state: Wait returns at once, the table carries the
// same line as the start failure, and no folder is made.
TEST(SourceCache, WithoutIaslNothingRunsAndOneLineSaysWhy) {
    SourceCache cache("/nonexistent/iasl");
    EXPECT_FALSE(cache.Start({Fixture("source_dsdt")}));
    const std::string line = "iasl was not found: the tables' source cannot be shown (iasl comes "
                             "with acpica-tools)";
    EXPECT_EQ(cache.StartFailure(), line);
    EXPECT_TRUE(cache.Finished());
    cache.Wait();
    EXPECT_EQ(cache.Table(0).failure, line);
    EXPECT_EQ(cache.Folder(), "");
    SourceSpan span;
    EXPECT_EQ(cache.Locate("\\_SB.PCI0", &span), LOCATE_NO_SOURCE);
}

TEST(SourceCache, ADamagedTableFailsAloneAndTheOthersAreRead) {
    SourceTable cut = Fixture("source_dsdt");
    // The header still states the full length, which is what iasl complains about. The signature
    // and ID were copied earlier, so the label stays the same.
    cut.bytes.resize(200);
    SourceTable stub{"SSDT", "TINY", std::vector<uint8_t>(10, 0)};
    SourceCache cache;
    ASSERT_TRUE(cache.Start({cut, Fixture("source_ssdt_method"), stub}));
    cache.Wait();
    TableSource damaged = cache.Table(0);
    ASSERT_EQ(damaged.state, DISASSEMBLY_FAILED);
    // Comparing with position 0 checks the beginning of the message and leaves the rest of iasl's
    // wording open.
    EXPECT_EQ(damaged.failure.find("DSDT (SOURCE) could not be disassembled: Table [DSDT] is too "
                                   "long for file"),
              0u)
        << damaged.failure;
    EXPECT_EQ(damaged.failure.find('\n'), std::string::npos);
    // The second table with a signature gets a number in its label, hence SSDT2. Ten bytes cannot
    // hold the 36-byte header.
    EXPECT_EQ(cache.Table(2).failure, "SSDT2 (TINY) could not be disassembled: it is shorter than "
                                      "a table header (10 bytes)");
    EXPECT_EQ(cache.Table(1).state, DISASSEMBLY_DONE) << cache.Table(1).failure;
    SourceSpan span;
    EXPECT_EQ(cache.Locate("\\_SB.PCI0.XTRN", &span), LOCATE_FOUND);
    // No text that was read defines LPCB, and a failed table might, so the result differs from
    // that of XTRN, which the intact table defines.
    EXPECT_EQ(cache.Locate("\\_SB.PCI0.LPCB", &span), LOCATE_INCOMPLETE);
}

TEST(SourceCache, GoingAwayStopsARunningIasl) {
    TempDir dir;
    std::string iasl = Stub(dir, "hang", "exec sleep 30");
    auto start = std::chrono::steady_clock::now();
    std::string folder;
    {
        // The limit of 30 seconds lies far above the 5 allowed below, so a quick end can come from
        // the destructor alone and not from the timeout.
        SourceCache cache(iasl, 30000);
        ASSERT_TRUE(cache.Start({Fixture("source_dsdt")}));
        // The path is taken while the cache lives, because the check after the block needs it.
        folder = cache.Folder();
        SourceSpan span;
        EXPECT_EQ(cache.Locate("\\_SB.PCI0", &span), LOCATE_PENDING);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    struct stat info;
    EXPECT_NE(stat(folder.c_str(), &info), 0);
}

} // namespace
