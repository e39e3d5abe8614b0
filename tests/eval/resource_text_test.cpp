// Resource descriptors in both forms, the collected list, and Get Object Info.
#include "eval_fixture.h"

namespace {

// A descriptor record exactly as long as its Length says.
std::vector<uint8_t> Record(uint32_t type, const std::vector<uint8_t> &payload) {
    // Builds the 8-byte head, type at byte 0 and length at byte 4, followed by the payload. The
    // length counts the head too, so an end tag without payload has length 8.
    std::vector<uint8_t> r(8 + payload.size());
    uint32_t length = static_cast<uint32_t>(r.size());
    memcpy(r.data(), &type, 4);
    memcpy(r.data() + 4, &length, 4);
    // An empty vector may return a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!payload.empty()) memcpy(r.data() + 8, payload.data(), payload.size());
    return r;
}
// Copies the memory of a plain structure, padding included, so that the fields land at the offsets
// the renderer reads. T must be trivially copyable.
template <class T> std::vector<uint8_t> Bytes(const T &data) {
    std::vector<uint8_t> b(sizeof data);
    memcpy(b.data(), &data, sizeof data);
    return b;
}
// The payload is three flag bytes, a one-byte count and the numbers, which puts the first number
// at byte 8 + 4 = 12 of the record. edge 1 means edge triggered, low 1 means active low.
std::vector<uint8_t> Irq(std::vector<uint8_t> numbers, uint8_t edge, uint8_t low, uint8_t shared) {
    std::vector<uint8_t> p = {edge, low, shared, static_cast<uint8_t>(numbers.size())};
    p.insert(p.end(), numbers.begin(), numbers.end());
    return Record(ACPI_RSTYPE_IRQ, p);
}
// Same layout as an IRQ record, with the flags left at zero, so the channels also start at byte
// 12.
std::vector<uint8_t> Dma(std::vector<uint8_t> channels) {
    std::vector<uint8_t> p = {0, 0, 0, static_cast<uint8_t>(channels.size())};
    p.insert(p.end(), channels.begin(), channels.end());
    return Record(ACPI_RSTYPE_DMA, p);
}
// The payload starts with six single bytes, then a two-byte source length and a four-byte source
// offset, low byte first. The numbers therefore begin at byte 8 + 12 = 20 of the record, four
// bytes each, and the source name follows them.
std::vector<uint8_t> ExtIrq(std::vector<uint32_t> numbers, uint8_t consumer, uint8_t edge,
                            uint8_t polarity, uint8_t shared, uint8_t index,
                            const std::string &source = "") {
    std::vector<uint8_t> p = {
        consumer, edge, polarity, shared, static_cast<uint8_t>(numbers.size()), index};
    uint16_t length = static_cast<uint16_t>(source.size());
    // The offset counts from the start of the record: with two numbers the name is at 20 + 8 = 28.
    // A record without a source has both length and offset 0.
    uint32_t offset = source.empty() ? 0 : static_cast<uint32_t>(20 + 4 * numbers.size());
    p.insert(p.end(), {static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8)});
    for (int i = 0; i < 4; ++i)
        p.push_back(static_cast<uint8_t>(offset >> (8 * i)));
    for (uint32_t n : numbers)
        for (int i = 0; i < 4; ++i)
            p.push_back(static_cast<uint8_t>(n >> (8 * i)));
    if (!source.empty()) {
        p.insert(p.end(), source.begin(), source.end());
        // The end zero is stored but not counted in the source length.
        p.push_back(0);
    }
    return Record(ACPI_RSTYPE_EXT_IRQ, p);
}

// Views the bytes as a descriptor without copying them. It takes the vector by reference, so the
// record must be a named object that lives as long as the pointer is used.
ACPI_RESOURCE *R(std::vector<uint8_t> &record) {
    return reinterpret_cast<ACPI_RESOURCE *>(record.data());
}

