// Resource templates: decoding _CRS/_PRS bytes into ACPI_RESOURCE records,
// building such bytes, and WalkResources over a device.
#include "platform/kovra/machine_impl.h"

#include <algorithm>
#include <cstring>

namespace kovra {

namespace {

// Small item: one tag byte 0nnnnlll (n item name, l length). Large item: tag
// 1nnnnnnn, then a 16-bit length. Item names:
enum : uint8_t {
    kSmallIrq = 0x04,
    kSmallDma = 0x05,
    kSmallStartDpf = 0x06,
    kSmallEndDpf = 0x07,
    kSmallIo = 0x08,
    kSmallFixedIo = 0x09,
    kSmallVendor = 0x0E,
    kSmallEndTag = 0x0F,
    kLargeMemory24 = 0x01,
    kLargeGenericRegister = 0x02,
    kLargeVendor = 0x04,
    kLargeMemory32 = 0x05,
    kLargeFixedMemory32 = 0x06,
    kLargeDWord = 0x07,
    kLargeWord = 0x08,
    kLargeExtendedIrq = 0x09,
    kLargeQWord = 0x0A,
};

uint16_t Get16(const uint8_t *p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint32_t Get32(const uint8_t *p) {
    return Get16(p) | static_cast<uint32_t>(Get16(p + 2)) << 16;
}
uint64_t Get64(const uint8_t *p) {
    return Get32(p) | static_cast<uint64_t>(Get32(p + 4)) << 32;
}

// A record: the 8-byte header, then `data` (a packed struct), then `extra` bytes.
std::vector<uint8_t> MakeRecord(uint32_t type, const void *data, size_t dataSize,
                                const uint8_t *extra = nullptr, size_t extraSize = 0) {
    uint32_t length = static_cast<uint32_t>(ACPI_RESOURCE_HEADER_SIZE + dataSize + extraSize);
    std::vector<uint8_t> record(length);
    std::memcpy(record.data(), &type, 4);
    std::memcpy(record.data() + 4, &length, 4);
    if (dataSize) std::memcpy(record.data() + ACPI_RESOURCE_HEADER_SIZE, data, dataSize);
    if (extraSize)
        std::memcpy(record.data() + ACPI_RESOURCE_HEADER_SIZE + dataSize, extra, extraSize);
    return record;
}

// The numbers of the set bits of a mask: 0x0018 -> {3, 4}.
std::vector<uint8_t> MaskList(uint16_t mask) {
    std::vector<uint8_t> list;
    for (uint8_t bit = 0; bit < 16; bit++)
        if (mask & (1u << bit)) list.push_back(bit);
    return list;
}

// Fields that sit before the list in the IRQ and DMA records.
constexpr size_t kIrqHead = offsetof(ACPI_RESOURCE_IRQ, Interrupts);
constexpr size_t kDmaHead = offsetof(ACPI_RESOURCE_DMA, Channels);
constexpr size_t kVendorHead = offsetof(ACPI_RESOURCE_VENDOR, ByteData);
constexpr size_t kExtIrqHead = offsetof(ACPI_RESOURCE_EXT_IRQ, Interrupts);

// A small item's body; each kind has its own fixed length (IRQ 2 or 3, start 0 or 1).
ACPI_STATUS DecodeSmall(uint8_t item, const uint8_t *d, size_t length,
                        std::vector<std::vector<uint8_t>> &records) {
    switch (item) {
    case kSmallIrq: {
        if (length != 2 && length != 3) return AE_AML_BAD_RESOURCE_VALUE;
        // Without the flags byte the interrupt is edge-triggered, active high, exclusive.
        uint8_t flags = length == 3 ? d[2] : 0x01;
        std::vector<uint8_t> list = MaskList(Get16(d));
        ACPI_RESOURCE_IRQ irq{};
        irq.EdgeLevel = flags & 0x01;
        irq.ActiveHighLow = (flags >> 3) & 1;
        irq.SharedExclusive = (flags >> 4) & 1;
        irq.NumberOfInterrupts = static_cast<uint8_t>(list.size());
        records.push_back(MakeRecord(ACPI_RSTYPE_IRQ, &irq, kIrqHead, list.data(), list.size()));
        return AE_OK;
    }
    case kSmallDma: {
        if (length != 2) return AE_AML_BAD_RESOURCE_VALUE;
        std::vector<uint8_t> list = MaskList(d[0]);
        ACPI_RESOURCE_DMA dma{};
        dma.Type = (d[1] >> 5) & 3;
        dma.BusMaster = (d[1] >> 2) & 1;
        dma.Transfer = d[1] & 3;
        dma.NumberOfChannels = static_cast<uint8_t>(list.size());
        records.push_back(MakeRecord(ACPI_RSTYPE_DMA, &dma, kDmaHead, list.data(), list.size()));
        return AE_OK;
    }
    case kSmallStartDpf: {
        if (length > 1) return AE_AML_BAD_RESOURCE_VALUE;
        // Without the priority byte both priorities are "acceptable" (1).
        uint8_t priority = length == 1 ? d[0] : 0x05;
        ACPI_RESOURCE_START_DPF start{};
        start.CompatibilityPriority = priority & 3;
        start.PerformanceRobustness = (priority >> 2) & 3;
        records.push_back(MakeRecord(ACPI_RSTYPE_START_DPF, &start, sizeof start));
        return AE_OK;
    }
    case kSmallEndDpf: {
        if (length != 0) return AE_AML_BAD_RESOURCE_VALUE;
        ACPI_RESOURCE_START_DPF end{};
        records.push_back(MakeRecord(ACPI_RSTYPE_END_DPF, &end, sizeof end));
        return AE_OK;
    }
    case kSmallIo: {
        if (length != 7) return AE_AML_BAD_RESOURCE_VALUE;
        ACPI_RESOURCE_IO io{};
        io.IoDecode = d[0] & 1;
        io.Minimum = Get16(d + 1);
        io.Maximum = Get16(d + 3);
        io.Alignment = d[5];
        io.AddressLength = d[6];
        records.push_back(MakeRecord(ACPI_RSTYPE_IO, &io, sizeof io));
        return AE_OK;
    }
    case kSmallFixedIo: {
        if (length != 3) return AE_AML_BAD_RESOURCE_VALUE;
        ACPI_RESOURCE_FIXED_IO io{};
        io.Address = Get16(d);
        io.AddressLength = d[2];
        records.push_back(MakeRecord(ACPI_RSTYPE_FIXED_IO, &io, sizeof io));
        return AE_OK;
    }
    case kSmallVendor: {
        if (length == 0) return AE_AML_BAD_RESOURCE_VALUE;
        ACPI_RESOURCE_VENDOR vendor{};
        vendor.ByteLength = static_cast<uint16_t>(length);
        records.push_back(MakeRecord(ACPI_RSTYPE_VENDOR, &vendor, kVendorHead, d, length));
        return AE_OK;
    }
    case kSmallEndTag:
        if (length != 1) return AE_AML_BAD_RESOURCE_VALUE;
        records.push_back(MakeRecord(ACPI_RSTYPE_END_TAG, nullptr, 0));
        return AE_OK;
    default:
        return AE_AML_INVALID_RESOURCE_TYPE;
    }
}

// The general flags of an address space descriptor: bit 0 consumer, bit 1
// subtractive decode, bit 2 minimum fixed, bit 3 maximum fixed.
template <typename Address> void AddressFlags(const uint8_t *d, Address &a) {
    a.ResourceType = d[0];
    a.ProducerConsumer = d[1] & 1;
    a.Decode = (d[1] >> 1) & 1;
    a.MinAddressFixed = (d[1] >> 2) & 1;
    a.MaxAddressFixed = (d[1] >> 3) & 1;
    a.TypeSpecific = d[2];
}

ACPI_STATUS DecodeLarge(uint8_t item, const uint8_t *d, size_t length,
                        std::vector<std::vector<uint8_t>> &records) {
    switch (item) {
    case kLargeMemory24: {
        if (length != 9) return AE_AML_BAD_RESOURCE_VALUE;
        ACPI_RESOURCE_MEM24 mem{};
        mem.WriteProtect = (d[0] & 1) ? 0 : 1; // bit 0 set: writable
        mem.Minimum = Get16(d + 1);
        mem.Maximum = Get16(d + 3);
        mem.Alignment = Get16(d + 5);
        mem.AddressLength = Get16(d + 7);
        records.push_back(MakeRecord(ACPI_RSTYPE_MEM24, &mem, sizeof mem));
        return AE_OK;
    }
    case kLargeGenericRegister: {
        if (length != 12) return AE_AML_BAD_RESOURCE_VALUE;
        ACPI_RESOURCE_GENERIC_REGISTER reg{};
        reg.SpaceId = d[0];
        reg.BitWidth = d[1];
        reg.BitOffset = d[2];
        reg.AccessSize = d[3];
        reg.Address = Get64(d + 4);
        records.push_back(MakeRecord(ACPI_RSTYPE_GENERIC_REGISTER, &reg, sizeof reg));
        return AE_OK;
    }
    case kLargeVendor: {
        ACPI_RESOURCE_VENDOR vendor{};
        vendor.ByteLength = static_cast<uint16_t>(length);
        records.push_back(MakeRecord(ACPI_RSTYPE_VENDOR, &vendor, kVendorHead, d, length));
        return AE_OK;
    }
    case kLargeMemory32: {
        if (length != 17) return AE_AML_BAD_RESOURCE_VALUE;
        ACPI_RESOURCE_MEM32 mem{};
        mem.WriteProtect = (d[0] & 1) ? 0 : 1;
        mem.Minimum = Get32(d + 1);
        mem.Maximum = Get32(d + 5);
        mem.Alignment = Get32(d + 9);
        mem.AddressLength = Get32(d + 13);
        records.push_back(MakeRecord(ACPI_RSTYPE_MEM32, &mem, sizeof mem));
        return AE_OK;
    }
    case kLargeFixedMemory32: {
        if (length != 9) return AE_AML_BAD_RESOURCE_VALUE;
        ACPI_RESOURCE_FIXED_MEM32 mem{};
        mem.WriteProtect = (d[0] & 1) ? 0 : 1;
        mem.Address = Get32(d + 1);
        mem.AddressLength = Get32(d + 5);
        records.push_back(MakeRecord(ACPI_RSTYPE_FIXED_MEM32, &mem, sizeof mem));
        return AE_OK;
    }
    // Address spaces: type, general flags, type flags, then granularity,
    // minimum, maximum, translation and length; a resource source may follow.
    case kLargeWord: {
        if (length < 13) return AE_AML_BAD_RESOURCE_VALUE;
        ACPI_RESOURCE_ADDRESS16 a{};
        AddressFlags(d, a);
        a.Granularity = Get16(d + 3);
        a.Minimum = Get16(d + 5);
        a.Maximum = Get16(d + 7);
        a.TranslationOffset = Get16(d + 9);
        a.AddressLength = Get16(d + 11);
        records.push_back(MakeRecord(ACPI_RSTYPE_ADDRESS16, &a, sizeof a));
        return AE_OK;
    }
    case kLargeDWord: {
        if (length < 23) return AE_AML_BAD_RESOURCE_VALUE;
        ACPI_RESOURCE_ADDRESS32 a{};
        AddressFlags(d, a);
        a.Granularity = Get32(d + 3);
        a.Minimum = Get32(d + 7);
        a.Maximum = Get32(d + 11);
        a.TranslationOffset = Get32(d + 15);
        a.AddressLength = Get32(d + 19);
        records.push_back(MakeRecord(ACPI_RSTYPE_ADDRESS32, &a, sizeof a));
        return AE_OK;
    }
    case kLargeQWord: {
        if (length < 43) return AE_AML_BAD_RESOURCE_VALUE;
        ACPI_RESOURCE_ADDRESS64 a{};
        AddressFlags(d, a);
        a.Granularity = Get64(d + 3);
        a.Minimum = Get64(d + 11);
        a.Maximum = Get64(d + 19);
        a.TranslationOffset = Get64(d + 27);
        a.AddressLength = Get64(d + 35);
        records.push_back(MakeRecord(ACPI_RSTYPE_ADDRESS64, &a, sizeof a));
        return AE_OK;
    }
    case kLargeExtendedIrq: {
        // flags, count, count 32-bit numbers, then optionally a source index
        // and a NUL-terminated source name: 89 0C 00 19 01 14 00 00 00 00 'L' 'N' 'K' 'A' 00
        if (length < 2) return AE_AML_BAD_RESOURCE_VALUE;
        size_t count = d[1];
        if (length < 2 + 4 * count) return AE_AML_BAD_RESOURCE_VALUE;
        ACPI_RESOURCE_EXT_IRQ irq{};
        irq.ProducerConsumer = d[0] & 1;
        irq.EdgeLevel = (d[0] >> 1) & 1;
        irq.ActiveHighLow = (d[0] >> 2) & 1;
        irq.SharedExclusive = (d[0] >> 3) & 1;
        irq.NumberOfInterrupts = static_cast<uint8_t>(count);
        std::vector<uint8_t> tail(4 * count);
        for (size_t i = 0; i < count; i++) {
            uint32_t number = Get32(d + 2 + 4 * i);
            std::memcpy(tail.data() + 4 * i, &number, 4);
        }
        size_t at = 2 + 4 * count;
        if (at < length) {
            irq.ResourceSource.Index = d[at++];
            const uint8_t *name = d + at;
            size_t room = length - at;
            size_t nameLength = std::find(name, name + room, 0) - name;
            if (nameLength != 0) {
                irq.ResourceSource.StringOffset =
                    static_cast<uint32_t>(ACPI_RESOURCE_HEADER_SIZE + kExtIrqHead + tail.size());
                irq.ResourceSource.StringLength = static_cast<uint16_t>(nameLength);
                tail.insert(tail.end(), name, name + nameLength);
                tail.push_back(0);
            }
        }
        records.push_back(
            MakeRecord(ACPI_RSTYPE_EXT_IRQ, &irq, kExtIrqHead, tail.data(), tail.size()));
        return AE_OK;
    }
    default:
        return AE_AML_INVALID_RESOURCE_TYPE;
    }
}

} // namespace

ACPI_STATUS DecodeResourceTemplate(const uint8_t *bytes, size_t length,
                                   std::vector<std::vector<uint8_t>> &records) {
    records.clear();
    if (bytes == nullptr && length != 0) return AE_BAD_PARAMETER;
    size_t at = 0;
    while (at < length) {
        uint8_t tag = bytes[at];
        size_t head, body;
        uint8_t item;
        bool large = tag & 0x80;
        if (large) {
            if (length - at < 3) return AE_AML_NO_RESOURCE_END_TAG; // cut inside the header
            head = 3;
            body = Get16(bytes + at + 1);
            item = tag & 0x7F;
        } else {
            head = 1;
            body = tag & 0x07;
            item = (tag >> 3) & 0x0F;
        }
        if (length - at - head < body)
            return AE_AML_NO_RESOURCE_END_TAG; // the descriptor runs past the end
        const uint8_t *data = bytes + at + head;
        ACPI_STATUS status =
            large ? DecodeLarge(item, data, body, records) : DecodeSmall(item, data, body, records);
        if (status != AE_OK) return status;
        if (!large && item == kSmallEndTag) return AE_OK;
        at += head + body;
    }
    return AE_AML_NO_RESOURCE_END_TAG;
}

// Builder: each call appends one descriptor's bytes.
namespace {

void Put16(std::vector<uint8_t> &b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t> &b, uint32_t v) {
    Put16(b, static_cast<uint16_t>(v));
    Put16(b, static_cast<uint16_t>(v >> 16));
}
void Put64(std::vector<uint8_t> &b, uint64_t v) {
    Put32(b, static_cast<uint32_t>(v));
    Put32(b, static_cast<uint32_t>(v >> 32));
}
void LargeHeader(std::vector<uint8_t> &b, uint8_t item, uint16_t length) {
    b.push_back(0x80 | item);
    Put16(b, length);
}
uint16_t Mask(const std::vector<uint8_t> &numbers, unsigned width) {
    uint16_t mask = 0;
    for (uint8_t n : numbers)
        if (n < width) mask |= static_cast<uint16_t>(1u << n);
    return mask;
}
// Address flags as firmware writes them for a bridge's windows: a producer
// with fixed minimum and maximum.
constexpr uint8_t kAddressFlags = 0x0C;

} // namespace

ResourceTemplate &ResourceTemplate::Irq(std::vector<uint8_t> irqs, bool edge, bool activeLow,
                                        bool shared) {
    bytes_.push_back(0x23);
    Put16(bytes_, Mask(irqs, 16));
    bytes_.push_back(
        static_cast<uint8_t>((edge ? 0x01 : 0) | (activeLow ? 0x08 : 0) | (shared ? 0x10 : 0)));
    return *this;
}

ResourceTemplate &ResourceTemplate::IrqNoFlags(std::vector<uint8_t> irqs) {
    bytes_.push_back(0x22);
    Put16(bytes_, Mask(irqs, 16));
    return *this;
}

ResourceTemplate &ResourceTemplate::Dma(std::vector<uint8_t> channels, uint8_t type, bool busMaster,
                                        uint8_t transfer) {
    bytes_.push_back(0x2A);
    bytes_.push_back(static_cast<uint8_t>(Mask(channels, 8)));
    bytes_.push_back(
        static_cast<uint8_t>((type & 3) << 5 | (busMaster ? 0x04 : 0) | (transfer & 3)));
    return *this;
}

ResourceTemplate &ResourceTemplate::StartDependent(uint8_t compatibility, uint8_t performance) {
    bytes_.push_back(0x31);
    bytes_.push_back(static_cast<uint8_t>((compatibility & 3) | (performance & 3) << 2));
    return *this;
}

ResourceTemplate &ResourceTemplate::StartDependentNoPriority() {
    bytes_.push_back(0x30);
    return *this;
}

ResourceTemplate &ResourceTemplate::EndDependent() {
    bytes_.push_back(0x38);
    return *this;
}

ResourceTemplate &ResourceTemplate::Io(bool decode16, uint16_t minimum, uint16_t maximum,
                                       uint8_t alignment, uint8_t length) {
    bytes_.push_back(0x47);
    bytes_.push_back(decode16 ? 1 : 0);
    Put16(bytes_, minimum);
    Put16(bytes_, maximum);
    bytes_.push_back(alignment);
    bytes_.push_back(length);
    return *this;
}

ResourceTemplate &ResourceTemplate::FixedIo(uint16_t address, uint8_t length) {
    bytes_.push_back(0x4B);
    Put16(bytes_, address);
    bytes_.push_back(length);
    return *this;
}

ResourceTemplate &ResourceTemplate::VendorShort(std::vector<uint8_t> bytes) {
    size_t n = std::min<size_t>(bytes.size(), 7);
    bytes_.push_back(static_cast<uint8_t>(0x70 | n));
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.begin() + n);
    return *this;
}

ResourceTemplate &ResourceTemplate::VendorLong(std::vector<uint8_t> bytes) {
    size_t n = std::min<size_t>(bytes.size(), 0xFFFF);
    LargeHeader(bytes_, kLargeVendor, static_cast<uint16_t>(n));
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.begin() + n);
    return *this;
}

