// Resource templates from their bytes, written as the ASL resource macros
// that iasl's disassembler writes for the same bytes: its keywords, its field
// comments and its line breaks. Every descriptor kind of ACPI 6.5.
#include "src/inspect/inspect.h"

#include <cstdio>
#include <cstring>
#include <iterator>

namespace {

// ---- Descriptor kinds and their sizes --------------------------------------

#define SMALL_IRQ 0x04
#define SMALL_DMA 0x05
#define SMALL_START_DEPENDENT 0x06
#define SMALL_END_DEPENDENT 0x07
#define SMALL_IO 0x08
#define SMALL_FIXED_IO 0x09
#define SMALL_FIXED_DMA 0x0A
#define SMALL_VENDOR 0x0E
#define SMALL_END_TAG 0x0F

// These values are the low seven bits of a first byte whose top bit is set. A first byte of 0x8C
// is therefore a GPIO connection, with a 16-bit body length in the two bytes after it.
#define LARGE_MEMORY24 0x01
#define LARGE_REGISTER 0x02
#define LARGE_VENDOR 0x04
#define LARGE_MEMORY32 0x05
#define LARGE_FIXED_MEMORY32 0x06
#define LARGE_DWORD 0x07
#define LARGE_WORD 0x08
#define LARGE_INTERRUPT 0x09
#define LARGE_QWORD 0x0A
#define LARGE_EXTENDED 0x0B
#define LARGE_GPIO 0x0C
#define LARGE_PIN_FUNCTION 0x0D
#define LARGE_SERIAL_BUS 0x0E
#define LARGE_PIN_CONFIG 0x0F
#define LARGE_PIN_GROUP 0x10
#define LARGE_PIN_GROUP_FUNCTION 0x11
#define LARGE_PIN_GROUP_CONFIG 0x12
#define LARGE_CLOCK_INPUT 0x13

// A kind: its item type, its name in messages, and the lengths its body may
// have (the bytes after its header); kAny: no more than the buffer holds.
struct Kind {
    // The bare type number without the large bit or the length bits: four bits wide for small
    // descriptors, seven for large ones. The two tables share values, so a type has a meaning only
    // together with its table.
    uint8_t type;
    const char *name;
    // Lower bound of the body length. The methods that write a descriptor read its fixed fields
    // without testing again, so this must reach the last of those fields.
    uint16_t minimum;
    // Inclusive upper bound of the body length.
    uint16_t maximum;
};

// A small descriptor's length field has three bits, so 7 is the largest body possible here. Where
// the two lengths differ, the writer has to look at the length: IRQ has its flags byte only with 3
// bytes, StartDependentFn its priority byte only with 1.
constexpr Kind kSmallKinds[] = {
    {SMALL_IRQ, "IRQ", 2, 3},
    {SMALL_DMA, "DMA", 2, 2},
    {SMALL_START_DEPENDENT, "StartDependentFn", 0, 1},
    {SMALL_END_DEPENDENT, "EndDependentFn", 0, 0},
    {SMALL_IO, "IO", 7, 7},
    {SMALL_FIXED_IO, "FixedIO", 3, 3},
    {SMALL_FIXED_DMA, "FixedDMA", 5, 5},
    {SMALL_VENDOR, "VendorShort", 0, 7},
    {SMALL_END_TAG, "end tag", 1, 1},
};

// The length field has 16 bits, so no body can exceed this value, and it can stand for no upper
// limit.
constexpr uint16_t kAny = 0xFFFF;
// The minimum is the fixed part after the 3-byte header. Word address space has 3 bytes of type
// and flags and five 2-byte fields, 13 in all. GPIO's 20 makes a descriptor of at least 23 bytes,
// which just covers the vendor length read at offsets 21 and 22. Raising an offset in a writer
// means raising the minimum here.
constexpr Kind kLargeKinds[] = {
    {LARGE_MEMORY24, "Memory24", 9, 9},
    {LARGE_REGISTER, "Register", 12, 12},
    {LARGE_VENDOR, "VendorLong", 0, kAny},
    {LARGE_MEMORY32, "Memory32", 17, 17},
    {LARGE_FIXED_MEMORY32, "Memory32Fixed", 9, 9},
    {LARGE_DWORD, "DWord address space", 23, kAny},
    {LARGE_WORD, "Word address space", 13, kAny},
    {LARGE_INTERRUPT, "Interrupt", 6, kAny},
    {LARGE_QWORD, "QWord address space", 43, kAny},
    {LARGE_EXTENDED, "Extended address space", 53, 53},
    {LARGE_GPIO, "GPIO connection", 20, kAny},
    {LARGE_PIN_FUNCTION, "PinFunction", 15, kAny},
    {LARGE_SERIAL_BUS, "serial bus connection", 9, kAny},
    {LARGE_PIN_CONFIG, "PinConfig", 17, kAny},
    {LARGE_PIN_GROUP, "PinGroup", 11, kAny},
    {LARGE_PIN_GROUP_FUNCTION, "PinGroupFunction", 14, kAny},
    {LARGE_PIN_GROUP_CONFIG, "PinGroupConfig", 17, kAny},
    {LARGE_CLOCK_INPUT, "ClockInput", 10, kAny},
};

// A linear search that gives null for a type the table lacks, which Check reports as a reserved
// descriptor type.
const Kind *FindKind(const Kind *kinds, size_t count, uint8_t type) {
    for (size_t i = 0; i < count; ++i)
        if (kinds[i].type == type) return &kinds[i];
    return nullptr;
}

// ---- Keywords, indexed by the bits that select them --------------------------

const char *const kSharing[] = {"Exclusive", "Shared", "ExclusiveAndWake", "SharedAndWake"};
// Indexed directly with a two-bit field, so it must keep four entries; the same holds for the
// other tables that are used without Pick.
const char *const kDmaSpeed[] = {"Compatibility", "TypeA", "TypeB", "TypeF"};
const char *const kDmaTransfer[] = {"Transfer8", "Transfer8_16", "Transfer16", "InvalidSize"};
// Selected by a whole byte, so values of 6 and up have no keyword and go through Pick.
const char *const kDmaWidth[] = {"Width8bit",  "Width16bit",  "Width32bit",
                                 "Width64bit", "Width128bit", "Width256bit"};
const char *const kMemoryCache[] = {"NonCacheable", "Cacheable", "WriteCombining", "Prefetchable"};
const char *const kMemoryType[] = {"AddressRangeMemory", "AddressRangeReserved", "AddressRangeACPI",
                                   "AddressRangeNVS"};
const char *const kIoRanges[] = {"InvalidRanges", "NonISAOnlyRanges", "ISAOnlyRanges",
                                 "EntireRange"};
const char *const kPolarity[] = {"ActiveHigh", "ActiveLow", "ActiveBoth", "Reserved"};
// Four entries, but the index is a whole byte of the descriptor. Pick gives null above 3, and the
// callers then write the number in hex.
const char *const kPull[] = {"PullDefault", "PullUp", "PullDown", "PullNone"};
const char *const kIoRestriction[] = {"IoRestrictionNone", "IoRestrictionInputOnly",
                                      "IoRestrictionOutputOnly", "IoRestrictionNoneAndPreserve"};
const char *const kStopBits[] = {"StopBitsZero", "StopBitsOne", "StopBitsOnePlusHalf",
                                 "StopBitsTwo"};
// The field has three bits and the table five entries, so 5 to 7 have no keyword.
const char *const kDataBits[] = {"DataBitsFive", "DataBitsSix", "DataBitsSeven", "DataBitsEight",
                                 "DataBitsNine"};
const char *const kParity[] = {"ParityTypeNone", "ParityTypeEven", "ParityTypeOdd",
                               "ParityTypeMark", "ParityTypeSpace"};
// A two-bit field with three keywords: 3 gives null from Pick.
const char *const kFlowControl[] = {"FlowControlNone", "FlowControlHardware", "FlowControlXON"};
const char *const kClockScale[] = {"Hz", "KHz", "MHz"};
// Generic register address spaces by ID; FFixedHW is 0x7F.
const char *const kSpaces[] = {"SystemMemory",     "SystemIO", "PCI_Config",
                               "EmbeddedControl",  "SMBus",    "SystemCMOS",
                               "PCIBARTarget",     "IPMI",     "GeneralPurposeIo",
                               "GenericSerialBus", "PCC",      "PlatformRtMechanism"};
// Pin configuration types 0x00 to 0x0D; above them the vendor's.
const char *const kPinConfigTypes[] = {
    "Default",           "Bias Pull-up",         "Bias Pull-down", "Bias Default",
    "Bias Disable",      "Bias High Impedance",  "Bias Bus Hold",  "Drive Open Drain",
    "Drive Open Source", "Drive Push Pull",      "Drive Strength", "Slew Rate",
    "Input Debounce",    "Input Schmitt Trigger"};

// Looks up a keyword whose index may lie beyond its table. N is deduced from the array, so a table
// can grow without a change here. A null result must be handled before the text is formatted, and
// each caller has its own fallback.
template <size_t N> const char *Pick(const char *const (&names)[N], unsigned index) {
    return index < N ? names[index] : nullptr;
}

// ---- Writing -------------------------------------------------------------------

std::string Hex(uint64_t value, int digits) {
    // Sixteen digits, the prefix and the terminator take 19 characters, so a 64-bit value fits.
    // The digit count is a minimum: a larger value is written in full and not cut.
    char text[24];
    snprintf(text, sizeof text, "0x%0*llX", digits, static_cast<unsigned long long>(value));
    return text;
}

// One field on its own line: "0x0060,             // Range Minimum".
void Field(std::string &out, int level, const std::string &value, const char *comment) {
    Indent(out, level);
    std::string piece = value + ",";
    // Pads to column 20 so that the comments line up. "0x0060," has 7 characters and gets 13
    // spaces; a 64-bit value with its comma has 19 and still gets one. A longer piece would run
    // straight into its comment.
    if (piece.size() < 20) piece.append(20 - piece.size(), ' ');
    out += piece + "// " + comment + "\n";
}

// Little-endian reads within one descriptor, whose bounds were checked.
struct Bytes {
    // Borrowed pointer to the first header byte, so the offsets given to these readers count the
    // header too. Nothing here tests a bound: Check must have accepted the descriptor first.
    const uint8_t *at;
    uint8_t U8(size_t i) const { return at[i]; }
    uint16_t U16(size_t i) const { return static_cast<uint16_t>(at[i] | at[i + 1] << 8); }
    // The upper half is widened to unsigned before the shift, since shifting a value with its top
    // bit set by 16 as an int would reach the sign bit. U64 widens its upper half for the same
    // kind of reason: a 32-bit value can't be shifted by 32.
    uint32_t U32(size_t i) const { return U16(i) | static_cast<uint32_t>(U16(i + 2)) << 16; }
    uint64_t U64(size_t i) const { return U32(i) | static_cast<uint64_t>(U32(i + 4)) << 32; }
    // Reads a field whose width depends on the descriptor: 2 and 4 are tested for, and any other
    // size is read as 8 bytes.
    uint64_t Of(size_t i, int size) const {
        return size == 2 ? U16(i) : size == 4 ? U32(i) : U64(i);
    }
};

// A string held within [from, to) of the descriptor: up to its terminator.
std::string Quoted(const uint8_t *d, size_t from, size_t to) {
    // An empty range gives an empty string literal without reading a byte. This happens when a
    // part's offset equals the end of its range, which CheckLarge allows.
    if (from >= to) return AslString("", 0);
    const char *chars = reinterpret_cast<const char *>(d + from);
    // The terminator may be missing inside the range, so strnlen stops at `to` and the read can't
    // run into the next part or descriptor.
    return AslString(chars, strnlen(chars, to - from));
}

// A resource source as address spaces and interrupts give it: its index and
// name only when the descriptor is long enough to hold them.
void OptionalSource(std::string &out, const uint8_t *d, size_t from, size_t end) {
    // The commas are written whether or not the values exist, so the later arguments keep their
    // positions. With no source the result is ",, "; with index 0 and a name it is the form 0x00,
    // "name", and a closing comma.
    if (from < end) AppendFormat(out, "0x%02X", d[from]);
    out += ',';
    // The name starts one byte after the index, so a descriptor that ends right after its index
    // gets the index without a name.
    if (from + 1 < end) out += " " + Quoted(d, from + 1, end);
    out += ", ";
}

// The first line carries no indentation, because the caller has already written it; the braces use
// `level` and the bytes one level more. No line break follows the closing brace, so the caller can
// put its parenthesis there.
void VendorData(std::string &out, const uint8_t *bytes, size_t length, int level) {
    AppendFormat(out, "RawDataBuffer (0x%02zX)  // Vendor Data\n", length);
    Indent(out, level);
    out += "{\n";
    for (size_t i = 0; i < length; ++i) {
        if (i % 8 == 0) Indent(out, level + 1);
        AppendFormat(out, "0x%02X", bytes[i]);
        // The separator depends on the place in the row: a line break after the eighth byte, a
        // space within a row, nothing after the last byte. Nine bytes give a row of eight and a
        // row of one.
        if (i + 1 < length) out += (i % 8 == 7) ? ", \n" : ", ";
    }
    out += "\n";
    Indent(out, level);
    out += "}";
}

// Writes `count` 16-bit pin numbers starting at offset `from`. `level` is that of the macro: the
// braces stand one level deeper and the pins two. A count of 0 leaves empty braces.
void PinList(std::string &out, Bytes b, size_t from, size_t count, int level) {
    Indent(out, level + 1);
    out += "{   // Pin list\n";
    for (size_t i = 0; i < count; ++i) {
        Indent(out, level + 2);
        AppendFormat(out, "0x%04X%s\n", b.U16(from + 2 * i), i + 1 < count ? "," : "");
    }
    Indent(out, level + 1);
    out += "}\n";
}

// The byte list of IRQ and DMA: "{3,4,5}".
void MaskList(std::string &out, unsigned mask, int level) {
    Indent(out, level + 1);
    out += '{';
    bool first = true;
    // Bit numbers are the values listed, so a mask of 0x0038 gives 3, 4 and 5, and a mask of 0
    // gives "{}". DMA passes an 8-bit mask, for which bits 8 to 15 are simply zero.
    for (unsigned bit = 0; bit < 16; ++bit) {
        if (!(mask & (1u << bit))) continue;
        AppendFormat(out, first ? "%u" : ",%u", bit);
        first = false;
    }
    out += "}\n";
}

// "1 byte left", "3 bytes left".
std::string Left(size_t bytes) {
    return std::to_string(bytes) + (bytes == 1 ? " byte left" : " bytes left");
}

const char *Usage(bool consumer) {
    return consumer ? "ResourceConsumer" : "ResourceProducer";
}

// ---- The disassembler ------------------------------------------------------------

class Disassembler {
  public:
    // Keeps the pointer without copying, so the bytes must outlive the object. Both levels start
    // equal; they differ while a dependent set is open.
    Disassembler(const uint8_t *bytes, size_t length, int level)
        : bytes_(bytes), length_(length), base_(level), level_(level) {}