class Resources : public EvalTest {
  protected:
    // The console line of one descriptor for a device at level 0.
    std::string Console(std::vector<uint8_t> record, int level = 0) {
        Capture();
        // The level travels inside the context pointer as a number; PrintResource does not get a
        // real address here.
        EXPECT_EQ(PrintResource(R(record), reinterpret_cast<void *>(static_cast<intptr_t>(level))),
                  AE_OK);
        return Captured();
    }
    // The text line of the collected copy of one descriptor.
    std::string Text(std::vector<uint8_t> record, int room = 4096) {
        NamespaceRecord *owner = Rec(0);
        // The root record serves as owner for one descriptor after another. Setting the count to 0
        // makes the list start over, so the text holds this descriptor alone.
        owner->resourceCount = 0;
        EXPECT_EQ(CollectResource(R(record), owner), AE_OK);
        std::vector<char> text(4096, 0);
        EXPECT_EQ(RenderResourceList(owner->resources, owner->resourceCount, text.data(), room), 0);
        return text.data();
    }
};

// Console and text form differ for plain IRQ records only: the text form adds "used", pads the
// number to two places and spells out the trigger, polarity and sharing. The other kinds have the
// same wording in both, so those cases repeat the string.
TEST_F(Resources, EveryDescriptorInBothForms) {
    ACPI_RESOURCE_IO io{1, 0x60, 0x64, 1, 1};
    ACPI_RESOURCE_FIXED_IO fixedIo{0x80, 16};
    ACPI_RESOURCE_MEM24 mem24{1, 0x10, 0x20, 1, 0x10};
    ACPI_RESOURCE_MEM32 mem32{0, 0xFED00000, 0xFED003FF, 0, 0x400};
    ACPI_RESOURCE_FIXED_MEM32 fixedMem{1, 0xFEC00000, 0x1000};
    // The address kinds print the resource type, the minimum and the length; the fields left at
    // zero here do not appear.
    ACPI_RESOURCE_ADDRESS16 word{};
    word.ResourceType = 2;
    word.Minimum = 0;
    word.AddressLength = 0x100;
    ACPI_RESOURCE_ADDRESS32 dword{};
    dword.ResourceType = 0;
    dword.Minimum = 0xC0000000;
    dword.AddressLength = 0x10000000;
    // A 64-bit address record has a known type number, 13, but no form of its own, so its contents
    // do not matter and it shows up like the made-up type 16.
    ACPI_RESOURCE_ADDRESS64 qword{};

    struct Case {
        std::vector<uint8_t> record;
        std::string console, text;
    } cases[] = {
        {Irq({3, 4}, 0, 1, 1), " IRQ-3 IRQ-4",
         "used  IRQ- 3 IRQ- 4 Triggered by Level, Polarity Low, Sharable"},
        {Irq({10}, 1, 0, 0), " IRQ-10", "used  IRQ-10 Triggered by Edge, Polarity High"},
        {Irq({}, 1, 0, 0), "", "used  Triggered by Edge, Polarity High"},
        {Dma({1, 2}), " DMA-1 DMA-2", " DMA-1 DMA-2"},
        {Record(ACPI_RSTYPE_START_DPF, {1, 2}), " DPF-S: CP:0x1 PR:0x2", " DPF-S: CP:0x1 PR:0x2"},
        {Record(ACPI_RSTYPE_END_DPF, {0, 0}), " DPF-E: CP:0x0 PR:0x0", " DPF-E: CP:0x0 PR:0x0"},
        {Record(ACPI_RSTYPE_IO, Bytes(io)), " IO:[1 0x60 - 0x64 Al:1 Len:1]",
         " IO:[1 0x60 - 0x64 Al:1 Len:1]"},
        {Record(ACPI_RSTYPE_FIXED_IO, Bytes(fixedIo)), " FIXED-IO:[0x80 Len:16]",
         " FIXED-IO:[0x80 Len:16]"},
        {Record(ACPI_RSTYPE_VENDOR, {2, 0, 0xAA, 0xBB}), " VENDOR", " VENDOR"},
        {Record(ACPI_RSTYPE_END_TAG, {}), " ENDTAG", " ENDTAG"},
        {Record(ACPI_RSTYPE_MEM24, Bytes(mem24)), " MEM24:[1 0x10 - 0x20 Al:1 Len:16]",
         " MEM24:[1 0x10 - 0x20 Al:1 Len:16]"},
        {Record(ACPI_RSTYPE_MEM32, Bytes(mem32)),
         " MEM32:[0 0xfed00000 - 0xfed003ff Al:0 Len:1024]",
         " MEM32:[0 0xfed00000 - 0xfed003ff Al:0 Len:1024]"},
        {Record(ACPI_RSTYPE_FIXED_MEM32, Bytes(fixedMem)), " FIXED-MEM32:[1 0xfec00000 Len:4096]",
         " FIXED-MEM32:[1 0xfec00000 Len:4096]"},
        {Record(ACPI_RSTYPE_ADDRESS16, Bytes(word)), " ADDRESS16:[2 0x0 Len:256]",
         " ADDRESS16:[2 0x0 Len:256]"},
        {Record(ACPI_RSTYPE_ADDRESS32, Bytes(dword)), " ADDRESS32:[0 0xc0000000 Len:268435456]",
         " ADDRESS32:[0 0xc0000000 Len:268435456]"},
        {Record(ACPI_RSTYPE_ADDRESS64, Bytes(qword)), " (Unknown resource type: 13)",
         " (Unknown resource type: 13)"},
        {Record(16, {}), " (Unknown resource type: 16)", " (Unknown resource type: 16)"},
        {ExtIrq({}, 1, 0, 1, 1, 0), " PrCm 1 SourceIdx 0", " PrCm 1 SourceIdx 0"},
        {ExtIrq({9}, 1, 1, 0, 0, 2), " PrCm 1 IRQ9 triggerred by Edge, polarity High SourceIdx 2",
         " PrCm 1 IRQ9 triggerred by Edge, polarity High SourceIdx 2"},
        {ExtIrq({16, 17}, 0, 0, 1, 1, 3, "\\_SB_.LNKA"),
         " PrCm 0 IRQ16  IRQ17 triggerred by Level, polarity Low, Sharable SourceIdx 3\\_SB_.LNKA",
         " PrCm 0 IRQ16  IRQ17 triggerred by Level, polarity Low, Sharable SourceIdx 3\\_SB_.LNKA"},
    };
    for (auto &c : cases) {
        EXPECT_EQ(Console(c.record), "  >" + c.console + "\n");
        EXPECT_EQ(Text(c.record), c.text + "\n");
    }
}

