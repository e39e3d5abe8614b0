/*
 * Checks how the namespace store is written to a snapshot file and read back: the exact bytes, the
 * refusal of damaged input, and the way an existing file is replaced. Add fills the shared store
 * by hand, SaveSnapshot writes it, and ReadBytes or Load examines the result after a reset. The
 * format is two words, record size and count, then for each record its image, child indices and
 * description. Later tests follow a save through the file system: links, permissions, failed
 * writes, and the order of syncs around the rename.
 */
#include "namespace/temp_dir.h"
#include "platform/os2/os2.h"
#include "src/namespace/namespace.h"
#include "console_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reads a little-endian word, the byte order of the snapshot. The parts are joined as unsigned and
// converted at the end, so negative values come out right; at() throws if the file is shorter than
// a test expects.
int32_t WordAt(const std::vector<uint8_t> &bytes, size_t offset) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<uint32_t>(bytes.at(offset + i)) << (8 * i);
    return static_cast<int32_t>(v);
}

// The names in a folder, sorted.
std::vector<std::string> Entries(const std::string &folder) {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

mode_t ModeOf(const std::string &file) {
    struct stat info {};
    EXPECT_EQ(stat(file.c_str(), &info), 0) << file;
    // Keeps the permission, set-id and sticky bits and drops the file type, which st_mode also
    // holds.
    return info.st_mode & 07777;
}

// The inverse of WordAt, low byte first, so a changed word has the form in which a snapshot holds
// it.
void SetWordAt(std::vector<uint8_t> &bytes, size_t offset, int32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes.at(offset + i) = static_cast<uint8_t>(value >> (8 * i));
}

struct SnapshotTest : ::testing::Test {
    // One store is shared by the tests, so it is emptied before and after each; a test that stops
    // at a failed ASSERT leaves no records to the next.
    NamespaceStore &store = TheStore();
    TempDir dir;
    std::string file = dir.File("AcpiInfo.dat");

    void SetUp() override { ResetStore(&store); }
    void TearDown() override { ResetStore(&store); }

    // AddRecord works out parent and child links from the level, so a parent has to be added
    // before its children. The name must have four characters, as four bytes are copied. A null
    // description leaves the record without one, and the snapshot then holds no text for it.
    NamespaceRecord &Add(uint32_t type, const char *name, int level, ACPI_HANDLE handle,
                         const char *description) {
        ACPI_DEVICE_INFO info{};
        info.Type = type;
        memcpy(info.Name, name, 4);
        EXPECT_EQ(AddRecord(&store, &info, level, handle), 0);
        NamespaceRecord &record = store.records[store.count - 1];
        if (description)
            ReplaceDescription(&record, description, static_cast<int>(strlen(description)));
        return record;
    }

    // ROOT with children A and B, each with a four-character description:
    // header 8, ROOT image at 8, its two indices at 700, "ROOT" at 708,
    // A at 712 ("AAAA" at 1404), B at 1408 ("BBBB" at 2100), 2104 bytes.
    std::vector<uint8_t> SmallFile() {
        Add(ROOT_TYPE, "ROOT", 0, 0, "ROOT");
        Add(ACPI_TYPE_DEVICE, "AAAA", 1, 0x10, "AAAA");
        Add(ACPI_TYPE_INTEGER, "BBBB", 1, 0x20, "BBBB");
        EXPECT_EQ(SaveSnapshot(&store, file.c_str()), 0);
        // The store is empty again, while the file stays in place for the caller to load, damage
        // or replace.
        ResetStore(&store);
        return ReadBytes(file);
    }

    int Load() {
        // Console output is kept because it is part of the result: a successful load prints one
        // newline, a refused one prints nothing.
        StartConsoleCapture();
        int rc = LoadSnapshot(&store, file.c_str());
        loadOutput = TakeConsoleCapture();
        return rc;
    }
    std::string loadOutput;
};

TEST_F(SnapshotTest, RootOnlyStoreIsHeaderImageAndDescription) {
    Add(ROOT_TYPE, "ROOT", 0, 0, "ROOT");
    ASSERT_EQ(SaveSnapshot(&store, file.c_str()), 0);
    std::vector<uint8_t> bytes = ReadBytes(file);
    // Header, image and the four letters make 704 bytes; the text is stored without a closing
    // zero.
    ASSERT_EQ(bytes.size(), 8u + 692u + 4u);
    EXPECT_EQ(WordAt(bytes, 0), 692);
    EXPECT_EQ(WordAt(bytes, 4), 1);
    EXPECT_EQ(WordAt(bytes, 8 + 0), 0xFFFF);        // info object type
    EXPECT_EQ(memcmp(&bytes[8 + 4], "ROOT", 4), 0); // info name
    EXPECT_EQ(WordAt(bytes, 8 + 628), 0xFFFF);      // type
    EXPECT_EQ(WordAt(bytes, 8 + 636), 0);           // child count
    EXPECT_EQ(WordAt(bytes, 8 + 668), 4);           // description length
    EXPECT_EQ(std::string(bytes.end() - 4, bytes.end()), "ROOT");
    // Nothing is left beside the snapshot.
    EXPECT_EQ(Entries(dir.path), std::vector<std::string>{"AcpiInfo.dat"});
}

TEST_F(SnapshotTest, ChildIndicesComeBetweenImageAndDescription) {
    Add(ROOT_TYPE, "ROOT", 0, 0, "ROOT");
    Add(27, "_SB_", 1, 0x11, "_SB_ scope");
    Add(ACPI_TYPE_DEVICE, "PCI0", 2, 0x12, nullptr);
    Add(ACPI_TYPE_DEVICE, "LPCB", 2, 0x13, nullptr);
    Add(ACPI_TYPE_DEVICE, "GFX0", 2, 0x14, nullptr);
    ASSERT_EQ(SaveSnapshot(&store, file.c_str()), 0);
    std::vector<uint8_t> bytes = ReadBytes(file);

    size_t sb = 8 + 692 + 4 + 4; // ROOT: image, its one child index, "ROOT"
    // Within an image the handle is at 624, the child count at 636, the record's own index at 644
    // and the description length at 668. The child indices begin right behind it, at 692.
    EXPECT_EQ(WordAt(bytes, sb + 624), 0x11);
    EXPECT_EQ(WordAt(bytes, sb + 636), 3);
    EXPECT_EQ(WordAt(bytes, sb + 644), 1);
    EXPECT_EQ(WordAt(bytes, sb + 668), 10);
    // Records are numbered in the order they were added: ROOT is 0, _SB_ is 1, and its three
    // devices are 2, 3 and 4.
    EXPECT_EQ(WordAt(bytes, sb + 692), 2);
    EXPECT_EQ(WordAt(bytes, sb + 696), 3);
    EXPECT_EQ(WordAt(bytes, sb + 700), 4);
    EXPECT_EQ(std::string(bytes.begin() + sb + 704, bytes.begin() + sb + 714), "_SB_ scope");
    // Three children without descriptions: three bare images to the end.
    EXPECT_EQ(bytes.size(), sb + 714 + 3 * 692);
    // The image of _SB_, 12 bytes of indices and 10 of text make 714, so PCI0 begins there, with
    // its parent index 648 bytes in.
    EXPECT_EQ(WordAt(bytes, sb + 714 + 648), 1); // PCI0's parent
}

TEST_F(SnapshotTest, LoadGivesTheSavedRecords) {
    Add(ROOT_TYPE, "ROOT", 0, 0, "ROOT");
    NamespaceRecord &sb = Add(27, "_SB_", 1, 0x11, nullptr);
    NamespaceRecord &dev = Add(ACPI_TYPE_DEVICE, "PCI0", 2, 0x12, "PCI0 [Device] HID:[PNP0A08]");
    // These fields go beyond what Add sets, among them an address wider than 32 bits, so the byte
    // comparison of the blocks after loading has more than type and name to check.
    dev.info.Valid = ACPI_VALID_HID | ACPI_VALID_ADR;
    dev.info.Address = 0x1234567890ull;
    memcpy(dev.info.HardwareId, "PNP0A08", 8);
    dev.info.CompatibilityIdCount = 1;
    memcpy(dev.info.CompatibilityId[0], "PNP0A03", 8);
    Add(ACPI_TYPE_INTEGER, "VAL0", 3, 0x13, "VAL0 [Integer] 0x0 | 0");
    Add(ACPI_TYPE_METHOD, "_TZ_", 1, 0x14, "_TZ_ [Method] ");
    SetComment(&sb, "not saved");
    // Enough records for a file written in several pieces, their edges
    // falling inside images and texts.
    for (int i = 0; i < 600; ++i) {
        // The text grows by 0 to 36 characters in turn, so the records do not start at regular
        // steps in the file.
        std::string text = "INTS [Integer] " + std::string(static_cast<size_t>(i % 37), 'x');
        Add(ACPI_TYPE_INTEGER, "INTS", 2, 0x100 + i, text.c_str());
    }

    ASSERT_EQ(SaveSnapshot(&store, file.c_str()), 0);
    struct Expected {
        ACPI_DEVICE_INFO info;
        ACPI_HANDLE handle;
        uint32_t type;
        int32_t parentIndex, level;
        std::vector<int32_t> children;
        std::string description;
    };
    std::vector<Expected> expected;
    for (int i = 0; i < store.count; ++i) {
        const NamespaceRecord &r = store.records[i];
        // Children and text are copied out, because the record's pointers cannot be relied on
        // after the reset below.
        expected.push_back({r.info, r.handle, r.type, r.parentIndex, r.level,
                            std::vector<int32_t>(r.children, r.children + r.childCount),
                            r.description ? r.description : ""});
    }
    ResetStore(&store);

    ASSERT_EQ(Load(), 0);
    EXPECT_EQ(loadOutput, "\n");
    // Asserted, since the loop uses the store's count to index the expected records.
    ASSERT_EQ(store.count, static_cast<int32_t>(expected.size()));
    for (int i = 0; i < store.count; ++i) {
        const NamespaceRecord &r = store.records[i];
        const Expected &e = expected[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(memcmp(&r.info, &e.info, sizeof r.info), 0);
        EXPECT_EQ(r.handle, e.handle);
        EXPECT_EQ(r.type, e.type);
        EXPECT_EQ(r.index, i);
        EXPECT_EQ(r.parentIndex, e.parentIndex);
        EXPECT_EQ(r.level, e.level);
        // An address from the process that saved would mean nothing in another, so the field has
        // to name the store being filled.
        EXPECT_EQ(r.store, &store);
        EXPECT_EQ(r.comment, nullptr); // comments are not part of a snapshot
        EXPECT_EQ(r.resourceCount, 0);
        EXPECT_EQ(r.resources, nullptr);
        EXPECT_EQ(std::vector<int32_t>(r.children, r.children + r.childCount), e.children);
        if (r.childCount > 0) {
            // A loaded child list has room for one entry more than it holds. Records without
            // children are left out of this check.
            EXPECT_EQ(r.childCapacity, r.childCount + 1);
        }
        EXPECT_EQ(r.descriptionLength, static_cast<int32_t>(e.description.size()));
        EXPECT_EQ(r.description ? std::string(r.description) : "", e.description);
    }
}

TEST_F(SnapshotTest, HeaderFaultsKeepTheirCodes) {
    EXPECT_EQ(Load(), 1); // no file
    WriteBytes(file, "", 0);
    EXPECT_EQ(Load(), 2);
    // These are the first three bytes of the right record size, 692 or 0x2B4. Being short of a
    // full word, they give the same code as an empty file.
    WriteBytes(file, "\xb4\x02\x00", 3);
    EXPECT_EQ(Load(), 2);
    // One less than the real record size, with a plausible count: the size has to match exactly.
    int32_t wrong[2] = {691, 1};
    WriteBytes(file, wrong, sizeof wrong);
    EXPECT_EQ(Load(), 3);
    EXPECT_EQ(store.count, 0);
    EXPECT_EQ(store.records, nullptr);
    EXPECT_EQ(loadOutput, "");
}

struct Damage {
    const char *what;
    size_t offset; // word to replace, or the length to cut the file to
    int32_t value;
    // Decides how offset is used: true shortens the file to that length, and value then plays no
    // part.
    bool cut;
};

TEST_F(SnapshotTest, DamagedFilesAreRefusedAndLeaveTheStoreEmpty) {
    // Offsets refer to the three records of SmallFile, with indices 0 to 2, so child index 3 and
    // record count 4 are one too many. A cut at 704 keeps the first of ROOT's two child indices
    // and loses the second. The huge counts would overflow 32 bits once multiplied by an entry
    // size: 0x7FFFFFFF times 4 is 8589934588. A parent must come before its child in the file, and
    // ROOT is its own parent.
    const Damage table[] = {
        {"record count negative", 4, -1, false},
        {"record count beyond the file", 4, 4, false},
        {"record count huge", 4, 0x7FFFFFFF, false},
        {"record count missing", 6, 0, true},
        {"file ends inside an image", 1000, 0, true},
        {"file ends inside the child indices", 704, 0, true},
        {"file ends inside a description", 2102, 0, true},
        {"child index past the records", 700, 3, false},
        {"child index negative", 704, -1, false},
        {"root's parent not itself", 8 + 648, 1, false},
        {"parent index equal to own", 712 + 648, 1, false},
        {"parent index above own", 712 + 648, 2, false},
        {"parent index past the records", 1408 + 648, 5, false},
        {"parent index negative", 1408 + 648, -1, false},
        {"child count negative", 8 + 636, -1, false},
        {"child count beyond the file", 8 + 636, 100000, false},
        {"child count huge", 8 + 636, 0x7FFFFFFF, false},
        {"description length negative", 712 + 668, -2, false},
        {"description length beyond the file", 712 + 668, 100000, false},
        {"index not the record's position", 712 + 644, 2, false},
    };
    const std::vector<uint8_t> good = SmallFile();
    ASSERT_EQ(good.size(), 2104u);
    // The unchanged file loads, so a refusal below comes from the one change made to a fresh copy
    // of it.
    ASSERT_EQ(Load(), 0);
    ResetStore(&store);

    for (const Damage &d : table) {
        SCOPED_TRACE(d.what);
        std::vector<uint8_t> bytes = good;
        if (d.cut)
            bytes.resize(d.offset);
        else
            SetWordAt(bytes, d.offset, d.value);
        WriteBytes(file, bytes.data(), bytes.size());
        EXPECT_EQ(Load(), SNAPSHOT_DAMAGED);
        EXPECT_EQ(store.count, 0);
        EXPECT_EQ(store.records, nullptr);
        EXPECT_EQ(loadOutput, "");
        ResetStore(&store);
    }
}

TEST_F(SnapshotTest, WhatAScanCanProduceIsAccepted) {
    std::vector<uint8_t> bytes = SmallFile();
    // An orphan whose level does not follow its parent's, and trailing bytes.
    SetWordAt(bytes, 1408 + 652, 3);
    bytes.push_back(0);
    WriteBytes(file, bytes.data(), bytes.size());
    ASSERT_EQ(Load(), 0);
    EXPECT_EQ(store.count, 3);
    // The level is taken as stored: this record is still a child of ROOT, whose level is 0,
    // although its own level is now 3.
    EXPECT_EQ(store.records[2].level, 3);
    EXPECT_STREQ(store.records[2].description, "BBBB");

    // An empty namespace file: no records at all.
    ResetStore(&store);
    int32_t empty[2] = {692, 0};
    WriteBytes(file, empty, sizeof empty);
    EXPECT_EQ(Load(), 0);
    EXPECT_EQ(store.count, 0);
}

TEST_F(SnapshotTest, SaveThatCannotCreateGivesOne) {
    Add(ROOT_TYPE, "ROOT", 0, 0, "ROOT");
    // The folder in this path does not exist, and the save does not create it.
    EXPECT_EQ(SaveSnapshot(&store, dir.File("missing/AcpiInfo.dat").c_str()), 1);
}

TEST_F(SnapshotTest, SaveFailingMidwayKeepsThePreviousSnapshot) {
    const std::vector<uint8_t> previous = SmallFile();

    // A store far larger than the file size the process may write.
    Add(ROOT_TYPE, "ROOT", 0, 0, "ROOT");
    // About 142,700 bytes in all: 200 records of 692 bytes plus 14 characters, and ROOT with 800
    // bytes of child indices.
    for (int i = 0; i < 200; ++i)
        Add(ACPI_TYPE_INTEGER, "INT0", 1, 0x100 + i, "INT0 [Integer]");
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit small = old;
    // Lowers just the soft limit, which the process may raise again afterwards.
    small.rlim_cur = 20000;
    // Passing the limit raises a signal that would end the test program; with the signal ignored,
    // the write fails with EFBIG instead.
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    int cause = 0;
    int rc = SaveSnapshot(&store, file.c_str(), &cause);
    // Limit and handler go back before the checks, so a failed check cannot leave them changed for
    // later tests.
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(rc, 2);
    EXPECT_EQ(cause, EFBIG);
    EXPECT_EQ(ReadBytes(file), previous);
    // The partly written new file has been removed as well.
    EXPECT_EQ(Entries(dir.path), std::vector<std::string>{"AcpiInfo.dat"});
}

// Everything below a folder, as paths relative to it, sorted.
std::vector<std::string> Tree(const std::string &folder) {
    std::vector<std::string> names;
    // The folder's path and the slash behind it are cut off, which needs a folder name without a
    // closing slash.
    for (const auto &entry : std::filesystem::recursive_directory_iterator(folder))
        names.push_back(entry.path().string().substr(folder.size() + 1));
    std::sort(names.begin(), names.end());
    return names;
}

// A save replaces what the name stands for and nothing else: a name as long
// as a folder takes, a user's file of the old temporary name beside it, a
// link (which stays, its target updated), a chain of links, a link to a
// file not made yet.
TEST_F(SnapshotTest, SaveReplacesWhatTheNameStandsForAndNothingElse) {
    struct Link {
        const char *name, *target;
    };
    struct Case {
        const char *what;
        std::string save;                // the name given to the save
        std::string written;             // the file that holds the snapshot after
        std::vector<std::string> others; // the user's files beside "real/snap.dat"
        std::vector<Link> links;
    };
    // Common Linux file systems take at most 255 bytes in a file name, so a temporary name made by
    // lengthening this one could not be created.
    const std::string longName(255, 'S');
    const Case cases[] = {
        {"name of 255 characters", longName, longName, {}, {}},
        {"user's .tmp beside it", "AcpiInfo.dat", "AcpiInfo.dat", {"AcpiInfo.dat.tmp"}, {}},
        {"link", "link.dat", "real/snap.dat", {}, {{"link.dat", "real/snap.dat"}}},
        {"chain of links",
         "a.dat",
         "real/snap.dat",
         {},
         {{"a.dat", "b.dat"}, {"b.dat", "real/snap.dat"}}},
        {"link to no file yet", "new.dat", "real/new.dat", {}, {{"new.dat", "real/new.dat"}}},
    };
    Add(ROOT_TYPE, "ROOT", 0, 0, "ROOT");
    for (const Case &c : cases) {
        TempDir folder;
        std::filesystem::create_directory(folder.File("real"));
        std::vector<std::string> kept = c.others;
        // This file is the target in the link and chain cases and a bystander in the others, where
        // it has to keep its old text.
        kept.push_back("real/snap.dat");
        std::vector<std::string> expected = {"real", c.written};
        for (const std::string &name : kept) {
            WriteText(folder.File(name), "old");
            expected.push_back(name);
        }
        for (const Link &link : c.links) {
            // In the last case the target does not exist yet, which a symbolic link permits.
            std::filesystem::create_symlink(link.target, folder.File(link.name));
            expected.push_back(link.name);
        }
        std::sort(expected.begin(), expected.end());
        // A written file that existed before is entered twice. Removing duplicates works on
        // neighbours, so the sort has to come first.
        expected.erase(std::unique(expected.begin(), expected.end()), expected.end());

        ASSERT_EQ(SaveSnapshot(&store, folder.File(c.save).c_str()), 0) << c.what;
        // The size of a snapshot with ROOT alone, against three bytes for the old text.
        EXPECT_EQ(ReadBytes(folder.File(c.written)).size(), 8u + 692u + 4u) << c.what;
        for (const std::string &name : kept)
            if (name != c.written) {
                EXPECT_EQ(ReadText(folder.File(name)), "old") << c.what;
            }
        for (const Link &link : c.links)
            EXPECT_EQ(std::filesystem::read_symlink(folder.File(link.name)), link.target) << c.what;
        EXPECT_EQ(Tree(folder.path), expected) << c.what;
    }
}

// The replaced file's permissions stay; a new file gets what a plain create gives.
TEST_F(SnapshotTest, SaveKeepsTheOldPermissions) {
    Add(ROOT_TYPE, "ROOT", 0, 0, "ROOT");
    WriteText(file, "old");
    // A plain create under the usual masks would not give 0604, so finding it after the save means
    // it was carried over.
    ASSERT_EQ(chmod(file.c_str(), 0604), 0);
    ASSERT_EQ(SaveSnapshot(&store, file.c_str()), 0);
    EXPECT_EQ(ModeOf(file), 0604u);

    // A plain create asks for 0666; the mask 027 takes away writing for the group and everything
    // for others, which leaves 0640.
    mode_t mask = umask(027);
    const std::string fresh = dir.File("fresh.dat");
    int rc = SaveSnapshot(&store, fresh.c_str());
    // Restored before the ASSERT, which could leave the function and pass the changed mask on to
    // later tests.
    umask(mask);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(ModeOf(fresh), 0640u);
}

// A name that stands for no snapshot file is refused, and what it names stays.
TEST_F(SnapshotTest, SaveRefusesWhatIsNoSnapshotFile) {
    Add(ROOT_TYPE, "ROOT", 0, 0, "ROOT");
    std::filesystem::create_directory(dir.File("folder"));
    WriteText(dir.File("folder/inside"), "old");
    // A plain open of a pipe for writing waits for a reader, so a save that tried it would hang
    // here.
    ASSERT_EQ(mkfifo(dir.File("pipe").c_str(), 0600), 0);
    // Two links that name each other lead to no file, which the system reports as ELOOP.
    std::filesystem::create_symlink("loop2", dir.File("loop1"));
    std::filesystem::create_symlink("loop1", dir.File("loop2"));
    const std::vector<std::string> before = Tree(dir.path);
    const std::pair<const char *, int> refused[] = {
        {"folder", EISDIR}, {"pipe", FILE_NOT_REGULAR}, {"loop1", ELOOP}};
    for (auto [name, why] : refused) {
        int cause = 0;
        EXPECT_EQ(SaveSnapshot(&store, dir.File(name).c_str(), &cause), 1) << name;
        EXPECT_EQ(cause, why) << name;
        // The unchanged tree also shows that a refused save leaves no temporary file behind.
        EXPECT_EQ(Tree(dir.path), before) << name;
    }
    EXPECT_EQ(ReadText(dir.File("folder/inside")), "old");
    EXPECT_TRUE(std::filesystem::is_fifo(dir.File("pipe")));
}

// In a shared folder a chain of the user's own links is kept and its target
// updated; another user's link is refused, and what it names stays.
TEST_F(SnapshotTest, SaveInASharedFolderFollowsOnlyLinksTheKernelWould) {
    // Creating links that belong to another user takes root rights.
    SKIP_UNLESS_ROOT();
    Add(ROOT_TYPE, "ROOT", 0, 0, "ROOT");
    std::filesystem::create_directory(dir.File("real"));
    WriteText(dir.File("real/snap.dat"), "old");
    MakeShared(dir.path);
    LinkOwnedBy(0, "b.dat", dir.File("a.dat"));
    LinkOwnedBy(0, "real/snap.dat", dir.File("b.dat"));
    LinkOwnedBy(OTHER_USER, "real/snap.dat", dir.File("foreign.dat"));
    // This link is the user's own, but its next step is the foreign one. A check of the first link
    // alone would let it through, so the whole chain has to be examined.
    LinkOwnedBy(0, "foreign.dat", dir.File("through.dat"));

    for (const char *name : {"foreign.dat", "through.dat"}) {
        int cause = 0;
        EXPECT_EQ(SaveSnapshot(&store, dir.File(name).c_str(), &cause), 1) << name;
        EXPECT_EQ(cause, FILE_FOREIGN_LINK) << name;
    }
    // Checked before the permitted save, which replaces this same file through a.dat and b.dat.
    EXPECT_EQ(ReadText(dir.File("real/snap.dat")), "old");
    ASSERT_EQ(SaveSnapshot(&store, dir.File("a.dat").c_str()), 0);
    EXPECT_EQ(ReadBytes(dir.File("real/snap.dat")).size(), 8u + 692u + 4u);
    EXPECT_EQ(Tree(dir.path), (std::vector<std::string>{"a.dat", "b.dat", "foreign.dat", "real",
                                                        "real/snap.dat", "through.dat"}));
    EXPECT_EQ(std::filesystem::read_symlink(dir.File("a.dat")), "b.dat");
}

// The fsync calls a save makes, by the linker's wrapping of fsync in this
// test program: what each call synced and what the snapshot's name held then.
struct SyncCall {
    bool directory;
    // Size of the synced object at the time of the call, which tells whether the whole file had
    // been written by then.
    off_t size;
    std::vector<uint8_t> targetThen;
};
std::vector<SyncCall> syncCalls;
// While this is empty no calls are recorded, so saves in other tests leave no entries.
std::string syncTarget;
bool syncFails = false; // the disk reports an error

} // namespace

// With the linker's wrap option, calls to fsync go to __wrap_fsync, and __real_fsync is the
// library's function. Both stand outside the unnamed namespace and have C linkage, because the
// linker matches them by their plain names.
extern "C" int __real_fsync(int fd);
extern "C" int __wrap_fsync(int fd) {
    if (!syncTarget.empty()) {
        struct stat info {};
        fstat(fd, &info);
        // Reading the target at this moment shows whether the rename has already taken place.
        syncCalls.push_back({S_ISDIR(info.st_mode), info.st_size, ReadBytes(syncTarget)});
    }
    // Reports the error without calling the real function, and sets errno as a failing disk would.
    if (syncFails) {
        errno = EIO;
        return -1;
    }
    return __real_fsync(fd);
}

namespace {

TEST_F(SnapshotTest, SaveSyncsTheFileBeforeTheRenameAndTheFolderAfter) {
    // SmallFile saves too, so it runs before syncTarget is set and its syncs are not counted. Its
    // 2104 bytes cannot be confused with the 704 of the save below.
    const std::vector<uint8_t> previous = SmallFile();
    Add(ROOT_TYPE, "ROOT", 0, 0, "ROOT");
    syncTarget = file;
    syncCalls.clear();
    int rc = SaveSnapshot(&store, file.c_str());
    // Cleared before the ASSERT can leave the function; otherwise later tests would go on
    // recording.
    syncTarget.clear();
    ASSERT_EQ(rc, 0);
    const std::vector<uint8_t> saved = ReadBytes(file);
    ASSERT_EQ(syncCalls.size(), 2u);
    // The content has to reach the disk before the name points to it. In the other order, a power
    // loss could leave the name on an incomplete file.
    EXPECT_FALSE(syncCalls[0].directory);
    EXPECT_EQ(syncCalls[0].size, static_cast<off_t>(saved.size())); // the whole new file
    EXPECT_EQ(syncCalls[0].targetThen, previous);                   // not yet in place
    // The rename is a change to the folder, so it takes a sync of the folder to make it last.
    EXPECT_TRUE(syncCalls[1].directory);
    EXPECT_EQ(syncCalls[1].targetThen, saved);
}

// A file the disk could not take is not moved into place.
TEST_F(SnapshotTest, SaveTheDiskCouldNotTakeKeepsThePreviousSnapshot) {
    const std::vector<uint8_t> previous = SmallFile();
    Add(ROOT_TYPE, "ROOT", 0, 0, "ROOT");
    syncFails = true;
    int rc = SaveSnapshot(&store, file.c_str());
    // Switched off before the checks, so that later saves reach the real function again.
    syncFails = false;
    // The failed sync gives the same code as a failed write and stops the save before the rename.
    EXPECT_EQ(rc, 2);
    EXPECT_EQ(ReadBytes(file), previous);
    EXPECT_EQ(Entries(dir.path), std::vector<std::string>{"AcpiInfo.dat"});
}

} // namespace
