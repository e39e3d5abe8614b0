// ParseObject, RenderObjects and HexDump on hand-made objects and on result
// areas that the library filled.
#include "eval_fixture.h"

#include <cstdlib>

namespace {

ACPI_OBJECT Int(uint64_t value) {
    ACPI_OBJECT o{};
    o.Integer.Type = ACPI_TYPE_INTEGER;
    o.Integer.Value = value;
    return o;
}
// Changes nothing but the type of an Integer object. This works because the object is a union
// whose members start with the type, so the value stays readable through the Integer member.
ACPI_OBJECT Any(uint64_t value) {
    ACPI_OBJECT o = Int(value);
    o.Type = ACPI_TYPE_ANY;
    return o;
}
// The object borrows the characters, so the string must outlive it. Length leaves out the end
// zero, as in the areas that the library fills.
ACPI_OBJECT Str(const char *s) {
    ACPI_OBJECT o{};
    o.String.Type = ACPI_TYPE_STRING;
    o.String.Length = static_cast<uint32_t>(strlen(s));
    o.String.Pointer = const_cast<char *>(s);
    return o;
}
ACPI_OBJECT Buf(uint8_t *bytes, uint32_t length) {
    ACPI_OBJECT o{};
    o.Buffer.Type = ACPI_TYPE_BUFFER;
    o.Buffer.Length = length;
    o.Buffer.Pointer = bytes;
    return o;
}
// Borrows the element array, which must stay in place while the object is in use. The elements may
// lie anywhere, unlike in a library result, where they follow the package head.
ACPI_OBJECT Pkg(ACPI_OBJECT *elements, uint32_t count) {
    ACPI_OBJECT o{};
    o.Package.Type = ACPI_TYPE_PACKAGE;
    o.Package.Count = count;
    o.Package.Elements = elements;
    return o;
}
ACPI_OBJECT Proc(uint32_t id, uint32_t address, uint32_t length) {
    ACPI_OBJECT o{};
    o.Processor.Type = ACPI_TYPE_PROCESSOR;
    o.Processor.ProcId = id;
    o.Processor.PblkAddress = address;
    o.Processor.PblkLength = length;
    return o;
}

using Render = EvalTest;

// Renders into an area full of 'Z', so text without an end zero would show up as trailing filler.
// room is what RenderObjects is told and may be far smaller than the real 4096 bytes. The two
// zeros are the nesting level and the number shown for the first object.
std::string Text(ACPI_OBJECT *objects, int count, int room = 4096, int *nested = nullptr) {
    std::vector<char> area(4096, 'Z');
    EXPECT_EQ(RenderObjects(objects, count, area.data(), room, 0, 0, nested), 0);
    return area.data();
}

// The result is no plain success flag. CONVERT_INT32 gives 0 once the value is stored,
// CONVERT_INT64 gives 1 although it stored both halves, and 1 also comes back when the room is too
// small or there are no codes. A type that does not suit the code gives 2.
TEST_F(Render, ParseObjectConvertsIntegersByCode) {
    ACPI_OBJECT wide = Int(0x0000000100000002ull);
    uint32_t out[3] = {0xAAAA, 0xAAAA, 0xAAAA};
    int codes7[] = {CONVERT_INT64};
    // The 8 bytes of room take both halves, low half first, and the third word must keep its
    // filler.
    EXPECT_EQ(ParseObject(&wide, out, 8, codes7, 1), 1);
    EXPECT_EQ(out[0], 2u);
    EXPECT_EQ(out[1], 1u);
    EXPECT_EQ(out[2], 0xAAAAu);

    int codes0[] = {CONVERT_INT32};
    int codes8[] = {CONVERT_INT32_KEEP};
    out[0] = 0;
    // The 32-bit code stores the low half and drops the high one without reporting it.
    EXPECT_EQ(ParseObject(&wide, out, 4, codes0, 1), 0);
    EXPECT_EQ(out[0], 2u);
    EXPECT_EQ(ParseObject(&wide, out, 4, codes8, 1), 1);
    // No room for the value: nothing stored, the result code stays.
    out[0] = 0xAAAA;
    EXPECT_EQ(ParseObject(&wide, out, 3, codes0, 1), 1);
    EXPECT_EQ(out[0], 0xAAAAu);
    EXPECT_EQ(ParseObject(&wide, out, 4, codes0, 0), 1);

    // A reference reads as an integer, never as a string.
    ACPI_OBJECT ref = Any(0x1234);
    EXPECT_EQ(ParseObject(&ref, out, 4, codes0, 1), 0);
    EXPECT_EQ(out[0], 0x1234u);
    char chars[8] = "xxxxxxx";
    int codes4[] = {CONVERT_STRING_IN_PLACE};
    EXPECT_EQ(ParseObject(&ref, chars, 8, codes4, 1), 2);
    EXPECT_STREQ(chars, "xxxxxxx");

    ACPI_OBJECT cpu = Proc(1, 0x810, 6);
    EXPECT_EQ(ParseObject(&cpu, out, 4, codes0, 1), 2);
}

TEST_F(Render, ParseObjectCopiesStrings) {
    ACPI_OBJECT abc = Str("ABC");
    char two[4] = {'x', 'x', 'x', 'x'};
    int codes4[] = {CONVERT_STRING_IN_PLACE};
    // Room for two bytes keeps one character and the end zero; the third byte must stay untouched.
    EXPECT_EQ(ParseObject(&abc, two, 2, codes4, 1), 0);
    EXPECT_EQ(two[0], 'A');
    EXPECT_EQ(two[1], 0);
    EXPECT_EQ(two[2], 'x');

    char *copy = nullptr;
    int codes5[] = {CONVERT_STRING_COPY};
    // This code stores a pointer to a new copy in the caller's variable instead of characters. The
    // caller owns the copy and releases it with free.
    EXPECT_EQ(ParseObject(&abc, &copy, STRING_REFERENCE_SIZE, codes5, 1), 0);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "ABC");
    EXPECT_NE(copy, abc.String.Pointer);
    free(copy);