// A line is indented by two blanks plus the device level: four at level 2 and five at level 3.
TEST_F(Resources, ConsoleLinesIndentByTheDeviceLevel) {
    EXPECT_EQ(Console(Record(ACPI_RSTYPE_END_TAG, {}), 2), "    >"
                                                           " ENDTAG\n");
    EXPECT_EQ(Console(Irq({3, 4}, 0, 1, 1), 3), "     >"
                                                " IRQ-3 IRQ-4\n");
}

// Lengths, addresses and numbers at and above 2^31 print unsigned, as the
// host bridge window of 0xFEB00000 bytes of a real laptop's PCI0._CRS.
TEST_F(Resources, LargeLengthsPrintUnsigned) {
    // As a signed number this length would print as -22020096; the expected text is 4272947200.
    // The other cases do the same for the remaining numeric fields at or near the top of their
    // range.
    ACPI_RESOURCE_ADDRESS32 window{};
    window.AddressLength = 0xFEB00000;
    ACPI_RESOURCE_MEM32 mem32{0, 0x80000000, 0xFFFFFFFF, 0x80000000, 0xFFFFFFFF};
    ACPI_RESOURCE_FIXED_MEM32 fixedMem{1, 0xF0000000, 0x90000000};
    ACPI_RESOURCE_MEM24 mem24{0, 0x8000, 0xFFFF, 0xFFFF, 0x8000};
    ACPI_RESOURCE_ADDRESS16 word{};
    word.AddressLength = 0xFFFF;
    ACPI_RESOURCE_IO io{1, 0, 0xFFFF, 0xFF, 0xFF};
    ACPI_RESOURCE_FIXED_IO fixedIo{0x80, 0xFF};
    struct Case {
        std::vector<uint8_t> record;
        std::string text; // both forms
    } cases[] = {
        {Record(ACPI_RSTYPE_ADDRESS32, Bytes(window)), " ADDRESS32:[0 0x0 Len:4272947200]"},
        {Record(ACPI_RSTYPE_MEM32, Bytes(mem32)),
         " MEM32:[0 0x80000000 - 0xffffffff Al:2147483648 Len:4294967295]"},
        {Record(ACPI_RSTYPE_FIXED_MEM32, Bytes(fixedMem)),
         " FIXED-MEM32:[1 0xf0000000 Len:2415919104]"},
        {Record(ACPI_RSTYPE_MEM24, Bytes(mem24)), " MEM24:[0 0x8000 - 0xffff Al:65535 Len:32768]"},
        {Record(ACPI_RSTYPE_ADDRESS16, Bytes(word)), " ADDRESS16:[0 0x0 Len:65535]"},
        {Record(ACPI_RSTYPE_IO, Bytes(io)), " IO:[1 0x0 - 0xffff Al:255 Len:255]"},
        {Record(ACPI_RSTYPE_FIXED_IO, Bytes(fixedIo)), " FIXED-IO:[0x80 Len:255]"},
        {ExtIrq({0x80000000, 0xFFFFFFFF}, 1, 1, 0, 0, 255),
         " PrCm 1 IRQ2147483648  IRQ4294967295 triggerred by Edge, polarity High SourceIdx 255"},
    };
    for (auto &c : cases) {
        EXPECT_EQ(Console(c.record), "  >" + c.text + "\n");
        EXPECT_EQ(Text(c.record), c.text + "\n");
    }
}

