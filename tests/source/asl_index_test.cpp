// Paths and the definitions of an ASL text, on small texts written as iasl
// writes them, with the turns its output takes.
#include "src/source/source.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// A relative path is joined to the scope, short names are filled up with underscores and letters
// become upper case. A refused path must leave the output string as it was, which its start value
// makes visible.
TEST(CanonicalPath, PadsNamesAndFollowsPrefixes) {
    struct Case {
        const char *path, *scope, *expected; // expected null: refused
    };
    // Each ^ climbs one level: ^^LPST from \_SB_.PCI0.LPCB.EC0_ drops EC0_ and LPCB and gives
    // \_SB_.PCI0.LPST. A climb from \_SB_ reaches the root, but one from the root is refused, as
    // are an empty path, a trailing dot, a name over four characters, a leading digit and a
    // hyphen.
    const Case cases[] = {
        {"\\_SB.PC00.I2C0", "\\", "\\_SB_.PC00.I2C0"},
        {"_SB_.pc00", "\\", "\\_SB_.PC00"},
        {"EC0", "\\_SB_.PCI0.LPCB", "\\_SB_.PCI0.LPCB.EC0_"},
        {"^^LPST", "\\_SB_.PCI0.LPCB.EC0_", "\\_SB_.PCI0.LPST"},
        {"^", "\\_SB_", "\\"},
        {"\\", "\\_SB_", "\\"},
        {"\\_TZ.TZ00", "\\_SB_", "\\_TZ_.TZ00"},
        {"^FOO", "\\", nullptr},
        {"", "\\", nullptr},
        {"\\_SB.", "\\", nullptr},
        {"TOOLONG", "\\", nullptr},
        {"0ABC", "\\", nullptr},
        {"A-B", "\\", nullptr},
    };
    for (const Case &c : cases) {
        std::string out = "unchanged";
        bool ok = CanonicalPath(c.path, c.scope, &out);
        EXPECT_EQ(ok, c.expected != nullptr) << c.path;
        EXPECT_EQ(out, c.expected ? c.expected : "unchanged") << c.path;
    }
}

// Lines are numbered in the comments; the index must agree with them.
const char *const kText = R"(/*
 * Disassembly header { with a brace
 */
DefinitionBlock ("", "DSDT", 2, "ORBISK", "TEST", 0x01)
{
    External (_SB_.PCI0.XTRN, MethodObj)    // not a definition
    Name (GLOB, Package (0x02)
    {
        "}", // a brace in a string and one in a comment }
        0x01
    })
    Scope (_SB)
    {
        Device (PCI0)
        {
            Method (_STA, 0, NotSerialized)  // _STA: Status
            {
                Name (LOCL, One)
                If ((LOCL == One)) { Return (0x0F) }
                Return (Zero)
            }
            Field (PCIR, ByteAcc, NoLock, Preserve)
            {
                Offset (0x40),
                IDX0,   8,
                AccessAs (BufferAcc, AttribBytes (0x10)),
                DAT0,   8
            }
            If ((GLOB == One))
            {
                Name (CNDN, One)
            }
            Else
            {
                Alias (GLOB, GLBA)
            }
            CreateDWordField (BUF0, 0x04, BDW0)
            CreateField (BUF0, 0x20, 0x08, BFL0)
        }
    }
    Scope (\_SB.PCI0)
    {
        Device (LPCB) {}
        Method (^^TOP, 0, NotSerialized)
        {
            Return (Zero)
        }
    }
    Processor (\_PR.CPU0, 0x01, 0x00000410, 0x06) {}
}
)";