    // Strings of a package join: the next starts on the last one's zero.
    ACPI_OBJECT parts[] = {Str("AB"), Str("CD"), Int(7)};
    ACPI_OBJECT package = Pkg(parts, 3);
    char joined[8];
    memset(joined, 'x', sizeof joined);
    // Two codes for three elements: the trailing Integer is not converted. "AB" fills bytes 0 to 2
    // and "CD" starts at byte 2, on the zero, which gives "ABCD".
    int codes44[] = {CONVERT_STRING_IN_PLACE, CONVERT_STRING_IN_PLACE};
    EXPECT_EQ(ParseObject(&package, joined, 8, codes44, 2), 0);
    EXPECT_STREQ(joined, "ABCD");
}

TEST_F(Render, ParseObjectWalksPackagesAndBuffers) {
    int codes00[] = {CONVERT_INT32, CONVERT_INT32};
    uint32_t out[3] = {0xAAAA, 0xAAAA, 0xAAAA};

    uint8_t bytes[] = {1, 2, 3, 4, 5};
    // The Integer ends up in the first word, so a buffer inside a package does not take up an
    // output place.
    ACPI_OBJECT mixed[] = {Buf(bytes, 5), Int(9)};
    ACPI_OBJECT package = Pkg(mixed, 2);
    EXPECT_EQ(ParseObject(&package, out, 8, codes00, 2), 0); // the Integer came last
    EXPECT_EQ(out[0], 9u);

    ACPI_OBJECT three[] = {Int(1), Int(2), Int(3)};
    ACPI_OBJECT package3 = Pkg(three, 3);
    out[0] = out[1] = out[2] = 0xAAAA;
    // The number of codes ends the conversion, not the room: 12 bytes would hold the third
    // element, but there are two codes.
    EXPECT_EQ(ParseObject(&package3, out, 12, codes00, 2), 0);
    EXPECT_EQ(out[0], 1u);
    EXPECT_EQ(out[1], 2u);
    EXPECT_EQ(out[2], 0xAAAAu);

    ACPI_OBJECT empty = Pkg(three, 0);
    // An empty package stores nothing and returns 1, the same result as too little room.
    EXPECT_EQ(ParseObject(&empty, out, 12, codes00, 2), 1);

    // A package directly inside a package is not converted. It is reported on the console and the
    // result stays 1.
    ACPI_OBJECT inner[] = {Int(1)};
    ACPI_OBJECT nested[] = {Pkg(inner, 1)};
    ACPI_OBJECT outer = Pkg(nested, 1);
    Capture();
    EXPECT_EQ(ParseObject(&outer, out, 12, codes00, 1), 1);
    EXPECT_EQ(Captured(), "Error: todo ACPI_TYPE_PACKAGE ->ACPI_TYPE_PACKAGE in "
                          "ParseObject(ACPI_OBJECT*,char*,int,int*,int)\n");

    // Buffers read as words, low byte first; missing bytes are zero.
    ACPI_OBJECT buffer = Buf(bytes, 5);
    int codes07[] = {CONVERT_INT32, CONVERT_INT64};
    out[0] = out[1] = out[2] = 0xAAAA;
    EXPECT_EQ(ParseObject(&buffer, out, 12, codes07, 2), 0);
    EXPECT_EQ(out[0], 0x04030201u);
    EXPECT_EQ(out[1], 0x5u);
    EXPECT_EQ(out[2], 0xAAAAu); // no third word to store
}

