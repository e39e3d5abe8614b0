// Argument lines in ASL notation: what they build, what reaches a method,
// and every mistake told at its column with nothing built.
#include "inspect/inspect_fixture.h"

#include <gtest/gtest.h>

using namespace inspect_test;

namespace {

// Checks ArgumentList::Parse from both sides, with lines that must build objects and lines that
// must be refused. The first test writes the parsed arguments back as text, the second moves a
// parsed list and passes it through a fixture method, and the third reads the error and its column
// after each refusal. The first and third walk tables with a new ArgumentList for each row; only
// the second needs an installed machine.
TEST(ArgumentLine, LinesBuildTheirObjects) {
    // The rows fix these rules: keywords may be written in other cases (zero, ONE, buffer), a
    // Buffer size above the listed bytes is filled up with zeros, a string in a Buffer brings its
    // NUL ("ab" gives 3 bytes), and a comma may follow the last element. ToUUID reverses the bytes
    // of the first three groups, so 3e5b41c6 becomes C6 41 5B 3E, and keeps the last two in order.
    const struct {
        const char *line;
        uint32_t count;
        const char *text; // the arguments written back
    } cases[] = {
        {"", 0, ""},
        {"   ", 0, ""},
        {"ToUUID (\"3e5b41c6-eb1d-4260-9d15-c71fbadae414\"), 1, 0, Package () {}", 4,
         "Buffer (0x10) { 0xC6, 0x41, 0x5B, 0x3E, 0x1D, 0xEB, 0x60, 0x42, 0x9D, 0x15, 0xC7, "
         "0x1F, 0xBA, 0xDA, 0xE4, 0x14 }, 0x01, 0x00, Package (0x00) {}"},
        {"0x1f,18446744073709551615,Ones,zero,ONE", 5,
         "0x1F, 0xFFFFFFFFFFFFFFFF, 0xFFFFFFFFFFFFFFFF, 0x00, 0x01"},
        {"\"a\\\"b\\x41\\n\", \"\"", 2, "\"a\\\"bA\\n\", \"\""},
        {"Buffer (4) {1, 2}, Buffer () {\"ab\"}, Buffer () {}, buffer(){0xff,}", 4,
         "Buffer (0x04) { 0x01, 0x02, 0x00, 0x00 }, Buffer (0x03) { 0x61, 0x62, 0x00 }, "
         "Buffer (0x00) {}, Buffer (0x01) { 0xFF }"},
        {"Package (2) { Package () { 1, \"x\", }, Buffer () { 0x10 } }", 1,
         "Package (0x02) { Package (0x02) { 0x01, \"x\" }, Buffer (0x01) { 0x10 } }"},
        {"1, 2, 3, 4, 5, 6, 7", 7, "0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07"},
    };
    for (const auto &c : cases) {
        ArgumentList arguments;
        ASSERT_TRUE(arguments.Parse(c.line)) << c.line << ": " << arguments.Error();
        EXPECT_EQ(arguments.Count(), c.count) << c.line;
        // List() is dereferenced for blank lines too, so it has to give a list with Count 0 there,
        // not null.
        EXPECT_EQ(arguments.List()->Count, c.count) << c.line;
        EXPECT_EQ(arguments.Text(), c.text) << c.line;
    }
}

// Four arguments through a _DSM that hands them back: the library gets them whole.
TEST(ArgumentLine, ArgumentsReachTheMethod) {
    ASSERT_TRUE(InstallFixture("inspect_values"));
    ArgumentList arguments;
    ASSERT_TRUE(arguments.Parse("ToUUID (\"3e5b41c6-eb1d-4260-9d15-c71fbadae414\"), 2, 0x10, "
                                "Package () { \"name\", Buffer (3) { 7 }, Package () { 5 } }"));
    // Evaluating from the moved-to list shows that its strings, bytes and nested elements can
    // still be reached after the move.
    ArgumentList moved = std::move(arguments);
    WholeResult result = Evaluate("\\_SB.PCI0.I2C0._DSM", moved.List());
    ASSERT_NE(result.Object(), nullptr) << StatusText(result.status);
    // The method returns its arguments as one package of four; Buffer (3) { 7 } arrives with its
    // two zero bytes filled in.
    EXPECT_EQ(WriteAslObject(*result.Object(), 0, ASL_ONE_LINE),
              "Package (0x04) { Buffer (0x10) { 0xC6, 0x41, 0x5B, 0x3E, 0x1D, 0xEB, 0x60, 0x42, "
              "0x9D, 0x15, 0xC7, 0x1F, 0xBA, 0xDA, 0xE4, 0x14 }, 0x02, 0x10, Package (0x03) { "
              "\"name\", Buffer (0x03) { 0x07, 0x00, 0x00 }, Package (0x01) { 0x05 } } }");
    kovra::Install(nullptr);
}

TEST(ArgumentLine, MistakesAreToldAtTheirColumn) {
    // Each opening is 12 characters, so 32 of them take 384 and the 33rd, the first one too deep,
    // starts at column 385.
    std::string deep;
    for (int i = 0; i < 33; ++i)
        deep += "Package () {";
    const struct {
        // A std::string, unlike the table above, because the last row is built at run time.
        std::string line;
        // Counted from 1. The eighth argument is told where it starts, at 7 * 3 + 1 = 22; a
        // missing argument or closing brace one past the line's end; a list that does not match
        // its declared size just after the opening brace.
        int column;
        const char *error;
    } cases[] = {
        {"1, 2, 3, 4, 5, 6, 7, 8", 22, "more than seven arguments (a method takes Arg0 to Arg6)"},
        {"1,", 3, "an argument is missing after the last ','"},
        {"1 2", 3, "expected ',' between arguments before '2'"},
        {"\"abc", 1, "the string has no closing '\"'"},
        {"\"a\\qb\"", 3, "unknown escape '\\q' in a string"},
        {"\"a\\x00\"", 3, "a string cannot hold a NUL character"},
        {"0x", 1, "'0x' without hexadecimal digits"},
        {"0x12345678901234567", 1, "the number does not fit in 64 bits"},
        {"18446744073709551616", 1, "the number does not fit in 64 bits"},
        {"012", 1, "a number with a leading 0 is octal in ASL: write it without the 0 or as 0x..."},
        {"12ab", 3, "'a' does not belong to a number"},
        {"-1", 1, "an ASL integer has no sign"},
        {"Foo", 1, "'Foo' is not an argument here (a number, a string, Buffer, Package or ToUUID)"},
        {"1, ;", 4, "expected a number, a string, Buffer, Package or ToUUID, not ';'"},
        {"Buffer { 1 }", 8, "expected '(' before '{'"},
        {"Buffer (2) { 1, 2, 3 }", 13, "Buffer (2) lists 3 bytes"},
        {"Buffer () { 256 }", 13, "a byte is 0 to 0xFF, not 0x0100"},
        {"Buffer () { 1 2 }", 15, "expected ',' or '}' in the byte list before '2'"},
        {"Buffer () { 1", 14, "expected ',' or '}' in the byte list at the end of the line"},
        {"Buffer (0x100001) {}", 9, "a buffer argument of more than 1048576 bytes"},
        {"ToUUID (\"3e5b41c6-eb1d-4260-9d15\")", 9,
         "ToUUID needs a UUID such as \"3e5b41c6-eb1d-4260-9d15-c71fbadae414\""},
        {"ToUUID (1)", 9, "ToUUID takes a string before '1'"},
        {"Package (3) { 1 }", 14,
         "Package (3) lists 1 elements: an argument has no room for elements left unset"},
        {"Package () { 1, , 2 }", 17,
         "expected a number, a string, Buffer, Package or ToUUID, not ','"},
        {"Package () { 1", 15, "expected ',' or '}' in the package at the end of the line"},
        {deep, 385, "packages nest deeper than 32"},
    };
    for (const auto &c : cases) {
        ArgumentList arguments;
        ASSERT_TRUE(arguments.Parse("1, \"kept\"")); // a right line first: nothing of it stays
        EXPECT_FALSE(arguments.Parse(c.line)) << c.line;
        EXPECT_EQ(arguments.Column(), c.column) << c.line;
        EXPECT_EQ(arguments.Error(), c.error) << c.line;
        EXPECT_EQ(arguments.Count(), 0u) << c.line;
        // The list itself is still there after a refusal; its element pointer is null.
        EXPECT_EQ(arguments.List()->Pointer, nullptr) << c.line;
        EXPECT_EQ(arguments.Text(), "") << c.line;
    }
}

} // namespace