// The console form reads the descriptor itself and shows all numbers. The text form reads the
// collected copy, which is cut at 66 bytes: IRQ and DMA numbers start at byte 12, so 66 - 12 = 54
// of them survive, and " ..." marks that some are missing.
TEST_F(Resources, CollectedEntriesShowWhatTheirSixtySixBytesHold) {
    std::vector<uint8_t> sixty(60), fiftyFive(55);
    std::string console60, text54, consoleDma, textDma;
    for (int i = 0; i < 60; ++i) {
        sixty[i] = static_cast<uint8_t>(i);
        console60 += " IRQ-" + std::to_string(i);
        char piece[16];
        snprintf(piece, sizeof piece, " IRQ-%2d", i);
        // The expected text stops at 54 numbers and pads them to two places, while the console
        // string above runs on to 60 without padding.
        if (i < 54) text54 += piece;
    }
    for (int i = 0; i < 55; ++i) {
        fiftyFive[i] = static_cast<uint8_t>(i);
        consoleDma += " DMA-" + std::to_string(i);
        if (i < 54) textDma += " DMA-" + std::to_string(i);
    }
    EXPECT_EQ(Console(Irq(sixty, 1, 0, 0)), "  >" + console60 + "\n");
    EXPECT_EQ(Text(Irq(sixty, 1, 0, 0)),
              "used " + text54 + " ... Triggered by Edge, Polarity High\n");
    EXPECT_EQ(Console(Dma(fiftyFive)), "  >" + consoleDma + "\n");
    EXPECT_EQ(Text(Dma(fiftyFive)), textDma + " ...\n");
    // Exactly as many as the entry holds: no mark.
    EXPECT_EQ(Text(Dma(std::vector<uint8_t>(fiftyFive.begin(), fiftyFive.begin() + 54))),
              textDma + "\n");

    // Extended IRQ numbers take four bytes from byte 20 on. (66 - 20) / 4 leaves 11 whole numbers,
    // and the two left over bytes are not shown as a number. The source name lies behind the
    // thirteenth number, outside the entry, and is left out.
    std::vector<uint32_t> thirteen;
    std::string all, eleven;
    for (uint32_t i = 0; i < 13; ++i) {
        thirteen.push_back(20 + i);
        all += " IRQ" + std::to_string(20 + i) + " ";
        if (i < 11) eleven += " IRQ" + std::to_string(20 + i) + " ";
    }
    EXPECT_EQ(Console(ExtIrq(thirteen, 1, 1, 0, 0, 0, "LNKB")),
              "  > PrCm 1" + all + "triggerred by Edge, polarity High SourceIdx 0LNKB\n");
    EXPECT_EQ(Text(ExtIrq(thirteen, 1, 1, 0, 0, 0, "LNKB")),
              " PrCm 1" + eleven + "... triggerred by Edge, polarity High SourceIdx 0\n");

    // Eight numbers end at byte 52: a 15-character source would pass byte 66.
    std::vector<uint32_t> eight(8, 5);
    std::string fives;
    for (int i = 0; i < 8; ++i)
        fives += " IRQ5 ";
    EXPECT_EQ(Console(ExtIrq(eight, 1, 0, 0, 0, 1, "\\_SB_.PCI0.LNKA")),
              "  > PrCm 1" + fives +
                  "triggerred by Level, polarity High SourceIdx 1\\_SB_.PCI0.LNKA\n");
    EXPECT_EQ(Text(ExtIrq(eight, 1, 0, 0, 0, 1, "\\_SB_.PCI0.LNKA")),
              " PrCm 1" + fives + "triggerred by Level, polarity High SourceIdx 1\n");
    // This source has 10 characters and ends at byte 62, so it is kept. The 15 characters above
    // would end at 67, and the name is then dropped whole rather than cut, without a mark.
    EXPECT_EQ(Text(ExtIrq(eight, 1, 0, 0, 0, 1, "\\_SB_.LNKC")),
              " PrCm 1" + fives + "triggerred by Level, polarity High SourceIdx 1\\_SB_.LNKC\n");
}