// The high half appears as soon as it is not zero, even when the low half is, as in
// 0xFFFFFFFF00000000. Hex comes first, then both halves as signed 32-bit numbers. A null area
// selects the console form, an area the text form.
TEST_F(Render, IntegersInBothForms) {
    struct Case {
        ACPI_OBJECT object;
        const char *console;
        const char *text;
    } cases[] = {
        {Int(5), "[0] Int: 0x5 | 5\n", "[0] Int (0x5 | 5)\n"},
        {Int(0x80000000u), "[0] Int: 0x80000000 | -2147483648\n",
         "[0] Int (0x80000000 | -2147483648)\n"},
        {Int(0x0000000100000002ull), "[0] Int: 0x1 0x2 | 1 2\n", "[0] Int (0x1 0x2 | 1 2)\n"},
        {Int(0xFFFFFFFF00000000ull), "[0] Int: 0xffffffff 0x0 | -1 0\n",
         "[0] Int (0xffffffff 0x0 | -1 0)\n"},
        {Any(0x2A), "[0] ANY: 0x2a | 42\n", "[0] ANY (0x2a | 42)\n"},
        {Any(0x300000004ull), "[0] ANY: 0x3 0x4 | 3 4\n", "[0] ANY (0x3 0x4 | 3 4)\n"},
    };
    for (auto &c : cases) {
        Capture();
        EXPECT_EQ(RenderObjects(&c.object, 1, nullptr, 0, 0, 0, nullptr), 0);
        EXPECT_EQ(Captured(), c.console);
        EXPECT_EQ(Text(&c.object, 1), c.text);
    }
}

