#include "namespace/machine_fixture.h"
#include "src/eval/eval.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using kovra::Value;

struct DescribeTest : MachineFixture {};

TEST_F(DescribeTest, EachTypeHasItsPieces) {
    ACPI_HANDLE sb = machine->AddScope(0, "_SB_");
    int scope = Store(sb, 1);
    int low = Store(machine->AddInteger(sb, "INT0", 0x80000000u), 2);
    int high = Store(machine->AddInteger(sb, "INT1", 0x100000002ull), 2);
    int str = Store(machine->AddString(sb, "STR0", "Hello world"), 2);
    int buf = Store(machine->AddBuffer(sb, "BUF0", {1, 2, 3}), 2);
    int pkg = Store(machine->AddPackage(sb, "PKG0", {Value::Int(1)}), 2);
    int mutex = Store(machine->AddObject(sb, "MUT0", ACPI_TYPE_MUTEX), 2);
    int method = Store(machine->AddMethodReturning(sb, "_PTS", 1, Value::Int(0)), 2);
    int cpu = Store(machine->AddProcessor(sb, "CPU0", 1, 0x410, 6), 2);

    EXPECT_EQ(Describe(0), "ROOT");
    EXPECT_EQ(Describe(scope), "_SB_ T:(1b)[" + std::string(TypeName(27)) + "]");
    EXPECT_EQ(Describe(low), "INT0" + Label(1) + "0x80000000 | -2147483648");
    EXPECT_EQ(Describe(high), "INT1" + Label(1) + "0x1 0x2 | 1 2");
    EXPECT_EQ(Describe(str), "STR0" + Label(2) + "Hello world");
    EXPECT_EQ(Describe(buf), "BUF0 T:(3)[" + std::string(TypeName(3)) + "]");
    EXPECT_EQ(Describe(pkg), "PKG0 T:(4)[" + std::string(TypeName(4)) + "]");
    EXPECT_EQ(Describe(mutex), "MUT0 T:(9)[" + std::string(TypeName(9)) + "]");
    EXPECT_EQ(Describe(method), "_PTS" + Label(8));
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
    machine->FailInfo(machine->Find("\\_SB_.DEV0"), AE_NOT_FOUND);

    // The processor's failed read leaves its status line; the text form adds
    // nothing on the console.
    NamespaceRecord &record = store.records[cpu];
    record.handle = 0x7777; // names nothing
    std::string console;
    std::string text = Describe(cpu, 4095, &console);
    EXPECT_EQ(text.rfind("CPU0" + Label(12), 0), 0u) << text;
    EXPECT_NE(text.find("Status 0x"), std::string::npos) << text;
    EXPECT_EQ(text.find("Type:0x"), std::string::npos) << text;

    // No stale identification after a failed information query.
    EXPECT_EQ(Describe(dev), "DEV0 [?] Status 0x5 5 - " + std::string(StatusText(AE_NOT_FOUND)));
}

TEST_F(DescribeTest, DeviceShowsItsIdentificationInOrder) {
    ACPI_HANDLE sb = machine->AddScope(0, "_SB_");
    ACPI_HANDLE bat = machine->AddDevice(sb, "BAT0");
    machine->AddString(bat, "_HID", "pnp0c0a");
    machine->AddString(bat, "_CID", "PNP0C0B");
    machine->AddInteger(bat, "_UID", 1);
    machine->AddInteger(bat, "_ADR", 0x1F0003);
    machine->AddInteger(bat, "_STA", 0x1F);
    machine->AddInteger(bat, "_S1D", 1);
    machine->AddInteger(bat, "_S2D", 2);
    machine->AddInteger(bat, "_S3D", 3);
    machine->AddInteger(bat, "_S4D", 3);
    ACPI_HANDLE bare = machine->AddDevice(sb, "BARE");
    Store(sb, 1);
    int full = Store(bat, 2);
    int plain = Store(bare, 2);

    EXPECT_EQ(Describe(full), "BAT0 [" + std::string(TypeName(6)) +
                                  "] HID:[pnp0c0a] CID:[PNP0C0B] UID:[1] ADR:[0x1f0003] STA:[0x1f] "
                                  "SxD:[0x01:02:03:03] ACPI Control Method Battery");
    // Without a hardware ID there is nothing to identify.
    std::string bareText = Describe(plain);
    EXPECT_EQ(bareText.rfind("BARE [" + std::string(TypeName(6)) + "]", 0), 0u) << bareText;
    EXPECT_EQ(bareText.find("Unknown"), std::string::npos) << bareText;
}