// After an append the capacity is one more than the count: 2 for one entry, 4 for three. Setting
// the count to 0 is enough to start over; the next append then writes entry 0 again and brings the
// capacity back to 2.
TEST_F(Resources, AppendResourceGrowsByOneEntryAndReusesTheList) {
    NamespaceRecord *owner = Rec(0);
    // Three payload bytes: the base 0x80 as two bytes, low byte first, and the length 16. The
    // record is 11 bytes long, so 55 bytes of the entry have to be zero.
    std::vector<uint8_t> fixedIo = Record(ACPI_RSTYPE_FIXED_IO, {0x80, 0, 16});
    std::vector<uint8_t> end = Record(ACPI_RSTYPE_END_TAG, {});
    EXPECT_EQ(AppendResource(owner, R(fixedIo)), 0);
    EXPECT_EQ(owner->resourceCount, 1);
    EXPECT_EQ(owner->resourceCapacity, 2);
    // A short record is copied whole; the rest of the entry is zero.
    EXPECT_EQ(memcmp(owner->resources[0].bytes, fixedIo.data(), fixedIo.size()), 0);
    for (size_t i = fixedIo.size(); i < RESOURCE_ENTRY_SIZE; ++i)
        EXPECT_EQ(owner->resources[0].bytes[i], 0) << i;
    AppendResource(owner, R(end));
    AppendResource(owner, R(end));
    EXPECT_EQ(owner->resourceCount, 3);
    EXPECT_EQ(owner->resourceCapacity, 4);

    owner->resourceCount = 0;
    AppendResource(owner, R(end));
    EXPECT_EQ(owner->resourceCount, 1);
    EXPECT_EQ(owner->resourceCapacity, 2);
    // The first byte is enough to tell the kind, since the type is stored low byte first.
    EXPECT_EQ(owner->resources[0].bytes[0], ACPI_RSTYPE_END_TAG);
}

TEST_F(Resources, ListsAppendAtTheEndWithinTheRoom) {
    NamespaceRecord *owner = Rec(0);
    std::vector<uint8_t> records[] = {Record(ACPI_RSTYPE_FIXED_IO, {0x80, 0, 16}),
                                      Irq({3, 4}, 0, 1, 1), Record(ACPI_RSTYPE_END_TAG, {})};
    for (auto &r : records)
        CollectResource(R(r), owner);

    char text[256] = "Head:";
    // The list is added behind the text already in the area, and the room counts from that end and
    // not from the start. The 5 characters of "Head:" are therefore subtracted from the size.
    RenderResourceList(owner->resources, owner->resourceCount, text, sizeof text - 5);
    EXPECT_STREQ(text, "Head: FIXED-IO:[0x80 Len:16]\n"
                       "used  IRQ- 3 IRQ- 4 Triggered by Level, Polarity Low, Sharable\n"
                       " ENDTAG\n");

    // Room 48 after "Head:": the first line takes 24, then only pieces short
    // enough for what is left; the line ends still fit.
    strcpy(text, "Head:");
    // 24 bytes remain after the first line. "used  IRQ- 3 IRQ- 4" takes 19 and its newline 1; the
    // trigger words did not fit between them, nor does " ENDTAG" fit into the last 4, but its
    // newline does, which gives the empty line.
    RenderResourceList(owner->resources, owner->resourceCount, text, 48);
    EXPECT_STREQ(text, "Head: FIXED-IO:[0x80 Len:16]\n"
                       "used  IRQ- 3 IRQ- 4\n\n");
}

