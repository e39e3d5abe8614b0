// Method runners and the predefined-name table.
#include "eval_fixture.h"

#include <sstream>

namespace {

using kovra::Value;

// Runs each method runner against small test objects and compares the console text, the caller's
// text area and the log. A null area selects the console form; otherwise the result goes into the
// area, and the two forms word their results differently. The fixture provides an echoing method,
// an integer and a method that fails, and counts how often the echo runs, which shows whether
// refused input reached evaluation. The last test needs no fixture: it checks the predefined-name
// table against a separate listing.
class Runners : public EvalTest {
  protected:
    void SetUp() override {
        EvalTest::SetUp();
        // Echoes its argument: the Integer, String or Package it was given.
        echo = Add(m->AddMethod(0, "ECHO", 1,
                                [this](kovra::MethodCall &call) {
                                    // Counted before the argument check, so even a call without
                                    // arguments would show up.
                                    calls++;
                                    if (call.args.empty()) return AE_AML_UNINITIALIZED_ARG;
                                    call.result = call.args[0];
                                    return AE_OK;
                                }),
                   1);
        five = Add(m->AddInteger(0, "INT5", 5), 1);
        fail = Add(m->AddFailingMethod(0, "FAIL", 0, AE_AML_OPERAND_TYPE), 1);
    }
    std::string Text() { return text.data(); }
    // Clears the whole shared area before each use, so text left by an earlier call cannot satisfy
    // a later check. Text() reads the same storage up to its first zero byte.
    char *Area() {
        std::fill(text.begin(), text.end(), 0);
        return text.data();
    }
    // What HexDump gives for the result of evaluating handle with no argument.
    std::string DumpOf(ACPI_HANDLE handle) {
        // Zeroed first, and dumped only up to the length the evaluation reports.
        ACPI_OBJECT area[256] = {};
        ACPI_BUFFER buffer{sizeof area, area};
        EXPECT_EQ(AcpiEvaluateObject(handle, nullptr, nullptr, &buffer), AE_OK);
        // HexDump writes to a stream, so a temporary file collects its output, which is then
        // rewound and read back, up to 8192 bytes.
        FILE *stream = tmpfile();
        HexDump(stream, area, static_cast<int>(buffer.Length));
        rewind(stream);
        std::string dump(8192, '\0');
        dump.resize(fread(dump.data(), 1, dump.size(), stream));
        fclose(stream);
        return dump;
    }
    std::vector<char> text = std::vector<char>(10240, 0);
    int echo = 0, five = 0, fail = 0, calls = 0;
};

TEST_F(Runners, NoneMethodInBothForms) {
    Capture();
    // The null area picks the console form, which adds "sizeof 4096" and writes "Int:" where the
    // text form uses parentheses.
    RunNoneMethod(Rec(five), nullptr, 0, 0);
    EXPECT_EQ(Captured(), "NoneMethod for \\INT5: Status " + StatusPart(AE_OK) +
                              "  Result len:16 sizeof 4096\n"
                              "[0] Int: 0x5 | 5\n");

    OpenLog();
    Capture();
    RunNoneMethod(Rec(five), Area(), 10239, 0);
    EXPECT_EQ(Captured(), "");
    std::string expected = "NoneMethod for \\INT5: Status " + StatusPart(AE_OK) +
                           "  Result len:16\n[0] Int (0x5 | 5)\n";
    EXPECT_EQ(Text(), expected);
    // After a success the log holds the text, one more line end and a hex dump of the result. The
    // dump is reproduced by evaluating the same object again, which works because INT5 gives the
    // same integer each time.
    EXPECT_EQ(LogText(), expected + "\n" + DumpOf(Rec(five)->handle));

    // Quiet: only the rendering after a success.
    RunNoneMethod(Rec(five), Area(), 4096, 1);
    EXPECT_EQ(Text(), "[0] Int (0x5 | 5)\n");
}

TEST_F(Runners, QuietProcessorReadGivesTheProcessorItem) {
    int cpu = Add(m->AddProcessor(0, "CPU0", 1, 0x810, 6), 1);
    // Cleared first so that the check at the end proves the processor read itself set the flag.
    TheStore().throttlingCapable = 0;
    // Filled with a non-zero byte, so the string comparison also proves that the runner ends its
    // text.
    std::vector<char> area(4096, 'Z');
    RunNoneMethod(Rec(cpu), area.data(), 4096, 1);
    EXPECT_STREQ(area.data(), "Processor: Type:0xc ProcId:0x1 P_BLK:0x810 P_BLKlen:0x6");
    EXPECT_EQ(TheStore().throttlingCapable, 1);
}

TEST_F(Runners, NoneMethodFailures) {
    std::string status = "NoneMethod for \\FAIL: Status " + StatusPart(AE_AML_OPERAND_TYPE) + "  ";
    std::string error =
        "ERROR RunNoneMethod for \\FAIL: !!! Status " + StatusPart(AE_AML_OPERAND_TYPE) + "  ";
    OpenLog();
    Capture();
    // The quiet argument is 1 here, yet the status line still appears: quiet only hides it after a
    // success. The length stays at 4096, the full size of the result buffer, because the failed
    // call returned nothing.
    RunNoneMethod(Rec(fail), nullptr, 0, 1);
    EXPECT_EQ(Captured(), status + "Result len:4096 sizeof 4096\n");
    EXPECT_EQ(LogText(), error);

    RunNoneMethod(Rec(fail), Area(), 10239, 1);
    EXPECT_EQ(Text(), status + "Result len:4096\n");
    // The ERROR line and the text; no dump after a failure.
    EXPECT_EQ(LogText(), error + error + status + "Result len:4096\n\n");
}

// In the text form a routing table gets neither a status line nor a log entry, even with quiet
// off. The console form prints it as an ordinary nested package.
TEST_F(Runners, NoneMethodShowsRoutingTablesInTheTextFormOnly) {
    ACPI_HANDLE pci = m->AddDevice(0, "PCI0");
    ACPI_HANDLE prt = m->AddPackage(
        pci, "_PRT",
        {Value::Pkg({Value::Int(0x0001FFFF), Value::Int(0), Value::Int(0), Value::Int(16)})});
    Add(pci, 1);
    int index = Add(prt, 2);
    OpenLog();
    RunNoneMethod(Rec(index), Area(), 10239, 0);
    EXPECT_EQ(Text(), "\n Dev 0x0001 Fun ALL INTA  Route to IRQ16\n");
    EXPECT_EQ(LogText(), "");

    Capture();
    RunNoneMethod(Rec(index), nullptr, 0, 0);
    std::string console = Captured();
    // The length is 96 because each object takes 16 bytes: the outer package, its one entry and
    // the entry's four integers make six. Only the start is compared, as the address that follows
    // varies between runs.
    std::string head = "NoneMethod for \\PCI0._PRT: Status " + StatusPart(AE_OK) +
                       "  Result len:96 sizeof 4096\n[0] Package elements: 0x1 addr:";
    EXPECT_EQ(console.substr(0, head.size()), head);
    EXPECT_NE(console.find("\n   [0] Package elements: 0x4 addr:"), std::string::npos);
    EXPECT_NE(console.find("\n      [3] Int: 0x10 | 16\n"), std::string::npos);
}

// The argument -1 arrives as 0xFFFFFFFF, widened with zeros instead of its sign, although the
// status line still prints it as -1.
TEST_F(Runners, IntMethodPassesTheLowHalfOnly) {
    uint64_t received = 0;
    int m1 = Add(m->AddMethod(0, "M001", 1,
                              [&](kovra::MethodCall &call) {
                                  received = call.args.at(0).integer;
                                  call.result = Value::Int(1);
                                  return AE_OK;
                              }),
                 1);
    Capture();
    IntMethod(Rec(m1), -1, nullptr, 0);
    EXPECT_EQ(Captured(), "IntMethod(-1) for \\M001: Status " + StatusPart(AE_OK) +
                              "  Result len:16 sizeof 4096\n[0] Int: 0x1 | 1\n");
    EXPECT_EQ(received, 0xFFFFFFFFull);

    OpenLog();
    char *area = Area();
    // The runner has to write from the start of the area, not append to what it finds there.
    strcpy(area, "stale text");
    IntMethod(Rec(fail), 7, area, 10239);
    std::string expected = "IntMethod(7) for \\FAIL: Status " + StatusPart(AE_AML_OPERAND_TYPE) +
                           "  Result len:4096\n";
    EXPECT_EQ(Text(), expected);
    // Unlike RunNoneMethod, a failure here adds no separate ERROR line to the log.
    EXPECT_EQ(LogText(), expected + "\n");
}

TEST_F(Runners, StringMethodPassesTheText) {
    Capture();
    // The length is one 16-byte object plus the text and its terminator: 16 + 12 + 1 = 29. The 0xc
    // in the result is the text length without the terminator.
    StringMethod(Rec(echo), "Windows 2006", nullptr, 0);
    EXPECT_EQ(Captured(), "StringMethod(Windows 2006) for \\ECHO: Status " + StatusPart(AE_OK) +
                              "  Result len:29 sizeof 4096\n[0] value: 0xc Windows 2006\n");
    OpenLog();
    // The percent sign must come through unchanged in both the area and the log, so the argument
    // may never be used as a format string.
    StringMethod(Rec(echo), "100%s", Area(), 10239);
    std::string expected = "StringMethod(100%s) for \\ECHO: Status " + StatusPart(AE_OK) +
                           "  Result len:22\n[0] Str (100%s)\n";
    EXPECT_EQ(Text(), expected);
    EXPECT_EQ(LogText(), expected + "\n");
}

// The first number is the element count and the rest are the elements, separated by spaces or
// commas, in decimal or in hex after x or 0x. The parsed parameters are echoed to the console in
// both forms; only the status and the result move to the text area.
TEST_F(Runners, PackageMethodEchoesThePackageAndRunsIt) {
    char input[] = "2 5 x1F";
    Capture();
    PackageMethod(Rec(echo), input, Area(), 10239);
    EXPECT_EQ(Captured(), "Package: 2 elements\npar[0]=5 5\npar[1]=31 1f\n");
    std::string text = Text();
    std::string status = "PackageMethod(2) for \\ECHO: Status " + StatusPart(AE_OK) +
                         "  Result len:48\n[0] Package elements: 0x2 addr:";
    EXPECT_EQ(text.substr(0, status.size()), status);
    // Skips the rest of the first line, whose package address is not predictable, and compares the
    // elements exactly.
    EXPECT_EQ(text.substr(text.find('\n', status.size()) + 1),
              "   [0] Int (0x5 | 5)\n   [1] Int (0x1f | 31)\n");

    char commas[] = "1,0x10";
    Capture();
    PackageMethod(Rec(echo), commas, nullptr, 0);
    std::string console = Captured();
    std::string head = "Package: 1 elements\npar[0]=16 10\nPackageMethod(1) for \\ECHO: Status " +
                       StatusPart(AE_OK) + "  Result len:32 sizeof 4096\n";
    EXPECT_EQ(console.substr(0, head.size()), head);
    EXPECT_NE(console.find("   [0] Int: 0x10 | 16\n"), std::string::npos);

    // A negative element is passed as its 32-bit pattern, so -1 reaches the method as 0xffffffff
    // and is shown both ways.
    char negative[] = "1 -1";
    Capture();
    PackageMethod(Rec(echo), negative, Area(), 10239);
    EXPECT_EQ(Captured(), "Package: 1 elements\npar[0]=-1 ffffffff\n");
    EXPECT_NE(Text().find("   [0] Int (0xffffffff | -1)\n"), std::string::npos);

    // These are the outer limits of an element: 4294967295 has the same bits as -1, and
    // -2147483648 is the lowest signed value. Leading zeros do not count towards the width, so the
    // ten digits of x00000000FF are accepted as 255.
    char edges[] = "3 4294967295 -2147483648 x00000000FF";
    Capture();
    PackageMethod(Rec(echo), edges, nullptr, 0);
    console = Captured();
    EXPECT_EQ(console.substr(0, console.find("PackageMethod")),
              "Package: 3 elements\npar[0]=-1 ffffffff\npar[1]=-2147483648 80000000\n"
              "par[2]=255 ff\n");
}

// Several of these literals would pass if they were merely cut to 32 bits: 4294967297 would become
// a count of 1 and make "4294967297 5" a valid one-element package. Others have too few elements,
// a count below one, or characters that are not part of a number.
TEST_F(Runners, PackageMethodRefusesBadInputAndRunsNothing) {
    // Literals that do not fit their field: the count a signed 32-bit number,
    // an element 32 bits, signed or not.
    const char *bad[] = {"3 1 2",
                         "0",
                         "-1 5",
                         "2 5 q",
                         "2 5 x",
                         "2 5 xG1",
                         "two 1 2",
                         "2 5 7z",
                         "4294967297 5",
                         "0x100000001 5",
                         "1 4294967296",
                         "1 -2147483649",
                         "1 x100000000",
                         "1 0x1FFFFFFFF",
                         "1 99999999999999999999"};
    OpenLog();
    for (const char *input : bad) {
        // Holds the longest literal above with its terminator; a case of more than 31 characters
        // needs a larger array.
        char copy[32];
        strcpy(copy, input);
        Capture();
        PackageMethod(Rec(echo), copy, Area(), 10239);
        // No parameter is echoed, so the whole input has to be accepted before the first one is
        // printed.
        EXPECT_EQ(Captured(), "") << input;
        EXPECT_EQ(Text(), "Error parsing input\n") << input;
        // The runner takes a writable buffer, so the text is copied afresh for the second form.
        strcpy(copy, input);
        Capture();
        PackageMethod(Rec(echo), copy, nullptr, 0);
        EXPECT_EQ(Captured(), "Error parsing input\n") << input;
    }
    // Well formed, with as many elements as it announces, so it meets the limit of 15 and its own
    // message instead of the parse error.
    char tooMany[] = "16 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16";
    PackageMethod(Rec(echo), tooMany, Area(), 10239);
    EXPECT_EQ(Text(), "Too many elements: 16 (at most 15)\n");

    // Separators alone count as no input: both forms return silently, without an error and without
    // running the method.
    char empty[] = " , ";
    Capture();
    PackageMethod(Rec(echo), empty, Area(), 10239);
    PackageMethod(Rec(echo), empty, nullptr, 0);
    EXPECT_EQ(Captured(), "");
    EXPECT_EQ(Text(), "");
    // Covers every refused input above, since the counter starts at zero with the fixture and the
    // echo method raises it on each run.
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(LogText(), "");

    // Exactly the limit, so this one runs, and its last element appears as [14].
    char fifteen[] = "15 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15";
    Capture();
    PackageMethod(Rec(echo), fifteen, Area(), 10239);
    // Drops the parameter echo, which is not checked here.
    Captured();
    EXPECT_EQ(calls, 1);
    EXPECT_NE(Text().find("   [14] Int (0xf | 15)\n"), std::string::npos);
}

// The rendering is 18 bytes long, so it still fits after the status line has been dropped whole,
// and it then starts at the beginning of the area.
TEST_F(Runners, TextAreasTooSmallLoseWholePieces) {
    // The status line does not fit 40 bytes; the rendering after it does.
    RunNoneMethod(Rec(five), Area(), 40, 0);
    EXPECT_EQ(Text(), "[0] Int (0x5 | 5)\n");
}

// The predefined names as listed, group by group.
struct Group {
    // Kind 0 marks names whose lookup gives their argument count and whether they return a value.
    // The other kinds are known names for which the lookup gives -1.
    int kind, args, returns;
    const char *names;
};
const Group Listing[] = {
    {0, 0, 1,
     "_AC0 _AC1 _AC2 _AC3 _AC4 _AC5 _AC6 _AC7 _AC8 _AC9 _ADR _AL0 _AL1 _AL2 _AL3 _AL4 _AL5 "
     "_AL6 _AL7 _AL8 _AL9 _ALC _ALI _ALP _ALR _ALT _BBN _BCL _BDN _BIF _BMD _BQC _BST _CBA "
     "_CID _CRS _CRT _CSD _CST _DCS _DGS _DMA _DOD _EC_ _EDL _EJD _FDE _FDI _FIX _GL_ _GLK "
     "_GPD _GPE _GSB _GTF _GTM _HID _HOT _HPP _HPX _IFT _LID _MAT _MLS _OS_ _PCL _PCT _PLD "
     "_PPC _PPE _PR0 _PR1 _PR2 _PRS _PRT _PRW _PSC _PSD _PSL _PSR _PSS _PSV _PTC _PXM _REV "
     "_RMV _RTV _S0_ _S1_ _S2_ _S3_ _S4_ _S5_ _S1D _S2D _S3D _S4D _S0W _S1W _S2W _S3W _S4W "
     "_SBS _SEG _SLI _SRV _STA _STR _SUN _SWS _TC1 _TC2 _TMP _TPC _TRT _TSD _TSP _TSS _TST "
     "_TZD _TZM _TZP _UID _UPC _UPD _UPP _VPO"},
    {0, 0, 0, "_DDN _DIS _INI _IRC _OFF _ON_ _PS0 _PS1 _PS2 _PS3"},
    {0, 1, 0,
     "_BCM _BFS _BMC _BTP _DOS _DSS _EJ0 _EJ1 _EJ2 _EJ3 _EJ4 _FDM _GTS _LCK _MSG _PDC _PIC "
     "_PSW _PTS _SCP _SDD _SRS _SST _TPT _TTS"},
    {0, 1, 1, "_BTM _DCK _DDC _OSI _SPD _WAK"},
    {0, 2, 0, "_REG"},
    {0, 2, 1, "_ERR _ROM"},
    {0, 3, 0, "_BLT _DSW _OST _STM"},
    {0, 4, 1, "_DSM _OSC"},
    {1, 0, 0,
     "_ALN _ASI _BAS _BM_ _DEC _GRA _HE_ _INT _LEN _LL_ _MAF _MAX _MEM _MIF _MIN _RBO _RBW "
     "_RNG _RT_ _RW_ _SHR _SIZ _TRA _TRS _TSF _TTP _TYP"},
    {2, 0, 0, "_SB_ _SI_ _TZ_"},
};

TEST(PredefinedNames, EveryListedNameLooksUpToItsRow) {
    NamespaceRecord record{};
    int listed = 0;
    for (const Group &group : Listing) {
        std::istringstream names(group.names);
        std::string name;
        while (names >> name) {
            listed++;
            // Exactly four bytes are copied, without a terminator, so the lookup must not rely on
            // one.
            memcpy(record.info.Name, name.data(), 4);
            // Neither 0 nor 1, so a lookup that failed to set the output would be noticed.
            int returnsValue = 7;
            int result = LookupPredefinedName(&record, &returnsValue);
            if (group.kind == 0) {
                EXPECT_EQ(result, group.args) << name;
                EXPECT_EQ(returnsValue, group.returns) << name;
            } else {
                EXPECT_EQ(result, -1) << name;
                EXPECT_EQ(returnsValue, 0) << name;
            }
        }
    }
    // Both totals are fixed, so a name added to the table must also be added to the listing and
    // counted here.
    EXPECT_EQ(listed, 207);
    EXPECT_EQ(PredefinedNameCount, 207);
    // Each row is listed once.
    for (int i = 0; i < PredefinedNameCount; ++i)
        for (int j = i + 1; j < PredefinedNameCount; ++j)
            EXPECT_NE(strcmp(PredefinedNameTable[i].name, PredefinedNameTable[j].name), 0)
                << PredefinedNameTable[i].name;

    // Unknown names give -2, distinct from the -1 of known names of the other kinds. "_ST"
    // followed by a zero byte is the start of _STA, _STR and _STM, so a match on the first three
    // characters would be caught.
    for (const char *other : {"PCI0", "_XYZ", "_ST\0"}) {
        memcpy(record.info.Name, other, 4);
        int returnsValue = 7;
        EXPECT_EQ(LookupPredefinedName(&record, &returnsValue), -2) << other;
        EXPECT_EQ(returnsValue, 0);
    }
}

} // namespace
