/*
 * Checks the text DescribeObject builds for a namespace record: name, type label, value or device
 * details, resources and comment. A test adds objects to the simulated machine, enters them in the
 * store with Store, and compares the result of Describe with pieces made by Label and TypeName.
 * Values and device details are read from the machine during the call, so children such as _HID
 * need no record of their own. Further tests cover the size limit, the read-only store, a reader
 * on another thread, and the table of hardware identifiers behind the device descriptions.
 */
#include "namespace/machine_fixture.h"
#include "src/eval/eval.h"

#include <gtest/gtest.h>

#include <atomic>
#include <strings.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using kovra::Value;

// Adds nothing to the fixture; the type gives these tests their own suite name.
struct DescribeTest : MachineFixture {};

TEST_F(DescribeTest, EachTypeHasItsPieces) {
    ACPI_HANDLE sb = machine->AddScope(0, "_SB_");
    // Store returns the new record's index. The level places it in the tree: 1 is directly under
    // ROOT, 2 under the latest record of level 1.
    int scope = Store(sb, 1);
    // The top bit makes the decimal form negative: 0x80000000 read as a signed 32-bit number is
    // -2147483648.
    int low = Store(machine->AddInteger(sb, "INT0", 0x80000000u), 2);
    // The upper half is not zero here, so the value is printed as two 32-bit halves: 0x100000002
    // gives 0x1 and 0x2, in hexadecimal and then in decimal.
    int high = Store(machine->AddInteger(sb, "INT1", 0x100000002ull), 2);
    int str = Store(machine->AddString(sb, "STR0", "Hello world"), 2);
    int buf = Store(machine->AddBuffer(sb, "BUF0", {1, 2, 3}), 2);
    int pkg = Store(machine->AddPackage(sb, "PKG0", {Value::Int(1)}), 2);
    int mutex = Store(machine->AddObject(sb, "MUT0", ACPI_TYPE_MUTEX), 2);
    // The method's return value does not show; its text ends with the label.
    int method = Store(machine->AddMethodReturning(sb, "_PTS", 1, Value::Int(0)), 2);
    int cpu = Store(machine->AddProcessor(sb, "CPU0", 1, 0x410, 6), 2);

    EXPECT_EQ(Describe(0), "ROOT");
    // Scope, buffer, package and mutex get the form with the type number in hexadecimal, so 27
    // appears as 1b. Integer, string, method and processor get the bare label.
    EXPECT_EQ(Describe(scope), "_SB_ T:(1b)[" + std::string(TypeName(27)) + "]");
    EXPECT_EQ(Describe(low), "INT0" + Label(1) + "0x80000000 | -2147483648");
    EXPECT_EQ(Describe(high), "INT1" + Label(1) + "0x1 0x2 | 1 2");
    EXPECT_EQ(Describe(str), "STR0" + Label(2) + "Hello world");
    EXPECT_EQ(Describe(buf), "BUF0 T:(3)[" + std::string(TypeName(3)) + "]");
    EXPECT_EQ(Describe(pkg), "PKG0 T:(4)[" + std::string(TypeName(4)) + "]");
    EXPECT_EQ(Describe(mutex), "MUT0 T:(9)[" + std::string(TypeName(9)) + "]");
    EXPECT_EQ(Describe(method), "_PTS" + Label(8));
    // Type 12 appears as 0xc, and the three numbers given to AddProcessor (1, 0x410, 6) follow in
    // that order.
    EXPECT_EQ(Describe(cpu), "CPU0" + Label(12) + " Type:0xc ProcId:0x1 P_BLK:0x410 P_BLKlen:0x6");
    // Every build stores its text.
    EXPECT_EQ(Stored(high), "INT1" + Label(1) + "0x1 0x2 | 1 2");
    EXPECT_EQ(Stored(cpu), Describe(cpu));
}

