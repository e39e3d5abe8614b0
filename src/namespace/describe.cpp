// The one-line description of a namespace record: its name, its type and what
// is known about it, built from pieces that are appended only when they fit.
#include "src/eval/eval.h"
#include "src/eval/textarea.h"
#include "src/namespace/namespace.h"

#include <atomic>
#include <cctype>
#include <cstring>
#include <string>
#include <unordered_map>

namespace {

std::atomic<bool> noEvaluation{false};

// Objects whose description carries a caption, and for a device's child its resources.
struct NameCaption {
    const char *name;
    const char *caption;
};
const NameCaption NameCaptionTable[] = {
    {"_CRS", " Current Resource:"},
    {"_PRS", " Possible Resource:"},
    {"_TMP", "Thermal State:"},
};

// Texts for an identifier without a table row, by the class byte of its number.
struct ClassText {
    uint32_t deviceClass;
    const char *text;
};
const ClassText ClassFallbackTable[] = {
    {0x00, " Unknown Interrupt Controller"},
    {0x01, " Unknown Timer"},
    {0x02, " Unknown DMA Controller"},
    {0x03, " Unknown Keyboard"},
    {0x04, " Unknown Parallel Device"},
    {0x05, " Unknown Serial Device"},
    {0x06, " Unknown Disk Controller"},
    {0x07, " Unknown Floppy disk controller"},
    {0x08, " Unknown Compatibility device"},
    {0x09, " Unknown Display Adapter"},
    {0x0A, " Unknown Peripheral Buse"},
    {0x0B, " Unknown Real-Time Clock"},
    {0x0C, " Unknown System board device"},
    {0x0D, " Unknown PNP0D00 device"},
    {0x0E, " Unknown PCMCIA Controller Chipset"},
    {0x0F, " Unknown Mouse"},
    {0x80, " Unknown Network adapter"},
    {0xA0, " Unknown SCSI, Proprietary CD adapter"},
    {0xB0, " Unknown Sound / Video-Capture, Multimedia device"},
    {0xC0, " Unknown Modem device"},
};
const char *const UnknownDeviceText = " Unknown Device";

// Text of an identifier without a table row: the prefix is skipped whatever
// it is, the rest read as a hexadecimal number (PNP0C99 -> 0xC99 -> class 0x0C;
// ACPI0010 leaves I0010, which is no number).
const char *ClassFallback(const char *hardwareId) {
    if (strlen(hardwareId) < 3) return UnknownDeviceText;
    const char *digits = hardwareId + 3;
    if (!isxdigit(static_cast<unsigned char>(*digits))) return UnknownDeviceText;
    uint32_t number = 0;
    for (; isxdigit(static_cast<unsigned char>(*digits)) && number <= 0xFFFFFF; ++digits) {
        char c = static_cast<char>(tolower(static_cast<unsigned char>(*digits)));
        number = number * 16 + static_cast<uint32_t>(c <= '9' ? c - '0' : c - 'a' + 10);
    }
    uint32_t deviceClass = number >> 8;
    for (const ClassText &row : ClassFallbackTable)
        if (row.deviceClass == deviceClass) return row.text;
    return UnknownDeviceText;
}

std::string Lowered(const char *text) {
    std::string lowered(text);
    for (char &c : lowered)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return lowered;
}

// The table by lower-case identifier, made once: every device asks, and a scan
// of all rows per device shows in the scan's time. The first row of an
// identifier wins, as in a scan of the table.
const PnpId *LookupPnpId(const char *hardwareId) {
    static const std::unordered_map<std::string, const PnpId *> byId = [] {
        std::unordered_map<std::string, const PnpId *> rows;
        for (int i = 0; i < PnpIdCount; ++i)
            rows.emplace(Lowered(PnpIdTable[i].id), &PnpIdTable[i]);
        return rows;
    }();
    auto found = byId.find(Lowered(hardwareId));
    return found == byId.end() ? nullptr : found->second;
}

const NameCaption *LookupCaption(const char name[4]) {
    for (const NameCaption &row : NameCaptionTable)
        if (memcmp(row.name, name, 4) == 0) return &row;
    return nullptr;
}

void DescribeDevice(NamespaceRecord *record, TextArea &area) {
    ACPI_DEVICE_INFO info{};
    ACPI_BUFFER buffer{sizeof info, &info};
    ACPI_STATUS status = AcpiGetObjectInfo(record->handle, &buffer);
    if (status != AE_OK) {
        // Nothing of the block is trusted after a failed query.
        AppendPiece(area, " [?] Status 0x%x %d - %s", status, static_cast<int>(status),
                    StatusText(status));
        return;
    }
    AppendPiece(area, " [%s]", TypeName(info.Type));

    // Identifiers are 9 bytes with their terminator; never read past them.
    char hardwareId[ACPI_DEVICE_ID_LENGTH + 1] = {};
    memcpy(hardwareId, info.HardwareId, ACPI_DEVICE_ID_LENGTH);
    if (info.Valid & ACPI_VALID_HID) AppendPiece(area, " HID:[%.9s]", info.HardwareId);
    if (info.Valid & ACPI_VALID_CID) AppendPiece(area, " CID:[%.9s]", info.CompatibilityId[0]);
    if (info.Valid & ACPI_VALID_UID) AppendPiece(area, " UID:[%.9s]", info.UniqueId);
    if (info.Valid & ACPI_VALID_ADR)
        AppendPiece(area, " ADR:[0x%x]", static_cast<uint32_t>(info.Address));
    if (info.Valid & ACPI_VALID_STA) AppendPiece(area, " STA:[0x%x]", info.CurrentStatus);
    if (info.Valid & ACPI_VALID_SXDS)
        AppendPiece(area, " SxD:[0x%02x:%02x:%02x:%02x]", info.HighestDstates[0],
                    info.HighestDstates[1], info.HighestDstates[2], info.HighestDstates[3]);

    if (info.Valid & ACPI_VALID_HID) {
        const PnpId *row = LookupPnpId(hardwareId);
        if (row)
            AppendPiece(area, " %s", row->description);
        else
            AppendPiece(area, "%s", ClassFallback(hardwareId));
    }
}

void DescribeCaptioned(NamespaceRecord *record, TextArea &area) {
    AppendPiece(area, " [%s] ", TypeName(record->type));
    const NameCaption *row = LookupCaption(record->info.Name);
    if (!row) return;
    AppendPiece(area, "%s", row->caption);

    // A device's _CRS or _PRS shows the device's resources.
    NamespaceStore *store = record->store;
    if (!store || record->parentIndex < 0 || record->parentIndex >= store->count) return;
    const NamespaceRecord *parent = &store->records[record->parentIndex];
    if (parent->type != ACPI_TYPE_DEVICE) return;
    record->resourceCount = 0;
    WalkResources(parent->handle, row->name, CollectResource, record);
    if (record->resourceCount == 0) return;
    if (record->resourceCount > 1) AppendPiece(area, "\n");
    RenderResourceList(record->resources, record->resourceCount, area.pos, area.room);
    int written = static_cast<int>(strlen(area.pos));
    area.pos += written;
    area.room -= written;
}

void DescribeProcessor(NamespaceRecord *record, TextArea &area) {
    char result[4096] = {};
    RunNoneMethod(record, result, sizeof result, 1);
    // " Type:0x.. ProcId:0x.. P_BLK:0x.. P_BLKlen:0x.." after the word, or the
    // status line of a failed read.
    const char *word = strstr(result, "Processor:");
    AppendPiece(area, "%s", word ? word + strlen("Processor:") : result);
}

} // namespace

