// Resource templates: the bytes the builder writes, the records the decoder
// makes of them, damaged templates, and WalkResources over a device. Packed
// record fields are read through "+" (a copy), never bound by reference.
#include "platform/kovra/kovra_sim.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace kovra;
using Bytes = std::vector<uint8_t>;

namespace {

// The record as the packed struct the callers read.
const ACPI_RESOURCE &R(const Bytes &record) {
    return *reinterpret_cast<const ACPI_RESOURCE *>(record.data());
}

uint32_t Type(const Bytes &record) {
    return R(record).Type;
}

// One descriptor: its template bytes (as firmware writes them) and the record.
TEST(ResourceTemplate, BuilderWritesFirmwareBytes) {
    struct Case {
        const char *what;
        Bytes built;
        Bytes expected;
    };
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

class Decoded : public testing::Test {
  protected:
    // Decodes `bytes` and expects success with `count` records, the end tag last.
    void Decode(const Bytes &bytes, size_t count) {
        ASSERT_EQ(DecodeResourceTemplate(bytes.data(), bytes.size(), records), AE_OK);
        ASSERT_EQ(records.size(), count);
        EXPECT_EQ(Type(records.back()), (uint32_t)ACPI_RSTYPE_END_TAG);
        EXPECT_EQ(+R(records.back()).Length, 8u);
        for (const Bytes &record : records)
            EXPECT_EQ(+R(record).Length, record.size());
    }
    std::vector<Bytes> records;
};

TEST_F(Decoded, SmallItems) {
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
    EXPECT_EQ(+R(records[0]).Length, 12u + 2);
    EXPECT_EQ(+irq.EdgeLevel, 0);
    EXPECT_EQ(+irq.ActiveHighLow, 1);
    EXPECT_EQ(+irq.SharedExclusive, 1);
    ASSERT_EQ(+irq.NumberOfInterrupts, 2);
    EXPECT_EQ(+irq.Interrupts[0], 3);
    EXPECT_EQ(+irq.Interrupts[1], 4);

    const ACPI_RESOURCE_IRQ &plain = R(records[1]).Data.Irq; // edge, high, exclusive
    EXPECT_EQ(+plain.EdgeLevel, 1);
    EXPECT_EQ(+plain.ActiveHighLow, 0);
    EXPECT_EQ(+plain.SharedExclusive, 0);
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
    EXPECT_EQ(+R(records[4]).Data.StartDpf.CompatibilityPriority, 1);
    EXPECT_EQ(+R(records[4]).Data.StartDpf.PerformanceRobustness, 1);

    const ACPI_RESOURCE_IO &io = R(records[5]).Data.Io;
    EXPECT_EQ(Type(records[5]), (uint32_t)ACPI_RSTYPE_IO);
    EXPECT_EQ(+io.IoDecode, 0);
    EXPECT_EQ(+io.Minimum, 0x2F8);
    EXPECT_EQ(+io.Maximum, 0x3F8);
    EXPECT_EQ(+io.Alignment, 0x10);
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
    EXPECT_EQ(+a16.AddressLength, 0x100);

    const ACPI_RESOURCE_ADDRESS32 &a32 = R(records[4]).Data.Address32;
    EXPECT_EQ(Type(records[4]), (uint32_t)ACPI_RSTYPE_ADDRESS32);
    EXPECT_EQ(+a32.Minimum, 0xC0000000u);
    EXPECT_EQ(+a32.Maximum, 0xFEBFFFFFu);
    EXPECT_EQ(+a32.AddressLength, 0x3EC00000u);

    const ACPI_RESOURCE_ADDRESS64 &a64 = R(records[5]).Data.Address64;
    EXPECT_EQ(Type(records[5]), (uint32_t)ACPI_RSTYPE_ADDRESS64);
    EXPECT_EQ(+a64.ResourceType, 1);
    EXPECT_EQ(+a64.Minimum, 0x100000000ull);
    EXPECT_EQ(+a64.Maximum, 0x1FFFFFFFFull);
    EXPECT_EQ(+a64.TranslationOffset, 0x10u);
    EXPECT_EQ(+a64.AddressLength, 0x100000000ull);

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
    EXPECT_EQ(+with.ResourceSource.StringOffset, 20u + 2 * 4); // right behind the numbers
    EXPECT_STREQ(reinterpret_cast<const char *>(records[0].data()) +
                     with.ResourceSource.StringOffset,
                 "\\_SB_.LNKB");
    EXPECT_EQ(records[0].size(), 20u + 8 + 11);

    const ACPI_RESOURCE_EXT_IRQ &plain = R(records[1]).Data.ExtendedIrq;
    EXPECT_EQ(+plain.ActiveHighLow, 1);
    EXPECT_EQ(+plain.SharedExclusive, 1);
    ASSERT_EQ(+plain.NumberOfInterrupts, 12);
    EXPECT_EQ(+plain.Interrupts[11], 0x1Bu);
    EXPECT_EQ(+plain.ResourceSource.StringOffset, 0u);
    EXPECT_EQ(+plain.ResourceSource.StringLength, 0u);

    const ACPI_RESOURCE_EXT_IRQ &indexOnly = R(records[2]).Data.ExtendedIrq;
    EXPECT_EQ(+indexOnly.ProducerConsumer, 0);
    EXPECT_EQ(+indexOnly.ResourceSource.Index, 1);
    EXPECT_EQ(+indexOnly.ResourceSource.StringOffset, 0u);
}

TEST(DamagedTemplate, RefusedWithWhatDecodedBeforeIt) {
    struct Case {
        const char *what;
        Bytes bytes;
        ACPI_STATUS status;
        size_t records;
    };
    const Case cases[] = {
        {"empty", {}, AE_AML_NO_RESOURCE_END_TAG, 0},
        {"no end tag", {0x4B, 0x60, 0, 1, 0x4B, 0x64, 0, 1}, AE_AML_NO_RESOURCE_END_TAG, 2},
        {"small item cut", {0x47, 0x01, 0xF8}, AE_AML_NO_RESOURCE_END_TAG, 0},
        {"large header cut", {0x4B, 0x60, 0, 1, 0x86, 0x09}, AE_AML_NO_RESOURCE_END_TAG, 1},
        {"large body cut", {0x86, 0x09, 0x00, 1, 2, 3}, AE_AML_NO_RESOURCE_END_TAG, 0},
        {"length past the end", {0x84, 0xFF, 0xFF, 1, 2, 0x79, 0}, AE_AML_NO_RESOURCE_END_TAG, 0},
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
        {"unknown small item", {0x55, 0, 0, 0, 0, 0, 0x79, 0}, AE_AML_INVALID_RESOURCE_TYPE, 0},
        {"unknown large item",
         {0x4B, 0x60, 0, 1, 0x8B, 0x00, 0x00, 0x79, 0},
         AE_AML_INVALID_RESOURCE_TYPE,
         1},
    };
    for (const Case &c : cases) {
        // An exact-size heap copy: a read past the end trips the sanitizer.
        auto *copy = new uint8_t[c.bytes.size() + 1];
        if (!c.bytes.empty()) std::memcpy(copy, c.bytes.data(), c.bytes.size());
        std::vector<Bytes> records;
        EXPECT_EQ(DecodeResourceTemplate(copy, c.bytes.size(), records), c.status) << c.what;
        EXPECT_EQ(records.size(), c.records) << c.what;
        delete[] copy;
    }
}

TEST(DamagedTemplate, EveryCutOfAFullTemplateIsRefused) {
    Bytes full = ResourceTemplate()
                     .Irq({5})
                     .Dma({1})
                     .Io(true, 0x60, 0x60, 1, 1)
                     .Memory32(true, 0, 0, 0, 0)
                     .DWord(0, 0, 1, 2, 0, 2)
                     .Interrupt({1, 2}, true, false, true, true, 0, "SRC")
                     .GenericRegister(1, 8, 0, 1, 0xB2)
                     .End();
    for (size_t length = 0; length < full.size(); length++) {
        Bytes cut(full.begin(), full.begin() + length);
        cut.shrink_to_fit();
        std::vector<Bytes> records;
        EXPECT_NE(DecodeResourceTemplate(cut.data(), cut.size(), records), AE_OK) << length;
    }
    std::vector<Bytes> records;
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
                     .End();
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245 + 12345;
        return (seed >> 16) & 0xFF;
    };
    for (int round = 0; round < 4000; round++) {
        Bytes bytes;
        if (round % 2) {
            bytes = good;
            for (int flips = 0; flips < 3; flips++)
                bytes[next() % bytes.size()] = static_cast<uint8_t>(next());
        } else {
            bytes.resize(next() % 64);
            for (uint8_t &b : bytes)
                b = static_cast<uint8_t>(next());
        }
        auto copy = std::make_unique<uint8_t[]>(bytes.size());
        std::copy(bytes.begin(), bytes.end(), copy.get());
        std::vector<Bytes> records;
        if (DecodeResourceTemplate(copy.get(), bytes.size(), records) == AE_OK) {
            ASSERT_FALSE(records.empty());
            EXPECT_EQ(Type(records.back()), (uint32_t)ACPI_RSTYPE_END_TAG);
        }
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
        Bytes bytes = ResourceTemplate().Irq({1}).Io(true, 0x60, 0x60, 1, 1).End();
        kbd = m->AddDevice(sb, "KBD0");
        m->AddBuffer(kbd, "_CRS", bytes);
        m->AddMethodReturning(kbd, "_PRS", 0, Value::Buf(bytes));
        broken = m->AddDevice(sb, "BRKN");
        m->AddBuffer(broken, "_CRS", ResourceTemplate().FixedIo(0x70, 2).Raw({0x47, 1}).End());
        m->AddInteger(broken, "_PRS", 5);
        failing = m->AddDevice(sb, "FAIL");
        m->AddFailingMethod(failing, "_CRS", 0, AE_AML_REGION_LIMIT);
        Install(std::move(machine));
    }
    void TearDown() override { Install(std::make_unique<Machine>()); }

    struct Seen {
        std::vector<Bytes> records; // the first 66 bytes of each, as callers copy them
        int stopAfter = -1;
    };
    static ACPI_STATUS Collect(ACPI_RESOURCE *resource, void *context) {
        auto *seen = static_cast<Seen *>(context);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(resource) % 8, 0u);
        const uint8_t *p = reinterpret_cast<const uint8_t *>(resource);
        seen->records.emplace_back(p, p + 66);
        seen->records.back().resize(resource->Length);
        if (seen->stopAfter >= 0 && (int)seen->records.size() >= seen->stopAfter)
            return AE_CTRL_TERMINATE;
        return AE_OK;
    }