TEST_F(DescribeTest, FailedReadsShowInTheText) {
    ACPI_HANDLE sb = machine->AddScope(0, "_SB_");
    Store(sb, 1);
    int cpu = Store(machine->AddProcessor(sb, "CPU0", 1, 0x410, 6), 2);
    int dev = Store(machine->AddDevice(sb, "DEV0"), 2);
    // The failure is set up after the record was stored, because Store itself asks for the
    // information block and expects AE_OK.
    machine->FailInfo(machine->Find("\\_SB_.DEV0"), AE_NOT_FOUND);

    // The processor's failed read leaves its status line; the text form adds
    // nothing on the console.
    NamespaceRecord &record = store.records[cpu];
    record.handle = 0x7777; // names nothing
    std::string console;
    std::string text = Describe(cpu, 4095, &console);
    // Name and label still come out, since they do not depend on the failed read. Calling rfind
    // with position 0 tests for a prefix.
    EXPECT_EQ(text.rfind("CPU0" + Label(12), 0), 0u) << text;
    EXPECT_NE(text.find("Status 0x"), std::string::npos) << text;
    EXPECT_EQ(text.find("Type:0x"), std::string::npos) << text;

    // No stale identification after a failed information query.
    EXPECT_EQ(Describe(dev), "DEV0 [?] Status 0x5 5 - " + std::string(StatusText(AE_NOT_FOUND)));
}

TEST_F(DescribeTest, DeviceShowsItsIdentificationInOrder) {
    ACPI_HANDLE sb = machine->AddScope(0, "_SB_");
    ACPI_HANDLE bat = machine->AddDevice(sb, "BAT0");
    // The lower-case identifier is shown as given, while the table lookup ignores case and still
    // finds the row PNP0c0a.
    machine->AddString(bat, "_HID", "pnp0c0a");
    machine->AddString(bat, "_CID", "PNP0C0B");
    machine->AddInteger(bat, "_UID", 1);
    machine->AddInteger(bat, "_ADR", 0x1F0003);
    machine->AddInteger(bat, "_STA", 0x1F);
    // These four values share one bracket in the order _S1D to _S4D. Equal neighbours are not
    // merged: the two threes are both shown.
    machine->AddInteger(bat, "_S1D", 1);
    machine->AddInteger(bat, "_S2D", 2);
    machine->AddInteger(bat, "_S3D", 3);
    machine->AddInteger(bat, "_S4D", 3);
    ACPI_HANDLE bare = machine->AddDevice(sb, "BARE");
    Store(sb, 1);
    // The device alone becomes a record; its children stay in the machine and are reached through
    // its handle.
    int full = Store(bat, 2);
    int plain = Store(bare, 2);

    EXPECT_EQ(Describe(full), "BAT0 [" + std::string(TypeName(6)) +
                                  "] HID:[pnp0c0a] CID:[PNP0C0B] UID:[1] ADR:[0x1f0003] STA:[0x1f] "
                                  "SxD:[0x01:02:03:03] ACPI Control Method Battery");
    // Without a hardware ID there is nothing to identify.
    std::string bareText = Describe(plain);
    // Fixes the start of the text and the absence of a class text, and leaves open what else may
    // follow the bracket.
    EXPECT_EQ(bareText.rfind("BARE [" + std::string(TypeName(6)) + "]", 0), 0u) << bareText;
    EXPECT_EQ(bareText.find("Unknown"), std::string::npos) << bareText;
}

TEST_F(DescribeTest, HardwareIdsFindTheirRowOrClassText) {
    struct Case {
        const char *id;
        // Begins with the blank that separates it from the bracketed identifier, so the expected
        // text is a plain concatenation.
        const char *piece;
    };
    // An identifier is first compared with the table. If no row equals it, the characters from the
    // fourth on are read as a hexadecimal number whose range picks the class text: PNP0C99 has no
    // row, so 0x0C99 gives the system board text. The network range includes 0x80FF and ends
    // before 0x8100. ACPI0010 leaves I0010 after three characters and XY is too short for a
    // number, so both end as Unknown Device.
    const Case cases[] = {
        {"PNP0C0A", " ACPI Control Method Battery"},
        {"pnp0c0a", " ACPI Control Method Battery"},
        {"PNP0343", " Korean Enhanced keyboard 101b"},  // first of two rows
        {"PNPB000", " Sound Blaster 1.5 sound device"}, // first of two rows
        {"PNP0XXX", " Unknown System Device"},          // a row like any other
        {"ACPI0003", " AC Device"},
        {"CSC0000", " Crystal Semiconductor CS423x sound -- SB/WSS/OPL3 emulation"},
        {"PNP0C99", " Unknown System board device"},
        {"INT0800", " Unknown Compatibility device"}, // the prefix is not examined
        {"XYZ0001", " Unknown Interrupt Controller"},
        {"XYZ0a10", " Unknown Peripheral Buse"},
        {"XYZ0FFF", " Unknown Mouse"},
        {"ACPI0010", " Unknown Device"}, // I0010 is no number
        {"XYZ1000", " Unknown Device"},
        {"XYZ8000", " Unknown Network adapter"},
        {"XYZ80FF", " Unknown Network adapter"},
        {"XYZ8100", " Unknown Device"},
        {"XYZA0C3", " Unknown SCSI, Proprietary CD adapter"},
        {"XYZB012", " Unknown Sound / Video-Capture, Multimedia device"},
        {"XYZC000", " Unknown Modem device"},
        {"PNPC002", " Unknown Modem device"},
        {"XY", " Unknown Device"},
    };
    ACPI_HANDLE sb = machine->AddScope(0, "_SB_");
    Store(sb, 1);
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        char name[16];
        // A running number gives the devices distinct names, D000 to D021, of the four characters
        // that an ACPI name segment has.
        snprintf(name, sizeof name, "D%03d", n++);
        ACPI_HANDLE dev = machine->AddDevice(sb, name);
        machine->AddString(dev, "_HID", c.id);
        int index = Store(dev, 2);
        EXPECT_EQ(Describe(index),
                  std::string(name) + " [" + TypeName(6) + "] HID:[" + c.id + "]" + c.piece);
    }
}

