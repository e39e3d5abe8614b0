// Resource templates: decoding _CRS/_PRS bytes into ACPI_RESOURCE records,
// building such bytes, and WalkResources over a device.
#include "platform/kovra/byte_order.h"
#include "platform/kovra/machine_impl.h"

#include <algorithm>
#include <cstdint>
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
    kSmallFixedDma = 0x0A,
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
    kLargeExtAddress = 0x0B,
    kLargeGpio = 0x0C,
    kLargePinFunction = 0x0D,
    kLargeSerialBus = 0x0E,
    kLargePinConfig = 0x0F,
    kLargePinGroup = 0x10,
    kLargePinGroupFunction = 0x11,
    kLargePinGroupConfig = 0x12,
    kLargeClockInput = 0x13,
};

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

// The variable parts of a record, behind `head` bytes of its fixed fields; each
// part's offset counts from the record's start.
class RecordTail {
  public:
    explicit RecordTail(size_t head) : base_(ACPI_RESOURCE_HEADER_SIZE + head) {}
    ACPI_RESOURCE_PART Bytes(const uint8_t *p, size_t n) {
        if (n == 0) return {0, 0};
        ACPI_RESOURCE_PART part{static_cast<uint16_t>(n), Here()};
        bytes.insert(bytes.end(), p, p + n);
        return part;
    }
    // The characters up to a NUL within `room`, with a NUL added.
    ACPI_RESOURCE_PART String(const uint8_t *p, size_t room) {
        ACPI_RESOURCE_PART part = Bytes(p, std::find(p, p + room, 0) - p);
        if (part.Length) bytes.push_back(0);
        return part;
    }
    // `count` little-endian numbers of 16 or 32 bits, as the host reads them.
    template <typename Number> ACPI_RESOURCE_PART Numbers(const uint8_t *p, size_t count) {
        if (count == 0) return {0, 0};
        ACPI_RESOURCE_PART part{static_cast<uint16_t>(count * sizeof(Number)), Here()};
        for (size_t i = 0; i < count; i++) {
            Number number = static_cast<Number>(GetLe(p + sizeof(Number) * i, sizeof(Number)));
            const uint8_t *host = reinterpret_cast<const uint8_t *>(&number);
            bytes.insert(bytes.end(), host, host + sizeof number);
        }
        return part;
    }
    // A pin table of `size` bytes; an odd last byte is no pin.
    ACPI_RESOURCE_PART Pins(const uint8_t *p, size_t size) {
        return Numbers<uint16_t>(p, size / 2);
    }
    std::vector<uint8_t> bytes;

  private:
    uint32_t Here() const { return static_cast<uint32_t>(base_ + bytes.size()); }
    size_t base_;
};

ACPI_RESOURCE_SOURCE Source(uint8_t index, ACPI_RESOURCE_PART name) {
    return {index, name.Length, name.Offset};
}