TEST(IndexAslText, FindsEachDefinitionWithItsLines) {
    std::vector<AslDefinition> found = IndexAslText(kText);
    struct Expected {
        const char *keyword;
        int first, last, outerFirst, outerLast;
        const char *parent; // the path of the enclosing definition, or ""
    };
    // LPCB and TOP_ stand in a Scope, which is not a definition, so they have no parent even
    // though LPCB's path runs through PCI0. The ^^ before TOP climbs from \_SB_.PCI0 to the root.
    // An alias is listed under its second name, GLBA.
    const std::map<std::string, Expected> expected = {
        {"\\GLOB", {"Name", 7, 11, 7, 11, ""}},
        {"\\_SB_.PCI0", {"Device", 14, 39, 14, 39, ""}},
        {"\\_SB_.PCI0._STA", {"Method", 16, 21, 16, 21, "\\_SB_.PCI0"}},
        {"\\_SB_.PCI0.IDX0", {"Field", 25, 25, 22, 28, "\\_SB_.PCI0"}},
        {"\\_SB_.PCI0.DAT0", {"Field", 27, 27, 22, 28, "\\_SB_.PCI0"}},
        {"\\_SB_.PCI0.CNDN", {"Name", 31, 31, 31, 31, "\\_SB_.PCI0"}},
        {"\\_SB_.PCI0.GLBA", {"Alias", 35, 35, 35, 35, "\\_SB_.PCI0"}},
        {"\\_SB_.PCI0.BDW0", {"CreateDWordField", 37, 37, 37, 37, "\\_SB_.PCI0"}},
        {"\\_SB_.PCI0.BFL0", {"CreateField", 38, 38, 38, 38, "\\_SB_.PCI0"}},
        {"\\_SB_.PCI0.LPCB", {"Device", 43, 43, 43, 43, ""}},
        {"\\TOP_", {"Method", 44, 47, 44, 47, ""}},
        {"\\_PR_.CPU0", {"Processor", 49, 49, 49, 49, ""}},
    };
    ASSERT_EQ(found.size(), expected.size());
    for (const AslDefinition &definition : found) {
        // Looked up by path, so the order of the results is not tested. The ASSERT below stops the
        // test before row->second would read past the map's end.
        auto row = expected.find(definition.path);
        ASSERT_NE(row, expected.end()) << definition.path;
        const Expected &e = row->second;
        EXPECT_STREQ(definition.keyword, e.keyword) << definition.path;
        EXPECT_EQ(definition.fieldUnit, std::string(e.keyword) == "Field") << definition.path;
        EXPECT_EQ(definition.firstLine, e.first) << definition.path;
        EXPECT_EQ(definition.lastLine, e.last) << definition.path;
        EXPECT_EQ(definition.outerFirst, e.outerFirst) << definition.path;
        EXPECT_EQ(definition.outerLast, e.outerLast) << definition.path;
        // parent is an index into the same result, negative when there is none.
        std::string parent = definition.parent < 0 ? "" : found[definition.parent].path;
        EXPECT_EQ(parent, e.parent) << definition.path;
    }
    EXPECT_EQ(TextLines(kText, 43, 43), "        Device (LPCB) {}\n");
    // The text has 50 lines; a range that runs past them is clipped.
    EXPECT_EQ(TextLines(kText, 49, 60),
              "    Processor (\\_PR.CPU0, 0x01, 0x00000410, 0x06) {}\n}\n");
}

TEST(IndexAslText, ADamagedTextGivesWhatItCan) {
    // Cut in a method, a string and a comment: what stands before is kept.
    const char *const cuts[] = {
        "Scope (\\_SB) { Device (DEV0) { Name (_ADR, 1) Method (_STA) { If (",
        "Scope (\\_SB) { Device (DEV0) { Name (_ADR, 1) Name (STR0, \"never closed",
        "Scope (\\_SB) { Device (DEV0) { Name (_ADR, 1) /* never closed",
        "Scope (\\_SB) { Device (DEV0) { Name (_ADR, 1) }}}}}}} Name (",
    };
    for (const char *cut : cuts) {
        std::vector<AslDefinition> found = IndexAslText(cut);
        // At least two, because the test leaves open whether the piece at the cut, such as _STA in
        // the first text, is listed too.
        ASSERT_GE(found.size(), 2u) << cut;
        EXPECT_EQ(found[0].path, "\\_SB_.DEV0");
        EXPECT_EQ(found[1].path, "\\_SB_.DEV0._ADR");
    }
    EXPECT_TRUE(IndexAslText("").empty());
    // Keywords without a usable name give no definition, whatever unbalanced brackets stand around
    // them.
    EXPECT_TRUE(IndexAslText("}}}}(((( Name ( , ) Device () {").empty());
    EXPECT_EQ(TextLines("", 1, 3), "");
    // The last line comes back without a newline because the text has none there.
    EXPECT_EQ(TextLines("a\nb", 2, 9), "b");
}

} // namespace