TEST_F(DescribeTest, ResourcesOfADeviceFollowTheCaption) {
    ACPI_HANDLE sb = machine->AddScope(0, "_SB_");
    ACPI_HANDLE com = machine->AddDevice(sb, "COM1");
    std::vector<uint8_t> one = kovra::ResourceTemplate().FixedIo(0x60, 1).End();
    std::vector<uint8_t> two =
        kovra::ResourceTemplate().Io(true, 0x3F8, 0x3F8, 8, 8).Irq({4}).End();
    ACPI_HANDLE crs = machine->AddBuffer(com, "_CRS", one);
    // Here the resource bytes are the result of a method, while _CRS is a plain buffer, so both
    // sources are covered.
    ACPI_HANDLE prs = machine->AddMethodReturning(com, "_PRS", 0, Value::Buf(two));
    ACPI_HANDLE tz = machine->AddThermalZone(0, "_TZ_");
    // Holds the same bytes as the device's _CRS; the parent's type alone makes the difference in
    // the results below.
    ACPI_HANDLE tzCrs = machine->AddBuffer(tz, "_CRS", one);
    ACPI_HANDLE tmp = machine->AddMethodReturning(tz, "_TMP", 0, Value::Int(3000));
    Store(sb, 1);
    Store(com, 2);
    int crsIndex = Store(crs, 3);
    int prsIndex = Store(prs, 3);
    Store(tz, 1);
    int tzCrsIndex = Store(tzCrs, 2);
    int tmpIndex = Store(tmp, 2);

    // Renders the record's own list, so the expectation follows whatever was collected. It has to
    // run after Describe, because building the description is what fills resources and
    // resourceCount.
    auto rendered = [&](int index) {
        NamespaceRecord &r = store.records[index];
        char list[4096] = {};
        RenderResourceList(r.resources, r.resourceCount, list, sizeof list);
        return std::string(list);
    };

    // A buffer _CRS takes the captioned path; one descriptor comes right after
    // the caption (the end tag is collected too, so count what the walk gave).
    std::string crsText = Describe(crsIndex);
    int crsCount = store.records[crsIndex].resourceCount;
    ASSERT_GE(crsCount, 1);
    // Two blanks stand between label and caption, since the label ends with one and this caption
    // begins with one.
    std::string head = "_CRS" + Label(3) + " Current Resource:";
    // A list of several entries starts on a new line, while a single entry continues the caption's
    // line.
    EXPECT_EQ(crsText, head + (crsCount > 1 ? "\n" : "") + rendered(crsIndex));
    // Built again, the list is refilled, not extended.
    EXPECT_EQ(Describe(crsIndex), crsText);
    EXPECT_EQ(store.records[crsIndex].resourceCount, crsCount);

    std::string prsText = Describe(prsIndex);
    // Asserted first, because the fixed newline in the next expectation is right just for more
    // than one entry.
    ASSERT_GT(store.records[prsIndex].resourceCount, 1);
    EXPECT_EQ(prsText, "_PRS" + Label(8) + " Possible Resource:\n" + rendered(prsIndex));

    // Under a non-device: the caption only.
    EXPECT_EQ(Describe(tzCrsIndex), "_CRS" + Label(3) + " Current Resource:");
    EXPECT_EQ(store.records[tzCrsIndex].resourceCount, 0);
    EXPECT_EQ(Describe(tmpIndex), "_TMP" + Label(8) + "Thermal State:");
}