TEST_F(Resources, ObjectInfoShowsIdentificationThenTheValue) {
    ACPI_HANDLE sb = m->AddScope(0, "_SB_");
    ACPI_HANDLE bat = m->AddDevice(sb, "BAT0");
    // These identification objects are not added to the store. ShowObjectInfo gets them through
    // the device's handle from the machine, so the device record alone is enough to show them.
    m->AddString(bat, "_HID", "PNP0C0A");
    m->AddInteger(bat, "_UID", 1);
    m->AddInteger(bat, "_STA", 0x1F);
    m->AddInteger(bat, "_ADR", 0x1F0003);
    m->AddString(bat, "_CID", "PNP0C09");
    // Sets the third of the four sleep state values; the states without an object of their own
    // show up as ff.
    m->AddInteger(bat, "_S3D", 2);
    ACPI_HANDLE value = m->AddInteger(bat, "BTP0", 0x80000000u);
    ACPI_HANDLE model = m->AddString(bat, "MODL", "Li-Ion 4400");
    // The comma operator stores the scope first and keeps the index of the device. The order is
    // needed because the device at level 2 goes below the last record at level 1.
    int batIndex = (Add(sb, 1), Add(bat, 2));
    int valueIndex = Add(value, 3);
    int modelIndex = Add(model, 3);

    // The device gives one line of identification. The Integer and the String give a line with
    // path and type and then the output of the matching value read, so changes to those formats
    // show up here too.
    Capture();
    ShowObjectInfo(Rec(batIndex));
    ShowObjectInfo(Rec(valueIndex));
    ShowObjectInfo(Rec(modelIndex));
    EXPECT_EQ(Captured(), std::string("\\_SB_.BAT0 [") + TypeName(ACPI_TYPE_DEVICE) +
                              "] HID:[PNP0C0A] CID:[PNP0C09] UID:[1] ADR:[0x1f0003] STA:[0x1f] "
                              "SxD State:[0xff:ff:02:ff]\n"
                              "\\_SB_.BAT0.BTP0 [" +
                              TypeName(ACPI_TYPE_INTEGER) +
                              "]\n"
                              "GetInt for \\_SB_.BAT0.BTP0: Int: 0x80000000 | -2147483648\n"
                              "\\_SB_.BAT0.MODL [" +
                              TypeName(ACPI_TYPE_STRING) +
                              "]\n"
                              "GetStr for \\_SB_.BAT0.MODL: Str (Li-Ion 4400)\n");

    int unknown = AddUnknown("GONE", ACPI_TYPE_INTEGER, 1, 0x5555);
    ACPI_DEVICE_INFO info{};
    ACPI_BUFFER buffer{sizeof info, &info};
    // Asks the library for the status it gives for this handle, so the expected line does not
    // depend on a particular error code.
    ACPI_STATUS status = AcpiGetObjectInfo(0x5555, &buffer);
    ASSERT_NE(status, AE_OK);
    Capture();
    ShowObjectInfo(Rec(unknown));
    std::string shown = Captured();
    // Compares the first line and leaves open what the value read prints after it, since that
    // evaluation fails as well.
    EXPECT_EQ(shown.substr(0, shown.find('\n') + 1),
              std::string("\\GONE [") + TypeName(ACPI_TYPE_INTEGER) + "] Object info: Status " +
                  StatusPart(status) + "\n");
}

// ShowObjectInfo is given the _CRS or _PRS record, but the resources are walked for the device
// that owns it. That is why the lines are indented by the level of PCI0, 2, and not by the level 3
// of the record.
TEST_F(Resources, CurrentAndPossibleResourcesOfTheParentDevice) {
    ACPI_HANDLE sb = m->AddScope(0, "_SB_");
    ACPI_HANDLE pci = m->AddDevice(sb, "PCI0");
    // This child has no resources and is needed all the same: the resources of a device with no
    // device below it are not shown. KBD0 has no child and gives "No devices in subtree!" although
    // its _CRS is valid.
    ACPI_HANDLE lpc = m->AddDevice(pci, "LPCB");
    ACPI_HANDLE crs = m->AddBuffer(
        pci, "_CRS",
        kovra::ResourceTemplate().Irq({3, 4}, false, true, true).FixedIo(0x80, 16).End());
    ACPI_HANDLE prs = m->AddBuffer(pci, "_PRS", kovra::ResourceTemplate().Irq({5}).Irq({7}).End());
    ACPI_HANDLE kbd = m->AddDevice(sb, "KBD0");
    ACPI_HANDLE kbdCrs =
        m->AddBuffer(kbd, "_CRS", kovra::ResourceTemplate().Io(true, 0x60, 0x60, 1, 1).End());
    // The store order decides which device a _CRS belongs to. Both _CRS records have level 3, so
    // KBD0 must be added after the records of PCI0 and directly before its own.
    Add(sb, 1);
    Add(pci, 2);
    Add(lpc, 3);
    int crsIndex = Add(crs, 3);
    int prsIndex = Add(prs, 3);
    Add(kbd, 2);
    int kbdCrsIndex = Add(kbdCrs, 3);

    Capture();
    ShowObjectInfo(Rec(crsIndex));
    ShowObjectInfo(Rec(prsIndex));
    ShowObjectInfo(Rec(kbdCrsIndex));
    // PCI0 is at level 2: four blanks before each ">".
    EXPECT_EQ(Captured(), " Current state:\n"
                          "    > IRQ-3 IRQ-4\n"
                          "    > FIXED-IO:[0x80 Len:16]\n"
                          "    > ENDTAG\n"
                          " Possible State(s):\n"
                          "    > IRQ-5\n"
                          "    > IRQ-7\n"
                          "    > ENDTAG\n"
                          "No devices in subtree!\n");
}