template <typename Data>
void PushRecord(std::vector<std::vector<uint8_t>> &records, uint32_t type, const Data &data,
                const RecordTail &tail) {
    records.push_back(MakeRecord(type, &data, sizeof data, tail.bytes.data(), tail.bytes.size()));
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
        std::vector<uint8_t> list = MaskList(GetLe16(d));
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
        io.Minimum = GetLe16(d + 1);
        io.Maximum = GetLe16(d + 3);
        io.Alignment = d[5];
        io.AddressLength = d[6];
        records.push_back(MakeRecord(ACPI_RSTYPE_IO, &io, sizeof io));
        return AE_OK;
    }
    case kSmallFixedIo: {
        if (length != 3) return AE_AML_BAD_RESOURCE_VALUE;
        ACPI_RESOURCE_FIXED_IO io{};
        io.Address = GetLe16(d);
        io.AddressLength = d[2];
        records.push_back(MakeRecord(ACPI_RSTYPE_FIXED_IO, &io, sizeof io));
        return AE_OK;
    }
    case kSmallFixedDma: {
        if (length != 5) return AE_AML_BAD_RESOURCE_VALUE;
        ACPI_RESOURCE_FIXED_DMA dma{};
        dma.RequestLine = GetLe16(d);
        dma.Channel = GetLe16(d + 2);
        dma.TransferWidth = d[4];
        records.push_back(MakeRecord(ACPI_RSTYPE_FIXED_DMA, &dma, sizeof dma));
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

// A connection or pin descriptor finds its two variable parts through 16-bit
// offsets from its tag, at `first` and `second`; the vendor data's offset
// and length follow the second, and the fixed fields end behind them.
struct OffsetLayout {
    size_t first, second;
};

// The two variable parts and the vendor data: each part runs up to the next,
// the second up to the vendor data.
struct Parts {
    const uint8_t *at[3];
    size_t size[3];
};

// The parts of the descriptor at `desc` (`size` bytes, tag and length
// included); false when they do not lie in order behind the fixed fields.
// Vendor data of length 0 counts as lying at the end, wherever its offset
// points.
bool FindParts(const uint8_t *desc, size_t size, OffsetLayout layout, Parts &parts) {
    size_t fixed = layout.second + 6;
    if (size < fixed) return false;
    size_t first = GetLe16(desc + layout.first), second = GetLe16(desc + layout.second);
    size_t vendorOffset = GetLe16(desc + layout.second + 2);
    size_t vendorLength = GetLe16(desc + layout.second + 4);
    if (vendorLength == 0) vendorOffset = size;
    if (vendorOffset + vendorLength > size) return false;
    if (first < fixed || second < first || vendorOffset < second) return false;
    const size_t starts[4] = {first, second, vendorOffset, vendorOffset + vendorLength};
    for (int i = 0; i < 3; i++) {
        parts.at[i] = desc + starts[i];
        parts.size[i] = starts[i + 1] - starts[i];
    }
    return true;
}

// GpioInt and GpioIo: 8C len, revision, connection type, general flags (16),
// interrupt or I/O flags (16), pin configuration, drive strength (16), debounce
// (16), pin table offset (16), source index, source name offset (16), vendor
// offset and length (16 each), then the pins, the name and the vendor data.
ACPI_STATUS DecodeGpio(const uint8_t *g, const Parts &parts,
                       std::vector<std::vector<uint8_t>> &records) {
    ACPI_RESOURCE_GPIO gpio{};
    gpio.RevisionId = g[3];
    gpio.ConnectionType = g[4];
    gpio.ProducerConsumer = g[5] & 1;
    uint16_t flags = GetLe16(g + 7);
    gpio.EdgeLevel = flags & 1;
    gpio.ActiveHighLow = (flags >> 1) & 3;
    gpio.IoRestriction = flags & 3;
    if (gpio.ConnectionType == 0)
        gpio.IoRestriction = 0;
    else
        gpio.EdgeLevel = gpio.ActiveHighLow = 0;
    gpio.SharedExclusive = (flags >> 3) & 1;
    gpio.WakeCapable = gpio.ConnectionType == 0 ? (flags >> 4) & 1 : 0;
    gpio.PinConfig = g[9];
    gpio.DriveStrength = GetLe16(g + 10);
    gpio.DebounceTimeout = GetLe16(g + 12);
    RecordTail tail(sizeof gpio);
    gpio.PinTable = tail.Pins(parts.at[0], parts.size[0]);
    gpio.ResourceSource = Source(g[16], tail.String(parts.at[1], parts.size[1]));
    gpio.VendorData = tail.Bytes(parts.at[2], parts.size[2]);
    PushRecord(records, ACPI_RSTYPE_GPIO, gpio, tail);
    return AE_OK;
}

// 8D len, revision, flags (16), pull configuration, function (16), pin table
// offset (16), source index, source name offset (16), vendor offset and length.
ACPI_STATUS DecodePinFunction(const uint8_t *p, const Parts &parts,
                              std::vector<std::vector<uint8_t>> &records) {
    ACPI_RESOURCE_PIN_FUNCTION f{};
    f.RevisionId = p[3];
    f.SharedExclusive = p[4] & 1;
    f.PinConfig = p[6];
    f.FunctionNumber = GetLe16(p + 7);
    RecordTail tail(sizeof f);
    f.PinTable = tail.Pins(parts.at[0], parts.size[0]);
    f.ResourceSource = Source(p[11], tail.String(parts.at[1], parts.size[1]));
    f.VendorData = tail.Bytes(parts.at[2], parts.size[2]);
    PushRecord(records, ACPI_RSTYPE_PIN_FUNCTION, f, tail);
    return AE_OK;
}

// 8F len, revision, flags (16), type, value (32), pin table offset (16), source
// index, source name offset (16), vendor offset and length.
ACPI_STATUS DecodePinConfig(const uint8_t *p, const Parts &parts,
                            std::vector<std::vector<uint8_t>> &records) {
    ACPI_RESOURCE_PIN_CONFIG c{};
    c.RevisionId = p[3];
    c.SharedExclusive = p[4] & 1;
    c.ProducerConsumer = (p[4] >> 1) & 1;
    c.PinConfigType = p[6];
    c.PinConfigValue = GetLe32(p + 7);
    RecordTail tail(sizeof c);
    c.PinTable = tail.Pins(parts.at[0], parts.size[0]);
    c.ResourceSource = Source(p[13], tail.String(parts.at[1], parts.size[1]));
    c.VendorData = tail.Bytes(parts.at[2], parts.size[2]);
    PushRecord(records, ACPI_RSTYPE_PIN_CONFIG, c, tail);
    return AE_OK;
}

// 90 len, revision, flags (16), pin table offset (16), label offset (16),
// vendor offset and length.
ACPI_STATUS DecodePinGroup(const uint8_t *p, const Parts &parts,
                           std::vector<std::vector<uint8_t>> &records) {
    ACPI_RESOURCE_PIN_GROUP group{};
    group.RevisionId = p[3];
    group.ProducerConsumer = p[4] & 1;
    RecordTail tail(sizeof group);
    group.PinTable = tail.Pins(parts.at[0], parts.size[0]);
    group.ResourceLabel = tail.String(parts.at[1], parts.size[1]);
    group.VendorData = tail.Bytes(parts.at[2], parts.size[2]);
    PushRecord(records, ACPI_RSTYPE_PIN_GROUP, group, tail);
    return AE_OK;
}

// 91 len, revision, flags (16), function (16), source index, source name
// offset (16), label offset (16), vendor offset and length.
ACPI_STATUS DecodePinGroupFunction(const uint8_t *p, const Parts &parts,
                                   std::vector<std::vector<uint8_t>> &records) {
    ACPI_RESOURCE_PIN_GROUP_FUNCTION f{};
    f.RevisionId = p[3];
    f.SharedExclusive = p[4] & 1;
    f.ProducerConsumer = (p[4] >> 1) & 1;
    f.FunctionNumber = GetLe16(p + 6);
    RecordTail tail(sizeof f);
    f.ResourceSource = Source(p[8], tail.String(parts.at[0], parts.size[0]));
    f.ResourceSourceLabel = tail.String(parts.at[1], parts.size[1]);
    f.VendorData = tail.Bytes(parts.at[2], parts.size[2]);
    PushRecord(records, ACPI_RSTYPE_PIN_GROUP_FUNCTION, f, tail);
    return AE_OK;
}

// 92 len, revision, flags (16), type, value (32), source index, source name
// offset (16), label offset (16), vendor offset and length.
ACPI_STATUS DecodePinGroupConfig(const uint8_t *p, const Parts &parts,
                                 std::vector<std::vector<uint8_t>> &records) {
    ACPI_RESOURCE_PIN_GROUP_CONFIG c{};
    c.RevisionId = p[3];
    c.SharedExclusive = p[4] & 1;
    c.ProducerConsumer = (p[4] >> 1) & 1;
    c.PinConfigType = p[6];
    c.PinConfigValue = GetLe32(p + 7);
    RecordTail tail(sizeof c);
    c.ResourceSource = Source(p[11], tail.String(parts.at[0], parts.size[0]));
    c.ResourceSourceLabel = tail.String(parts.at[1], parts.size[1]);
    c.VendorData = tail.Bytes(parts.at[2], parts.size[2]);
    PushRecord(records, ACPI_RSTYPE_PIN_GROUP_CONFIG, c, tail);
    return AE_OK;
}

// Bytes of a bus's own fields at the start of its type data; SIZE_MAX for a
// bus type that is reserved.
size_t BusFieldBytes(uint8_t busType) {
    switch (busType) {
    case ACPI_SERIAL_BUS_I2C:
        return 6;
    case ACPI_SERIAL_BUS_SPI:
        return 9;
    case ACPI_SERIAL_BUS_UART:
        return 10;
    case ACPI_SERIAL_BUS_CSI2:
        return 0;
    default:
        return SIZE_MAX;
    }
}

// The bus's fields; `t` holds at least BusFieldBytes of them.
void BusFields(ACPI_RESOURCE_SERIAL_BUS &bus, uint16_t flags, const uint8_t *t) {
    switch (bus.BusType) {
    case ACPI_SERIAL_BUS_I2C:
        bus.Bus.I2c.ConnectionSpeed = GetLe32(t);
        bus.Bus.I2c.SlaveAddress = GetLe16(t + 4);
        bus.Bus.I2c.AccessMode = flags & 1;
        return;
    case ACPI_SERIAL_BUS_SPI:
        bus.Bus.Spi.ConnectionSpeed = GetLe32(t);
        bus.Bus.Spi.DataBitLength = t[4];
        bus.Bus.Spi.ClockPhase = t[5];
        bus.Bus.Spi.ClockPolarity = t[6];
        bus.Bus.Spi.DeviceSelection = GetLe16(t + 7);
        bus.Bus.Spi.WireMode = flags & 1;
        bus.Bus.Spi.DevicePolarity = (flags >> 1) & 1;
        return;
    case ACPI_SERIAL_BUS_UART:
        bus.Bus.Uart.DefaultBaudRate = GetLe32(t);
        bus.Bus.Uart.RxFifoSize = GetLe16(t + 4);
        bus.Bus.Uart.TxFifoSize = GetLe16(t + 6);
        bus.Bus.Uart.Parity = t[8];
        bus.Bus.Uart.LinesEnabled = t[9];
        bus.Bus.Uart.FlowControl = flags & 3;
        bus.Bus.Uart.StopBits = (flags >> 2) & 3;
        bus.Bus.Uart.DataBits = (flags >> 4) & 7;
        bus.Bus.Uart.Endian = (flags >> 7) & 1;
        return;
    case ACPI_SERIAL_BUS_CSI2:
        bus.Bus.Csi2.PhyType = flags & 3;
        bus.Bus.Csi2.LocalPortInstance = (flags >> 2) & 0x3F;
        return;
    }
}

// 8E len, revision, source index, bus type, general flags, type flags (16),
// type revision, type data length (16), the type data (the bus's fields, then
// vendor data), then the source name up to the end.
ACPI_STATUS DecodeSerialBus(const uint8_t *d, size_t length,
                            std::vector<std::vector<uint8_t>> &records) {
    if (length < 9) return AE_AML_BAD_RESOURCE_VALUE;
    size_t typeLength = GetLe16(d + 7);
    if (9 + typeLength > length) return AE_AML_BAD_RESOURCE_VALUE;
    ACPI_RESOURCE_SERIAL_BUS bus{};
    bus.RevisionId = d[0];
    bus.BusType = d[2];
    bus.SlaveMode = d[3] & 1;
    bus.ProducerConsumer = (d[3] >> 1) & 1;
    bus.ConnectionSharing = (d[3] >> 2) & 1;
    bus.TypeRevisionId = d[6];
    const uint8_t *typeData = d + 9;
    size_t fields = BusFieldBytes(bus.BusType);
    if (fields == SIZE_MAX) return AE_AML_INVALID_RESOURCE_TYPE;
    // A type data length too short for the bus's fields is read no further.
    if (typeLength < fields) return AE_AML_BAD_RESOURCE_VALUE;
    BusFields(bus, GetLe16(d + 4), typeData);
    RecordTail tail(sizeof bus);
    bus.VendorData = tail.Bytes(typeData + fields, typeLength - fields);
    bus.ResourceSource = Source(d[1], tail.String(typeData + typeLength, length - 9 - typeLength));
    PushRecord(records, ACPI_RSTYPE_SERIAL_BUS, bus, tail);
    return AE_OK;
}

using OffsetDecoder = ACPI_STATUS (*)(const uint8_t *, const Parts &,
                                      std::vector<std::vector<uint8_t>> &);

// A connection or pin descriptor: its parts found, then its fields decoded.
ACPI_STATUS DecodeWithOffsets(const uint8_t *d, size_t length, OffsetLayout layout,
                              OffsetDecoder decode, std::vector<std::vector<uint8_t>> &records) {
    Parts parts;
    if (!FindParts(d - 3, length + 3, layout, parts)) return AE_AML_BAD_RESOURCE_VALUE;
    return decode(d - 3, parts, records);
}

ACPI_STATUS DecodeLarge(uint8_t item, const uint8_t *d, size_t length,
                        std::vector<std::vector<uint8_t>> &records) {
    switch (item) {
    case kLargeMemory24: {
        if (length != 9) return AE_AML_BAD_RESOURCE_VALUE;
        ACPI_RESOURCE_MEM24 mem{};
        mem.WriteProtect = (d[0] & 1) ? 0 : 1; // bit 0 set: writable
        mem.Minimum = GetLe16(d + 1);
        mem.Maximum = GetLe16(d + 3);
        mem.Alignment = GetLe16(d + 5);
        mem.AddressLength = GetLe16(d + 7);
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
        reg.Address = GetLe64(d + 4);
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
        mem.Minimum = GetLe32(d + 1);
        mem.Maximum = GetLe32(d + 5);
        mem.Alignment = GetLe32(d + 9);
        mem.AddressLength = GetLe32(d + 13);
        records.push_back(MakeRecord(ACPI_RSTYPE_MEM32, &mem, sizeof mem));
        return AE_OK;
    }
    case kLargeFixedMemory32: {
        if (length != 9) return AE_AML_BAD_RESOURCE_VALUE;
        ACPI_RESOURCE_FIXED_MEM32 mem{};
        mem.WriteProtect = (d[0] & 1) ? 0 : 1;
        mem.Address = GetLe32(d + 1);
        mem.AddressLength = GetLe32(d + 5);
        records.push_back(MakeRecord(ACPI_RSTYPE_FIXED_MEM32, &mem, sizeof mem));
        return AE_OK;
    }
    // Address spaces: type, general flags, type flags, then granularity,
    // minimum, maximum, translation and length; a resource source may follow.
    case kLargeWord: {
        if (length < 13) return AE_AML_BAD_RESOURCE_VALUE;
        ACPI_RESOURCE_ADDRESS16 a{};
        AddressFlags(d, a);
        a.Granularity = GetLe16(d + 3);
        a.Minimum = GetLe16(d + 5);
        a.Maximum = GetLe16(d + 7);
        a.TranslationOffset = GetLe16(d + 9);
        a.AddressLength = GetLe16(d + 11);
        records.push_back(MakeRecord(ACPI_RSTYPE_ADDRESS16, &a, sizeof a));
        return AE_OK;
    }
    case kLargeDWord: {
        if (length < 23) return AE_AML_BAD_RESOURCE_VALUE;
        ACPI_RESOURCE_ADDRESS32 a{};
        AddressFlags(d, a);
        a.Granularity = GetLe32(d + 3);
        a.Minimum = GetLe32(d + 7);
        a.Maximum = GetLe32(d + 11);
        a.TranslationOffset = GetLe32(d + 15);
        a.AddressLength = GetLe32(d + 19);
        records.push_back(MakeRecord(ACPI_RSTYPE_ADDRESS32, &a, sizeof a));
        return AE_OK;
    }
    case kLargeQWord: {
        if (length < 43) return AE_AML_BAD_RESOURCE_VALUE;
        ACPI_RESOURCE_ADDRESS64 a{};
        AddressFlags(d, a);
        a.Granularity = GetLe64(d + 3);
        a.Minimum = GetLe64(d + 11);
        a.Maximum = GetLe64(d + 19);
        a.TranslationOffset = GetLe64(d + 27);
        a.AddressLength = GetLe64(d + 35);
        records.push_back(MakeRecord(ACPI_RSTYPE_ADDRESS64, &a, sizeof a));
        return AE_OK;
    }
    case kLargeExtAddress: {
        // type, general and type flags, revision, a reserved byte, then
        // granularity, minimum, maximum, translation, length and attributes.
        if (length < 53) return AE_AML_BAD_RESOURCE_VALUE;
        ACPI_RESOURCE_EXT_ADDRESS64 a{};
        AddressFlags(d, a);
        a.RevisionId = d[3];
        a.Granularity = GetLe64(d + 5);
        a.Minimum = GetLe64(d + 13);
        a.Maximum = GetLe64(d + 21);
        a.TranslationOffset = GetLe64(d + 29);
        a.AddressLength = GetLe64(d + 37);
        a.TypeSpecificAttributes = GetLe64(d + 45);
        records.push_back(MakeRecord(ACPI_RSTYPE_EXT_ADDRESS64, &a, sizeof a));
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
        RecordTail tail(kExtIrqHead);
        tail.Numbers<uint32_t>(d + 2, count);
        size_t at = 2 + 4 * count;
        if (at < length)
            irq.ResourceSource = Source(d[at], tail.String(d + at + 1, length - at - 1));
        records.push_back(MakeRecord(ACPI_RSTYPE_EXT_IRQ, &irq, kExtIrqHead, tail.bytes.data(),
                                     tail.bytes.size()));
        return AE_OK;
    }
    case kLargeGpio:
        return DecodeWithOffsets(d, length, {14, 17}, DecodeGpio, records);
    case kLargePinFunction:
        return DecodeWithOffsets(d, length, {9, 12}, DecodePinFunction, records);
    case kLargeSerialBus:
        return DecodeSerialBus(d, length, records);
    case kLargePinConfig:
        return DecodeWithOffsets(d, length, {11, 14}, DecodePinConfig, records);
    case kLargePinGroup:
        return DecodeWithOffsets(d, length, {6, 8}, DecodePinGroup, records);
    case kLargePinGroupFunction:
        return DecodeWithOffsets(d, length, {9, 11}, DecodePinGroupFunction, records);
    case kLargePinGroupConfig:
        return DecodeWithOffsets(d, length, {12, 14}, DecodePinGroupConfig, records);
    case kLargeClockInput: {
        // revision, flags (16: bit 0 variable, bits 1-2 scale), divisor (16),
        // numerator (32), then optionally a source index and name.
        if (length < 9) return AE_AML_BAD_RESOURCE_VALUE;
        ACPI_RESOURCE_CLOCK_INPUT clock{};
        clock.RevisionId = d[0];
        clock.Mode = d[1] & 1;
        clock.Scale = (d[1] >> 1) & 3;
        clock.FrequencyDivisor = GetLe16(d + 3);
        clock.FrequencyNumerator = GetLe32(d + 5);
        RecordTail tail(sizeof clock);
        if (length > 9) clock.ResourceSource = Source(d[9], tail.String(d + 10, length - 10));
        PushRecord(records, ACPI_RSTYPE_CLOCK_INPUT, clock, tail);
        return AE_OK;
    }
    default:
        return AE_AML_INVALID_RESOURCE_TYPE;
    }
}

// Decodes up to the end tag; `stoppedAt` is the offset of the item that broke
// the template, or the length when the end tag is missing.
ACPI_STATUS DecodeItems(const uint8_t *bytes, size_t length,
                        std::vector<std::vector<uint8_t>> &records, size_t &stoppedAt) {
    records.clear();
    stoppedAt = 0;
    if (bytes == nullptr && length != 0) return AE_BAD_PARAMETER;
    size_t at = 0;
    while (at < length) {
        stoppedAt = at;
        uint8_t tag = bytes[at];
        size_t head, body;
        uint8_t item;
        bool large = tag & 0x80;
        if (large) {
            if (length - at < 3) return AE_AML_BUFFER_LIMIT; // cut inside the header
            head = 3;
            body = GetLe16(bytes + at + 1);
            item = tag & 0x7F;
        } else {
            head = 1;
            body = tag & 0x07;
            item = (tag >> 3) & 0x0F;
        }
        if (length - at - head < body) return AE_AML_BUFFER_LIMIT; // runs past the end
        const uint8_t *data = bytes + at + head;
        ACPI_STATUS status =
            large ? DecodeLarge(item, data, body, records) : DecodeSmall(item, data, body, records);
        if (status != AE_OK) return status;
        if (!large && item == kSmallEndTag) return AE_OK;
        at += head + body;
    }
    stoppedAt = length;
    return AE_AML_NO_RESOURCE_END_TAG;
}

} // namespace

