#include "namespace/temp_dir.h"
#include "src/eval/eval.h"
#include "src/namespace/namespace.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// ROOT
//   PCI0 (method)        1
//   _SB_ (scope)         2
//     PCI0 (device)      3
//       LPCB (device)    4
//     CPU0 (processor)   5
struct CommentFileTest : ::testing::Test {
    NamespaceStore &store = TheStore();
    TempDir dir;
    std::string file = dir.File("Orbisk.cfg");

    void SetUp() override {
        ResetStore(&store);
        Add(ROOT_TYPE, "ROOT", 0);
        Add(ACPI_TYPE_METHOD, "PCI0", 1);
        Add(27, "_SB_", 1);
        Add(ACPI_TYPE_DEVICE, "PCI0", 2);
        Add(ACPI_TYPE_DEVICE, "LPCB", 3);
        Add(ACPI_TYPE_PROCESSOR, "CPU0", 2);
    }
    void TearDown() override { ResetStore(&store); }

    void Add(uint32_t type, const char *name, int level) {
        ACPI_DEVICE_INFO info{};
        info.Type = type;
        memcpy(info.Name, name, 4);
        AddRecord(&store, &info, level, store.count + 1);
    }

    // The comment of every record, "-" for none.
    std::string Comments() {
        std::string all;
        for (int i = 0; i < store.count; ++i) {
            if (i) all += "|";
            all += store.records[i].comment ? store.records[i].comment : "-";
        }
        return all;
    }

    std::string Read(const std::string &text) {
        WriteText(file, text);
        EXPECT_EQ(ReadCommentFile(&store, file.c_str()), 0);
        return Comments();
    }
};