TEST_F(Render, StringsBuffersProcessorsAndUnknownTypes) {
    ACPI_OBJECT abc = Str("abc");
    uint8_t bytes[] = {0x01, 0x02, 0xFF};
    ACPI_OBJECT buffer = Buf(bytes, 3);
    ACPI_OBJECT unknown{};
    // Thermal zone is a valid type that the renderer has no form for, so it falls to the line with
    // the bare type number, 13 in decimal.
    unknown.Type = ACPI_TYPE_THERMAL;

    Capture();
    RenderObjects(&abc, 1, nullptr, 0, 0, 0, nullptr);
    RenderObjects(&buffer, 1, nullptr, 0, 0, 0, nullptr);
    RenderObjects(&unknown, 1, nullptr, 0, 0, 0, nullptr);
    EXPECT_EQ(Captured(), "[0] value: 0x3 abc\n"
                          "[0] buffer: 01 02 ff \n"
                          "[0] Unknown 13\n");
    EXPECT_EQ(Text(&abc, 1), "[0] Str (abc)\n");
    EXPECT_EQ(Text(&buffer, 1), "[0] Buf: 01 02 ff \n");
    EXPECT_EQ(Text(&unknown, 1), "[0] Unknown 13\n");

    ACPI_OBJECT cpu = Proc(1, 0x810, 6);
    // Rendering a processor has a side effect on the store: the flag is set when the processor has
    // a usable register block. An address of 0x810 with length 6 sets it; a zero address or a
    // length of 3 leaves it at 0.
    TheStore().throttlingCapable = 0;
    Capture();
    RenderObjects(&cpu, 1, nullptr, 0, 0, 3, nullptr);
    EXPECT_EQ(Captured(), "Processor:\n"
                          "[3] Type:       0xc\n"
                          "[3] ProcId:     0x1\n"
                          "[3] P_BLK:      0x810\n"
                          "[3] P_BLK len:  0x6\n");
    EXPECT_EQ(TheStore().throttlingCapable, 1);
    // The text form of a processor is one line with neither a number in brackets nor a newline at
    // its end.
    EXPECT_EQ(Text(&cpu, 1), "Processor: Type:0xc ProcId:0x1 P_BLK:0x810 P_BLKlen:0x6");

    ACPI_OBJECT noBlock = Proc(2, 0, 0);
    TheStore().throttlingCapable = 0;
    EXPECT_EQ(Text(&noBlock, 1), "Processor: Type:0xc ProcId:0x2 P_BLK:0x0 P_BLKlen:0x0");
    EXPECT_EQ(TheStore().throttlingCapable, 0);
    ACPI_OBJECT shortBlock = Proc(2, 0x810, 3);
    Text(&shortBlock, 1);
    EXPECT_EQ(TheStore().throttlingCapable, 0);
}

// The limit applies to one string and not to the area, which has room for 4096. At 1008 characters
// the entire line disappears, number and brackets included; the string is not shortened. The
// console form has no such limit and shows the length as 0x3f0.
TEST_F(Render, TextFormLeavesOutStringsOf1008CharactersOrMore) {
    std::string longest(1007, 'a');
    std::string tooLong(1008, 'b');
    ACPI_OBJECT fits = Str(longest.c_str());
    ACPI_OBJECT dropped = Str(tooLong.c_str());
    EXPECT_EQ(Text(&fits, 1), "[0] Str (" + longest + ")\n");
    EXPECT_EQ(Text(&dropped, 1), "");
    Capture();
    RenderObjects(&dropped, 1, nullptr, 0, 0, 0, nullptr);
    EXPECT_EQ(Captured(), "[0] value: 0x3f0 " + tooLong + "\n");
}