// The walk hands over the newer kinds too: each shows its code, and the
// items behind it follow, in both forms.
TEST_F(Resources, NewerKindsShowTheirCodeAndTheItemsBehindThemFollow) {
    ACPI_HANDLE sb = m->AddScope(0, "_SB_");
    ACPI_HANDLE dev = m->AddDevice(sb, "TPD0");
    // Gives TPD0 a device below it, without which ShowObjectInfo would print the subtree message
    // and no resources.
    ACPI_HANDLE child = m->AddDevice(dev, "CHLD");
    // I2C at 0x2C on \_SB.I2C1, FixedDMA, GpioInt on pin 0x12 of \_SB.GPI0.
    const std::vector<uint8_t> newer = {
        0x8E, 0x19, 0x00, 0x01, 0x00, 0x01, 0x02, 0x00, 0x00, 0x01, 0x06, 0x00, 0x80, 0x1A,
        0x06, 0x00, 0x2C, 0x00, '\\', '_',  'S',  'B',  '.',  'I',  '2',  'C',  '1',  0x00,
        0x55, 0x05, 0x00, 0x02, 0x00, 0x02, 0x8C, 0x20, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x17, 0x00, 0x00, 0x19, 0x00, 0x23, 0x00, 0x00,
        0x00, 0x12, 0x00, '\\', '_',  'S',  'B',  '.',  'G',  'P',  'I',  '0',  0x00};
    ACPI_HANDLE crs = m->AddBuffer(
        dev, "_CRS", kovra::ResourceTemplate().Raw(newer).Irq({3}).FixedIo(0x80, 16).End());
    Add(sb, 1);
    int devIndex = Add(dev, 2);
    Add(child, 3);
    int crsIndex = Add(crs, 3);

    // The IRQ, the fixed port and the end tag prove that the walk steps over the three newer items
    // by their proper lengths; a wrong step would lose or garble what follows.
    Capture();
    ShowObjectInfo(Rec(crsIndex));
    EXPECT_EQ(Captured(), " Current state:\n"
                          "    > (Unknown resource type: 20)\n"
                          "    > (Unknown resource type: 16)\n"
                          "    > (Unknown resource type: 18)\n"
                          "    > IRQ-3\n"
                          "    > FIXED-IO:[0x80 Len:16]\n"
                          "    > ENDTAG\n");

    NamespaceRecord *owner = Rec(devIndex);
    // Starts the list empty, so that it holds the results of the walk below and nothing else. The
    // walk calls CollectResource for one item after another and passes the device record as owner
    // of the list.
    owner->resourceCount = 0;
    WalkResources(owner->handle, "_CRS", CollectResource, owner);
    std::vector<char> text(4096, 0);
    RenderResourceList(owner->resources, owner->resourceCount, text.data(), 4096);
    EXPECT_STREQ(text.data(), " (Unknown resource type: 20)\n"
                              " (Unknown resource type: 16)\n"
                              " (Unknown resource type: 18)\n"
                              "used  IRQ- 3 Triggered by Edge, Polarity High\n"
                              " FIXED-IO:[0x80 Len:16]\n"
                              " ENDTAG\n");
}

} // namespace