void SetNoEvaluation(bool on) {
    noEvaluation = on;
}
bool NoEvaluation() {
    return noEvaluation;
}

int DescribeObject(NamespaceRecord *record, char *text, int limit) {
    if (limit <= 0) return 0;
    text[0] = 0;

    // A loaded snapshot shows what the scan saw.
    if (record->store && record->store->readOnly) {
        CopyDescription(record, text, limit);
        return 0;
    }

    char name[5];
    RecordName(record, name);
    int nameLength = static_cast<int>(strnlen(name, 4));
    if (nameLength > limit - 1) nameLength = limit - 1;
    memcpy(text, name, nameLength);
    text[nameLength] = 0;
    TextArea area{text + nameLength, limit - 4};

    bool captioned = record->type == ACPI_TYPE_METHOD || LookupCaption(record->info.Name);
    if (area.room <= 0) {
        // No room beyond the name.
    } else if (captioned) {
        DescribeCaptioned(record, area);
    } else {
        switch (record->type) {
        case ACPI_TYPE_INTEGER: {
            AppendPiece(area, " [%s] ", TypeName(record->type));
            if (!NoEvaluation()) {
                char value[256] = {};
                uint32_t pair[2] = {0, 0};
                GetInt(record, pair, value);
                AppendPiece(area, "%s", value);
            }
            break;
        }
        case ACPI_TYPE_STRING: {
            AppendPiece(area, " [%s] ", TypeName(record->type));
            if (!NoEvaluation()) {
                char value[256] = {};
                GetString(record, value, sizeof value);
                AppendPiece(area, "%s", value);
            }
            break;
        }
        case ACPI_TYPE_DEVICE:
            DescribeDevice(record, area);
            break;
        case ACPI_TYPE_PROCESSOR:
            AppendPiece(area, " [%s] ", TypeName(record->type));
            if (!NoEvaluation()) DescribeProcessor(record, area);
            break;
        case ROOT_TYPE:
            break;
        default:
            AppendPiece(area, " T:(%x)[%s]", record->type, TypeName(record->type));
            break;
        }
    }

    if (record->comment && area.room > 0) AppendPiece(area, " %s", record->comment);

    ReplaceDescription(record, text, static_cast<int>(strlen(text)));
    return 0;
}
