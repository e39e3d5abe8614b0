/*
 * Checks where a write to a file name really ends up and what is reported when it cannot be done.
 * DosWriteTarget resolves symbolic links and gives a cause, 0 for success; DosOpenWriteFile opens
 * a stream under the same rule and hands the cause back through a pointer. The fixture supplies a
 * real file for links to point at and folders of chosen mode and owner. Cases with links of
 * another user run only as root, since making such links needs it.
 */
#include "platform/os2/os2.h"
#include "console_capture.h"
#include "namespace/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace {

// Folders of each kind, with links in them to real/file.
struct FileTest : ::testing::Test {
    TempDir dir;
    // Built from dir, so it must stay declared after it: members are initialised in the order of
    // declaration.
    std::string real = dir.File("real/file");

    void SetUp() override {
        std::filesystem::create_directory(dir.File("real"));
        // Known content lets a test tell an untouched file from one that was emptied or appended
        // to.
        WriteText(real, "old");
    }
    std::string MakeFolder(const char *name, mode_t mode, uid_t owner) {
        std::string folder = dir.File(name);
        std::filesystem::create_directory(folder);
        // The mode is set by chmod because the umask would take bits away from one given at
        // creation.
        EXPECT_EQ(chmod(folder.c_str(), mode), 0);
        EXPECT_EQ(chown(folder.c_str(), owner, owner), 0);
        return folder;
    }
};

TEST_F(FileTest, LinksAreFollowedAsTheKernelsProtectedSymlinksRuleWould) {
    SKIP_UNLESS_ROOT();
    // The rule concerns folders that are both sticky and writable by everyone; there, a link is
    // followed only if the caller or the folder's owner owns it. That fits shared and theirs,
    // while open lacks the sticky bit and closed, with 01755, is writable by its owner only.
    const std::string shared = MakeFolder("shared", 01777, 0);
    const std::string theirs = MakeFolder("theirs", 01777, OTHER_USER);
    const std::string open = MakeFolder("open", 0777, 0);
    const std::string closed = MakeFolder("closed", 01755, 0);
    LinkOwnedBy(0, real, shared + "/own");
    LinkOwnedBy(OTHER_USER, real, shared + "/foreign");
    LinkOwnedBy(OTHER_USER, real, theirs + "/owners");
    LinkOwnedBy(OTHER_USER, real, open + "/foreign");
    LinkOwnedBy(OTHER_USER, real, closed + "/foreign");
    // Root's own link leads on to a foreign one, so checking the first link alone would let it
    // through.
    LinkOwnedBy(0, "foreign", shared + "/chain");
    LinkOwnedBy(0, "own", shared + "/ownChain");
    // The foreign link stands in the middle of the path folder/file, not at its end.
    LinkOwnedBy(OTHER_USER, dir.File("real"), shared + "/folder");
    // The target does not exist yet, which is no failure for a write. Its relative path is joined
    // to the link's folder and the .. is kept as it is.
    LinkOwnedBy(0, "../real/none", shared + "/new");
    LinkOwnedBy(0, "loop2", shared + "/loop1");
    LinkOwnedBy(0, "loop1", shared + "/loop2");

    struct Case {
        std::string name;
        // Either 0, an errno value or FILE_FOREIGN_LINK; target is compared only when this is 0.
        int cause;
        std::string target;
    };
    const Case cases[] = {
        {shared + "/own", 0, real},
        {shared + "/foreign", FILE_FOREIGN_LINK, ""},
        {theirs + "/owners", 0, real},
        {open + "/foreign", 0, real},
        {closed + "/foreign", 0, real},
        {shared + "/chain", FILE_FOREIGN_LINK, ""},
        {shared + "/ownChain", 0, real},
        {shared + "/folder/file", FILE_FOREIGN_LINK, ""},
        {shared + "/new", 0, shared + "/../real/none"},
        {shared + "/loop1", ELOOP, ""},
        {shared + "/none/file", ENOENT, ""},
        {real + "/file", ENOTDIR, ""},
        {shared + "/", EISDIR, ""},
        {real, 0, real},
    };
    for (const Case &c : cases) {
        std::string target;
        EXPECT_EQ(DosWriteTarget(c.name.c_str(), &target), c.cause) << c.name;
        if (c.cause == 0) {
            EXPECT_EQ(target, c.target) << c.name;
        }
    }
    EXPECT_STREQ(DosFileCauseText(FILE_FOREIGN_LINK),
                 "another user's symbolic link in a shared folder is not followed");
    EXPECT_STREQ(DosFileCauseText(ENOENT), strerror(ENOENT));
}