TEST_F(DescribeTest, HardwareIdsFindTheirRowOrClassText) {
    struct Case {
        const char *id;
        const char *piece;
    };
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
    ACPI_HANDLE prs = machine->AddMethodReturning(com, "_PRS", 0, Value::Buf(two));
    ACPI_HANDLE tz = machine->AddThermalZone(0, "_TZ_");
    ACPI_HANDLE tzCrs = machine->AddBuffer(tz, "_CRS", one);
    ACPI_HANDLE tmp = machine->AddMethodReturning(tz, "_TMP", 0, Value::Int(3000));
    Store(sb, 1);
    Store(com, 2);
    int crsIndex = Store(crs, 3);
    int prsIndex = Store(prs, 3);
    Store(tz, 1);
    int tzCrsIndex = Store(tzCrs, 2);
    int tmpIndex = Store(tmp, 2);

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
    std::string head = "_CRS" + Label(3) + " Current Resource:";
    EXPECT_EQ(crsText, head + (crsCount > 1 ? "\n" : "") + rendered(crsIndex));
    // Built again, the list is refilled, not extended.
    EXPECT_EQ(Describe(crsIndex), crsText);
    EXPECT_EQ(store.records[crsIndex].resourceCount, crsCount);

    std::string prsText = Describe(prsIndex);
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
    int longString = Store(machine->AddString(sb, "STR0", std::string(250, 'v')), 2);
    SetComment(&store.records[longString], "short");
    int number = Store(machine->AddInteger(sb, "INT0", 7), 2);
    std::string label = Label(1);
    int labelLength = static_cast<int>(label.size());

    // Limit 255: the value does not fit behind the label, the comment still does.
    EXPECT_EQ(Describe(longString, 255), "STR0" + Label(2) + " short");
    EXPECT_EQ(Describe(longString, 4095), "STR0" + Label(2) + std::string(250, 'v') + " short");

    struct Case {
        int limit;
        std::string text;
    };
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
        EXPECT_LT(static_cast<int>(text.size()), c.limit);
    }
}

TEST_F(DescribeTest, CommentsFollowEveryKindOfText) {
    ACPI_HANDLE sb = machine->AddScope(0, "_SB_");
    int scope = Store(sb, 1);
    int number = Store(machine->AddInteger(sb, "INT0", 7), 2);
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
    SetNoEvaluation(true);
    EXPECT_EQ(Describe(number), "INT0" + Label(1));
    EXPECT_EQ(Describe(str), "STR0" + Label(2));
    EXPECT_EQ(Describe(cpu), "CPU0" + Label(12));
    EXPECT_EQ(store.throttlingCapable, 0);
}

TEST_F(DescribeTest, ReadOnlyStoreGivesTheStoredTextUnchanged) {
    ACPI_HANDLE sb = machine->AddScope(0, "_SB_");
    int number = Store(machine->AddInteger(sb, "INT0", 7), 1);
    ReplaceDescription(&store.records[number], "INT0 saved text", 15);
    SetComment(&store.records[number], "not shown");
    store.readOnly = 1;
    // The machine would give another value; nothing is read.
    machine->SetValue(machine->Find("\\_SB_.INT0"), Value::Int(9));
    EXPECT_EQ(Describe(number), "INT0 saved text");
    EXPECT_EQ(Describe(number, 8), "INT0 sa");
    EXPECT_EQ(Stored(number), "INT0 saved text");
    ReplaceDescription(&store.records[number], "", 0);
    EXPECT_EQ(Describe(number), "");
}

} // namespace

namespace {

// The thermal monitor copies descriptions while the window thread rebuilds them.
TEST_F(DescribeTest, RebuildingADescriptionIsSafeAgainstACopyingReader) {
    SetComment(&store.records[0], "a comment long enough to be worth tearing");
    const std::string whole = "ROOT a comment long enough to be worth tearing";
    std::atomic<bool> done{false};
    std::thread reader([&] {
        char copy[256];
        while (!done) {
            CopyDescription(&store.records[0], copy, sizeof copy);
            std::string seen = copy;
            if (seen != whole && seen != "ROOT") ADD_FAILURE() << seen;
        }
    });
    char text[4096];
    for (int i = 0; i < 2000; ++i) {
        DescribeObject(&store.records[0], text, 4095);
        ReplaceDescription(&store.records[0], "ROOT", 4);
    }
    done = true;
    reader.join();
}

} // namespace