TEST_F(DescribeTest, PiecesThatDoNotFitAreSkipped) {
    ACPI_HANDLE sb = machine->AddScope(0, "_SB_");
    Store(sb, 1);
    // The name takes 4 characters and a label at least 4, so with this value the text needs 258 or
    // more and cannot fit a limit of 255.
    int longString = Store(machine->AddString(sb, "STR0", std::string(250, 'v')), 2);
    SetComment(&store.records[longString], "short");
    int number = Store(machine->AddInteger(sb, "INT0", 7), 2);
    // The limits below are computed from the label's length and so follow TypeName. The second
    // case also needs a label longer than the seven characters of the value.
    std::string label = Label(1);
    int labelLength = static_cast<int>(label.size());

    // Limit 255: the value does not fit behind the label, the comment still does.
    EXPECT_EQ(Describe(longString, 255), "STR0" + Label(2) + " short");
    EXPECT_EQ(Describe(longString, 4095), "STR0" + Label(2) + std::string(250, 'v') + " short");

    struct Case {
        int limit;
        std::string text;
    };
    // A piece is added whole or left out, and a later, shorter piece is still tried. It fits if
    // the total length stays below the limit, which keeps a place for the closing zero. With a
    // label of 11 characters, limit 15 refuses the label (4 + 11 = 15) but takes the value (4 + 7
    // = 11). Limit 22 takes the label and refuses the value (15 + 7 = 22), and limit 23 takes
    // both.
    const Case cases[] = {
        {8, "INT0"},                           // room for nothing beyond the name
        {4 + labelLength, "INT00x7 | 7"},      // label skipped, the shorter value fits
        {4 + labelLength + 1, "INT0" + label}, // label fits, value ("0x7 | 7") not
        {4 + labelLength + 7, "INT0" + label}, // seven characters need room eight
        {4 + labelLength + 8, "INT0" + label + "0x7 | 7"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.limit);
        std::string text = Describe(number, c.limit);
        EXPECT_EQ(text, c.text);
        // Describe fills its buffer with Z beforehand, so a missing closing zero would show here
        // as a text that is too long.
        EXPECT_LT(static_cast<int>(text.size()), c.limit);
    }
}

TEST_F(DescribeTest, CommentsFollowEveryKindOfText) {
    ACPI_HANDLE sb = machine->AddScope(0, "_SB_");
    int scope = Store(sb, 1);
    int number = Store(machine->AddInteger(sb, "INT0", 7), 2);
    // One blank joins the comment to what is already there, be it a bare name, a numbered type or
    // a value.
    SetComment(&store.records[0], "the root");
    SetComment(&store.records[scope], "system bus");
    SetComment(&store.records[number], "seven");
    EXPECT_EQ(Describe(0), "ROOT the root");
    EXPECT_EQ(Describe(scope), "_SB_ T:(1b)[" + std::string(TypeName(27)) + "] system bus");
    EXPECT_EQ(Describe(number), "INT0" + Label(1) + "0x7 | 7 seven");
}

TEST_F(DescribeTest, NoEvaluationReadsNoValues) {
    ACPI_HANDLE sb = machine->AddScope(0, "_SB_");
    Store(sb, 1);
    int number = Store(machine->AddInteger(sb, "INT0", 7), 2);
    int str = Store(machine->AddString(sb, "STR0", "text"), 2);
    int cpu = Store(machine->AddProcessor(sb, "CPU0", 1, 0x410, 6), 2);
    // The switch is not part of the store, so resetting the store does not clear it; the fixture
    // sets it back in SetUp and TearDown. Labels remain, while the value, the string and the
    // processor block would need a read and drop out.
    SetNoEvaluation(true);
    EXPECT_EQ(Describe(number), "INT0" + Label(1));
    EXPECT_EQ(Describe(str), "STR0" + Label(2));
    EXPECT_EQ(Describe(cpu), "CPU0" + Label(12));
    // The processor is not examined for throttling either, so the field is still zero.
    EXPECT_EQ(store.throttlingCapable, 0);
}