ResourceTemplate &ResourceTemplate::Memory24(bool writable, uint16_t minimum, uint16_t maximum,
                                             uint16_t alignment, uint16_t length) {
    LargeHeader(bytes_, kLargeMemory24, 9);
    bytes_.push_back(writable ? 1 : 0);
    Put16(bytes_, minimum);
    Put16(bytes_, maximum);
    Put16(bytes_, alignment);
    Put16(bytes_, length);
    return *this;
}

ResourceTemplate &ResourceTemplate::Memory32(bool writable, uint32_t minimum, uint32_t maximum,
                                             uint32_t alignment, uint32_t length) {
    LargeHeader(bytes_, kLargeMemory32, 17);
    bytes_.push_back(writable ? 1 : 0);
    Put32(bytes_, minimum);
    Put32(bytes_, maximum);
    Put32(bytes_, alignment);
    Put32(bytes_, length);
    return *this;
}

ResourceTemplate &ResourceTemplate::FixedMemory32(bool writable, uint32_t address,
                                                  uint32_t length) {
    LargeHeader(bytes_, kLargeFixedMemory32, 9);
    bytes_.push_back(writable ? 1 : 0);
    Put32(bytes_, address);
    Put32(bytes_, length);
    return *this;
}

ResourceTemplate &ResourceTemplate::Word(uint8_t resourceType, uint16_t granularity,
                                         uint16_t minimum, uint16_t maximum, uint16_t translation,
                                         uint16_t length) {
    LargeHeader(bytes_, kLargeWord, 13);
    bytes_.insert(bytes_.end(), {resourceType, kAddressFlags, 0});
    for (uint16_t v : {granularity, minimum, maximum, translation, length})
        Put16(bytes_, v);
    return *this;
}