TEST_F(FileTest, WriteFilesReplaceOrAppendThroughTheRule) {
    const std::string name = dir.File("log");
    int cause = 0;
    for (const char *step : {"w:one\n", "a:two\n", "w:three\n", "a:four\n"}) {
        // The letter before the colon picks the mode and step + 2 is the text after it. The second
        // w drops one and two, so three and four remain.
        FILE *file = DosOpenWriteFile(name.c_str(), step[0] == 'a' ? "a" : "w", &cause);
        ASSERT_NE(file, nullptr) << step;
        fputs(step + 2, file);
        EXPECT_EQ(fclose(file), 0);
    }
    EXPECT_EQ(ReadText(name), "three\nfour\n");

    EXPECT_EQ(DosOpenWriteFile(dir.File("none/log").c_str(), "w", &cause), nullptr);
    EXPECT_EQ(cause, ENOENT);

    if (geteuid() != 0) return; // the rest needs another user's link
    // The test's own directory becomes a shared folder, which puts the links made in it under the
    // rule.
    MakeShared(dir.path);
    LinkOwnedBy(0, real, dir.File("own"));
    LinkOwnedBy(OTHER_USER, real, dir.File("foreign"));
    EXPECT_EQ(DosOpenWriteFile(dir.File("foreign").c_str(), "w", &cause), nullptr);
    EXPECT_EQ(cause, FILE_FOREIGN_LINK);
    // The refusal has to come before an open with w, which would have emptied the file.
    EXPECT_EQ(ReadText(real), "old");
    FILE *file = DosOpenWriteFile(dir.File("own").c_str(), "a", &cause);
    ASSERT_NE(file, nullptr);
    fputs(" and new", file);
    EXPECT_EQ(fclose(file), 0);
    EXPECT_EQ(ReadText(real), "old and new");
    // The text went through the link to its target, and the link was not replaced by a plain file.
    EXPECT_TRUE(std::filesystem::is_symlink(dir.File("own")));
}

// Every failure of a full disk: flushes, later writes, the close. One line.
TEST_F(FileTest, AFullDiskIsSaidOncePerFile) {
    int cause = 0;
    StartConsoleCapture();
    FILE *file = DosOpenWriteFile("/dev/full", "w", &cause);
    ASSERT_NE(file, nullptr);
    fputs("first line\n", file);
    // The short text only fills the stream's buffer, so the failure first shows at the flush.
    EXPECT_EQ(fflush(file), EOF);
    EXPECT_EQ(errno, ENOSPC);
    // Large enough to outgrow an ordinary stdio buffer, so a write is tried before the close too,
    // yet it adds no message.
    std::string large(20000, 'x');
    fputs(large.c_str(), file);
    fputs("last line\n", file);
    EXPECT_EQ(fclose(file), EOF);
    // Opening the same name again counts as a new file with a line of its own, hence two lines in
    // all.
    FILE *again = DosOpenWriteFile("/dev/full", "a", &cause);
    ASSERT_NE(again, nullptr);
    fputs("another file\n", again);
    EXPECT_EQ(fclose(again), EOF);
    EXPECT_EQ(TakeConsoleCapture(), "Cannot write /dev/full: No space left on device\n"
                                    "Cannot write /dev/full: No space left on device\n");
}

} // namespace
