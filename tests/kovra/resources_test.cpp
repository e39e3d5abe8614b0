// Resource templates: the bytes the builder writes, the records the decoder
// makes of them, damaged templates, and WalkResources over a device. Packed
// record fields are read through "+" (a copy), never bound by reference.
#include "platform/kovra/kovra_sim.h"

#include "namespace/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace kovra;
using Bytes = std::vector<uint8_t>;

namespace {

// The record as the packed struct the callers read.
const ACPI_RESOURCE &R(const Bytes &record) {
    // The view is valid only while the vector lives and is not resized. A record is only as long
    // as its own Length, which can be less than the whole struct, so read just the Data member
    // that its Type names.
    return *reinterpret_cast<const ACPI_RESOURCE *>(record.data());
}

// Returns a copy, so callers can pass the result to the test macros without the "+" that other
// packed fields need.
uint32_t Type(const Bytes &record) {
    return R(record).Type;
}

// The templates of tests/kovra/fixtures/resource_kinds.asl by name. Each is a
// root-level Name: NameOp, the name, BufferOp, a package length, the buffer
// size as an integer, then the bytes.
const std::map<std::string, Bytes> &Fixtures() {
    // Parsed on first use and then shared by the tests. Callers that damage a template work on a
    // copy.
    static const std::map<std::string, Bytes> fixtures = [] {
        std::map<std::string, Bytes> found;
        Bytes aml = ReadBytes(ORBISK_KOVRA_AML_DIR "/resource_kinds.aml");
        // The items start behind the 36-byte header that every AML table begins with.
        size_t at = 36;
        // Stops at the first object that is not a Name holding a Buffer. A template missing from
        // the map makes at() throw in the test that asks for it.
        while (at + 7 < aml.size() && aml[at] == 0x08 && aml[at + 5] == 0x11) {
            std::string name(aml.begin() + at + 1, aml.begin() + at + 5);
            // The top two bits of the lead byte say how many more length bytes follow. Without
            // any, the low six bits are the length; otherwise the low four bits are its lowest
            // part and each further byte adds eight bits above. Lead 0x4A followed by 0x05 gives
            // 0x0A | 0x05 << 4 = 0x5A.
            size_t start = at + 6, lead = aml[start], extra = lead >> 6;
            size_t length = extra ? lead & 0x0F : lead & 0x3F;
            for (size_t i = 0; i < extra; i++)
                length |= static_cast<size_t>(aml[start + 1 + i]) << (4 + 8 * i);
            size_t bytes = start + 1 + extra;
            // Skips the buffer size, whose encoding is two bytes behind prefix 0x0A, three behind
            // 0x0B and otherwise a single byte.
            bytes += aml[bytes] == 0x0A ? 2 : aml[bytes] == 0x0B ? 3 : 1;
            // The package length counts from its own lead byte, so this is both the end of the
            // template and the start of the next object. It must be set before the copy below,
            // which uses it as its end.
            at = start + length;
            found[name] = Bytes(aml.begin() + bytes, aml.begin() + at);
        }
        return found;
    }();
    return fixtures;
}

// A fixture's items without its end tag, to build longer templates from.
Bytes Items(const std::string &name) {
    Bytes bytes = Fixtures().at(name);
    // The end tag is two bytes, 0x79 and a checksum.
    return Bytes(bytes.begin(), bytes.end() - 2);
}

// A variable part of a record: its bytes, checked to lie within the record.
Bytes Part(const Bytes &record, uint32_t offset, uint16_t length) {
    // An absent part must have offset 0 as well as length 0, so a caller can test either field.
    if (length == 0) {
        EXPECT_EQ(offset, 0u);
        return {};
    }
    // The first 8 bytes are the record's Type and Length, so no part can start inside them.
    EXPECT_GE(offset, 8u);
    if (offset + length > record.size()) {
        // Reports the failure and returns nothing, so a bad offset from the decoder does not
        // become a read out of range in the test itself.
        ADD_FAILURE() << "part at " << offset << " of " << length << " past " << record.size();
        return {};
    }
    return Bytes(record.begin() + offset, record.begin() + offset + length);
}
// Takes the packed part by value, which copies its fields out of the record.
Bytes Part(const Bytes &record, ACPI_RESOURCE_PART part) {
    return Part(record, part.Offset, part.Length);
}
// A string part: its characters, checked to end in a NUL inside the record.
std::string Text(const Bytes &record, uint32_t offset, uint16_t length) {
    Bytes chars = Part(record, offset, length);
    if (length == 0) return "";
    // The stored length leaves out the NUL, so the byte at offset + length must also lie within
    // the record.
    if (offset + length >= record.size()) {
        ADD_FAILURE() << "no room for the NUL of the string at " << offset;
        return "";
    }
    EXPECT_EQ(record[offset + length], 0);
    return std::string(chars.begin(), chars.end());
}
std::string Text(const Bytes &record, ACPI_RESOURCE_PART part) {
    return Text(record, part.Offset, part.Length);
}
std::string Text(const Bytes &record, ACPI_RESOURCE_SOURCE source) {
    return Text(record, source.StringOffset, source.StringLength);
}
std::vector<uint16_t> Pins(const Bytes &record, ACPI_RESOURCE_PART part) {
    Bytes bytes = Part(record, part);
    // A pin takes two bytes. They are copied because a pin table can start at an address that is
    // not aligned for uint16_t.
    std::vector<uint16_t> pins(bytes.size() / 2);
    if (!pins.empty()) std::memcpy(pins.data(), bytes.data(), 2 * pins.size());
    return pins;
}

// One descriptor: its template bytes (as firmware writes them) and the record.
TEST(ResourceTemplate, BuilderWritesFirmwareBytes) {
    struct Case {
        const char *what;
        Bytes built;
        Bytes expected;
    };
    // A small item's first byte holds its kind in bits 3 to 6 and its body length in the low three
    // bits: 0x23 is kind 4 with 3 bytes, and 0x79 is the end tag with 1. IRQs 3 and 4 make the
    // mask 0x18. The DMA flags are transfer 2, bus master 4 and type 3 << 5, together 0x66. A
    // large item sets bit 7 and has a 16-bit length: the interrupt's 0x0C is flags, count, a
    // 4-byte number, source index and five bytes of name.
    const Case cases[] = {
        {"IRQ 3,4 level low shared",
         ResourceTemplate().Irq({3, 4}, false, true, true).End(),
         {0x23, 0x18, 0x00, 0x18, 0x79, 0x00}},
        {"IRQ 2-byte form", ResourceTemplate().IrqNoFlags({1}).End(), {0x22, 0x02, 0x00, 0x79, 0}},
        {"DMA 2 type F bus master 16-bit",
         ResourceTemplate().Dma({2}, 3, true, 2).End(),
         {0x2A, 0x04, 0x66, 0x79, 0}},
        {"start/end dependent",
         ResourceTemplate().StartDependent(0, 1).StartDependentNoPriority().EndDependent().End(),
         {0x31, 0x04, 0x30, 0x38, 0x79, 0}},
        {"IO",
         ResourceTemplate().Io(true, 0x3F8, 0x3F8, 8, 8).End(),
         {0x47, 0x01, 0xF8, 0x03, 0xF8, 0x03, 0x08, 0x08, 0x79, 0}},
        {"fixed IO", ResourceTemplate().FixedIo(0x60, 1).End(), {0x4B, 0x60, 0x00, 0x01, 0x79, 0}},
        {"interrupt with source",
         ResourceTemplate().Interrupt({0x14}, true, false, true, true, 0, "LNKA").End(),
         {0x89, 0x0C, 0x00, 0x0D, 0x01, 0x14, 0, 0, 0, 0x00, 'L', 'N', 'K', 'A', 0x00, 0x79, 0}},
        {"fixed memory",
         ResourceTemplate().FixedMemory32(true, 0xFED00000, 0x400).End(),
         {0x86, 0x09, 0x00, 0x01, 0x00, 0x00, 0xD0, 0xFE, 0x00, 0x04, 0x00, 0x00, 0x79, 0}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.built, c.expected) << c.what;
}

// Decode fills records, and the tests then look at them by index. References taken with R point
// into this member and last until it is decoded into again.
class Decoded : public testing::Test {
  protected:
    // Decodes `bytes` and expects success with `count` records, the end tag last.
    void Decode(const Bytes &bytes, size_t count) {
        ASSERT_EQ(DecodeResourceTemplate(bytes.data(), bytes.size(), records), AE_OK);
        ASSERT_EQ(records.size(), count);
        EXPECT_EQ(Type(records.back()), (uint32_t)ACPI_RSTYPE_END_TAG);
        // The end tag has no data, so its record is just the 8-byte header.
        EXPECT_EQ(+R(records.back()).Length, 8u);
        // Length is how a reader steps from one record to the next, so it must match the bytes
        // really produced.
        for (const Bytes &record : records)
            EXPECT_EQ(+R(record).Length, record.size());
    }
    std::vector<Bytes> records;
};

TEST_F(Decoded, SmallItems) {
    // Nine items and the end tag make ten records, in template order.
    Decode(ResourceTemplate()
               .Irq({3, 4}, false, true, true)
               .IrqNoFlags({0, 15})
               .Dma({1, 3}, 2, true, 1)
               .StartDependent(2, 1)
               .StartDependentNoPriority()
               .Io(false, 0x2F8, 0x3F8, 0x10, 8)
               .FixedIo(0x3F0, 6)
               .EndDependent()
               .VendorShort({9, 8, 7})
               .End(),
           10);
    const ACPI_RESOURCE_IRQ &irq = R(records[0]).Data.Irq;
    EXPECT_EQ(Type(records[0]), (uint32_t)ACPI_RSTYPE_IRQ);
    // Twelve bytes come before the interrupt list, which then takes one byte per interrupt.
    EXPECT_EQ(+R(records[0]).Length, 12u + 2);
    EXPECT_EQ(+irq.EdgeLevel, 0);
    EXPECT_EQ(+irq.ActiveHighLow, 1);
    EXPECT_EQ(+irq.SharedExclusive, 1);
    // An ASSERT, because the list entries read next exist only if the count is right.
    ASSERT_EQ(+irq.NumberOfInterrupts, 2);
    EXPECT_EQ(+irq.Interrupts[0], 3);
    EXPECT_EQ(+irq.Interrupts[1], 4);

    const ACPI_RESOURCE_IRQ &plain = R(records[1]).Data.Irq; // edge, high, exclusive
    EXPECT_EQ(+plain.EdgeLevel, 1);
    EXPECT_EQ(+plain.ActiveHighLow, 0);
    EXPECT_EQ(+plain.SharedExclusive, 0);
    // 0 and 15 are the lowest and highest bits of the 16-bit mask, so a decoder that misses either
    // end fails here.
    ASSERT_EQ(+plain.NumberOfInterrupts, 2);
    EXPECT_EQ(+plain.Interrupts[1], 15);

    const ACPI_RESOURCE_DMA &dma = R(records[2]).Data.Dma;
    EXPECT_EQ(Type(records[2]), (uint32_t)ACPI_RSTYPE_DMA);
    EXPECT_EQ(+dma.Type, 2);
    EXPECT_EQ(+dma.BusMaster, 1);
    EXPECT_EQ(+dma.Transfer, 1);
    ASSERT_EQ(+dma.NumberOfChannels, 2);
    EXPECT_EQ(+dma.Channels[1], 3);

    EXPECT_EQ(Type(records[3]), (uint32_t)ACPI_RSTYPE_START_DPF);
    EXPECT_EQ(+R(records[3]).Data.StartDpf.CompatibilityPriority, 2);
    EXPECT_EQ(+R(records[3]).Data.StartDpf.PerformanceRobustness, 1);
    // The short form carries no priority byte; the decoder fills in 1 for both fields instead of
    // leaving them 0.
    EXPECT_EQ(+R(records[4]).Data.StartDpf.CompatibilityPriority, 1);
    EXPECT_EQ(+R(records[4]).Data.StartDpf.PerformanceRobustness, 1);

    const ACPI_RESOURCE_IO &io = R(records[5]).Data.Io;
    EXPECT_EQ(Type(records[5]), (uint32_t)ACPI_RSTYPE_IO);
    EXPECT_EQ(+io.IoDecode, 0);
    EXPECT_EQ(+io.Minimum, 0x2F8);
    EXPECT_EQ(+io.Maximum, 0x3F8);
    EXPECT_EQ(+io.Alignment, 0x10);
    // The length is 8 and the alignment 0x10, different values on purpose of telling the two
    // neighbouring bytes apart.
    EXPECT_EQ(+io.AddressLength, 8);

    EXPECT_EQ(Type(records[6]), (uint32_t)ACPI_RSTYPE_FIXED_IO);
    EXPECT_EQ(+R(records[6]).Data.FixedIo.Address, 0x3F0);
    EXPECT_EQ(+R(records[6]).Data.FixedIo.AddressLength, 6);
    EXPECT_EQ(Type(records[7]), (uint32_t)ACPI_RSTYPE_END_DPF);

    const ACPI_RESOURCE_VENDOR &vendor = R(records[8]).Data.Vendor;
    EXPECT_EQ(Type(records[8]), (uint32_t)ACPI_RSTYPE_VENDOR);
    ASSERT_EQ(+vendor.ByteLength, 3);
    EXPECT_EQ(std::memcmp(vendor.ByteData, "\x09\x08\x07", 3), 0);
}

TEST_F(Decoded, LargeItems) {
    // Eight items and the end tag give nine records. The minimum, maximum, alignment and length
    // values differ within an item where they can, so swapped fields show up.
    Decode(ResourceTemplate()
               .Memory24(true, 0x000C, 0x000F, 0x0001, 0x0002)
               .Memory32(false, 0xFEC00000, 0xFEC0FFFF, 0x1000, 0x10000)
               .FixedMemory32(true, 0xFED00000, 0x400)
               .Word(2, 0, 0, 0xFF, 0, 0x100)
               .DWord(0, 0, 0xC0000000, 0xFEBFFFFF, 0, 0x3EC00000)
               .QWord(1, 0, 0x100000000ull, 0x1FFFFFFFFull, 0x10, 0x100000000ull)
               .VendorLong({1, 2, 3, 4, 5, 6, 7, 8, 9})
               .GenericRegister(1, 8, 0, 1, 0xB2)
               .End(),
           9);
    const ACPI_RESOURCE_MEM24 &m24 = R(records[0]).Data.Memory24;
    EXPECT_EQ(Type(records[0]), (uint32_t)ACPI_RSTYPE_MEM24);
    // The builder's argument says writable while the record says write-protected, so the value is
    // inverted between them.
    EXPECT_EQ(+m24.WriteProtect, 0); // writable
    EXPECT_EQ(+m24.Minimum, 0x000C);
    EXPECT_EQ(+m24.Maximum, 0x000F);
    EXPECT_EQ(+m24.Alignment, 1);
    EXPECT_EQ(+m24.AddressLength, 2);

    const ACPI_RESOURCE_MEM32 &m32 = R(records[1]).Data.Memory32;
    EXPECT_EQ(Type(records[1]), (uint32_t)ACPI_RSTYPE_MEM32);
    EXPECT_EQ(+m32.WriteProtect, 1); // read-only
    EXPECT_EQ(+m32.Minimum, 0xFEC00000u);
    EXPECT_EQ(+m32.Maximum, 0xFEC0FFFFu);
    EXPECT_EQ(+m32.Alignment, 0x1000u);
    EXPECT_EQ(+m32.AddressLength, 0x10000u);

    const ACPI_RESOURCE_FIXED_MEM32 &fixed = R(records[2]).Data.FixedMemory32;
    EXPECT_EQ(Type(records[2]), (uint32_t)ACPI_RSTYPE_FIXED_MEM32);
    EXPECT_EQ(+fixed.WriteProtect, 0);
    EXPECT_EQ(+fixed.Address, 0xFED00000u);
    EXPECT_EQ(+fixed.AddressLength, 0x400u);

    const ACPI_RESOURCE_ADDRESS16 &a16 = R(records[3]).Data.Address16;
    EXPECT_EQ(Type(records[3]), (uint32_t)ACPI_RSTYPE_ADDRESS16);
    EXPECT_EQ(+a16.ResourceType, 2);
    EXPECT_EQ(+a16.ProducerConsumer, 0);
    EXPECT_EQ(+a16.MinAddressFixed, 1);
    EXPECT_EQ(+a16.MaxAddressFixed, 1);
    EXPECT_EQ(+a16.Maximum, 0xFF);
    // A fixed range has length maximum - minimum + 1, here 0xFF - 0 + 1 = 0x100. The two wider
    // address items below follow the same rule.
    EXPECT_EQ(+a16.AddressLength, 0x100);

    const ACPI_RESOURCE_ADDRESS32 &a32 = R(records[4]).Data.Address32;
    EXPECT_EQ(Type(records[4]), (uint32_t)ACPI_RSTYPE_ADDRESS32);
    EXPECT_EQ(+a32.Minimum, 0xC0000000u);
    EXPECT_EQ(+a32.Maximum, 0xFEBFFFFFu);
    EXPECT_EQ(+a32.AddressLength, 0x3EC00000u);

    // Minimum, maximum and length all need more than 32 bits, so a value cut to 32 bits on the way
    // would fail.
    const ACPI_RESOURCE_ADDRESS64 &a64 = R(records[5]).Data.Address64;
    EXPECT_EQ(Type(records[5]), (uint32_t)ACPI_RSTYPE_ADDRESS64);
    EXPECT_EQ(+a64.ResourceType, 1);
    EXPECT_EQ(+a64.Minimum, 0x100000000ull);
    EXPECT_EQ(+a64.Maximum, 0x1FFFFFFFFull);
    EXPECT_EQ(+a64.TranslationOffset, 0x10u);
    EXPECT_EQ(+a64.AddressLength, 0x100000000ull);

    // Nine bytes do not fit the short vendor item, whose length field ends at 7. Both forms decode
    // to the same record type.
    EXPECT_EQ(Type(records[6]), (uint32_t)ACPI_RSTYPE_VENDOR);
    EXPECT_EQ(+R(records[6]).Data.Vendor.ByteLength, 9);
    EXPECT_EQ(+R(records[6]).Data.Vendor.ByteData[8], 9);

    const ACPI_RESOURCE_GENERIC_REGISTER &reg = R(records[7]).Data.GenericRegister;
    EXPECT_EQ(Type(records[7]), (uint32_t)ACPI_RSTYPE_GENERIC_REGISTER);
    EXPECT_EQ(+reg.SpaceId, 1);
    EXPECT_EQ(+reg.BitWidth, 8);
    EXPECT_EQ(+reg.AccessSize, 1);
    EXPECT_EQ(+reg.Address, 0xB2u);
}

TEST_F(Decoded, ExtendedInterruptWithAndWithoutSource) {
    std::vector<uint32_t> many;
    // Twelve numbers, 0x10 to 0x1B, show that the record grows with the list and is not limited to
    // a few entries.
    for (uint32_t i = 0; i < 12; i++)
        many.push_back(0x10 + i);
    Decode(ResourceTemplate()
               .Interrupt({20, 21}, true, true, false, false, 3, "\\_SB_.LNKB")
               .Interrupt(many)
               .Interrupt({9}, false, false, true, true, 1, "")
               .End(),
           4);
    const ACPI_RESOURCE_EXT_IRQ &with = R(records[0]).Data.ExtendedIrq;
    EXPECT_EQ(Type(records[0]), (uint32_t)ACPI_RSTYPE_EXT_IRQ);
    EXPECT_EQ(+with.ProducerConsumer, 1);
    EXPECT_EQ(+with.EdgeLevel, 1);
    EXPECT_EQ(+with.ActiveHighLow, 0);
    EXPECT_EQ(+with.SharedExclusive, 0);
    ASSERT_EQ(+with.NumberOfInterrupts, 2);
    EXPECT_EQ(+with.Interrupts[1], 21u);
    EXPECT_EQ(+with.ResourceSource.Index, 3);
    EXPECT_EQ(+with.ResourceSource.StringLength, 10);
    // The numbers start at byte 20 and take 4 bytes each, so with two of them the string starts at
    // 28.
    EXPECT_EQ(+with.ResourceSource.StringOffset, 20u + 2 * 4); // right behind the numbers
    EXPECT_STREQ(reinterpret_cast<const char *>(records[0].data()) +
                     with.ResourceSource.StringOffset,
                 "\\_SB_.LNKB");
    // The string takes 11 bytes, ten characters and the NUL, so the record is 20 + 8 + 11 = 39
    // bytes with no padding.
    EXPECT_EQ(records[0].size(), 20u + 8 + 11);

    const ACPI_RESOURCE_EXT_IRQ &plain = R(records[1]).Data.ExtendedIrq;
    EXPECT_EQ(+plain.ActiveHighLow, 1);
    EXPECT_EQ(+plain.SharedExclusive, 1);
    ASSERT_EQ(+plain.NumberOfInterrupts, 12);
    EXPECT_EQ(+plain.Interrupts[11], 0x1Bu);
    // Without a source, offset and length are both 0; the offset must not point behind the numbers
    // as if a string were there.
    EXPECT_EQ(+plain.ResourceSource.StringOffset, 0u);
    EXPECT_EQ(+plain.ResourceSource.StringLength, 0u);

    const ACPI_RESOURCE_EXT_IRQ &indexOnly = R(records[2]).Data.ExtendedIrq;
    EXPECT_EQ(+indexOnly.ProducerConsumer, 0);
    EXPECT_EQ(+indexOnly.ResourceSource.Index, 1);
    EXPECT_EQ(+indexOnly.ResourceSource.StringOffset, 0u);
}

// The newer kinds, from iasl's bytes where it writes them and byte by byte
// where it cannot (pin lists of several pins, CSI-2, clock input): each
// item's record type and the fields of its record.
TEST(NewerKinds, DecodeIntoTheirOwnRecords) {
    // One template with the record types it must give. The check runs after the types and count
    // have matched, so it can index the records directly.
    struct Case {
        const char *what;
        Bytes bytes;
        std::vector<uint32_t> types; // the end tag left out
        std::function<void(const std::vector<Bytes> &)> check;
    };
    const Case cases[] = {
        {"fixed DMA",
         Fixtures().at("FDMA"),
         {ACPI_RSTYPE_FIXED_DMA},
         [](const std::vector<Bytes> &r) {
             const ACPI_RESOURCE_FIXED_DMA &dma = R(r[0]).Data.FixedDma;
             EXPECT_EQ(+dma.RequestLine, 5);
             EXPECT_EQ(+dma.Channel, 2);
             EXPECT_EQ(+dma.TransferWidth, 2);
             // This kind has no variable part, so the record is exactly the header and its struct.
             EXPECT_EQ(r[0].size(), 8u + sizeof(ACPI_RESOURCE_FIXED_DMA));
         }},
        {"GpioInt",
         Fixtures().at("GPII"),
         {ACPI_RSTYPE_GPIO},
         [](const std::vector<Bytes> &r) {
             const ACPI_RESOURCE_GPIO &g = R(r[0]).Data.Gpio;
             EXPECT_EQ(+g.RevisionId, 1);
             EXPECT_EQ(+g.ConnectionType, 0);
             EXPECT_EQ(+g.ProducerConsumer, 1);
             EXPECT_EQ(+g.EdgeLevel, 1);
             EXPECT_EQ(+g.ActiveHighLow, 2); // both
             EXPECT_EQ(+g.SharedExclusive, 1);
             EXPECT_EQ(+g.WakeCapable, 1);
             EXPECT_EQ(+g.IoRestriction, 0);
             EXPECT_EQ(+g.PinConfig, 1);
             EXPECT_EQ(+g.DebounceTimeout, 0x100);
             // No pin count is stored in the item; the number of pins follows from the space
             // between the pin table and the source name.
             EXPECT_EQ(Pins(r[0], g.PinTable), std::vector<uint16_t>{0x12});
             EXPECT_EQ(+g.ResourceSource.Index, 0);
             // The source text is kept as written. It is not padded to four-letter segments as a
             // namespace path would be.
             EXPECT_EQ(Text(r[0], g.ResourceSource), "\\_SB.GPI0");
             EXPECT_EQ(Part(r[0], g.VendorData), (Bytes{0xA1, 0xA2, 0xA3}));
         }},
        {"GpioIo",
         Fixtures().at("GPIO"),
         {ACPI_RSTYPE_GPIO},
         [](const std::vector<Bytes> &r) {
             const ACPI_RESOURCE_GPIO &g = R(r[0]).Data.Gpio;
             EXPECT_EQ(+g.ConnectionType, 1);
             EXPECT_EQ(+g.ProducerConsumer, 0);
             EXPECT_EQ(+g.IoRestriction, 2); // output only
             EXPECT_EQ(+g.EdgeLevel, 0);
             EXPECT_EQ(+g.SharedExclusive, 0);
             EXPECT_EQ(+g.PinConfig, 2);
             EXPECT_EQ(+g.DriveStrength, 0x200);
             EXPECT_EQ(Pins(r[0], g.PinTable), std::vector<uint16_t>{7});
             // Absent vendor data gives length 0 and offset 0, the same convention as an absent
             // source string.
             EXPECT_EQ(+g.VendorData.Length, 0);
             EXPECT_EQ(+g.VendorData.Offset, 0u);
         }},
        {"GpioInt of three pins, source index 1",
         {0x8C, 0x20, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00,
          0x00, 0x17, 0x00, 0x01, 0x1D, 0x00, 0x23, 0x00, 0x00, 0x00, 0x01, 0x00, 0x02,
          0x00, 0x03, 0x00, '\\', 'G',  'P',  'I',  '0',  0x00, 0x79, 0x00},
         {ACPI_RSTYPE_GPIO},
         [](const std::vector<Bytes> &r) {
             const ACPI_RESOURCE_GPIO &g = R(r[0]).Data.Gpio;
             EXPECT_EQ(+g.EdgeLevel, 0);
             EXPECT_EQ(+g.ActiveHighLow, 0);
             // The pin table is at offset 0x17 and the name at 0x1D, so 6 bytes lie between them:
             // three 16-bit pins. The vendor offset 0x23 is the end of the item, with length 0.
             EXPECT_EQ(Pins(r[0], g.PinTable), (std::vector<uint16_t>{1, 2, 3}));
             EXPECT_EQ(+g.ResourceSource.Index, 1);
             EXPECT_EQ(Text(r[0], g.ResourceSource), "\\GPI0");
         }},
        {"I2C",
         Fixtures().at("I2CB"),
         {ACPI_RSTYPE_SERIAL_BUS},
         [](const std::vector<Bytes> &r) {
             const ACPI_RESOURCE_SERIAL_BUS &b = R(r[0]).Data.SerialBus;
             EXPECT_EQ(+b.BusType, ACPI_SERIAL_BUS_I2C);
             EXPECT_EQ(+b.RevisionId, 2);
             EXPECT_EQ(+b.SlaveMode, 1);
             EXPECT_EQ(+b.ProducerConsumer, 1);
             EXPECT_EQ(+b.ConnectionSharing, 1);
             EXPECT_EQ(+b.TypeRevisionId, 1);
             EXPECT_EQ(+b.Bus.I2c.ConnectionSpeed, 400000u);
             EXPECT_EQ(+b.Bus.I2c.SlaveAddress, 0x50);
             EXPECT_EQ(+b.Bus.I2c.AccessMode, 1);
             // Vendor bytes have no length of their own in a serial bus item. They are what is
             // left of the type data after the fields this bus defines.
             EXPECT_EQ(Part(r[0], b.VendorData), (Bytes{0xB1, 0xB2}));
             EXPECT_EQ(Text(r[0], b.ResourceSource), "\\_SB.I2C1");
         }},
        {"SPI",
         Fixtures().at("SPIB"),
         {ACPI_RSTYPE_SERIAL_BUS},
         [](const std::vector<Bytes> &r) {
             // The common fields match the I2C case; only the Bus union differs, and BusType says
             // which of its members may be read.
             const ACPI_RESOURCE_SERIAL_BUS &b = R(r[0]).Data.SerialBus;
             EXPECT_EQ(+b.BusType, ACPI_SERIAL_BUS_SPI);
             EXPECT_EQ(+b.SlaveMode, 0);
             EXPECT_EQ(+b.ConnectionSharing, 0);
             EXPECT_EQ(+b.Bus.Spi.ConnectionSpeed, 10000000u);
             EXPECT_EQ(+b.Bus.Spi.DataBitLength, 0x10);
             EXPECT_EQ(+b.Bus.Spi.ClockPhase, 1);
             EXPECT_EQ(+b.Bus.Spi.ClockPolarity, 1);
             EXPECT_EQ(+b.Bus.Spi.DeviceSelection, 1);
             EXPECT_EQ(+b.Bus.Spi.WireMode, 1);
             EXPECT_EQ(+b.Bus.Spi.DevicePolarity, 1);
             // The type data holds just the SPI fields, so nothing is left over as vendor data.
             EXPECT_EQ(+b.VendorData.Length, 0);
             EXPECT_EQ(Text(r[0], b.ResourceSource), "\\_SB.SPI0");
         }},
        {"UART",
         Fixtures().at("UARB"),
         {ACPI_RSTYPE_SERIAL_BUS},
         [](const std::vector<Bytes> &r) {
             const ACPI_RESOURCE_SERIAL_BUS &b = R(r[0]).Data.SerialBus;
             EXPECT_EQ(+b.BusType, ACPI_SERIAL_BUS_UART);
             // 115200 needs more than 16 bits, so a baud rate read as a word would not match.
             EXPECT_EQ(+b.Bus.Uart.DefaultBaudRate, 115200u);
             EXPECT_EQ(+b.Bus.Uart.RxFifoSize, 0x40);
             EXPECT_EQ(+b.Bus.Uart.TxFifoSize, 0x80);
             EXPECT_EQ(+b.Bus.Uart.Parity, 1);
             EXPECT_EQ(+b.Bus.Uart.LinesEnabled, 0xC0);
             EXPECT_EQ(+b.Bus.Uart.FlowControl, 1);
             EXPECT_EQ(+b.Bus.Uart.StopBits, 3);
             EXPECT_EQ(+b.Bus.Uart.DataBits, 2);
             EXPECT_EQ(+b.Bus.Uart.Endian, 1);
             EXPECT_EQ(Text(r[0], b.ResourceSource), "\\_SB.URT0");
         }},
        {"CSI-2, D-PHY port 3",
         {0x8E, 0x11, 0x00, 0x01, 0x00, 0x04, 0x02, 0x0D, 0x00, 0x01, 0x02,
          0x00, 0xE1, 0xE2, '\\', 'C',  'A',  'M',  '0',  0x00, 0x79, 0x00},
         {ACPI_RSTYPE_SERIAL_BUS},
         [](const std::vector<Bytes> &r) {
             // The type flags 0x0D hold both values: the low two bits are PHY type 1 and the bits
             // above are port 3. The type data length is 2, and both bytes are vendor data because
             // this bus has no fields there.
             const ACPI_RESOURCE_SERIAL_BUS &b = R(r[0]).Data.SerialBus;
             EXPECT_EQ(+b.BusType, ACPI_SERIAL_BUS_CSI2);
             EXPECT_EQ(+b.Bus.Csi2.PhyType, 1);
             EXPECT_EQ(+b.Bus.Csi2.LocalPortInstance, 3);
             EXPECT_EQ(Part(r[0], b.VendorData), (Bytes{0xE1, 0xE2}));
             EXPECT_EQ(Text(r[0], b.ResourceSource), "\\CAM0");
         }},
        {"pin function",
         Fixtures().at("PFUN"),
         {ACPI_RSTYPE_PIN_FUNCTION},
         [](const std::vector<Bytes> &r) {
             const ACPI_RESOURCE_PIN_FUNCTION &f = R(r[0]).Data.PinFunction;
             EXPECT_EQ(+f.SharedExclusive, 1);
             EXPECT_EQ(+f.PinConfig, 1);
             EXPECT_EQ(+f.FunctionNumber, 3);
             EXPECT_EQ(Pins(r[0], f.PinTable), std::vector<uint16_t>{1});
             EXPECT_EQ(Text(r[0], f.ResourceSource), "\\_SB.GPI0");
             // The source name and the vendor data are separate parts of one record, each with its
             // own offset. Reading both catches one that overwrites the other.
             EXPECT_EQ(Part(r[0], f.VendorData), Bytes{0xC1});
         }},
        {"pin configuration",
         Fixtures().at("PCFG"),
         {ACPI_RSTYPE_PIN_CONFIG},
         [](const std::vector<Bytes> &r) {
             const ACPI_RESOURCE_PIN_CONFIG &c = R(r[0]).Data.PinConfig;
             EXPECT_EQ(+c.SharedExclusive, 0);
             EXPECT_EQ(+c.ProducerConsumer, 1);
             EXPECT_EQ(+c.PinConfigType, 0x0A);
             // The value field is 32 bits wide and stands apart from the one-byte type before it.
             EXPECT_EQ(+c.PinConfigValue, 10000u);
             EXPECT_EQ(Pins(r[0], c.PinTable), std::vector<uint16_t>{4});
             EXPECT_EQ(Text(r[0], c.ResourceSource), "\\_SB.GPI0");
         }},
        {"pin group",
         Fixtures().at("PGRP"),
         {ACPI_RSTYPE_PIN_GROUP},
         [](const std::vector<Bytes> &r) {
             const ACPI_RESOURCE_PIN_GROUP &g = R(r[0]).Data.PinGroup;
             EXPECT_EQ(+g.ProducerConsumer, 0);
             EXPECT_EQ(Pins(r[0], g.PinTable), std::vector<uint16_t>{8});
             // A pin group carries a label where the other pin kinds carry a source, so there is
             // no source index to check.
             EXPECT_EQ(Text(r[0], g.ResourceLabel), "group1");
             EXPECT_EQ(Part(r[0], g.VendorData), (Bytes{0xD1, 0xD2}));
         }},
        {"pin group of two pins",
         {0x90, 0x11, 0x00, 0x01, 0x01, 0x00, 0x0E, 0x00, 0x12, 0x00, 0x14,
          0x00, 0x00, 0x00, 0x05, 0x00, 0x06, 0x00, 'g',  0x00, 0x79, 0x00},
         {ACPI_RSTYPE_PIN_GROUP},
         [](const std::vector<Bytes> &r) {
             const ACPI_RESOURCE_PIN_GROUP &g = R(r[0]).Data.PinGroup;
             EXPECT_EQ(+g.ProducerConsumer, 1);
             // The pin table is at 0x0E and the label at 0x12, so the 4 bytes between them are two
             // pins.
             EXPECT_EQ(Pins(r[0], g.PinTable), (std::vector<uint16_t>{5, 6}));
             EXPECT_EQ(Text(r[0], g.ResourceLabel), "g");
         }},
        {"pin group function",
         Fixtures().at("PGFN"),
         {ACPI_RSTYPE_PIN_GROUP_FUNCTION},
         [](const std::vector<Bytes> &r) {
             const ACPI_RESOURCE_PIN_GROUP_FUNCTION &f = R(r[0]).Data.PinGroupFunction;
             EXPECT_EQ(+f.SharedExclusive, 1);
             EXPECT_EQ(+f.ProducerConsumer, 1);
             EXPECT_EQ(+f.FunctionNumber, 4);
             EXPECT_EQ(Text(r[0], f.ResourceSource), "\\_SB.GPI0");
             // This kind has two strings, the controller and the group's label. They must come out
             // in their own fields and not joined or swapped.
             EXPECT_EQ(Text(r[0], f.ResourceSourceLabel), "group1");
             EXPECT_EQ(+f.VendorData.Length, 0);
         }},
        {"pin group configuration",
         Fixtures().at("PGCF"),
         {ACPI_RSTYPE_PIN_GROUP_CONFIG},
         [](const std::vector<Bytes> &r) {
             const ACPI_RESOURCE_PIN_GROUP_CONFIG &c = R(r[0]).Data.PinGroupConfig;
             EXPECT_EQ(+c.SharedExclusive, 0);
             EXPECT_EQ(+c.ProducerConsumer, 1);
             EXPECT_EQ(+c.PinConfigType, 1);
             EXPECT_EQ(+c.PinConfigValue, 0x20u);
             // The index is not 0 here, so a decoder that drops it fails.
             EXPECT_EQ(+c.ResourceSource.Index, 2);
             EXPECT_EQ(Text(r[0], c.ResourceSource), "\\_SB.GPI0");
             EXPECT_EQ(Text(r[0], c.ResourceSourceLabel), "group1");
         }},
        {"extended address space",
         Fixtures().at("EXAS"),
         {ACPI_RSTYPE_EXT_ADDRESS64},
         [](const std::vector<Bytes> &r) {
             const ACPI_RESOURCE_EXT_ADDRESS64 &a = R(r[0]).Data.ExtAddress64;
             EXPECT_EQ(+a.ResourceType, 0);
             EXPECT_EQ(+a.ProducerConsumer, 0);
             EXPECT_EQ(+a.MinAddressFixed, 1);
             EXPECT_EQ(+a.MaxAddressFixed, 1);
             // TypeSpecific is a flag byte, while TypeSpecificAttributes below is a 64-bit field
             // of its own.
             EXPECT_EQ(+a.TypeSpecific, 3);
             EXPECT_EQ(+a.RevisionId, 1);
             EXPECT_EQ(+a.Minimum, 0x100000000ull);
             EXPECT_EQ(+a.Maximum, 0x1FFFFFFFFull);
             EXPECT_EQ(+a.AddressLength, 0x100000000ull);
             EXPECT_EQ(+a.TypeSpecificAttributes, 5u);
         }},
        {"clock input, variable, kHz, with and without source",
         {0x93, 0x10, 0x00, 0x01, 0x03, 0x00, 0x02, 0x00, 0x40, 0x42, 0x0F,
          0x00, 0x01, '\\', 'C',  'L',  'K',  '0',  0x00, 0x93, 0x09, 0x00,
          0x01, 0x04, 0x00, 0x01, 0x00, 0x20, 0x00, 0x00, 0x00, 0x79, 0x00},
         {ACPI_RSTYPE_CLOCK_INPUT, ACPI_RSTYPE_CLOCK_INPUT},
         [](const std::vector<Bytes> &r) {
             const ACPI_RESOURCE_CLOCK_INPUT &c = R(r[0]).Data.ClockInput;
             // Flags 0x03 split into mode in bit 0 and scale in the two bits above, 1 and 1. The
             // second item's 0x04 gives mode 0 and scale 2.
             EXPECT_EQ(+c.Mode, 1);
             EXPECT_EQ(+c.Scale, 1);
             EXPECT_EQ(+c.FrequencyDivisor, 2);
             // The numerator is stored low byte first: 40 42 0F 00 is 0x000F4240, or 1000000.
             EXPECT_EQ(+c.FrequencyNumerator, 1000000u);
             EXPECT_EQ(+c.ResourceSource.Index, 1);
             EXPECT_EQ(Text(r[0], c.ResourceSource), "\\CLK0");
             const ACPI_RESOURCE_CLOCK_INPUT &fixed = R(r[1]).Data.ClockInput;
             EXPECT_EQ(+fixed.Mode, 0);
             EXPECT_EQ(+fixed.Scale, 2);
             EXPECT_EQ(+fixed.FrequencyNumerator, 0x20u);
             EXPECT_EQ(+fixed.ResourceSource.StringLength, 0);
             // Without a source the item ends after the numerator, and the record has no bytes
             // behind its struct.
             EXPECT_EQ(r[1].size(), 8u + sizeof(ACPI_RESOURCE_CLOCK_INPUT));
         }},
        {"newer kinds among older ones",
         Fixtures().at("MIXD"),
         {ACPI_RSTYPE_IRQ, ACPI_RSTYPE_GPIO, ACPI_RSTYPE_FIXED_MEM32, ACPI_RSTYPE_SERIAL_BUS,
          ACPI_RSTYPE_FIXED_DMA, ACPI_RSTYPE_VENDOR, ACPI_RSTYPE_IO},
         [](const std::vector<Bytes> &r) {
             // Old and new kinds share one list. Each record here follows one of a different size,
             // so a wrong step past an item would spoil the next.
             EXPECT_EQ(+R(r[0]).Data.Irq.Interrupts[0], 4);
             EXPECT_EQ(Pins(r[1], R(r[1]).Data.Gpio.PinTable), std::vector<uint16_t>{0x33});
             EXPECT_EQ(+R(r[2]).Data.FixedMemory32.Address, 0xFED40000u);
             EXPECT_EQ(+R(r[3]).Data.SerialBus.Bus.I2c.SlaveAddress, 0x10);
             EXPECT_EQ(+R(r[5]).Data.Vendor.ByteLength, 1);
             EXPECT_EQ(+R(r[6]).Data.Io.Minimum, 0x60);
         }},
    };
    for (const Case &c : cases) {
        // The checks are lambdas whose failures do not name the case; the trace adds the name to
        // them.
        SCOPED_TRACE(c.what);
        std::vector<Bytes> records;
        ASSERT_EQ(DecodeResourceTemplate(c.bytes.data(), c.bytes.size(), records), AE_OK);
        // Stops the test before a check could index a record that is not there.
        ASSERT_EQ(records.size(), c.types.size() + 1);
        for (size_t i = 0; i < c.types.size(); i++) {
            EXPECT_EQ(Type(records[i]), c.types[i]) << i;
            EXPECT_EQ(+R(records[i]).Length, records[i].size());
        }
        EXPECT_EQ(Type(records.back()), (uint32_t)ACPI_RSTYPE_END_TAG);
        c.check(records);
    }
}

TEST(DamagedTemplate, RefusedWithWhatDecodedBeforeIt) {
    struct Case {
        const char *what;
        Bytes bytes;
        ACPI_STATUS status;
        // How many records must still be in the output after the refusal. They belong to the items
        // before the bad one, which adds none itself.
        size_t records;
    };
    // Data that ends between items lacks its end tag, while data that ends inside an item hits the
    // buffer limit. An item that fits the data but not its own kind has a bad value: 0x46 is an IO
    // item of 6 bytes where 7 are needed, and two interrupts need 2 + 8 bytes where the length
    // says 6. A kind outside the known ones is an invalid type, as with 0x5D, which is kind 0x0B.
    const Case cases[] = {
        {"empty", {}, AE_AML_NO_RESOURCE_END_TAG, 0},
        {"no end tag", {0x4B, 0x60, 0, 1, 0x4B, 0x64, 0, 1}, AE_AML_NO_RESOURCE_END_TAG, 2},
        {"small item cut", {0x47, 0x01, 0xF8}, AE_AML_BUFFER_LIMIT, 0},
        {"large header cut", {0x4B, 0x60, 0, 1, 0x86, 0x09}, AE_AML_BUFFER_LIMIT, 1},
        {"large body cut", {0x86, 0x09, 0x00, 1, 2, 3}, AE_AML_BUFFER_LIMIT, 0},
        {"length past the end", {0x84, 0xFF, 0xFF, 1, 2, 0x79, 0}, AE_AML_BUFFER_LIMIT, 0},
        {"IO of 6 bytes", {0x46, 1, 2, 3, 4, 5, 6, 0x79, 0}, AE_AML_BAD_RESOURCE_VALUE, 0},
        {"IRQ of 1 byte", {0x21, 0x08, 0x79, 0}, AE_AML_BAD_RESOURCE_VALUE, 0},
        {"end dependent with a byte", {0x39, 0x00, 0x79, 0}, AE_AML_BAD_RESOURCE_VALUE, 0},
        {"end tag without checksum", {0x78}, AE_AML_BAD_RESOURCE_VALUE, 0},
        {"memory32 of 16 bytes",
         {0x85, 16, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x79, 0},
         AE_AML_BAD_RESOURCE_VALUE,
         0},
        {"word address too short",
         {0x88, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x79, 0},
         AE_AML_BAD_RESOURCE_VALUE,
         0},
        {"interrupt count beyond length",
         {0x89, 0x06, 0x00, 0x01, 0x02, 9, 0, 0, 0, 0x79, 0},
         AE_AML_BAD_RESOURCE_VALUE,
         0},
        {"reserved small item 0x0B",
         {0x5D, 0, 0, 0, 0, 0, 0x79, 0},
         AE_AML_INVALID_RESOURCE_TYPE,
         0},
        {"reserved small item 0x00", {0x01, 0, 0x79, 0}, AE_AML_INVALID_RESOURCE_TYPE, 0},
        {"reserved large item 0x03",
         {0x4B, 0x60, 0, 1, 0x83, 0x00, 0x00, 0x79, 0},
         AE_AML_INVALID_RESOURCE_TYPE,
         1},
        {"reserved large item 0x14",
         {0x94, 0x01, 0x00, 0, 0x79, 0},
         AE_AML_INVALID_RESOURCE_TYPE,
         0},
        {"fixed DMA of 4 bytes", {0x54, 1, 0, 2, 0, 0x79, 0}, AE_AML_BAD_RESOURCE_VALUE, 0},
        {"extended address of 52 bytes",
         [] {
             Bytes b = Items("EXAS");
             b[1] = 52;
             // Removes one body byte to match the lowered length. The item is then consistent in
             // itself and just one byte short of its 53, so the refusal is about the kind's size
             // and not about a cut.
             b.erase(b.end() - 1);
             b.insert(b.end(), {0x79, 0});
             return b;
         }(),
         AE_AML_BAD_RESOURCE_VALUE, 0},
        {"GPIO shorter than its fixed fields",
         {0x8C, 0x13, 0x00, 1, 0, 1,    0, 0,    0, 0, 0,    0,
          0,    0,    0x16, 0, 0, 0x16, 0, 0x16, 0, 0, 0x79, 0},
         AE_AML_BAD_RESOURCE_VALUE,
         0},
        {"GPIO pin table behind its name",
         [] {
             Bytes b = Items("GPII");
             // The name starts at 0x19, behind one pin at 0x17. With the table at 0x1B the space
             // between them would be negative, which must not turn into a huge pin count.
             b[14] = 0x1B; // pin table offset past the name's
             return b;
         }(),
         AE_AML_BAD_RESOURCE_VALUE, 0},
        {"GPIO vendor data past its end",
         [] {
             Bytes b = Fixtures().at("GPII");
             // The item is 38 bytes long and its vendor data starts at 35, so a fourth byte would
             // belong to the end tag.
             b[21] = 4; // 4 vendor bytes where 3 are
             return b;
         }(),
         AE_AML_BAD_RESOURCE_VALUE, 0},
        {"pin group label offset inside the fixed fields",
         [] {
             Bytes b = Fixtures().at("PGRP");
             // The fixed fields take the first 14 bytes, so offset 5 would read flags as label
             // text.
             b[8] = 0x05;
             return b;
         }(),
         AE_AML_BAD_RESOURCE_VALUE, 0},
        {"serial bus type data past its end",
         [] {
             Bytes b = Fixtures().at("I2CB");
             // Type data starts at byte 12, so 32 bytes of it would end at 44, past the item's end
             // at 30.
             b[10] = 0x20;
             return b;
         }(),
         AE_AML_BAD_RESOURCE_VALUE, 0},
        {"I2C type data of 5 bytes",
         [] {
             Bytes b = Fixtures().at("I2CB");
             // The I2C fields need 6 bytes, a 4-byte speed and a 2-byte address.
             b[10] = 5;
             return b;
         }(),
         AE_AML_BAD_RESOURCE_VALUE, 0},
        {"reserved serial bus type 5",
         [] {
             // A good item goes first, so the case also shows that its record is kept when the
             // unknown bus type is refused.
             Bytes b = Items("FDMA");
             Bytes bus = Fixtures().at("I2CB");
             bus[5] = 5;
             b.insert(b.end(), bus.begin(), bus.end());
             return b;
         }(),
         AE_AML_INVALID_RESOURCE_TYPE, 1},
        {"UART whose type data length leaves out its fields, at the template's end",
         {0x8E, 0x0E, 0x00, 0x0D, 0x15, 0x03, 0x00, 0x34, 0xFF, 0x7F, 0x00, 0x00, 0xFF, 0xFF, 0xFF,
          0xFF, 0xFF},
         AE_AML_BAD_RESOURCE_VALUE,
         0},
        {"clock input of 8 bytes",
         {0x93, 0x08, 0x00, 1, 0, 0, 1, 0, 0x20, 0, 0, 0x79, 0},
         AE_AML_BAD_RESOURCE_VALUE,
         0},
    };
    for (const Case &c : cases) {
        // An exact-size heap copy: a read past the end trips the sanitizer.
        auto *copy = new uint8_t[c.bytes.size() + 1];
        // An empty vector's data() may be null, and memcpy must not be given a null pointer even
        // for 0 bytes.
        if (!c.bytes.empty()) std::memcpy(copy, c.bytes.data(), c.bytes.size());
        std::vector<Bytes> records;
        // EXPECT and not ASSERT, so that the loop goes on to the delete below and to the remaining
        // cases.
        EXPECT_EQ(DecodeResourceTemplate(copy, c.bytes.size(), records), c.status) << c.what;
        EXPECT_EQ(records.size(), c.records) << c.what;
        delete[] copy;
    }
}

// Every newer kind's items, end tag left out.
Bytes NewerItems() {
    // The pieces are joined without their end tags because an end tag closes a template; one in
    // the middle would hide what follows it.
    Bytes items;
    for (const char *name : {"FDMA", "GPII", "GPIO", "I2CB", "SPIB", "UARB", "PFUN", "PCFG", "PGRP",
                             "PGFN", "PGCF", "EXAS"}) {
        Bytes more = Items(name);
        items.insert(items.end(), more.begin(), more.end());
    }
    return items;
}

TEST(DamagedTemplate, EveryCutOfAFullTemplateIsRefused) {
    // Mixes small and large items with fixed and variable sizes, so the cuts fall into headers,
    // number lists, strings and offset tables.
    Bytes full = ResourceTemplate()
                     .Irq({5})
                     .Dma({1})
                     .Io(true, 0x60, 0x60, 1, 1)
                     .Memory32(true, 0, 0, 0, 0)
                     .DWord(0, 0, 1, 2, 0, 2)
                     .Interrupt({1, 2}, true, false, true, true, 0, "SRC")
                     .GenericRegister(1, 8, 0, 1, 0xB2)
                     .Raw(NewerItems())
                     .End();
    for (size_t length = 0; length < full.size(); length++) {
        Bytes cut(full.begin(), full.begin() + length);
        // Asks for an allocation without spare room, so that a sanitizer can notice a read past
        // the cut.
        cut.shrink_to_fit();
        std::vector<Bytes> records;
        // Which error comes back depends on where the cut falls, so only success is ruled out. A
        // cut between items lacks the end tag; one after 0x79 lacks its checksum byte.
        EXPECT_NE(DecodeResourceTemplate(cut.data(), cut.size(), records), AE_OK) << length;
    }
    std::vector<Bytes> records;
    // The uncut template decodes, which shows that the refusals above come from the cuts alone.
    EXPECT_EQ(DecodeResourceTemplate(full.data(), full.size(), records), AE_OK);
}

// Random bytes, and valid templates with random bytes flipped: never a read out
// of range (the sanitizer build checks), and a success always ends in an end tag.
TEST(DamagedTemplate, RandomBytesAreDecodedSafely) {
    Bytes good = ResourceTemplate()
                     .Irq({3})
                     .StartDependent()
                     .Io(true, 0x3F8, 0x3F8, 8, 8)
                     .EndDependent()
                     .QWord(0, 0, 1, 2, 0, 2)
                     .Interrupt({5, 6}, true, true, false, false, 2, "LNKC")
                     .VendorLong({1, 2, 3})
                     .Raw(NewerItems())
                     .End();
    // A fixed seed makes every run use the same bytes, so a failing round can be repeated.
    uint32_t seed = 12345;
    auto next = [&seed] {
        // The unsigned product wraps by definition. The result is taken from bits 16 to 23 because
        // the low bits of such a generator repeat after few steps.
        seed = seed * 1103515245 + 12345;
        return (seed >> 16) & 0xFF;
    };
    for (int round = 0; round < 20000; round++) {
        Bytes bytes;
        // Odd rounds damage a valid template, which gets past the first item checks more often;
        // even rounds use pure noise of 0 to 63 bytes, the empty template included.
        if (round % 2) {
            bytes = good;
            for (int flips = 0; flips < 3; flips++)
                bytes[next() % bytes.size()] = static_cast<uint8_t>(next());
        } else {
            bytes.resize(next() % 64);
            for (uint8_t &b : bytes)
                b = static_cast<uint8_t>(next());
        }
        // Allocates exactly the template's size, so that the byte behind it lies outside the
        // block.
        auto copy = std::make_unique<uint8_t[]>(bytes.size());
        std::copy(bytes.begin(), bytes.end(), copy.get());
        std::vector<Bytes> records;
        if (DecodeResourceTemplate(copy.get(), bytes.size(), records) == AE_OK) {
            ASSERT_FALSE(records.empty());
            EXPECT_EQ(Type(records.back()), (uint32_t)ACPI_RSTYPE_END_TAG);
        }
        // This also holds for refused templates, since the records before the damage are still
        // passed on by a walk.
        for (const Bytes &record : records)
            ASSERT_EQ(+R(record).Length, record.size());
    }
}

// A device with one _CRS of each kind, and the records the walk hands over.
class ResourceWalk : public testing::Test {
  protected:
    void SetUp() override {
        auto machine = std::make_unique<Machine>();
        Machine *m = machine.get();
        ACPI_HANDLE sb = m->AddScope(0, "_SB_");
        // The same bytes go into a _CRS buffer and a _PRS method, so both ways of getting a
        // template must give the same records.
        Bytes bytes = ResourceTemplate().Irq({1}).Io(true, 0x60, 0x60, 1, 1).End();
        kbd = m->AddDevice(sb, "KBD0");
        m->AddBuffer(kbd, "_CRS", bytes);
        m->AddMethodReturning(kbd, "_PRS", 0, Value::Buf(bytes));
        broken = m->AddDevice(sb, "BRKN");
        // The fixed IO item takes 4 bytes. Then 0x47 promises 7 more, but only 1 and the two of
        // the end tag follow, so the template breaks at offset 4.
        m->AddBuffer(broken, "_CRS", ResourceTemplate().FixedIo(0x70, 2).Raw({0x47, 1}).End());
        // An integer is no template at all, so a walk over it fails before any record.
        m->AddInteger(broken, "_PRS", 5);
        failing = m->AddDevice(sb, "FAIL");
        m->AddFailingMethod(failing, "_CRS", 0, AE_AML_REGION_LIMIT);
        // A GPIO connection, then a reserved item kind at offset 4 + 38.
        modern = m->AddDevice(sb, "MODN");
        // The IRQ behind the reserved item is valid but must not be delivered, because decoding
        // stops at the first bad item.
        m->AddBuffer(modern, "_CRS",
                     ResourceTemplate()
                         .FixedIo(0x70, 2)
                         .Raw(Items("GPII"))
                         .Raw({0x83, 0x00, 0x00})
                         .Irq({3})
                         .End());
        // Built with an end tag and then shortened by its two bytes, which leaves 4 + 4 + 35 = 43
        // bytes of whole items.
        Bytes noEnd = ResourceTemplate().FixedIo(0x70, 2).Irq({3}).Raw(Items("GPIO")).End();
        noEnd.resize(noEnd.size() - 2);
        m->AddBuffer(modern, "_PRS", noEnd);
        Install(std::move(machine));
    }
    void TearDown() override { Install(std::make_unique<Machine>()); }

    // The context for Collect. A negative stopAfter lets the walk run to its end.
    struct Seen {
        std::vector<Bytes> records; // the first 66 bytes of each, as callers copy them
        int stopAfter = -1;
    };
    static ACPI_STATUS Collect(ACPI_RESOURCE *resource, void *context) {
        auto *seen = static_cast<Seen *>(context);
        // Callers read the record through a struct pointer, so the walk must hand it over on an
        // 8-byte boundary.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(resource) % 8, 0u);
        const uint8_t *p = reinterpret_cast<const uint8_t *>(resource);
        // Reads 66 bytes whatever the record's length, so the walk's buffer must be at least that
        // large even for an 8-byte end tag.
        seen->records.emplace_back(p, p + 66);
        // Cuts the copy to the record's own length; for a record above 66 bytes the rest is filled
        // with zeros.
        seen->records.back().resize(resource->Length);
        if (seen->stopAfter >= 0 && (int)seen->records.size() >= seen->stopAfter)
            return AE_CTRL_TERMINATE;
        return AE_OK;
    }

    ACPI_HANDLE kbd = 0, broken = 0, failing = 0, modern = 0;
};

TEST_F(ResourceWalk, DeliversEveryRecordFromBufferOrMethod) {
    for (const char *name : {"_CRS", "_PRS"}) {
        Seen seen;
        ASSERT_EQ(WalkResources(kbd, name, Collect, &seen), AE_OK) << name;
        // The end tag is delivered as a record of its own, so two items give three callbacks.
        ASSERT_EQ(seen.records.size(), 3u);
        EXPECT_EQ(Type(seen.records[0]), (uint32_t)ACPI_RSTYPE_IRQ);
        EXPECT_EQ(+R(seen.records[0]).Data.Irq.Interrupts[0], 1);
        EXPECT_EQ(Type(seen.records[1]), (uint32_t)ACPI_RSTYPE_IO);
        EXPECT_EQ(Type(seen.records[2]), (uint32_t)ACPI_RSTYPE_END_TAG);
    }
    Seen first;
    first.stopAfter = 1;
    // Stopping early is the callback's choice and counts as success, as in a namespace walk.
    EXPECT_EQ(WalkResources(kbd, "_CRS", Collect, &first), AE_OK);
    EXPECT_EQ(first.records.size(), 1u);
}

TEST_F(ResourceWalk, Failures) {
    Seen seen;
    EXPECT_EQ(WalkResources(broken, "_CRS", Collect, &seen), AE_AML_BUFFER_LIMIT);
    ASSERT_EQ(seen.records.size(), 1u); // what decoded before the damage
    EXPECT_EQ(Type(seen.records[0]), (uint32_t)ACPI_RSTYPE_FIXED_IO);
    // The same Seen is used for the remaining calls, which fail before any callback; the count
    // checked at the end is therefore still the 1 from above.
    EXPECT_EQ(WalkResources(broken, "_PRS", Collect, &seen), AE_TYPE);
    EXPECT_EQ(WalkResources(failing, "_CRS", Collect, &seen), AE_AML_REGION_LIMIT);
    // This device has no _PRS, which is told apart from a _CRS that exists but fails.
    EXPECT_EQ(WalkResources(failing, "_PRS", Collect, &seen), AE_NOT_FOUND);
    EXPECT_EQ(WalkResources(0x1234, "_CRS", Collect, &seen), AE_BAD_PARAMETER);
    EXPECT_EQ(seen.records.size(), 1u);
}

// The walk hands over the items before the one that breaks a template, and
// GetResourceFault says which status and where.
TEST_F(ResourceWalk, FaultNamesTheItemThatBrokeTheTemplate) {
    uint32_t offset = 99;
    // With no walk made in this test yet there is no fault to report.
    EXPECT_EQ(GetResourceFault(&offset), AE_NOT_EXIST);
    Seen seen;
    EXPECT_EQ(WalkResources(modern, "_CRS", Collect, &seen), AE_AML_INVALID_RESOURCE_TYPE);
    ASSERT_EQ(seen.records.size(), 2u);
    EXPECT_EQ(Type(seen.records[0]), (uint32_t)ACPI_RSTYPE_FIXED_IO);
    EXPECT_EQ(Type(seen.records[1]), (uint32_t)ACPI_RSTYPE_GPIO);
    EXPECT_EQ(GetResourceFault(&offset), AE_AML_INVALID_RESOURCE_TYPE);
    // The fixed IO item is 4 bytes and the GPIO item 38, so the reserved item starts at 42.
    EXPECT_EQ(offset, 4u + 38);

    // The cases run in this order over one state: each walk replaces the fault of the one before,
    // a good walk with AE_OK and a walk that read no template with AE_NOT_EXIST.
    struct Case {
        ACPI_HANDLE device;
        const char *name;
        ACPI_STATUS status;
        uint32_t offset;
    } cases[] = {
        {modern, "_PRS", AE_AML_NO_RESOURCE_END_TAG, 4 + 4 + 35}, // no end tag: the length
        {broken, "_CRS", AE_AML_BUFFER_LIMIT, 4},
        {kbd, "_CRS", AE_OK, 0},
        {failing, "_CRS", AE_NOT_EXIST, 0}, // no template read
    };
    for (const Case &c : cases) {
        // Set to a value that no case expects, so a reported 0 must have been written by the call.
        offset = 99;
        WalkResources(c.device, c.name, Collect, &seen);
        EXPECT_EQ(GetResourceFault(&offset), c.status) << c.name;
        EXPECT_EQ(offset, c.offset) << c.name;
    }
    // The offset pointer may be null when just the status is wanted. The status is still that of
    // the last case, where no template was read.
    EXPECT_EQ(GetResourceFault(nullptr), AE_NOT_EXIST);
}

} // namespace