TEST_F(DescribeTest, ReadOnlyStoreGivesTheStoredTextUnchanged) {
    ACPI_HANDLE sb = machine->AddScope(0, "_SB_");
    int number = Store(machine->AddInteger(sb, "INT0", 7), 1);
    // The saved text differs from what a build would produce, so a rebuilt description could not
    // pass for it.
    ReplaceDescription(&store.records[number], "INT0 saved text", 15);
    SetComment(&store.records[number], "not shown");
    store.readOnly = 1;
    // The machine would give another value; nothing is read.
    machine->SetValue(machine->Find("\\_SB_.INT0"), Value::Int(9));
    EXPECT_EQ(Describe(number), "INT0 saved text");
    // Unlike the pieces of a fresh build, a stored text is cut to fit: limit 8 gives seven
    // characters and the closing zero.
    EXPECT_EQ(Describe(number, 8), "INT0 sa");
    // The short copy above leaves the stored text at its full length.
    EXPECT_EQ(Stored(number), "INT0 saved text");
    // An empty stored text is an answer too and does not lead to a build from the machine.
    ReplaceDescription(&store.records[number], "", 0);
    EXPECT_EQ(Describe(number), "");
}

} // namespace

namespace {

// The thermal monitor copies descriptions while the window thread rebuilds them.
TEST_F(DescribeTest, RebuildingADescriptionIsSafeAgainstACopyingReader) {
    SetComment(&store.records[0], "a comment long enough to be worth tearing");
    const std::string whole = "ROOT a comment long enough to be worth tearing";
    // Ends the reader's loop; it is atomic because two threads use it without a lock.
    std::atomic<bool> done{false};
    std::thread reader([&] {
        char copy[256];
        while (!done) {
            CopyDescription(&store.records[0], copy, sizeof copy);
            std::string seen = copy;
            // Two texts are acceptable: the commented one after DescribeObject, and the bare one
            // after ReplaceDescription, which is also what AddRoot stored before the first round.
            // Anything else would be a mixture.
            if (seen != whole && seen != "ROOT") ADD_FAILURE() << seen;
        }
    });
    char text[4096];
    for (int i = 0; i < 2000; ++i) {
        // The result goes into the record as well as into text, so a round changes the stored
        // description twice while the reader may be copying it. The direct call leaves out the
        // console capture that Describe would do.
        DescribeObject(&store.records[0], text, 4095);
        ReplaceDescription(&store.records[0], "ROOT", 4);
    }
    done = true;
    // The reader has to end before TearDown resets the store it reads from.
    reader.join();
}

} // namespace

