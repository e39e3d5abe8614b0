// The firmware image in simulated physical memory: uACPI has no RSDP search,
// so an RSDP and an XSDT are made for the given tables, the FADT points at
// the DSDT and the FACS, and every checksum is made right.
//
//   imageBase + 0x00   RSDP (revision 2, XSDT only)
//   imageBase + 0x40   XSDT: the FADT, then every SSDT and other table
//   ...                FADT (given or made), FACS (64-byte aligned), DSDT, SSDTs
#include "platform/kovra/tables/layout.h"

#include "platform/kovra/byte_order.h"

#include <cstring>

namespace kovra::tables {

namespace {

// Below 4 GiB, so that the FADT's 32-bit DSDT and FACS fields can hold it.
// AML never sees these bytes: its memory is the sparse space.
constexpr uint64_t kImageBase = 0x7E000000;
constexpr size_t kImageLimit = 0x02000000;

// FADT fields (offsets from the table's start).
constexpr size_t kFadtFirmwareCtrl = 36, kFadtDsdt = 40, kFadtSciInt = 46, kFadtPm1aEvent = 56,
                 kFadtPmTimer = 76, kFadtDutyOffset = 104, kFadtDutyWidth = 105, kFadtFlags = 112,
                 kFadtXFirmwareCtrl = 132, kFadtXDsdt = 140, kFadtXPm1aEvent = 148,
                 kFadtXPmTimer = 208;
constexpr size_t kFadtMadeLength = 276;
constexpr uint32_t kTimerValExt = 1u << 8;
constexpr size_t kFacsLength = 64, kFacsGlobalLock = 16;

// Fields of a table: every caller stays within the bytes.
uint64_t Get(const std::vector<uint8_t> &bytes, size_t at, unsigned width) {
    return GetLe(bytes.data() + at, width);
}

void Put(std::vector<uint8_t> &bytes, size_t at, unsigned width, uint64_t value) {
    PutLe(bytes.data() + at, width, value);
}

// The byte at `at` makes bytes [0, length) sum to zero.
void FixChecksum(std::vector<uint8_t> &bytes, size_t at, size_t length) {
    bytes[at] = 0;
    uint8_t sum = 0;
    for (size_t i = 0; i < length && i < bytes.size(); i++)
        sum = static_cast<uint8_t>(sum + bytes[i]);
    bytes[at] = static_cast<uint8_t>(-sum);
}

// A table header of ours: signature, length, revision, OEM "ORBISK".
std::vector<uint8_t> MadeTable(const char *signature, size_t length, uint8_t revision) {
    std::vector<uint8_t> bytes(length, 0);
    std::memcpy(bytes.data(), signature, 4);
    Put(bytes, 4, 4, length);
    bytes[8] = revision;
    std::memcpy(bytes.data() + 10, "ORBISK", 6);
    std::memcpy(bytes.data() + 16, "SANDBOX ", 8);
    Put(bytes, 24, 4, 1);
    std::memcpy(bytes.data() + 28, "ORBK", 4);
    Put(bytes, 32, 4, 1);
    return bytes;
}

// A FADT for tables that came without one: SCI 9, PM1a event block at 0x1800,
// the PM timer at 0x1808 (24 bits), GPE0 at 0x1820, duty cycle at bit 1, 3 wide.
std::vector<uint8_t> MadeFadt() {
    std::vector<uint8_t> fadt = MadeTable("FACP", kFadtMadeLength, 6);
    fadt[45] = 2; // mobile
    Put(fadt, kFadtSciInt, 2, 9);
    Put(fadt, kFadtPm1aEvent, 4, 0x1800);
    Put(fadt, 64, 4, 0x1804); // PM1a control
    Put(fadt, kFadtPmTimer, 4, 0x1808);
    Put(fadt, 80, 4, 0x1820); // GPE0
    fadt[88] = 4;             // PM1 event length
    fadt[89] = 2;             // PM1 control length
    fadt[91] = 4;             // PM timer length
    fadt[92] = 16;            // GPE0 length
    fadt[kFadtDutyOffset] = 1;
    fadt[kFadtDutyWidth] = 3;
    Put(fadt, kFadtFlags, 4, 1); // WBINVD
    return fadt;
}

size_t Align(size_t value, size_t to) {
    return (value + to - 1) / to * to;
}

} // namespace

// The FADT's word on the interrupt, the event and timer blocks (the 64-bit
// addresses where they are set), the timer's width and the duty cycle field.
// At least a revision 1 FADT long.
void ReadFacts(const std::vector<uint8_t> &fadt, FadtFacts &facts) {
    facts.sciInterrupt = static_cast<uint32_t>(Get(fadt, kFadtSciInt, 2));
    facts.pm1aEvent = Get(fadt, kFadtPm1aEvent, 4);
    facts.pmTimer = Get(fadt, kFadtPmTimer, 4);
    if (fadt.size() >= kFadtXPm1aEvent + 12 && Get(fadt, kFadtXPm1aEvent + 4, 8) != 0)
        facts.pm1aEvent = Get(fadt, kFadtXPm1aEvent + 4, 8);
    if (fadt.size() >= kFadtXPmTimer + 12 && Get(fadt, kFadtXPmTimer + 4, 8) != 0) {
        facts.pmTimer = Get(fadt, kFadtXPmTimer + 4, 8);
        facts.pmTimerSpace = fadt[kFadtXPmTimer];
    }
    facts.timer32 = (Get(fadt, kFadtFlags, 4) & kTimerValExt) != 0;
    facts.dutyOffset = fadt[kFadtDutyOffset];
    facts.dutyWidth = fadt[kFadtDutyWidth];
}

bool LayOut(const std::vector<TableImage> &tables, Sandbox &sandbox, FadtFacts &facts,
            std::vector<std::string> &notes, std::string &cause) {
    const TableImage *dsdt = nullptr, *fadtImage = nullptr, *facsImage = nullptr;
    std::vector<const TableImage *> others;
    for (const TableImage &table : tables) {
        if (table.bytes.size() < 36 || (std::memcmp(table.signature, "FACS", 4) != 0 &&
                                        Get(table.bytes, 4, 4) != table.bytes.size())) {
            cause = table.origin + ": not a whole ACPI table";
            return false;
        }
        const char *signature = table.signature;
        if (std::memcmp(signature, "DSDT", 4) == 0) {
            if (dsdt == nullptr)
                dsdt = &table;
            else
                notes.push_back(table.origin + ": a second DSDT, left out");
        } else if (std::memcmp(signature, "FACP", 4) == 0) {
            if (fadtImage == nullptr) fadtImage = &table;
        } else if (std::memcmp(signature, "FACS", 4) == 0) {
            if (facsImage == nullptr && table.bytes.size() >= kFacsLength) facsImage = &table;
        } else if (std::memcmp(signature, "XSDT", 4) == 0 ||
                   std::memcmp(signature, "RSDT", 4) == 0) {
            continue; // the sandbox makes its own
        } else {
            others.push_back(&table);
        }
    }
    if (dsdt == nullptr) {
        cause = "no DSDT";
        return false;
    }

    std::vector<uint8_t> fadt;
    if (fadtImage != nullptr && fadtImage->bytes.size() >= kFadtRev1Length) {
        fadt = fadtImage->bytes;
    } else {
        if (fadtImage != nullptr)
            notes.push_back(fadtImage->origin + ": FACP too short, a made one stands in");
        fadt = MadeFadt();
        facts.made = true;
    }
    std::vector<uint8_t> facs =
        facsImage != nullptr ? facsImage->bytes : MadeTable("FACS", kFacsLength, 0);
    if (facsImage == nullptr) {
        facs.resize(kFacsLength);
        std::memset(facs.data() + 8, 0, kFacsLength - 8); // no header past the length
        facs[32] = 2;                                     // version
    }
    Put(facs, kFacsGlobalLock, 4, 0); // a lock held when the dump was taken

    // Where everything goes.
    size_t xsdtAt = 0x40;
    size_t xsdtLength = 36 + 8 * (1 + others.size());
    size_t fadtAt = Align(xsdtAt + xsdtLength, 16);
    size_t facsAt = Align(fadtAt + fadt.size(), 64);
    size_t dsdtAt = Align(facsAt + facs.size(), 16);
    std::vector<size_t> otherAt;
    size_t end = Align(dsdtAt + dsdt->bytes.size(), 16);
    for (const TableImage *table : others) {
        otherAt.push_back(end);
        end = Align(end + table->bytes.size(), 16);
    }
    if (end > kImageLimit) {
        cause = "the tables take more than 32 MB";
        return false;
    }
    sandbox.imageBase = kImageBase;
    sandbox.rsdpAddress = kImageBase;
    uint64_t base = kImageBase;

    // FADT: pointers to the DSDT and the FACS, wherever the dump had them.
    Put(fadt, kFadtFirmwareCtrl, 4, base + facsAt);
    Put(fadt, kFadtDsdt, 4, base + dsdtAt);
    if (fadt.size() >= kFadtXFirmwareCtrl + 8) Put(fadt, kFadtXFirmwareCtrl, 8, 0);
    if (fadt.size() >= kFadtXDsdt + 8) Put(fadt, kFadtXDsdt, 8, base + dsdtAt);
    FixChecksum(fadt, 9, fadt.size());

    ReadFacts(fadt, facts);

    std::vector<uint8_t> xsdt = MadeTable("XSDT", xsdtLength, 1);
    Put(xsdt, 36, 8, base + fadtAt);
    for (size_t i = 0; i < others.size(); i++)
        Put(xsdt, 44 + 8 * i, 8, base + otherAt[i]);
    FixChecksum(xsdt, 9, xsdt.size());

    std::vector<uint8_t> rsdp(36, 0);
    std::memcpy(rsdp.data(), "RSD PTR ", 8);
    std::memcpy(rsdp.data() + 9, "ORBISK", 6);
    rsdp[15] = 2;
    Put(rsdp, 20, 4, 36);
    Put(rsdp, 24, 8, base + xsdtAt);
    FixChecksum(rsdp, 8, 20);
    FixChecksum(rsdp, 32, 36);

    std::vector<uint8_t> &image = sandbox.image;
    image.assign(end, 0);
    auto place = [&](size_t at, const std::vector<uint8_t> &bytes) {
        std::memcpy(image.data() + at, bytes.data(), bytes.size());
    };
    place(0, rsdp);
    place(xsdtAt, xsdt);
    place(fadtAt, fadt);
    place(facsAt, facs);
    place(dsdtAt, dsdt->bytes);
    for (size_t i = 0; i < others.size(); i++)
        place(otherAt[i], others[i]->bytes);
    return true;
}

} // namespace kovra::tables