    ACPI_HANDLE kbd = 0, broken = 0, failing = 0;
};

TEST_F(ResourceWalk, DeliversEveryRecordFromBufferOrMethod) {
    for (const char *name : {"_CRS", "_PRS"}) {
        Seen seen;
        ASSERT_EQ(WalkResources(kbd, name, Collect, &seen), AE_OK) << name;
        ASSERT_EQ(seen.records.size(), 3u);
        EXPECT_EQ(Type(seen.records[0]), (uint32_t)ACPI_RSTYPE_IRQ);
        EXPECT_EQ(+R(seen.records[0]).Data.Irq.Interrupts[0], 1);
        EXPECT_EQ(Type(seen.records[1]), (uint32_t)ACPI_RSTYPE_IO);
        EXPECT_EQ(Type(seen.records[2]), (uint32_t)ACPI_RSTYPE_END_TAG);
    }
    Seen first;
    first.stopAfter = 1;
    EXPECT_EQ(WalkResources(kbd, "_CRS", Collect, &first), AE_OK);
    EXPECT_EQ(first.records.size(), 1u);
}

TEST_F(ResourceWalk, Failures) {
    Seen seen;
    EXPECT_EQ(WalkResources(broken, "_CRS", Collect, &seen), AE_AML_NO_RESOURCE_END_TAG);
    ASSERT_EQ(seen.records.size(), 1u); // what decoded before the damage
    EXPECT_EQ(Type(seen.records[0]), (uint32_t)ACPI_RSTYPE_FIXED_IO);
    EXPECT_EQ(WalkResources(broken, "_PRS", Collect, &seen), AE_TYPE);
    EXPECT_EQ(WalkResources(failing, "_CRS", Collect, &seen), AE_AML_REGION_LIMIT);
    EXPECT_EQ(WalkResources(failing, "_PRS", Collect, &seen), AE_NOT_FOUND);
    EXPECT_EQ(WalkResources(0x1234, "_CRS", Collect, &seen), AE_BAD_PARAMETER);
    EXPECT_EQ(seen.records.size(), 1u);
}

} // namespace