    // Meant for one call per object: the position is local, but the text, level and dependent
    // state are members and are not reset at the start.
    ResourceText Run(bool oneLine);

  private:
    // Checks the descriptor at `at`: gives "" when it can be decoded, else why not.
    std::string Check(size_t at, size_t &size) const;
    // Called by Check once the type is known and the body length fits, because it reads offsets
    // and lengths from the fixed fields.
    std::string CheckLarge(const uint8_t *d, uint8_t type, size_t size) const;
    // `bodyLength` leaves out the one header byte, while the `size` that Large and its helpers
    // take includes their three header bytes.
    void Small(const uint8_t *d, uint8_t type, size_t bodyLength);
    void Large(const uint8_t *d, uint8_t type, size_t size);
    void Address(const uint8_t *d, uint8_t kind, size_t size);
    void Extended(const uint8_t *d);
    void Interrupt(const uint8_t *d, size_t size);
    void Gpio(const uint8_t *d, size_t size);
    void SerialBus(const uint8_t *d, size_t size);
    void PinFunction(const uint8_t *d);
    void PinConfig(const uint8_t *d);
    void PinGroup(const uint8_t *d);
    void PinGroupFunction(const uint8_t *d);
    void PinGroupConfig(const uint8_t *d);
    void ClockInput(const uint8_t *d, size_t size);
    // Closes the brace of an open dependent set. `inserted` is true when the bytes ended without
    // an EndDependentFn, so the macro has to be supplied.
    void CloseDependent(bool inserted);