ResourceTemplate &ResourceTemplate::DWord(uint8_t resourceType, uint32_t granularity,
                                          uint32_t minimum, uint32_t maximum, uint32_t translation,
                                          uint32_t length) {
    LargeHeader(bytes_, kLargeDWord, 23);
    bytes_.insert(bytes_.end(), {resourceType, kAddressFlags, 0});
    for (uint32_t v : {granularity, minimum, maximum, translation, length})
        Put32(bytes_, v);
    return *this;
}

ResourceTemplate &ResourceTemplate::QWord(uint8_t resourceType, uint64_t granularity,
                                          uint64_t minimum, uint64_t maximum, uint64_t translation,
                                          uint64_t length) {
    LargeHeader(bytes_, kLargeQWord, 43);
    bytes_.insert(bytes_.end(), {resourceType, kAddressFlags, 0});
    for (uint64_t v : {granularity, minimum, maximum, translation, length})
        Put64(bytes_, v);
    return *this;
}

ResourceTemplate &ResourceTemplate::Interrupt(std::vector<uint32_t> irqs, bool consumer, bool edge,
                                              bool activeLow, bool shared, int sourceIndex,
                                              const std::string &source) {
    size_t count = std::min<size_t>(irqs.size(), 255);
    size_t sourceBytes = sourceIndex >= 0 ? 1 + source.size() + 1 : 0;
    size_t length = std::min<size_t>(2 + 4 * count + sourceBytes, 0xFFFF);
    LargeHeader(bytes_, kLargeExtendedIrq, static_cast<uint16_t>(length));
    size_t start = bytes_.size();
    bytes_.push_back(static_cast<uint8_t>((consumer ? 1 : 0) | (edge ? 2 : 0) |
                                          (activeLow ? 4 : 0) | (shared ? 8 : 0)));
    bytes_.push_back(static_cast<uint8_t>(count));
    for (size_t i = 0; i < count; i++)
        Put32(bytes_, irqs[i]);
    if (sourceIndex >= 0) {
        bytes_.push_back(static_cast<uint8_t>(sourceIndex));
        bytes_.insert(bytes_.end(), source.begin(), source.end());
        bytes_.push_back(0);
    }
    bytes_.resize(start + length); // a name too long for the descriptor is cut
    return *this;
}