// A level adds three blanks of indent, and numbering starts again at 0 inside a nested package.
// The counter reports elements at all depths below the object passed in: three outer ones and two
// inner ones make 5.
TEST_F(Render, NestedPackagesIndentAndCount) {
    ACPI_OBJECT inner[] = {Int(7), Str("x")};
    ACPI_OBJECT elements[] = {Int(1), Pkg(inner, 2), Int(2)};
    ACPI_OBJECT package = Pkg(elements, 3);
    std::string expected = "[0] Package elements: 0x3 addr:" + Addr(elements) +
                           "\n"
                           "   [0] Int (0x1 | 1)\n"
                           "   [1] Package elements: 0x2 addr:" +
                           Addr(inner) +
                           "\n"
                           "      [0] Int (0x7 | 7)\n"
                           "      [1] Str (x)\n"
                           "   [2] Int (0x2 | 2)\n";
    int nested = 0;
    EXPECT_EQ(Text(&package, 1, 4096, &nested), expected);
    EXPECT_EQ(nested, 5);

    // The console text is derived from the text form by swapping the value parts. Heads and
    // addresses need no change, because both forms print the address of the same local arrays.
    std::string console = expected;
    for (auto [from, to] : {std::pair<std::string, std::string>{"Int (0x1 | 1)", "Int: 0x1 | 1"},
                            {"Int (0x7 | 7)", "Int: 0x7 | 7"},
                            {"Str (x)", "value: 0x1 x"},
                            {"Int (0x2 | 2)", "Int: 0x2 | 2"}})
        console.replace(console.find(from), from.size(), to);
    Capture();
    RenderObjects(&package, 1, nullptr, 0, 0, 0, nullptr);
    EXPECT_EQ(Captured(), console);
}

TEST_F(Render, PackagesDeeperThanTenLevelsShowHeadsDownToLevelTen) {
    // Twelve packages, each holding the next; the innermost holds an Integer.
    ACPI_OBJECT chain[13];
    chain[12] = Int(1);
    for (int i = 11; i >= 0; --i)
        chain[i] = Pkg(&chain[i + 1], 1);
    std::string expected;
    // Levels 0 to 10 give eleven heads. The package at level 11 and the Integer inside it leave no
    // line, yet the call as a whole still succeeds.
    for (int level = 0; level <= 10; ++level)
        expected += std::string(3 * level, ' ') +
                    "[0] Package elements: 0x1 addr:" + Addr(&chain[level + 1]) + "\n";
    int nested = 0;
    EXPECT_EQ(Text(chain, 1, 4096, &nested), expected);
    // Each of the eleven packages shown counts its single element, so the one at level 11 is
    // counted although it is not shown.
    EXPECT_EQ(nested, 11);

    std::vector<char> area(16, 'Z');
    area[0] = 'Q';
    // Starting directly at level 11 fails with -1, where the same depth reached from inside a
    // package was skipped quietly.
    EXPECT_EQ(RenderObjects(chain, 1, area.data(), 16, 11, 0, nullptr), -1);
    EXPECT_EQ(area[0], 'Q'); // nothing written, not even cleared
}

TEST_F(Render, SmallRoomDropsWholePiecesAndKeepsShorterOnes) {
    ACPI_OBJECT elements[] = {Str("a rather long string"), Int(1)};
    ACPI_OBJECT package = Pkg(elements, 2);
    std::string head = "[0] Package elements: 0x2 addr:" + Addr(elements) + "\n";
    std::string intLine = "   [1] Int (0x1 | 1)\n";
    // The extra 1 is for the end zero. After the head 22 bytes are left: the string line needs 34
    // characters and is dropped, the Integer line needs 21 and still goes in, although it comes
    // later.
    int room = static_cast<int>(head.size() + intLine.size()) + 1;
    EXPECT_EQ(Text(&package, 1, room), head + intLine);
    // One byte less: the Integer line is dropped too, the head stays.
    EXPECT_EQ(Text(&package, 1, room - 1), head);
    // Even when no piece fits, the text must be ended, or the filler would show.
    EXPECT_EQ(Text(&package, 1, 5), "");

    // Head, number and newline are separate pieces. Room 13 is 9 for the head, 3 for "ab " and 1
    // for the zero, so "cd " and the newline are lost.
    uint8_t bytes[] = {0xAB, 0xCD};
    ACPI_OBJECT buffer = Buf(bytes, 2);
    // "[0] Buf: " is 9 characters: with room 13 the head and one byte fit.
    EXPECT_EQ(Text(&buffer, 1, 13), "[0] Buf: ab ");
    // Room 4: the head is dropped, yet the first byte still fits.
    EXPECT_EQ(Text(&buffer, 1, 4), "ab ");
}