    const uint8_t *bytes_;
    size_t length_;
    // The level the caller asked for. The damage note is written at this level, whatever the
    // nesting was.
    int base_;
    // The level for the next macro: base_, or one more inside a dependent set. Sets don't nest,
    // since a new start closes the one before.
    int level_;
    // True between a StartDependentFn and its closing brace. It must change together with level_,
    // or the braces and the indentation go apart.
    bool dependent_ = false;
    // The text of the whole template so far. Run cuts it into one piece per descriptor by noting
    // its length before each one.
    std::string out_;
};

std::string Disassembler::Check(size_t at, size_t &size) const {
    char text[160];
    // Run calls this with `at` below the length, so the first byte can be read before any test.
    const uint8_t *d = bytes_ + at;
    if (d[0] & 0x80) {
        uint8_t type = d[0] & 0x7F;
        // The two length bytes must exist before they are read. A large descriptor's first byte at
        // the very end of the buffer is reported here, with "1 byte left".
        if (length_ - at < 3) {
            snprintf(text, sizeof text, "a large descriptor header needs 3 bytes, %s",
                     Left(length_ - at).c_str());
            return text;
        }
        // The length counts the bytes after the header, low byte first: 0x09, 0x00 is a body of 9
        // and a descriptor of 12 bytes.
        size_t body = static_cast<size_t>(d[1] | d[2] << 8);
        const Kind *kind = FindKind(kLargeKinds, std::size(kLargeKinds), type);
        if (!kind) {
            snprintf(text, sizeof text, "reserved large descriptor type 0x%02X", type);
            return text;
        }
        // Comparing with the bytes left, and not adding to `at`, keeps the test within the buffer.
        // It comes before the length limits, so a descriptor that fails both is reported as
        // running past the end.
        if (body + 3 > length_ - at) {
            snprintf(text, sizeof text, "%s of %zu bytes runs past the end, %s", kind->name,
                     body + 3, Left(length_ - at).c_str());
            return text;
        }
        if (body < kind->minimum || (kind->maximum != kAny && body > kind->maximum)) {
            // In the large table the maximum is either the minimum itself or kAny. When the two
            // differ, a failing body can therefore only be too short, which is what the second
            // message says.
            if (kind->minimum == kind->maximum)
                snprintf(text, sizeof text, "%s with a length of %zu, not %u", kind->name, body,
                         kind->minimum);
            else
                snprintf(text, sizeof text, "%s with a length of %zu, less than %u", kind->name,
                         body, kind->minimum);
            return text;
        }
        // Set before the inner check, which needs it as the bound. When that check fails, Run
        // stops and doesn't use the size.
        size = body + 3;
        return CheckLarge(d, type, size);
    }
    // A small header packs both parts in one byte, type in bits 3 to 6 and length in bits 0 to 2.
    // 0x47 gives type 8 and a body of 7, an IO descriptor of 8 bytes.
    uint8_t type = (d[0] >> 3) & 0x0F;
    size_t body = d[0] & 0x07;
    const Kind *kind = FindKind(kSmallKinds, std::size(kSmallKinds), type);
    if (!kind) {
        snprintf(text, sizeof text, "reserved small descriptor type 0x%02X", type);
        return text;
    }
    if (body + 1 > length_ - at) {
        snprintf(text, sizeof text, "%s of %zu bytes runs past the end, %s", kind->name, body + 1,
                 Left(length_ - at).c_str());
        return text;
    }
    if (body < kind->minimum || body > kind->maximum) {
        snprintf(text, sizeof text, "%s with a length of %zu", kind->name, body);
        return text;
    }
    size = body + 1;
    return std::string();
}

// Where a connection or pin descriptor keeps the offsets of its two parts
// (the vendor data's offset and length follow the second), and their names.
struct OffsetParts {
    uint8_t type;
    const char *first, *second;
    // Byte offsets, counted from the descriptor's first header byte, of the 16-bit fields that
    // hold the parts' own offsets.
    size_t firstAt, secondAt;
};
// The order within a row is the order the parts must have in the bytes. The writers rely on it:
// they subtract the first offset from the second to count pins or to bound a string.
const OffsetParts kOffsetParts[] = {
    {LARGE_GPIO, "pin table", "resource source", 14, 17},
    {LARGE_PIN_FUNCTION, "pin table", "resource source", 9, 12},
    {LARGE_PIN_CONFIG, "pin table", "resource source", 11, 14},
    {LARGE_PIN_GROUP, "pin table", "label", 6, 8},
    {LARGE_PIN_GROUP_FUNCTION, "resource source", "label", 9, 11},
    {LARGE_PIN_GROUP_CONFIG, "resource source", "label", 12, 14},
};

// The parts that offsets inside a descriptor point at must lie within it,
// each after the one before.
std::string Disassembler::CheckLarge(const uint8_t *d, uint8_t type, size_t size) const {
    Bytes b{d};
    // Not null here, since Check has found the same type in the same table.
    const Kind *found = FindKind(kLargeKinds, std::size(kLargeKinds), type);
    const char *kind = found->name;
    char text[160];
    switch (type) {
    case LARGE_INTERRUPT:
        if (b.U8(4) == 0) return "Interrupt with no interrupt numbers";
        // The numbers start at offset 5 and take 4 bytes each. Three of them need 17 bytes; the
        // count byte alone could claim up to 255. What remains after them is the optional source.
        if (5 + 4 * static_cast<size_t>(b.U8(4)) > size) {
            snprintf(text, sizeof text, "Interrupt lists %u numbers, more than its length holds",
                     b.U8(4));
            return text;
        }
        return std::string();
    case LARGE_GPIO:
        if (b.U8(4) > 1) {
            snprintf(text, sizeof text, "GPIO connection of reserved type 0x%02X", b.U8(4));
            return text;
        }
        break;
    case LARGE_SERIAL_BUS: {
        // The bytes of type data that SerialBus reads for a bus, with index 0 unused because bus 0
        // is refused first. SPI, for example, is read from offset 12 through 20, which is 9 bytes.
        static const size_t kTypeData[] = {0, 6, 9, 10, 0}; // by bus: I2C, SPI, UART, CSI-2
        uint8_t bus = b.U8(5);
        if (bus < 1 || bus > 4) {
            snprintf(text, sizeof text, "serial bus connection of reserved bus type 0x%02X", bus);
            return text;
        }
        size_t typeData = b.U16(10);
        // Besides guarding the reads, this keeps SerialBus's vendor length from wrapping below
        // zero: it subtracts the fixed part from this length.
        if (typeData < kTypeData[bus]) {
            snprintf(text, sizeof text, "serial bus type data of %zu bytes, less than %zu",
                     typeData, kTypeData[bus]);
            return text;
        }
        // The source name starts where the type data ends, so the type data must end within the
        // descriptor; ending exactly at its end leaves an empty name.
        if (12 + typeData > size) {
            snprintf(text, sizeof text, "serial bus type data of %zu bytes runs past its end",
                     typeData);
            return text;
        }
        return std::string();
    }
    default:
        break;
    }
    const OffsetParts *layout = nullptr;
    for (const OffsetParts &row : kOffsetParts)
        if (row.type == type) layout = &row;
    // Kinds without inner offsets, such as the memory ranges, the address spaces and ClockInput,
    // are done once their length has been checked.
    if (layout == nullptr) return std::string();
    // The parts in order, each within the descriptor; the vendor data last.
    const struct {
        const char *name;
        size_t offset;
    } parts[] = {{layout->first, b.U16(layout->firstAt)},
                 {layout->second, b.U16(layout->secondAt)}};
    size_t vendorOffset = b.U16(layout->secondAt + 2), vendorLength = b.U16(layout->secondAt + 4);
    // The first part may not start inside the fixed fields. For GPIO the earliest offset is 3 + 20
    // = 23, or 0x0017.
    size_t previous = 3 + found->minimum;
    for (const auto &part : parts) {
        // Equal offsets are accepted, so a pin table or a string may be empty, and an offset equal
        // to the size means an empty part at the very end.
        if (part.offset < previous || part.offset > size) {
            snprintf(text, sizeof text, "%s: %s offset 0x%04zX lies outside 0x%04zX..0x%04zX", kind,
                     part.name, part.offset, previous, size);
            return text;
        }
        previous = part.offset;
    }
    // A vendor length of 0 leaves the vendor offset unchecked, so a writer must not use that
    // offset as a bound unless it tests the length or the offset itself.
    if (vendorLength != 0 && (vendorOffset < previous || vendorOffset + vendorLength > size)) {
        snprintf(text, sizeof text,
                 "%s: vendor data of %zu bytes at 0x%04zX lies outside the descriptor", kind,
                 vendorLength, vendorOffset);
        return text;
    }
    return std::string();
}

void Disassembler::CloseDependent(bool inserted) {
    // The level drops before the brace is written, so the brace lines up with its StartDependentFn
    // and what follows stands outside the set.
    --level_;
    Indent(out_, level_);
    out_ += "}\n";
    if (inserted) {
        Indent(out_, level_);
        out_ += "EndDependentFn ()\n";
        Indent(out_, level_);
        out_ += "/*** Disassembler: inserted missing EndDependentFn () ***/\n";
    }
    dependent_ = false;
}

void Disassembler::Small(const uint8_t *d, uint8_t type, size_t bodyLength) {
    // The offsets below count the header byte, so the body starts at 1.
    Bytes b{d};
    std::string &out = out_;
    // A copy taken before the switch. The dependent cases change level_ and therefore use the
    // member, not this copy.
    int level = level_;
    switch (type) {
    case SMALL_IRQ:
        Indent(out, level);
        // The two-byte form has no flags byte; offset 3 would belong to the next descriptor.
        if (bodyLength == 2) {
            out += "IRQNoFlags ()\n";
        } else {
            // Flags of 0x18 give Level from bit 0, ActiveLow from bit 3 and Shared from bits 4 and
            // 5.
            uint8_t flags = b.U8(3);
            AppendFormat(out, "IRQ (%s, %s, %s, )\n", (flags & 0x01) ? "Edge" : "Level",
                         (flags & 0x08) ? "ActiveLow" : "ActiveHigh", kSharing[(flags >> 4) & 3]);
        }
        MaskList(out, b.U16(1), level);
        break;
    case SMALL_DMA: {
        uint8_t flags = b.U8(2);
        Indent(out, level);
        // Flags of 0x26 give TypeA from bits 5 and 6, BusMaster from bit 2 and Transfer16 from the
        // low two bits.
        AppendFormat(out, "DMA (%s, %s, %s, )\n", kDmaSpeed[(flags >> 5) & 3],
                     (flags & 0x04) ? "BusMaster" : "NotBusMaster", kDmaTransfer[flags & 3]);
        MaskList(out, b.U8(1), level);
        break;
    }
    case SMALL_START_DEPENDENT:
        // A start inside an open set begins an alternative and ends the one before it. Its brace
        // is closed without an EndDependentFn, as one such macro ends the whole group.
        if (dependent_) CloseDependent(false);
        Indent(out, level_);
        if (bodyLength == 0)
            out += "StartDependentFnNoPri ()\n";
        else
            AppendFormat(out, "StartDependentFn (0x%02X, 0x%02X)\n", b.U8(1) & 3,
                         (b.U8(1) >> 2) & 3);
        Indent(out, level_);
        out += "{\n";
        // Raised after the opening brace, so that the descriptors which follow are indented inside
        // it until CloseDependent takes the level back.
        ++level_;
        dependent_ = true;
        break;
    case SMALL_END_DEPENDENT:
        // Outside a dependent set there is no brace to close.
        if (dependent_) CloseDependent(false);
        Indent(out, level_);
        out += "EndDependentFn ()\n";
        break;
    case SMALL_IO:
        Indent(out, level);
        AppendFormat(out, "IO (%s,\n", (b.U8(1) & 1) ? "Decode16" : "Decode10");
        Field(out, level + 1, Hex(b.U16(2), 4), "Range Minimum");
        Field(out, level + 1, Hex(b.U16(4), 4), "Range Maximum");
        Field(out, level + 1, Hex(b.U8(6), 2), "Alignment");
        Field(out, level + 1, Hex(b.U8(7), 2), "Length");
        Indent(out, level + 1);
        out += ")\n";
        break;
    case SMALL_FIXED_IO:
        Indent(out, level);
        out += "FixedIO (\n";
        Field(out, level + 1, Hex(b.U16(1), 4), "Address");
        Field(out, level + 1, Hex(b.U8(3), 2), "Length");
        Indent(out, level + 1);
        out += ")\n";
        break;
    case SMALL_FIXED_DMA: {
        Indent(out, level);
        // Unknown widths are kept visible as a number with a comment, so the other two arguments
        // are still written.
        const char *width = Pick(kDmaWidth, b.U8(5));
        AppendFormat(out, "FixedDMA (0x%04X, 0x%04X, ", b.U16(1), b.U16(3));
        if (width)
            out += width;
        else
            AppendFormat(out, "%X /* INVALID DMA WIDTH */", b.U8(5));
        out += ", )\n";
        break;
    }
    case SMALL_VENDOR:
        Indent(out, level);
        AppendFormat(out, "VendorShort ()      // Length = 0x%02zX\n", bodyLength);
        Indent(out, level);
        out += "{\n";
        AppendByteList(out, d + 1, bodyLength, level + 1);
        Indent(out, level);
        out += "}\n";
        break;
    default:
        break;
    }
}

void Disassembler::Large(const uint8_t *d, uint8_t type, size_t size) {
    // Offsets count the three header bytes, so the first body byte is at 3.
    Bytes b{d};
    std::string &out = out_;
    int level = level_;
    switch (type) {
    case LARGE_MEMORY24:
        Indent(out, level);
        AppendFormat(out, "Memory24 (%s,\n", (b.U8(3) & 1) ? "ReadWrite" : "ReadOnly");
        Field(out, level + 1, Hex(b.U16(4), 4), "Range Minimum");
        Field(out, level + 1, Hex(b.U16(6), 4), "Range Maximum");
        Field(out, level + 1, Hex(b.U16(8), 4), "Alignment");
        // The four words are written as stored, with no scaling to byte addresses.
        Field(out, level + 1, Hex(b.U16(10), 4), "Length");
        Indent(out, level + 1);
        out += ")\n";
        break;
    case LARGE_REGISTER: {
        Indent(out, level);
        uint8_t space = b.U8(3);
        // Space 0x7F lies far beyond the table and is tested first. An ID with no name is written
        // as a number, so 0x0C gives "0x0C".
        const char *name = space == 0x7F ? "FFixedHW" : Pick(kSpaces, space);
        out += "Register (" + (name ? std::string(name) : Hex(space, 2)) + ", \n";
        Field(out, level + 1, Hex(b.U8(4), 2), "Bit Width");
        Field(out, level + 1, Hex(b.U8(5), 2), "Bit Offset");
        // The address starts at the odd offset 7, because the access size byte at 6 comes before
        // it in the descriptor though it follows it in the macro.
        Field(out, level + 1, Hex(b.U64(7), 16), "Address");
        // An access size of 0 is left out, and the lone comma keeps the empty argument's place.
        if (b.U8(6) != 0) {
            Field(out, level + 1, Hex(b.U8(6), 2), "Access Size");
            Indent(out, level + 1);
            out += ")\n";
        } else {
            Indent(out, level + 1);
            out += ",)\n";
        }
        break;
    }
    case LARGE_VENDOR:
        Indent(out, level);
        // The 3 header bytes are taken off, so the length shown matches the number of bytes
        // listed.
        AppendFormat(out, "VendorLong  ()      // Length = 0x%02zX\n", size - 3);
        Indent(out, level);
        out += "{\n";
        AppendByteList(out, d + 3, size - 3, level + 1);
        Indent(out, level);
        out += "}\n";
        break;
    case LARGE_MEMORY32:
        Indent(out, level);
        AppendFormat(out, "Memory32 (%s,\n", (b.U8(3) & 1) ? "ReadWrite" : "ReadOnly");
        Field(out, level + 1, Hex(b.U32(4), 8), "Range Minimum");
        Field(out, level + 1, Hex(b.U32(8), 8), "Range Maximum");
        Field(out, level + 1, Hex(b.U32(12), 8), "Alignment");
        Field(out, level + 1, Hex(b.U32(16), 8), "Length");
        Indent(out, level + 1);
        out += ")\n";
        break;
    case LARGE_FIXED_MEMORY32:
        Indent(out, level);
        AppendFormat(out, "Memory32Fixed (%s,\n", (b.U8(3) & 1) ? "ReadWrite" : "ReadOnly");
        Field(out, level + 1, Hex(b.U32(4), 8), "Address Base");
        Field(out, level + 1, Hex(b.U32(8), 8), "Address Length");
        Indent(out, level + 1);
        out += ")\n";
        break;
    case LARGE_WORD:
    case LARGE_DWORD:
    case LARGE_QWORD:
        // The three widths share one layout; the type passed on tells Address how wide the fields
        // are.
        Address(d, type, size);
        break;
    case LARGE_EXTENDED:
        Extended(d);
        break;
    case LARGE_INTERRUPT:
        Interrupt(d, size);
        break;
    case LARGE_GPIO:
        Gpio(d, size);
        break;
    case LARGE_PIN_FUNCTION:
        PinFunction(d);
        break;
    case LARGE_SERIAL_BUS:
        SerialBus(d, size);
        break;
    case LARGE_PIN_CONFIG:
        PinConfig(d);
        break;
    case LARGE_PIN_GROUP:
        PinGroup(d);
        break;
    case LARGE_PIN_GROUP_FUNCTION:
        PinGroupFunction(d);
        break;
    case LARGE_PIN_GROUP_CONFIG:
        PinGroupConfig(d);
        break;
    case LARGE_CLOCK_INPUT:
        ClockInput(d, size);
        break;
    default:
        break;
    }
}

// The head of an address space: the macro and its flags, by resource type.
// Gives the closing keywords that follow the descriptor name.
std::string AddressHead(std::string &out, const char *prefix, uint8_t resourceType, uint8_t general,
                        uint8_t specific) {
    // The general flags have the same meaning for each resource type, so they are decoded before
    // the switch. Flags of 0x0D give ResourceConsumer, PosDecode, MinFixed and MaxFixed.
    const char *usage = Usage(general & 0x01);
    const char *decode = (general & 0x02) ? "SubDecode" : "PosDecode";
    const char *minimum = (general & 0x04) ? "MinFixed" : "MinNotFixed";
    const char *maximum = (general & 0x08) ? "MaxFixed" : "MaxNotFixed";
    char text[256];
    // The argument order differs by type: memory and vendor spaces take the decode keyword before
    // minimum and maximum, IO and bus numbers after them.
    switch (resourceType) {
    case 0:
        snprintf(text, sizeof text, "%sMemory (%s, %s, %s, %s, %s, %s,\n", prefix, usage, decode,
                 minimum, maximum, kMemoryCache[(specific >> 1) & 3],
                 (specific & 1) ? "ReadWrite" : "ReadOnly");
        out += text;
        // The tail starts with a comma that ends the empty descriptor name before it.
        // Type-specific flags of 0x08 give ", AddressRangeReserved, TypeStatic".
        return std::string(", ") + kMemoryType[(specific >> 3) & 3] + ", " +
               ((specific & 0x20) ? "TypeTranslation" : "TypeStatic");
    case 1:
        snprintf(text, sizeof text, "%sIO (%s, %s, %s, %s, %s,\n", prefix, usage, minimum, maximum,
                 decode, kIoRanges[specific & 3]);
        out += text;
        return std::string(", ") + ((specific & 0x10) ? "TypeTranslation" : "TypeStatic") + ", " +
               ((specific & 0x20) ? "SparseTranslation" : "DenseTranslation");
    case 2:
        snprintf(text, sizeof text, "%sBusNumber (%s, %s, %s, %s,\n", prefix, usage, minimum,
                 maximum, decode);
        out += text;
        // A bus number has no closing keywords, so the caller's parenthesis comes right after the
        // source.
        return std::string();
    default:
        // Types from 0xC0 up use the generic Space macro, which carries the type and its specific
        // flags as numbers. For 3 to 0xBF a comment takes the place of the macro's head.
        if (resourceType >= 0xC0) {
            snprintf(text, sizeof text, "%sSpace (0x%02X, %s, %s, %s, %s, 0x%02X,\n", prefix,
                     resourceType, usage, decode, minimum, maximum, specific);
        } else {
            snprintf(text, sizeof text, "/**** Invalid Resource Type: 0x%X ****/\n", resourceType);
        }
        out += text;
        return std::string();
    }
}

void Disassembler::Address(const uint8_t *d, uint8_t kind, size_t size) {
    Bytes b{d};
    // Large passes three kinds here, so whatever is neither Word nor DWord is QWord.
    int width = kind == LARGE_WORD ? 2 : kind == LARGE_DWORD ? 4 : 8;
    const char *prefix = kind == LARGE_WORD ? "Word" : kind == LARGE_DWORD ? "DWord" : "QWord";
    Indent(out_, level_);
    // The head has to be written before the fields, but the keywords it also derives from the
    // flags belong after them, so they are held here until the end.
    std::string tail = AddressHead(out_, prefix, b.U8(3), b.U8(4), b.U8(5));
    static const char *const kFields[] = {"Granularity", "Range Minimum", "Range Maximum",
                                          "Translation Offset", "Length"};
    // Five equal fields follow the three flag bytes. For DWord they stand at 6, 10, 14, 18 and 22,
    // and two hex digits per byte give 8 digits.
    for (int i = 0; i < 5; ++i)
        Field(out_, level_ + 1, Hex(b.Of(6 + i * width, width), width * 2), kFields[i]);
    Indent(out_, level_ + 1);
    // The source begins right after the last field: at 16 for Word, 26 for DWord and 46 for QWord.
    // A descriptor that ends there has none.
    OptionalSource(out_, d, 6 + 5 * width, size);
    out_ += tail + ")\n";
}

void Disassembler::Extended(const uint8_t *d) {
    Bytes b{d};
    Indent(out_, level_);
    std::string tail = AddressHead(out_, "Extended", b.U8(3), b.U8(4), b.U8(5));
    static const char *const kFields[] = {"Granularity",   "Range Minimum",
                                          "Range Maximum", "Translation Offset",
                                          "Length",        "Type-Specific Attributes"};
    // The fields start at 8 and not at 6 as in the other address spaces, as two more bytes precede
    // them. Six fields of 8 bytes end at 56, the whole fixed size.
    for (int i = 0; i < 6; ++i)
        Field(out_, level_ + 1, Hex(b.U64(8 + i * 8), 16), kFields[i]);
    // No resource source: the descriptor name, then the closing keywords.
    Indent(out_, level_ + 1);
    out_ += tail + ")\n";
}

void Disassembler::Interrupt(const uint8_t *d, size_t size) {
    Bytes b{d};
    uint8_t flags = b.U8(3);
    size_t count = b.U8(4);
    Indent(out_, level_);
    // Flags of 0x0D give ResourceConsumer, Level, ActiveLow and Shared.
    AppendFormat(out_, "Interrupt (%s, %s, %s, %s, ", Usage(flags & 0x01),
                 (flags & 0x02) ? "Edge" : "Level", (flags & 0x04) ? "ActiveLow" : "ActiveHigh",
                 kSharing[(flags >> 3) & 3]);
    // The source follows the list of numbers in the bytes but comes before it in the text, so its
    // offset depends on the count. One number puts it at offset 9.
    OptionalSource(out_, d, 5 + 4 * count, size);
    out_ += ")\n";
    Indent(out_, level_);
    out_ += "{\n";
    for (size_t i = 0; i < count; ++i) {
        Indent(out_, level_ + 1);
        AppendFormat(out_, "0x%08X,\n", b.U32(5 + 4 * i));
    }
    Indent(out_, level_);
    out_ += "}\n";
}

// A connection's trailing vendor data: on the next line when it has any.
void TrailingVendor(std::string &out, const uint8_t *d, size_t offset, size_t length, int level,
                    bool lineEvenWhenEmpty) {
    // The pin descriptors end their line at once when they have no vendor data. GPIO and the
    // serial buses pass true and get a line of its own for the closing parenthesis even then.
    if (length == 0 && !lineEvenWhenEmpty) {
        out += ")\n";
        return;
    }
    out += "\n";
    Indent(out, level);
    if (length) VendorData(out, d + offset, length, level);
    out += ")\n";
}

void Disassembler::Gpio(const uint8_t *d, size_t size) {
    Bytes b{d};
    uint16_t flags = b.U16(7);
    size_t pins = b.U16(14), source = b.U16(17), vendor = b.U16(19);
    // The pull setting is a whole byte, so a value above 3 is written in hex. The text is stored
    // as a string because either macro below may use it.
    const char *pull = Pick(kPull, b.U8(9));
    std::string pullText = pull ? pull : Hex(b.U8(9), 2);
    Indent(out_, level_);
    if (b.U8(4) == 0) {
        // In an interrupt's flags bit 0 is the mode, bits 1 and 2 the polarity and bits 3 and 4
        // the sharing. 0x0009 gives Edge, ActiveHigh and Shared.
        AppendFormat(out_, "GpioInt (%s, %s, %s, %s, 0x%04X,\n", (flags & 1) ? "Edge" : "Level",
                     kPolarity[(flags >> 1) & 3], kSharing[(flags >> 3) & 3], pullText.c_str(),
                     b.U16(12));
    } else {
        // For IO the low two bits are the restriction instead. The word at 12 is written before
        // the one at 10, as the macro takes them in that order.
        AppendFormat(out_, "GpioIo (%s, %s, 0x%04X, 0x%04X, %s,\n", kSharing[(flags >> 3) & 3],
                     pullText.c_str(), b.U16(12), b.U16(10), kIoRestriction[flags & 3]);
    }
    // The vendor offset has been checked only if there is vendor data. It ends the source name
    // when it lies after the name's start and inside the descriptor; otherwise the name may reach
    // to the descriptor's end.
    size_t sourceEnd = vendor > source && vendor <= size ? vendor : size;
    Indent(out_, level_ + 1);
    out_ += Quoted(d, source, sourceEnd);
    AppendFormat(out_, ", 0x%02X, %s, ,", b.U8(16), Usage(b.U16(5) & 1));
    // Vendor data has its line only when its offset is given.
    if (vendor != 0)
        TrailingVendor(out_, d, vendor, b.U16(21), level_ + 1, true);
    else
        out_ += ")\n";
    // The pins fill the space up to the source name, two bytes each: a table at 0x0017 and a
    // source at 0x001B make 2 pins. CheckLarge has ensured that the source doesn't come first, so
    // the subtraction can't wrap.
    PinList(out_, b, pins, (source - pins) / 2, level_);
}

void Disassembler::SerialBus(const uint8_t *d, size_t size) {
    Bytes b{d};
    uint8_t bus = b.U8(5);
    uint8_t general = b.U8(6);
    uint16_t flags = b.U16(7);
    size_t typeData = b.U16(10);
    const char *initiated = (general & 1) ? "DeviceInitiated" : "ControllerInitiated";
    const char *sharing = (general & 4) ? "Shared" : "Exclusive";
    // The type data length includes the vendor bytes, so the name is found by skipping all of it.
    // The string is kept in a local since the buses place it at different points of their macros.
    std::string source = Quoted(d, 12 + typeData, size);
    size_t vendorAt = 0, vendorLength = 0;
    Indent(out_, level_);
    int next = level_ + 1;
    switch (bus) {
    case 1:
        AppendFormat(out_, "I2cSerialBusV2 (0x%04X, %s, 0x%08X,\n", b.U16(16), initiated,
                     b.U32(12));
        Indent(out_, next);
        AppendFormat(out_, "%s, %s,\n", (flags & 1) ? "AddressingMode10Bit" : "AddressingMode7Bit",
                     source.c_str());
        // Where I2C's own fields end: 4 bytes of speed and 2 of address after offset 12. The
        // vendor data starts here.
        vendorAt = 18;
        break;
    case 2:
        // The macro's order isn't that of the bytes: the device selection at 19 comes first and
        // the speed at 12 only on the second line.
        AppendFormat(out_, "SpiSerialBusV2 (0x%04X, %s, %s, 0x%02X,\n", b.U16(19),
                     (flags & 2) ? "PolarityHigh" : "PolarityLow",
                     (flags & 1) ? "ThreeWireMode" : "FourWireMode", b.U8(16));
        Indent(out_, next);
        AppendFormat(out_, "%s, 0x%08X, %s,\n", initiated, b.U32(12),
                     (b.U8(18) & 1) ? "ClockPolarityHigh" : "ClockPolarityLow");
        Indent(out_, next);
        AppendFormat(out_, "%s, %s,\n", (b.U8(17) & 1) ? "ClockPhaseSecond" : "ClockPhaseFirst",
                     source.c_str());
        vendorAt = 21;
        break;
    case 3: {
        // The UART flags hold flow control in bits 0 and 1, stop bits in 2 and 3, data bits in 4
        // to 6 and byte order in 7. 0x0034 gives DataBitsEight, StopBitsOne, FlowControlNone and
        // LittleEndian.
        const char *dataBits = Pick(kDataBits, (flags >> 4) & 7);
        const char *parity = Pick(kParity, b.U8(20));
        const char *flow = Pick(kFlowControl, flags & 3);
        AppendFormat(out_, "UartSerialBusV2 (0x%08X, %s, %s,\n", b.U32(12),
                     dataBits ? dataBits : "/* UNKNOWN Bits per byte */",
                     kStopBits[(flags >> 2) & 3]);
        Indent(out_, next);
        AppendFormat(out_, "0x%02X, %s, %s, %s,\n", b.U8(21),
                     (flags & 0x80) ? "BigEndian" : "LittleEndian",
                     parity ? parity : "/* UNKNOWN parity keyword */",
                     flow ? flow : "/* UNKNOWN flow control keyword */");
        Indent(out_, next);
        AppendFormat(out_, "0x%04X, 0x%04X, %s,\n", b.U16(16), b.U16(18), source.c_str());
        vendorAt = 22;
        break;
    }
    default: // 4: CSI-2, ACPI 6.4's Csi2Bus macro
        // The bus flags hold two numbers: the low two bits and the six above them. 0x0006 gives
        // 0x02 and 0x01.
        AppendFormat(out_, "Csi2Bus (%s, 0x%02X, 0x%02X, %s,\n", initiated, flags & 3,
                     (flags >> 2) & 0x3F, source.c_str());
        Indent(out_, next);
        AppendFormat(out_, "0x%02X, %s, ,", b.U8(4), Usage(general & 2));
        vendorAt = 12;
        vendorLength = 12 + typeData - vendorAt;
        TrailingVendor(out_, d, vendorAt, vendorLength, next, true);
        // Returns here because this macro has no sharing keyword, which the shared ending below
        // would add.
        return;
    }
    // What the type data holds beyond the bus's own fields. For I2C, type data of 10 bytes gives
    // 12 + 10 - 18 = 4 vendor bytes; the smallest accepted length gives 0.
    vendorLength = 12 + typeData - vendorAt;
    Indent(out_, next);
    AppendFormat(out_, "0x%02X, %s, , %s,", b.U8(4), Usage(general & 2), sharing);
    TrailingVendor(out_, d, vendorAt, vendorLength, next, true);
}

void Disassembler::PinFunction(const uint8_t *d) {
    Bytes b{d};
    size_t pins = b.U16(9), source = b.U16(12);
    const char *pull = Pick(kPull, b.U8(6));
    Indent(out_, level_);
    // The string made by Hex is a temporary that lives until the call has ended. Its pointer may
    // be used within this statement but not be stored for a later one.
    AppendFormat(out_, "PinFunction (%s, %s, 0x%04X, ", (b.U16(4) & 1) ? "Shared" : "Exclusive",
                 pull ? pull : Hex(b.U8(6), 2).c_str(), b.U16(7));
    // The name ends where the vendor data starts, or at the descriptor's end, its length field
    // plus 3, when the vendor length is 0. The length decides, since the offset is unchecked
    // without it.
    size_t end = b.U16(16) ? b.U16(14) : 3 + static_cast<size_t>(b.U16(1));
    AppendFormat(out_, "%s, 0x%02X,\n", Quoted(d, source, end).c_str(), b.U8(11));
    Indent(out_, level_ + 1);
    // The usage is fixed text here; the one flag read from this descriptor is the sharing bit.
    out_ += "ResourceConsumer, ,";
    TrailingVendor(out_, d, b.U16(14), b.U16(16), level_ + 1, false);
    PinList(out_, b, pins, (source - pins) / 2, level_);
}

// A pin configuration's type and value: "0x0B /* Slew Rate */, 0x2710".
std::string PinConfigValue(uint8_t type, uint32_t value) {
    char text[96];
    const char *name = Pick(kPinConfigTypes, type);
    if (name)
        snprintf(text, sizeof text, "0x%02X /* %s */, 0x%04X", type, name, value);
    else
        snprintf(text, sizeof text, "0x%02X, /* Vendor Defined */ 0x%04X", type, value);
    return text;
}

void Disassembler::PinConfig(const uint8_t *d) {
    Bytes b{d};
    uint16_t flags = b.U16(4);
    // The pin table runs up to the source name, and that name up to `end`, so these offsets also
    // give the parts their lengths.
    size_t pins = b.U16(11), source = b.U16(14);
    size_t end = b.U16(18) ? b.U16(16) : 3 + static_cast<size_t>(b.U16(1));
    Indent(out_, level_);
    AppendFormat(out_, "PinConfig (%s, %s,\n", (flags & 1) ? "Shared" : "Exclusive",
                 PinConfigValue(b.U8(6), b.U32(7)).c_str());
    Indent(out_, level_ + 1);
    // The masked flag is 0 or 2, and its conversion to bool makes it a plain yes or no for Usage.
    AppendFormat(out_, "%s, 0x%02X, %s, ,", Quoted(d, source, end).c_str(), b.U8(13),
                 Usage(flags & 2));
    TrailingVendor(out_, d, b.U16(16), b.U16(18), level_ + 1, false);
    PinList(out_, b, pins, (source - pins) / 2, level_);
}

void Disassembler::PinGroup(const uint8_t *d) {
    Bytes b{d};
    // A pin group has no resource source. Its label is the second part, so it is the label that
    // ends the pin table.
    size_t pins = b.U16(6), label = b.U16(8);
    size_t end = b.U16(12) ? b.U16(10) : 3 + static_cast<size_t>(b.U16(1));
    Indent(out_, level_);
    AppendFormat(out_, "PinGroup (%s, %s, ,", Quoted(d, label, end).c_str(), Usage(b.U16(4) & 1));
    TrailingVendor(out_, d, b.U16(10), b.U16(12), level_ + 1, false);
    PinList(out_, b, pins, (label - pins) / 2, level_);
}

void Disassembler::PinGroupFunction(const uint8_t *d) {
    Bytes b{d};
    uint16_t flags = b.U16(4);
    // There is no pin table here, as the pins belong to the group that the label names. The two
    // strings lie back to back: the source ends where the label starts.
    size_t source = b.U16(9), label = b.U16(11);
    size_t end = b.U16(15) ? b.U16(13) : 3 + static_cast<size_t>(b.U16(1));
    Indent(out_, level_);
    AppendFormat(out_, "PinGroupFunction (%s, 0x%04X, %s, 0x%02X,\n",
                 (flags & 1) ? "Shared" : "Exclusive", b.U16(6), Quoted(d, source, label).c_str(),
                 b.U8(8));
    Indent(out_, level_ + 1);
    AppendFormat(out_, "%s, %s, ,", Quoted(d, label, end).c_str(), Usage(flags & 2));
    TrailingVendor(out_, d, b.U16(13), b.U16(15), level_ + 1, false);
}

void Disassembler::PinGroupConfig(const uint8_t *d) {
    Bytes b{d};
    uint16_t flags = b.U16(4);
    // The same two strings as in PinGroupFunction, but 3 bytes further on, since the
    // configuration's type and 32-bit value come before them.
    size_t source = b.U16(12), label = b.U16(14);
    size_t end = b.U16(18) ? b.U16(16) : 3 + static_cast<size_t>(b.U16(1));
    Indent(out_, level_);
    AppendFormat(out_, "PinGroupConfig (%s, %s,\n", (flags & 1) ? "Shared" : "Exclusive",
                 PinConfigValue(b.U8(6), b.U32(7)).c_str());
    Indent(out_, level_ + 1);
    AppendFormat(out_, "%s, 0x%02X, %s, %s, ,", Quoted(d, source, label).c_str(), b.U8(11),
                 Quoted(d, label, end).c_str(), Usage(flags & 2));
    TrailingVendor(out_, d, b.U16(16), b.U16(18), level_ + 1, false);
}

// ACPI 6.5's ClockInput (FrequencyNumerator, FrequencyDivisor, FrequencyScale,
// ClockType, ResourceSource, ResourceSourceIndex).
void Disassembler::ClockInput(const uint8_t *d, size_t size) {
    Bytes b{d};
    uint16_t flags = b.U16(4);
    // Bit 0 of the flags is the clock type and bits 1 and 2 the scale: 0x0003 gives KHz and
    // Variable. A scale of 3 has no keyword and leaves a comment in its place.
    const char *scale = Pick(kClockScale, (flags >> 1) & 3);
    Indent(out_, level_);
    AppendFormat(out_, "ClockInput (0x%08X, 0x%04X, %s, %s, ", b.U32(8), b.U16(6),
                 scale ? scale : "/* reserved frequency scale 3 */",
                 (flags & 1) ? "Variable" : "Fixed");
    // The fixed part ends with the index at 12, so a name exists only from 14 bytes up. Without
    // one, neither the name nor the index is written.
    if (size > 13)
        AppendFormat(out_, "%s, 0x%02X)\n", Quoted(d, 13, size).c_str(), b.U8(12));
    else
        out_ += ", )\n";
}

ResourceText Disassembler::Run(bool oneLine) {
    ResourceText result;
    std::vector<std::string> pieces;
    size_t at = 0;
    bool ended = false;
    while (at < length_) {
        size_t size = 0;
        std::string fault = Check(at, size);
        // `at` stays on the descriptor that failed, so the damage note gives its offset. What was
        // decoded before it is kept.
        if (!fault.empty()) {
            result.fault = fault;
            break;
        }
        const uint8_t *d = bytes_ + at;
        // The text added from here on is this descriptor's piece. A StartDependentFn's piece also
        // includes the closing brace of the set before it.
        size_t before = out_.size();
        if (d[0] & 0x80) {
            Large(d, d[0] & 0x7F, size);
        } else {
            uint8_t type = (d[0] >> 3) & 0x0F;
            if (type == SMALL_END_TAG) {
                // The end tag writes no text and isn't counted. Moving past it before leaving the
                // loop makes `at` the offset of the first extra byte if some follow.
                ended = true;
                at += size;
                break;
            }
            Small(d, type, size - 1);
        }
        pieces.push_back(out_.substr(before));
        ++result.descriptors;
        at += size;
    }
    if (ended && at != length_) result.fault = "bytes follow the end tag";
    // A fault found by Check also leaves `ended` false, so the test for an empty fault keeps the
    // more exact message.
    if (!ended && result.fault.empty()) result.fault = "no end tag";
    // An open set at the end isn't a fault: the brace and macro are supplied and the template can
    // still be whole. This comes before the damage note so that the note stands outside the
    // braces.
    if (dependent_) {
        size_t before = out_.size();
        CloseDependent(true);
        pieces.push_back(out_.substr(before));
    }
    result.whole = result.fault.empty();
    if (!result.whole) {
        result.brokenAt = at;
        std::string note;
        Indent(note, base_);
        char text[64];
        // The buffer takes just the fixed words and the offset; the fault text is joined as a
        // string because it can be longer than the buffer.
        snprintf(text, sizeof text, "/* Damaged at offset 0x%04zX: ", at);
        note += text + result.fault + " */\n";
        pieces.push_back(note);
        out_ += note;
    }
    if (!oneLine) {
        result.text = out_;
        return result;
    }
    for (const std::string &piece : pieces) {
        size_t indent = piece.find_first_not_of(' ');
        // An empty or blank piece gives no line, and npos must not reach the substr below as a
        // length.
        if (indent == std::string::npos) continue;
        // The indentation comes from the piece's first line, so descriptors in a dependent set
        // stay indented when each piece is joined.
        result.text += piece.substr(0, indent) + JoinAslLines(piece) + "\n";
    }
    return result;
}

} // namespace

bool IsResourceTemplate(const uint8_t *bytes, size_t length) {
    // An end tag alone takes 2 bytes, so nothing shorter can be a template.
    if (bytes == nullptr || length < 2) return false;
    // Runs the full disassembly and drops the text. The answer is yes when each descriptor passes
    // Check and the end tag is the last thing in the buffer.
    return DisassembleResources(bytes, length).whole;
}

ResourceText DisassembleResources(const uint8_t *bytes, size_t length, int level, bool oneLine) {
    // Null bytes count as an empty buffer, so the loop reads nothing. The result isn't whole, and
    // its text is the note "Damaged at offset 0x0000: no end tag".
    if (bytes == nullptr) length = 0;
    return Disassembler(bytes, length, level).Run(oneLine);
}