ACPI_STATUS DecodeResourceTemplate(const uint8_t *bytes, size_t length,
                                   std::vector<std::vector<uint8_t>> &records) {
    size_t stoppedAt;
    return DecodeItems(bytes, length, records, stoppedAt);
}

// Builder: each call appends one descriptor's bytes.
namespace {

// Appends `value` as `width` little-endian bytes.
void Put(std::vector<uint8_t> &b, unsigned width, uint64_t value) {
    b.resize(b.size() + width);
    PutLe(b.data() + b.size() - width, width, value);
}
void Put16(std::vector<uint8_t> &b, uint16_t v) {
    Put(b, 2, v);
}
void Put32(std::vector<uint8_t> &b, uint32_t v) {
    Put(b, 4, v);
}
void Put64(std::vector<uint8_t> &b, uint64_t v) {
    Put(b, 8, v);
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

// How this thread's last walk ended its template, for GetResourceFault.
struct ResourceFault {
    ACPI_STATUS status = AE_NOT_EXIST;
    uint32_t offset = 0;
};
static thread_local ResourceFault lastFault;

ACPI_STATUS WalkResources(ACPI_HANDLE device, const char *name,
                          ACPI_WALK_RESOURCE_CALLBACK callback, void *context) {
    lastFault = ResourceFault{};
    if (name == nullptr || callback == nullptr) return AE_BAD_PARAMETER;
    Value value;
    {
        LockedMachine machine;
        Machine::Impl &m = Inside(*machine);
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
    size_t stoppedAt = 0;
    ACPI_STATUS decoded = DecodeItems(value.buffer.data(), value.buffer.size(), records, stoppedAt);
    lastFault = {decoded, decoded == AE_OK ? 0 : static_cast<uint32_t>(stoppedAt)};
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

ACPI_STATUS GetResourceFault(uint32_t *offset) {
    if (offset != nullptr) *offset = lastFault.offset;
    return lastFault.status;
}