ResourceTemplate &ResourceTemplate::GenericRegister(uint8_t spaceId, uint8_t bitWidth,
                                                    uint8_t bitOffset, uint8_t accessSize,
                                                    uint64_t address) {
    LargeHeader(bytes_, kLargeGenericRegister, 12);
    bytes_.insert(bytes_.end(), {spaceId, bitWidth, bitOffset, accessSize});
    Put64(bytes_, address);
    return *this;
}

ResourceTemplate &ResourceTemplate::Raw(std::vector<uint8_t> bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

std::vector<uint8_t> ResourceTemplate::End() {
    bytes_.push_back(0x79);
    bytes_.push_back(0x00); // zero checksum: "not computed"
    return bytes_;
}

} // namespace kovra

using namespace kovra;

// Callers may copy a fixed-size entry (66 bytes) out of any record, so each
// record is handed over in a zero-filled, 8-aligned area at least this large.
static constexpr size_t kMinDelivered = 128;

ACPI_STATUS WalkResources(ACPI_HANDLE device, const char *name,
                          ACPI_WALK_RESOURCE_CALLBACK callback, void *context) {
    if (name == nullptr || callback == nullptr) return AE_BAD_PARAMETER;
    Value value;
    {
        Machine::Impl &m = *Current().impl;
        std::lock_guard<std::recursive_mutex> guard(m.lock);
        int64_t index = IndexOf(m, device);
        if (index < 0) return AE_BAD_PARAMETER;
        int64_t child = Resolve(m, static_cast<uint32_t>(index), name);
        if (child < 0) return AE_NOT_FOUND;
        bool hasResult = false;
        ACPI_STATUS status = EvaluateNode(m, static_cast<uint32_t>(child), {}, value, hasResult);
        if (status != AE_OK) return status;
        if (!hasResult || value.type != ACPI_TYPE_BUFFER) return AE_TYPE;
    }

    std::vector<std::vector<uint8_t>> records;
    ACPI_STATUS decoded = DecodeResourceTemplate(value.buffer.data(), value.buffer.size(), records);
    std::vector<uint64_t> area;
    for (const std::vector<uint8_t> &record : records) {
        size_t size = std::max(record.size(), kMinDelivered);
        area.assign((size + 7) / 8, 0);
        std::memcpy(area.data(), record.data(), record.size());
        ACPI_STATUS status = callback(reinterpret_cast<ACPI_RESOURCE *>(area.data()), context);
        if (status == AE_CTRL_TERMINATE) return AE_OK;
        if (status != AE_OK) return status;
    }
    return decoded;
}