// Result areas that the library filled: the slot count comes from the length.
TEST_F(Render, ResultAreasRenderTheResultObjectOnly) {
    ACPI_HANDLE pkg = m->AddPackage(0, "PKG0", {kovra::Value::Int(1), kovra::Value::Int(2)});
    ACPI_HANDLE str = m->AddString(0, "STR0", "a string longer than fifteen characters");
    ACPI_HANDLE buf = m->AddBuffer(0, "BUF0", std::vector<uint8_t>(40, 0x11));
    ACPI_HANDLE mix = m->AddPackage(
        0, "MIX0", {kovra::Value::Str("inner string of some length"), kovra::Value::Int(3)});

    struct Case {
        ACPI_HANDLE handle;
        // Lengths are the 16-byte object plus its data: 40 for the string with its zero, 40 for
        // the buffer, and for the last case two element objects and a 28-byte string.
        uint32_t length;
    } cases[] = {{pkg, 48}, {str, 16 + 40}, {buf, 16 + 40}, {mix, 48 + 28}};
    for (auto &c : cases) {
        ACPI_OBJECT area[256];
        ACPI_BUFFER buffer{sizeof area, area};
        ASSERT_EQ(AcpiEvaluateObject(c.handle, nullptr, nullptr, &buffer), AE_OK);
        ASSERT_EQ(buffer.Length, c.length);
        // A count taken from the length also covers slots that hold elements or raw characters: 56
        // / 16 gives 3 for the string, though the area has one object. Rendering with this count
        // must match rendering with 1, or data would be read as objects.
        int count = static_cast<int>(buffer.Length / 16);
        ASSERT_GT(count, 1);
        std::string alone = Text(area, 1);
        EXPECT_EQ(Text(area, count), alone);
        Capture();
        RenderObjects(area, 1, nullptr, 0, 0, 0, nullptr);
        std::string aloneConsole = Captured();
        Capture();
        RenderObjects(area, count, nullptr, 0, 0, 0, nullptr);
        EXPECT_EQ(Captured(), aloneConsole);
    }
    // Independent objects side by side are all rendered.
    ACPI_OBJECT two[] = {Int(1), Int(2)};
    EXPECT_EQ(Text(two, 2), "[0] Int (0x1 | 1)\n[1] Int (0x2 | 2)\n");
}

// The dump fills its last row: asked for 20 bytes it shows 32, so the area behind the pointer must
// reach to the end of a 16-byte row. Row labels are offsets in hex.
TEST_F(Render, HexDumpRowsShowSixteenColumns) {
    uint8_t area[32];
    for (int i = 0; i < 32; ++i)
        area[i] = static_cast<uint8_t>(0x41 + i);
    // The three special cases of the character column: a blank and a zero are shown as dots, while
    // 0xFF is passed through unchanged.
    area[1] = 0x20;
    area[2] = 0x00;
    area[3] = 0xFF;
    FILE *stream = tmpfile();
    HexDump(stream, area, 20);
    fflush(stream);
    rewind(stream);
    char text[1024] = {0};
    size_t got = fread(text, 1, sizeof text - 1, stream);
    fclose(stream);
    std::string expected = "Size 20 bytes\n"
                           "     0  1  2  3  4  5  6  7  8  9  a  b  c  d  e  f\n"
                           "0 41 20 00 ff 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50  A..";
    // Added separately because a hex escape takes in the hex digits after it: followed directly by
    // "EF" it would no longer mean the single byte 0xFF.
    expected += '\xff';
    expected += "EFGHIJKLMNOP\n"
                "10 51 52 53 54 55 56 57 58 59 5a 5b 5c 5d 5e 5f 60  QRSTUVWXYZ[\\]^_`\n";
    EXPECT_EQ(std::string(text, got), expected);
}

} // namespace