namespace {

// Lookup order matters: the first equal row wins and duplicates stay.
TEST(PnpIdTableTest, IdentifiersStandInTheirListedOrder) {
    // The list is not sorted: PNP0800 follows PNP0a08, and PNPb000 appears a second time after
    // PNPb02f. Sorting the table or removing its duplicates could change which row a lookup finds,
    // and fails this test.
    const std::string listed =
        "CSC0000 CSC0010 CSC0001 CSC0003 IBM3780 IBM0071 IBM3760 NSC6001 PNP0000 PNP0001 PNP0002 "
        "PNP0003 PNP0004 PNP0100 PNP0101 PNP0102 PNP0200 PNP0201 PNP0202 PNP0300 PNP0301 PNP0302 "
        "PNP0303 PNP0304 PNP0305 PNP0306 PNP0307 PNP0308 PNP0309 PNP030a PNP0320 PNP0321 PNP0322 "
        "PNP0323 PNP0324 PNP0325 PNP0326 PNP0327 PNP0340 PNP0341 PNP0342 PNP0343 PNP0343 PNP0344 "
        "PNP0400 PNP0401 PNP0500 PNP0501 PNP0502 PNP0510 PNP0511 PNP0600 PNP0601 PNP0602 PNP0603 "
        "PNP0700 PNP0701 PNP0802 PNP0900 PNP0901 PNP0902 PNP0903 PNP0904 PNP0905 PNP0906 PNP0907 "
        "PNP0908 PNP0909 PNP090a PNP090b PNP090c PNP090d PNP090e PNP090f PNP0910 PNP0911 PNP0912 "
        "PNP0913 PNP0914 PNP0915 PNP0916 PNP0917 PNP0918 PNP0919 PNP091a PNP0930 PNP0931 PNP0940 "
        "PNP0941 PNP09ff PNP0a00 PNP0a01 PNP0a02 PNP0a03 PNP0a04 PNP0a05 PNP0a06 PNP0a08 PNP0800 "
        "PNP0b00 PNP0c00 PNP0c01 PNP0c02 PNP0c03 PNP0c04 PNP0c05 PNP0c06 PNP0c07 PNP0c08 PNP0c09 "
        "PNP0c0a PNP0c0b PNP0c0c PNP0c0d PNP0c0e PNP0c0f PNP0c10 PNP0c11 PNP0c12 PNP0c13 PNP0c80 "
        "PNP0e00 PNP0e01 PNP0e02 PNP0e03 PNP0f00 PNP0f01 PNP0f02 PNP0f03 PNP0f04 PNP0f05 PNP0f06 "
        "PNP0f07 PNP0f08 PNP0f09 PNP0f0a PNP0f0b PNP0f0c PNP0f0d PNP0f0e PNP0f0f PNP0f10 PNP0f11 "
        "PNP0f12 PNP0f13 PNP0f14 PNP0f15 PNP0f16 PNP0f17 PNP0f18 PNP0f19 PNP0f1a PNP0f1b PNP0f1c "
        "PNP0f1d PNP0f1e PNP8001 PNP8004 PNP8006 PNP8008 PNP8065 PNP8072 PNP8073 PNP8078 PNP8074 "
        "PNP80c9 PNP80ca PNP80cb PNP80cc PNP80d3 PNP80d4 PNP80d5 PNP80d6 PNP80d7 PNP80d8 PNP80dd "
        "PNP80de PNP80df PNP80e0 PNP80e1 PNP80e2 PNP80e5 PNP80e7 PNP80e8 PNP80e9 PNP80ea PNP80eb "
        "PNP80ec PNP80ed PNP80ee PNP80ef PNP80f1 PNP80f3 PNP80f4 PNP80f6 PNP80f7 PNP80f8 PNP80fb "
        "PNP80fc PNP80fd PNP80fe PNP80ff PNP8100 PNP8105 PNP8106 PNP8107 PNP8113 PNP811c PNP8120 "
        "PNP8123 PNP8124 PNP8125 PNP8126 PNP8127 PNP8128 PNP812a PNP812d PNP812f PNP8130 PNP8132 "
        "PNP8137 PNP8138 PNP8141 PNP8142 PNP814b PNP8155 PNP8156 PNP8157 PNP8158 PNP8159 PNP815f "
        "PNP8160 PNP816a PNP816d PNP8191 PNP81c3 PNP81c4 PNP81c5 PNP81c6 PNP81c7 PNP81c8 PNP81e4 "
        "PNP81e6 PNP81e7 PNP81eb PNP81ec PNP81ed PNP81ee PNP81ef PNP81f0 PNP81ff PNP8200 PNP8209 "
        "PNP820a PNP8213 PNP8214 PNP821d PNP8227 PNP8228 PNP8231 PNP8263 PNP8277 PNP828a PNP828b "
        "PNP828c PNP828d PNP8294 PNP82bd PNP82c2 PNP82c3 PNP8321 PNP8323 PNP8324 PNP8326 PNP8327 "
        "PNP8385 PNP8387 PNP8388 PNP8389 PNP8390 PNPa002 PNPa003 PNPa01b PNPa01d PNPa01e PNPa01f "
        "PNPa020 PNPa022 PNPa02b PNPa02d PNPa02f PNPa030 PNPa031 PNPa032 PNPb000 PNPb001 PNPb002 "
        "PNPb003 PNPb004 PNPb005 PNPb006 PNPb007 PNPb008 PNPb009 PNPb00a PNPb00b PNPb00c PNPb00d "
        "PNPb00e PNPb00f PNPb010 PNPb018 PNPb019 PNPb020 PNPb02f PNPb000 PNPc001 PNP0XXX PNP8XXX "
        "PNPaXXX PNPbXXX PNPcXXX ACPI0001 ACPI0002 ACPI0003 ACPI0004 ACPI0005 ACPI0006 ACPI0007 "
        "ACPI0008 ACPI0009 ACPI000A ACPI000B";
    // Joined with single blanks, so that one comparison covers spelling, letter case, order and
    // duplicates.
    std::string table;
    for (int i = 0; i < PnpIdCount; ++i) {
        if (i) table += " ";
        table += PnpIdTable[i].id;
        EXPECT_NE(PnpIdTable[i].description[0], 0) << PnpIdTable[i].id;
        // The blank before a description is added when the device text is built; one in the table
        // would double it.
        EXPECT_NE(PnpIdTable[i].description[0], ' ') << PnpIdTable[i].id;
    }
    EXPECT_EQ(PnpIdCount, 333);
    EXPECT_EQ(table, listed);
}

} // namespace

