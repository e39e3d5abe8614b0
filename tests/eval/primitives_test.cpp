// Object paths and the value reads: console and text forms, the log, failures.
#include "eval_fixture.h"

namespace {

using Primitives = EvalTest;

// The records go in parent first, with levels 1 to 4, because a record's ancestors are found from
// store order and level. Paths are then built for records in the middle of the store as well, so
// the result must depend on the record asked for and not on the last one added.
TEST_F(Primitives, PathsRunFromTheOutermostAncestor) {
    ACPI_HANDLE sb = m->AddScope(0, "_SB_");
    ACPI_HANDLE pci = m->AddDevice(sb, "PCI0");
    ACPI_HANDLE lpc = m->AddDevice(pci, "LPC_");
    int sbIndex = Add(sb, 1);
    int pciIndex = Add(pci, 2);
    int lpcIndex = Add(lpc, 3);
    // The two explicit zeros fill the name up to the four bytes that AddUnknown copies. They end
    // the name in the path, which gives ".AB", while the underscore of "LPC_" is kept.
    int shortIndex = AddUnknown("AB\0\0", ACPI_TYPE_INTEGER, 4, 0x7777);
    char path[PATH_SIZE];
    BuildObjectPath(Rec(pciIndex), path);
    EXPECT_STREQ(path, "\\_SB_.PCI0");
    BuildObjectPath(Rec(sbIndex), path);
    EXPECT_STREQ(path, "\\_SB_");
    BuildObjectPath(Rec(lpcIndex), path);
    EXPECT_STREQ(path, "\\_SB_.PCI0.LPC_");
    BuildObjectPath(Rec(shortIndex), path);
    EXPECT_STREQ(path, "\\_SB_.PCI0.LPC_.AB");
    // The root's name appears when the root itself is asked for; the paths of the records below it
    // start with the bare backslash instead.
    BuildObjectPath(Rec(0), path);
    EXPECT_STREQ(path, "\\ROOT");
}

TEST_F(Primitives, PathsStopAt255Characters) {
    // 60 levels of four-character names would need 300 characters.
    for (int level = 1; level <= 60; ++level)
        AddUnknown("NODE", 27, level, 100 + level);
    char path[PATH_SIZE];
    // The filler makes a missing end zero visible: strlen would then run past 255. A level costs
    // five characters, a separator and four of name, so 51 * 5 = 255 fills the path exactly.
    memset(path, 'Z', sizeof path);
    BuildObjectPath(Rec(TheStore().count - 1), path);
    EXPECT_EQ(strlen(path), 255u); // 51 whole names: the outer ones are lost
    EXPECT_EQ(path[0], '\\');
}

// Runs each value through both forms of GetInt. With a null text pointer the line goes to the
// console; with a text area the console stays silent and the area gets the value without head or
// newline. The log receives the full line both times, so the expected log grows by two lines per
// case.
TEST_F(Primitives, GetIntShowsBothHalvesWhenTheHighHalfIsSet) {
    struct Case {
        uint64_t value;
        const char *line;
        const char *text;
    } cases[] = {
        {5, "Int: 0x5 | 5\n", "0x5 | 5"},
        {0x80000000u, "Int: 0x80000000 | -2147483648\n", "0x80000000 | -2147483648"},
        {0x0000000100000002ull, "Int: 0x1 0x2 | 1 2\n", "0x1 0x2 | 1 2"},
        {0xFFFFFFFFFFFFFFFFull, "Int: 0xffffffff 0xffffffff | -1 -1\n",
         "0xffffffff 0xffffffff | -1 -1"},
    };
    OpenLog();
    std::string log;
    char name[5] = "INTA";
    for (auto &c : cases) {
        int index = Add(m->AddInteger(0, name, c.value), 1);
        std::string head = std::string("GetInt for \\") + name + ": ";
        // Moves on to INTB, INTC and INTD so that the objects under the root have different names.
        // The object and the expected head must be made before this step, since both use the
        // current name.
        name[3]++;
        uint32_t pair[2] = {0xAAAA, 0xAAAA};
        Capture();
        EXPECT_EQ(GetInt(Rec(index), pair, nullptr), 1);
        EXPECT_EQ(Captured(), head + c.line);
        // The pair holds the low half first, while the printed line shows the high half first:
        // 0x0000000100000002 gives the pair {2, 1} and the text "0x1 0x2 | 1 2".
        EXPECT_EQ(pair[0], static_cast<uint32_t>(c.value));
        EXPECT_EQ(pair[1], static_cast<uint32_t>(c.value >> 32));

        char text[48];
        memset(text, 'Z', sizeof text);
        Capture();
        GetInt(Rec(index), pair, text);
        EXPECT_EQ(Captured(), "");
        EXPECT_STREQ(text, c.text);
        log += head + c.line + head + c.line;
    }
    EXPECT_EQ(LogText(), log);
}

// A failed evaluation returns 1 just as a successful one does, so a caller cannot tell them apart
// by the result. The pair keeps its old 7 and 8, and a text area is emptied. The length note that
// follows the error in the text form goes to the console but not to the log.
TEST_F(Primitives, GetIntFailuresLeaveThePairAndTheTextEmpty) {
    int index = Add(m->AddFailingMethod(0, "FAIL", 0, AE_AML_OPERAND_TYPE), 1);
    OpenLog();
    std::string error =
        "ERROR GetInt for \\FAIL: !!! Status " + StatusPart(AE_AML_OPERAND_TYPE) + "  ";
    uint32_t pair[2] = {7, 8};
    Capture();
    EXPECT_EQ(GetInt(Rec(index), pair, nullptr), 1);
    EXPECT_EQ(Captured(), error);
    EXPECT_EQ(pair[0], 7u);
    EXPECT_EQ(pair[1], 8u);

    char text[48] = "old";
    Capture();
    EXPECT_EQ(GetInt(Rec(index), pair, text), 1);
    EXPECT_EQ(Captured(), error + "Result len:2048 \n");
    EXPECT_STREQ(text, "");
    EXPECT_EQ(LogText(), error + error);
}

TEST_F(Primitives, GetIntOfSomethingElseSaysSo) {
    int str = Add(m->AddString(0, "STR0", "12"), 1);
    // The method succeeds but hands back no object, which differs from a failing method: GetInt
    // gets AE_OK and has to notice the missing result itself.
    int none = Add(m->AddMethod(0, "NONE", 0,
                                [](kovra::MethodCall &call) {
                                    call.hasResult = false;
                                    return AE_OK;
                                }),
                   1);
    uint32_t pair[2] = {7, 8};
    Capture();
    GetInt(Rec(str), pair, nullptr);
    GetInt(Rec(none), pair, nullptr);
    EXPECT_EQ(Captured(), std::string("GetInt for \\STR0: Not an integer: ") +
                              TypeName(ACPI_TYPE_STRING) +
                              " (type 2)\n"
                              "GetInt for \\NONE: Not an integer: no result\n");
    // A result of the wrong type empties the text area too, so old text cannot pass for a value.
    char text[48] = "old";
    GetInt(Rec(str), pair, text);
    EXPECT_STREQ(text, "");
}

TEST_F(Primitives, GetStringKeepsWhatTheAreaHolds) {
    std::string long300(300, 's');
    // The "%s" inside the value must come out unchanged, which shows that the string is printed as
    // data and not used as a format. An Integer result is no error here: it reads as an empty
    // string.
    int hello = Add(m->AddString(0, "STR0", "hello %s"), 1);
    int longer = Add(m->AddString(0, "STR1", long300), 1);
    int number = Add(m->AddInteger(0, "INT0", 3), 1);
    OpenLog();
    Capture();
    EXPECT_EQ(GetString(Rec(hello), nullptr, 0), 0);
    GetString(Rec(number), nullptr, 0);
    EXPECT_EQ(Captured(), "GetStr for \\STR0: Str (hello %s)\n"
                          "GetStr for \\INT0: Str ()\n");

    // The caller's 256 bytes take 255 characters and the end zero, so the 300 character string is
    // cut for the caller. The log still gets it whole, because the cut happens on the copy into
    // the area and not on the evaluation.
    char text[256];
    Capture();
    GetString(Rec(longer), text, sizeof text);
    EXPECT_EQ(Captured(), "");
    EXPECT_EQ(std::string(text), long300.substr(0, 255));
    EXPECT_EQ(LogText(), "GetStr for \\STR0: Str (hello %s)\n"
                         "GetStr for \\INT0: Str ()\n"
                         "GetStr for \\STR1: Str (" +
                             long300 + ")\n");
}

TEST_F(Primitives, GetStringFailsOnResultsBeyondTheArea) {
    // The result needs a 16-byte object, 3000 characters and an end zero, 3017 bytes together.
    // That is the length reported after the overflow. The area that overflows is GetString's own,
    // since the call without a caller's area fails in the same way.
    int huge = Add(m->AddString(0, "HUGE", std::string(3000, 'h')), 1);
    std::string error =
        "ERROR GetString for \\HUGE: !!! Status " + StatusPart(AE_BUFFER_OVERFLOW) + "  ";
    Capture();
    GetString(Rec(huge), nullptr, 0);
    EXPECT_EQ(Captured(), error);
    char text[256] = "old";
    Capture();
    GetString(Rec(huge), text, sizeof text);
    EXPECT_EQ(Captured(), error + "Result len:3017 \n");
    EXPECT_STREQ(text, "");
}

// GetBuffer prints its status line on success and on failure, without the ERROR prefix of the
// other reads. A good result has length 19, the 16-byte object and three data bytes; a failed one
// still shows 2048 and nothing is rendered after it.
TEST_F(Primitives, GetBufferPrintsStatusAndRendersInBothPlaces) {
    int buf = Add(m->AddBuffer(0, "BUF0", {0x01, 0x02, 0xFF}), 1);
    int fail = Add(m->AddFailingMethod(0, "FAIL", 0, AE_NOT_EXIST), 1);
    std::string ok = "GetBuffer for \\BUF0: Status " + StatusPart(AE_OK) + "  Result len:19\n";
    std::string failed =
        "GetBuffer for \\FAIL: Status " + StatusPart(AE_NOT_EXIST) + "  Result len:2048\n";

    Capture();
    EXPECT_EQ(GetBuffer(Rec(buf)), 0);
    EXPECT_EQ(Captured(), ok + "[0] buffer: 01 02 ff \n");

    // An open log does not change the console form. The log gets the text form instead, with
    // "Buf:" for "buffer:" and an extra empty line after it.
    OpenLog();
    Capture();
    GetBuffer(Rec(buf));
    GetBuffer(Rec(fail));
    EXPECT_EQ(Captured(), ok + "[0] buffer: 01 02 ff \n" + failed);
    EXPECT_EQ(LogText(), ok + "[0] Buf: 01 02 ff \n\n" + failed);
}

TEST_F(Primitives, GetPackageRendersAndDumps) {
    int pkg = Add(m->AddPackage(0, "PKG0", {kovra::Value::Int(1), kovra::Value::Int(2)}), 1);
    // Three objects of 16 bytes make up the 48: the package head and its two Integers. 4096 is the
    // size of the area that GetPackage evaluates into.
    std::string status =
        "GetPackage for \\PKG0: Status " + StatusPart(AE_OK) + "  Result len:48 sizeof 4096\n";

    // The element array sits right behind the package head.
    ACPI_OBJECT area[3];
    // Evaluates the same object again into a local area to get a dump for comparison. The two
    // dumps differ in the bytes of the element address, but a byte takes the same width whatever
    // its value, so their lengths can be compared.
    ACPI_BUFFER buffer{sizeof area, area};
    ASSERT_EQ(AcpiEvaluateObject(Rec(pkg)->handle, nullptr, nullptr, &buffer), AE_OK);
    ASSERT_EQ(area[0].Package.Elements, &area[1]);
    FILE *dumpStream = tmpfile();
    HexDump(dumpStream, area, 48);
    rewind(dumpStream);
    char dumped[2048] = {0};
    size_t got = fread(dumped, 1, sizeof dumped - 1, dumpStream);
    fclose(dumpStream);
    std::string dump(dumped, got);

    Capture();
    EXPECT_EQ(GetPackage(Rec(pkg)), 0);
    std::string console = Captured();
    // The head shows the address inside GetPackage's own area: compare around it.
    std::string consoleHead = status + "[0] Package elements: 0x2 addr:";
    ASSERT_EQ(console.substr(0, consoleHead.size()), consoleHead);
    size_t lineEnd = console.find('\n', consoleHead.size());
    // Starts after the head line, whose address cannot be predicted. The two element lines are 20
    // characters each, so the dump begins at 40.
    std::string consoleRest = console.substr(lineEnd + 1);
    EXPECT_EQ(consoleRest.substr(0, 40), "   [0] Int: 0x1 | 1\n   [1] Int: 0x2 | 2\n");
    EXPECT_EQ(consoleRest.substr(40, 14), "Size 48 bytes\n");
    EXPECT_EQ(consoleRest.size(), dump.size() + 40);

    // With a log open GetPackage shows the text form on the console as well, "Int (0x1 | 1)" and
    // not "Int: 0x1 | 1", and console and log are then identical down to the dump.
    OpenLog();
    Capture();
    GetPackage(Rec(pkg));
    std::string both = Captured();
    std::string log = LogText();
    std::string textHead = status + "[0] Package elements: 0x2 addr:";
    ASSERT_EQ(both.substr(0, textHead.size()), textHead);
    ASSERT_EQ(log.substr(0, textHead.size()), textHead);
    std::string rendered = both.substr(status.size(), both.find("Size 48") - status.size());
    EXPECT_EQ(rendered.substr(rendered.find('\n') + 1),
              "   [0] Int (0x1 | 1)\n   [1] Int (0x2 | 2)\n");
    EXPECT_EQ(log, both);
}

// After a failure neither elements nor a dump may follow the status line. The length still reads
// 4096, the full size of the area.
TEST_F(Primitives, GetPackageFailureStopsAfterTheStatus) {
    int fail = Add(m->AddFailingMethod(0, "FAIL", 0, AE_NOT_EXIST), 1);
    std::string status = "GetPackage for \\FAIL: Status " + StatusPart(AE_NOT_EXIST) +
                         "  Result len:4096 sizeof 4096\n";
    Capture();
    GetPackage(Rec(fail));
    EXPECT_EQ(Captured(), status);
    OpenLog();
    Capture();
    GetPackage(Rec(fail));
    EXPECT_EQ(Captured(), status);
    EXPECT_EQ(LogText(), status);
}

// The package's Integers land in the array in package order, one word for each code. On failure
// the method returns the library status itself as an int, and the error line goes to the console
// and to an open log.
TEST_F(Primitives, RunANoneMethodConvertsOrReportsTheFailure) {
    int bst = Add(m->AddMethodReturning(
                      0, "_BST", 0,
                      kovra::Value::Pkg({kovra::Value::Int(1), kovra::Value::Int(0x200),
                                         kovra::Value::Int(0x1000), kovra::Value::Int(12000)})),
                  1);
    int fail = Add(m->AddFailingMethod(0, "_TMP", 0, AE_AML_NO_RETURN_VALUE), 1);
    uint32_t values[4] = {0, 0, 0, 0};
    int codes[] = {0, 0, 0, 0};
    EXPECT_EQ(RunANoneMethod(Rec(bst), values, sizeof values, codes, 4), 0);
    EXPECT_EQ(values[1], 0x200u);
    EXPECT_EQ(values[3], 12000u);

    OpenLog();
    std::string error =
        "ERROR RunANoneMethod for \\_TMP: !!! Status " + StatusPart(AE_AML_NO_RETURN_VALUE) + "  ";
    Capture();
    EXPECT_EQ(RunANoneMethod(Rec(fail), values, sizeof values, codes, 1),
              static_cast<int>(AE_AML_NO_RETURN_VALUE));
    EXPECT_EQ(Captured(), error);
    EXPECT_EQ(LogText(), error);
}

} // namespace