TEST_F(CommentFileTest, NamesFindRecordsByShortNameThenByPath) {
    struct Case {
        const char *what;
        std::string text;
        std::string comments;
    };
    const Case cases[] = {
        {"short name: first in store order", "Obj.Name=PCI0\nObj.Comment=first PCI0\n",
         "-|first PCI0|-|-|-|-"},
        {"short name compares four characters", "Obj.Name=PCI0XYZ\nObj.Comment=xyz\n",
         "-|xyz|-|-|-|-"},
        {"full path", "Obj.Name=\\_SB_.PCI0\nObj.Comment=by path\n", "-|-|-|by path|-|-"},
        {"deeper path", "Obj.Name=\\_SB_.PCI0.LPCB\nObj.Comment=bridge\n", "-|-|-|-|bridge|-"},
        {"path must be whole", "Obj.Name=\\_SB_.PCI\nObj.Comment=none\n", "-|-|-|-|-|-"},
        {"type by name", "Obj.Name=CPU0\nObj.Type=ACPI_TYPE_PROCESSOR\nObj.Comment=cpu\n",
         "-|-|-|-|-|cpu"},
        {"type by number", "Obj.Name=CPU0\nObj.Type=c\nObj.Comment=cpu\n", "-|-|-|-|-|cpu"},
        {"type 6 is the device code", "Obj.Name=\\_SB_.PCI0\nObj.Type=6\nObj.Comment=dev\n",
         "-|-|-|dev|-|-"},
        {"taken record of another type: no further try",
         "Obj.Name=PCI0\nObj.Type=ACPI_TYPE_DEVICE\nObj.Comment=never\n", "-|-|-|-|-|-"},
        {"unknown type text means any", "Obj.Name=PCI0\nObj.Type=whatever\nObj.Comment=any\n",
         "-|any|-|-|-|-"},
        {"type table is case-sensitive",
         "Obj.Name=PCI0\nObj.Type=acpi_type_device\nObj.Comment=x\n",
         "-|-|-|-|-|-"}, // read as hexadecimal "ac" -> 0xac
        {"no such object", "Obj.Name=NONE\nObj.Comment=lost\n", "-|-|-|-|-|-"},
        {"section names ignore case", "OBJ.Name=LPCB\nobj.Comment=lower\n", "-|-|-|-|lower|-"},
        {"second block for the same object replaces the first",
         "Obj.Name=LPCB\nObj.Comment=one\nObj.Name=LPCB\nObj.Comment=two\n", "-|-|-|-|two|-"},
        {"comment lines and malformed lines are skipped",
         "; Obj.Name=CPU0\nObj.Name=LPCB\n  ;Obj.Comment=no\nObj Comment=no\nObj.Comment=yes\n",
         "-|-|-|-|yes|-"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (int i = 0; i < store.count; ++i) {
            free(store.records[i].comment);
            store.records[i].comment = nullptr;
        }
        EXPECT_EQ(Read(c.text), c.comments);
    }
}

TEST_F(CommentFileTest, BlocksAttachAtTheNextNameAnotherSectionOrTheEnd) {
    // At another section's first line, with the comment current then; the
    // later comment line belongs to no block.
    EXPECT_EQ(Read("Obj.Name=LPCB\nObj.Comment=early\npar.Name=ARG0\nObj.Comment=late\n"),
              "-|-|-|-|early|-");
    ResetStore(&store);
    SetUp();
    // A block not found stays pending; the next "Name" attaches it under the
    // old name (not found again), and the new block inherits the comment and type.
    EXPECT_EQ(Read("Obj.Name=NONE\nObj.Type=ACPI_TYPE_PROCESSOR\nObj.Comment=inherited\n"
                   "rez.Name=RES0\nObj.Name=CPU0\n"),
              "-|-|-|-|-|inherited");
    ResetStore(&store);
    SetUp();
    // A key "name" in another case starts a block but sets no name.
    EXPECT_EQ(Read("Obj.Name=LPCB\nObj.Comment=first\nObj.name=CPU0\nObj.Comment=second\n"),
              "-|-|-|-|second|-");
}

TEST_F(CommentFileTest, ShortOrMissingFilesFallBackToTheBackup) {
    const std::string backup = file + ".bak";
    // A file shorter than 16 bytes gives way to the backup.
    WriteText(file, "Obj.Name=LPCB\n");
    WriteText(backup, "Obj.Name=CPU0\nObj.Comment=from backup\n");
    EXPECT_EQ(ReadCommentFile(&store, file.c_str()), 0);
    EXPECT_EQ(Comments(), "-|-|-|-|-|from backup");

    // A long enough file is read, whatever the backup says.
    EXPECT_EQ(Read("Obj.Name=LPCB\nObj.Comment=main\n"), "-|-|-|-|main|from backup");

    // No file: the backup, even a short one.
    remove(file.c_str());
    WriteText(backup, "Obj.Name=PCI0\n");
    EXPECT_EQ(ReadCommentFile(&store, file.c_str()), 0);
    EXPECT_EQ(Comments(), "-||-|-|main|from backup"); // a block without a comment line

    // Neither.
    remove(backup.c_str());
    EXPECT_EQ(ReadCommentFile(&store, file.c_str()), 1);
}

TEST_F(CommentFileTest, FindRecordTakesTheFirstMatchOnly) {
    EXPECT_EQ(FindRecord(&store, "PCI0", 0), &store.records[1]);
    EXPECT_EQ(FindRecord(&store, "PCI0", ACPI_TYPE_METHOD), &store.records[1]);
    EXPECT_EQ(FindRecord(&store, "PCI0", ACPI_TYPE_DEVICE), nullptr);
    EXPECT_EQ(FindRecord(&store, "\\_SB_.PCI0", ACPI_TYPE_DEVICE), &store.records[3]);
    EXPECT_EQ(FindRecord(&store, "\\PCI0", 0), &store.records[1]);
    EXPECT_EQ(FindRecord(&store, "ROOT", 0), &store.records[0]);
    EXPECT_EQ(FindRecord(&store, "PCI", 0), nullptr);
    EXPECT_EQ(FindRecord(&store, "", 0), nullptr);
}

TEST_F(CommentFileTest, PathsEndInTheRecordsOwnNameEvenWhenShort) {
    Add(ACPI_TYPE_DEVICE, "AB\0\0", 2); // under _SB_
    EXPECT_EQ(FindRecord(&store, "\\_SB_.AB", 0), &store.records[6]);
    EXPECT_EQ(FindRecord(&store, "\\_SB_AB", 0), nullptr);
    EXPECT_EQ(FindRecord(&store, "\\_SB_.LPCB", 0), nullptr); // LPCB is under PCI0
    EXPECT_EQ(FindRecord(&store, "\\_SB_.PCI0.LPCB", 0), &store.records[4]);
}

// Every record is found by the path BuildObjectPath gives it, or by the first
// record with that path: in a chain deep enough that the path area leaves out
// the outer names, and beside it.
TEST_F(CommentFileTest, PathLookupAgreesWithTheBuiltPathOfEveryRecord) {
    for (int level = 3; level < 3 + 70; ++level) {
        char name[5];
        snprintf(name, sizeof name, "D%03d", level);
        Add(ACPI_TYPE_DEVICE, name, level);
        Add(ACPI_TYPE_INTEGER, "_STA", level + 1);
    }
    Add(ACPI_TYPE_DEVICE, "LAST", 2);
    // No short name begins with a backslash: every lookup here goes by path.
    for (int i = 1; i < store.count; ++i) {
        char path[PATH_SIZE], other[PATH_SIZE];
        BuildObjectPath(&store.records[i], path);
        int first = 0;
        for (BuildObjectPath(&store.records[0], other); strcmp(other, path) != 0;
             BuildObjectPath(&store.records[first], other))
            ++first;
        SCOPED_TRACE(path);
        EXPECT_EQ(FindRecord(&store, path, 0), &store.records[first]);
    }
    char deepest[PATH_SIZE];
    BuildObjectPath(&store.records[store.count - 2], deepest);
    EXPECT_EQ(strlen(deepest) > 250, true); // the outer names are left out
    EXPECT_EQ(FindRecord(&store, deepest, 0), &store.records[store.count - 2]);
}

} // namespace