namespace {

TEST(PnpIdTableTest, ListedRowsCarryTheirDescriptions) {
    const PnpId listed[] = {
        {"CSC0000", "Crystal Semiconductor CS423x sound -- SB/WSS/OPL3 emulation"},
        {"PNP0000", "AT Interrupt Controller"},
        {"PNP0100", "AT Timer"},
        {"PNP0200", "AT DMA Controller"},
        {"PNP0303", "IBM Enhanced (101/102-key, PS/2 mouse support)"},
        {"PNP0343", "Korean Enhanced keyboard 101b"},
        {"PNP0400", "Standard LPT printer port"},
        {"PNP0501", "16550A-compatible COM port"},
        {"PNP0700", "PC standard floppy disk controller"},
        {"PNP0800", "AT-style speaker sound"},
        {"PNP0a03", "PCI/PCI-X Host Bridge"},
        {"PNP0a05", "Generic Container Device"},
        {"PNP0a06", "Generic Container Device"},
        {"PNP0a08", "PCI Express/PCI-X Mode-2 Host Bridge"},
        {"PNP0b00", "AT Real-Time Clock"},
        {"PNP0c01", "System Board"},
        {"PNP0c02", "Reserved Motherboard Resources"},
        {"PNP0c04", "Math Coprocessor"},
        {"PNP0c08", "ACPI system board hardware"},
        {"PNP0c09", "ACPI Embedded Controller"},
        {"PNP0c0a", "ACPI Control Method Battery"},
        {"PNP0c0b", "ACPI Fan"},
        {"PNP0c0c", "ACPI power button device"},
        {"PNP0c0d", "ACPI lid device"},
        {"PNP0c0e", "ACPI sleep button device"},
        {"PNP0c0f", "PCI interrupt link device"},
        {"PNP0c10", "ACPI system indicator device"},
        {"PNP0c11", "ACPI thermal zone"},
        {"PNP0c80", "Memory Device"},
        {"PNP0f13", "PS/2 Port for PS/2-style Mice"},
        {"PNPb000", "Sound Blaster 1.5 sound device"},
        {"PNP0XXX", "Unknown System Device"},
        {"PNP8XXX", "Unknown Network Adapter"},
        {"PNPaXXX", "Unknown SCSI, Proprietary CD Adapter"},
        {"PNPbXXX", "Unknown Multimedia Device"},
        {"PNPcXXX", "Unknown Modem"},
        {"ACPI0001", "SMBus 1.0 Host Controller"},
        {"ACPI0002", "Smart Battery Subsystem"},
        {"ACPI0003", "AC Device"},
        {"ACPI0004", "Module Device"},
        {"ACPI0005", "SMBus 2.0 Host Controller"},
        {"ACPI0006", "GPE Block Device"},
        {"ACPI0007", "Processor Device"},
        {"ACPI0008", "Ambient Light Sensor Device"},
        {"ACPI0009", "I/O APIC/SAPIC Device"},
        {"ACPI000A", "I/O APIC Device"},
        {"ACPI000B", "I/O SAPIC Device"},
    };
    for (const PnpId &row : listed) {
        const PnpId *first = nullptr;
        // Stops at the first match, so PNP0343 and PNPb000 are compared with the earlier of their
        // two rows.
        for (int i = 0; i < PnpIdCount && !first; ++i)
            if (strcasecmp(PnpIdTable[i].id, row.id) == 0) first = &PnpIdTable[i];
        // Leaves the test before a null pointer could be used in the next check.
        ASSERT_NE(first, nullptr) << row.id;
        EXPECT_STREQ(first->description, row.description) << row.id;
    }
}

} // namespace
