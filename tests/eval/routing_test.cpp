// PCI interrupt routing tables: pins routed to link devices and to system interrupts.
#include "eval_fixture.h"

namespace {

using kovra::Value;

// Checks how PCI routing packages turn into text. Tables are built in a test namespace, evaluated,
// and their rendered lines compared with exact strings. The fixture offers three link devices that
// differ in what _CRS holds: one interrupt, a bare end tag, or nothing at all. Most tests go
// through Render, which registers the enclosing records and then runs RunNoneMethod; one calls
// RenderRoutingTable directly to control the remaining room, and another enters through
// PackageMethod.
Value Entry(uint64_t address, uint64_t pin, Value source, uint64_t index) {
    return Value::Pkg({Value::Int(address), Value::Int(pin), source, Value::Int(index)});
}

class Routing : public EvalTest {
  protected:
    void SetUp() override {
        EvalTest::SetUp();
        sb = m->AddScope(0, "_SB_");
        pci = m->AddDevice(sb, "PCI0");
        lnka = m->AddDevice(sb, "LNKA");
        m->AddBuffer(lnka, "_CRS", kovra::ResourceTemplate().Irq({11}, false, true, true).End());
        lnkb = m->AddDevice(sb, "LNKB");
        // A template with nothing but its end still renders " ENDTAG", which sets this device
        // apart from LNKC.
        m->AddBuffer(lnkb, "_CRS", kovra::ResourceTemplate().End());
        lnkc = m->AddDevice(sb, "LNKC"); // no _CRS: the walk delivers nothing
    }
    // Renders the table of a _PRT record through RunNoneMethod's text form.
    std::string Render(const std::vector<Value> &entries, int room = 10239) {
        ACPI_HANDLE prt = m->AddPackage(pci, "_PRT", entries);
        // The enclosing scope and device are registered ahead of the table, outermost first, with
        // the second argument rising with the nesting.
        Add(sb, 1);
        Add(pci, 2);
        record = Add(prt, 3);
        // One byte larger than the default room and zeroed throughout, so the result can be read
        // back as a string.
        std::vector<char> text(10240, 0);
        Capture();
        RunNoneMethod(Rec(record), text.data(), room, 0);
        EXPECT_EQ(Captured(), "");
        return text.data();
    }
    ACPI_HANDLE sb = 0, pci = 0, lnka = 0, lnkb = 0, lnkc = 0;
    // Kept after Render returns so that a test can inspect the table's record.
    int record = 0;
};

// The device number is the address shifted right by 16. "Fun ALL" needs the low word to be FFFF
// and the upper half to be zero: 0x1F0003FFFF ends in FFFF but prints its two 32-bit halves,
// 0x001f and 3ffff. Pin 7 has no letter here and gives "ERR INT7".
TEST_F(Routing, PinsRoutedToSystemInterrupts) {
    EXPECT_EQ(
        Render({Entry(0x0001FFFF, 0, Value::Int(0), 16), Entry(0x00010002, 1, Value::Int(0), 17),
                Entry(0x0000001F0003FFFFull, 3, Value::Int(0), 23),
                Entry(0x0002FFFF, 7, Value::Int(0), 18)}),
        "\n"
        " Dev 0x0001 Fun ALL INTA  Route to IRQ16\n"
        " Dev 0x0001 Fun 0x0000 10002 INTB  Route to IRQ17\n"
        " Dev 0x1f0003 Fun 0x001f 3ffff INTD  Route to IRQ23\n"
        " Dev 0x0002 Fun ALL ERR INT7  Route to IRQ18\n");
}

// An integer source gives "IRQ" plus the index, while a reference gives the device's name and its
// resources. The line end comes from the resource text, so LNKC, which has none, leaves the INTE
// entry on the same line.
TEST_F(Routing, PinsRoutedToLinkDevicesShowTheirCurrentResources) {
    EXPECT_EQ(Render({Entry(0x0001FFFF, 0, Value::Ref(lnka), 0),
                      Entry(0x0001FFFF, 1, Value::Ref(lnkb), 0),
                      Entry(0x0001FFFF, 2, Value::Ref(lnkc), 0),
                      Entry(0x0001FFFF, 4, Value::Int(0), 20)}),
              "\n"
              " Dev 0x0001 Fun ALL INTA  Route to Dev [LNKA] \n"
              "used  IRQ-11 Triggered by Level, Polarity Low, Sharable\n"
              " ENDTAG\n"
              " Dev 0x0001 Fun ALL INTB  Route to Dev [LNKB]  ENDTAG\n"
              " Dev 0x0001 Fun ALL INTC  Route to Dev [LNKC]  Dev 0x0001 Fun ALL INTE  Route to "
              "IRQ20\n");
    // The _PRT record's own list held each link device's resources in turn.
    EXPECT_EQ(Rec(record)->resourceCount, 0);
}

// Interrupt numbers at and above 2^31 print unsigned; a link device's newer
// kinds show their code and its interrupt follows.
TEST_F(Routing, LargeNumbersPrintUnsignedAndNewerKindsShowTheirCode) {
    ACPI_HANDLE lnkd = m->AddDevice(sb, "LNKD");
    m->AddBuffer(lnkd, "_CRS",
                 kovra::ResourceTemplate()
                     .Raw({0x55, 0x05, 0x00, 0x02, 0x00, 0x02}) // FixedDMA
                     .Interrupt({0x80000001})
                     .End());
    // 0x80000000 would print as -2147483648 if taken as a signed 32-bit number.
    EXPECT_EQ(Render({Entry(0x0001FFFF, 0, Value::Int(0), 0x80000000),
                      Entry(0x0002FFFF, 1, Value::Ref(lnkd), 0)}),
              "\n"
              " Dev 0x0001 Fun ALL INTA  Route to IRQ2147483648\n"
              " Dev 0x0002 Fun ALL INTB  Route to Dev [LNKD] \n"
              " (Unknown resource type: 16)\n"
              " PrCm 1 IRQ2147483649 triggerred by Level, polarity Low, Sharable SourceIdx 0\n"
              " ENDTAG\n");
}

TEST_F(Routing, AnEmptyTableGivesOnlyTheLeadingLineEnd) {
    EXPECT_EQ(Render({}), "\n");
}

// Bad entries are, in order, a bare integer, a package of two elements, a string address and a
// string source. The bracketed number is the position in the table, counting good entries too,
// hence [3] after the good entry at 2.
TEST_F(Routing, MalformedEntriesAreMarkedAndTheRestRendered) {
    EXPECT_EQ(Render({Value::Int(5), Value::Pkg({Value::Int(0x0001FFFF), Value::Int(0)}),
                      Entry(0x0001FFFF, 0, Value::Int(0), 16),
                      Value::Pkg({Value::Str("addr"), Value::Int(0), Value::Int(0), Value::Int(1)}),
                      Value::Pkg({Value::Int(0x0001FFFF), Value::Int(0), Value::Str("LNKA"),
                                  Value::Int(1)}),
                      Entry(0x0003FFFF, 1, Value::Int(0), 19)}),
              "\n"
              " Bad routing entry [0]\n"
              " Bad routing entry [1]\n"
              " Dev 0x0001 Fun ALL INTA  Route to IRQ16\n"
              " Bad routing entry [3]\n"
              " Bad routing entry [4]\n"
              " Dev 0x0003 Fun ALL INTB  Route to IRQ19\n");
}

TEST_F(Routing, SmallRoomDropsWholePiecesAndMovesThePosition) {
    ACPI_HANDLE prt = m->AddPackage(
        pci, "_PRT",
        {Entry(0x0001FFFF, 0, Value::Ref(lnka), 0), Entry(0x0002FFFF, 1, Value::Int(0), 17)});
    // The elements point into this storage, so it has to stay alive until the rendering is done.
    ACPI_OBJECT area[64];
    ACPI_BUFFER buffer{sizeof area, area};
    ASSERT_EQ(AcpiEvaluateObject(prt, nullptr, nullptr, &buffer), AE_OK);
    int index = (Add(sb, 1), Add(pci, 2), Add(prt, 3));

    char text[64];
    // The filler leaves no stray zero bytes, so a missing terminator would show up in the
    // comparison.
    memset(text, 'Z', sizeof text);
    strcpy(text, "Head");
    char *position = text + 4;
    int room = 30;
    EXPECT_EQ(RenderRoutingTable(Rec(index), static_cast<int>(area[0].Package.Count),
                                 area[0].Package.Elements, position, room),
              2);
    // "\n", " Dev 0x0001 ", "Fun ALL " and "INTA " leave 4 bytes: " Route to"
    // and " Dev [" are dropped, three name characters still fit.
    std::string expected = "Head\n Dev 0x0001 Fun ALL INTA LNK";
    // Nothing of the second entry appears, yet the call still returns 2, the table's element
    // count.
    EXPECT_EQ(std::string(text), expected);
    EXPECT_EQ(position, text + strlen(text));
    // 29 of the 30 bytes were used, and the last one is left for the terminator.
    EXPECT_EQ(room, 1);
}

} // namespace

namespace {

// PackageMethod on a _PRT record evaluates "_PRT" relative to the record, which
// finds the table itself through the enclosing scope, and ignores its input.
TEST_F(Routing, PackageMethodOnARoutingTableRendersItAndIgnoresTheInput) {
    ACPI_HANDLE prt = m->AddPackage(pci, "_PRT", {Entry(0x0001FFFF, 0, Value::Int(0), 16)});
    Add(sb, 1);
    Add(pci, 2);
    record = Add(prt, 3);
    std::vector<char> text(10240, 0);
    // Valid input for an ordinary package method; the empty console below shows it was not even
    // echoed as parameters.
    char input[] = "2 5 x1F";
    Capture();
    PackageMethod(Rec(record), input, text.data(), 10239);
    EXPECT_EQ(Captured(), "");
    EXPECT_STREQ(text.data(), "\n Dev 0x0001 Fun ALL INTA  Route to IRQ16\n");
}

} // namespace
