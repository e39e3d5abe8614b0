// Device information and resource descriptors: the Get Object Info report, the
// resource-walk callbacks and the text of a collected resource list.
#include "src/eval/eval.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace {

// Marks a number list cut short at the end of the bytes at hand.
#define LIST_CUT_MARKER " ..."
// The same after the extended interrupt's " IRQ%d " pieces, which end in a blank.
#define EXTENDED_CUT_MARKER "... "

// Turns ACPI object information and resource descriptors into text, printed to the console or
// appended to a caller's buffer. ShowObjectInfo sends _CRS and _PRS records to a resource walk of
// their parent device and other records to AcpiGetObjectInfo. During a walk PrintResource prints
// each descriptor as it arrives, while CollectResource copies it into a record's list for
// RenderResourceList to format later. Both paths meet in RenderDescriptor, where a null area
// selects the console. A stored copy can be shorter than its descriptor, so a byte limit travels
// along and bounds the variable-length parts.
#define IRQ_NUMBERS_AT offsetof(ACPI_RESOURCE, Data.Irq.Interrupts)
#define DMA_NUMBERS_AT offsetof(ACPI_RESOURCE, Data.Dma.Channels)
#define EXTENDED_NUMBERS_AT offsetof(ACPI_RESOURCE, Data.ExtendedIrq.Interrupts)

// How many numbers of `each` bytes from `at` lie within the first `limit` bytes.
uint32_t NumbersHeld(uint32_t wanted, size_t at, size_t each, uint32_t limit) {
    // Keeps the unsigned subtraction below from wrapping when the record ends before its list
    // starts.
    if (limit <= at) return 0;
    // The division drops a number that is only partly present: with at 16, each 4 and limit 27, 11
    // bytes remain and 2 numbers count as held.
    size_t held = (limit - at) / each;
    return held < wanted ? static_cast<uint32_t>(held) : wanted;
}

// The extended interrupt's resource-source string, when it lies wholly within
// the first `limit` bytes of the record.
bool SourceString(const ACPI_RESOURCE *r, uint32_t limit, const char **chars, int *length) {
    const ACPI_RESOURCE_SOURCE &source = r->Data.ExtendedIrq.ResourceSource;
    uint32_t offset = source.StringOffset;
    // An offset below the interrupt list would point into the record's fixed fields, so it counts
    // as no string.
    if (source.StringLength == 0 || offset < EXTENDED_NUMBERS_AT) return false;
    // The order matters: once offset is known not to exceed limit, limit - offset cannot wrap.
    // With limit 64 and offset 60, a length of 4 passes and 5 is refused.
    if (offset > limit || source.StringLength > limit - offset) return false;
    *chars = reinterpret_cast<const char *>(r) + offset;
    *length = static_cast<int>(strnlen(*chars, source.StringLength));
    return true;
}

void RenderExtendedInterrupt(TextArea *area, const ACPI_RESOURCE *r, uint32_t limit) {
    const ACPI_RESOURCE_EXT_IRQ &x = r->Data.ExtendedIrq;
    Emit(area, " PrCm %d", x.ProducerConsumer);
    uint32_t held = NumbersHeld(x.NumberOfInterrupts, EXTENDED_NUMBERS_AT, 4, limit);
    for (uint32_t i = 0; i < held; ++i) {
        uint32_t number;
        // The numbers are addressed by byte offset and copied out, so the read depends neither on
        // alignment nor on the declared size of the Interrupts array.
        memcpy(&number, reinterpret_cast<const uint8_t *>(r) + EXTENDED_NUMBERS_AT + 4 * i, 4);
        Emit(area, " IRQ%u ", number);
    }
    if (held < x.NumberOfInterrupts) Emit(area, EXTENDED_CUT_MARKER);
    // Trigger, polarity and sharing describe the listed interrupts, so they are left out when the
    // descriptor names none. The test uses the stated count, so they still appear when the list
    // was cut.
    if (x.NumberOfInterrupts != 0) {
        Emit(area, "triggerred by %s, ", x.EdgeLevel ? "Edge" : "Level");
        Emit(area, "polarity %s", (x.ActiveHighLow & 1) ? "Low" : "High");
        if (x.SharedExclusive) Emit(area, ", Sharable");
    }
    Emit(area, " SourceIdx %u", x.ResourceSource.Index);
    const char *chars;
    int length;
    // The precision bounds the output, so the string needs no terminator inside the record.
    if (SourceString(r, limit, &chars, &length)) Emit(area, "%.*s", length, chars);
}

// One descriptor's part of a line, read within its first `limit` bytes: the
// console form on standard output when area is null, else the text form.
void RenderDescriptor(TextArea *area, const ACPI_RESOURCE *r, uint32_t limit) {
    const uint8_t *bytes = reinterpret_cast<const uint8_t *>(r);
    switch (r->Type) {
    case ACPI_RSTYPE_IRQ: {
        const ACPI_RESOURCE_IRQ &irq = r->Data.Irq;
        uint32_t held = NumbersHeld(irq.NumberOfInterrupts, IRQ_NUMBERS_AT, 1, limit);
        if (area) AppendPiece(*area, "used ");
        // The text form pads the number to two places, so interrupt 5 gives " IRQ- 5" there and "
        // IRQ-5" on the console.
        for (uint32_t i = 0; i < held; ++i)
            Emit(area, area ? " IRQ-%2u" : " IRQ-%u", bytes[IRQ_NUMBERS_AT + i]);
        if (held < irq.NumberOfInterrupts) Emit(area, LIST_CUT_MARKER);
        // Only the text form carries trigger, polarity and sharing for this type; the console line
        // ends after the numbers.
        if (area) {
            AppendPiece(*area, " Triggered by %s, ", irq.EdgeLevel ? "Edge" : "Level");
            AppendPiece(*area, "Polarity %s", irq.ActiveHighLow == 1 ? "Low" : "High");
            if (irq.SharedExclusive) AppendPiece(*area, ", Sharable");
        }
        break;
    }
    case ACPI_RSTYPE_DMA: {
        const ACPI_RESOURCE_DMA &dma = r->Data.Dma;
        uint32_t held = NumbersHeld(dma.NumberOfChannels, DMA_NUMBERS_AT, 1, limit);
        for (uint32_t i = 0; i < held; ++i)
            Emit(area, " DMA-%u", bytes[DMA_NUMBERS_AT + i]);
        if (held < dma.NumberOfChannels) Emit(area, LIST_CUT_MARKER);
        break;
    }
    case ACPI_RSTYPE_START_DPF:
        Emit(area, " DPF-S: CP:0x%x PR:0x%x", r->Data.StartDpf.CompatibilityPriority,
             r->Data.StartDpf.PerformanceRobustness);
        break;
    case ACPI_RSTYPE_END_DPF:
        Emit(area, " DPF-E: CP:0x%x PR:0x%x", r->Data.EndDpf.CompatibilityPriority,
             r->Data.EndDpf.PerformanceRobustness);
        break;
    case ACPI_RSTYPE_IO: {
        const ACPI_RESOURCE_IO &io = r->Data.Io;
        Emit(area, " IO:[%d 0x%x - 0x%x Al:%u Len:%u]", io.IoDecode, io.Minimum, io.Maximum,
             io.Alignment, io.AddressLength);
        break;
    }
    case ACPI_RSTYPE_FIXED_IO:
        Emit(area, " FIXED-IO:[0x%x Len:%u]", r->Data.FixedIo.Address,
             r->Data.FixedIo.AddressLength);
        break;
    case ACPI_RSTYPE_VENDOR:
        Emit(area, " VENDOR");
        break;
    case ACPI_RSTYPE_END_TAG:
        Emit(area, " ENDTAG");
        break;
    case ACPI_RSTYPE_MEM24: {
        const ACPI_RESOURCE_MEM24 &m = r->Data.Memory24;
        Emit(area, " MEM24:[%d 0x%x - 0x%x Al:%u Len:%u]", m.WriteProtect, m.Minimum, m.Maximum,
             m.Alignment, m.AddressLength);
        break;
    }
    case ACPI_RSTYPE_MEM32: {
        const ACPI_RESOURCE_MEM32 &m = r->Data.Memory32;
        Emit(area, " MEM32:[%d 0x%x - 0x%x Al:%u Len:%u]", m.WriteProtect, m.Minimum, m.Maximum,
             m.Alignment, m.AddressLength);
        break;
    }
    case ACPI_RSTYPE_FIXED_MEM32: {
        const ACPI_RESOURCE_FIXED_MEM32 &m = r->Data.FixedMemory32;
        Emit(area, " FIXED-MEM32:[%d 0x%x Len:%u]", m.WriteProtect, m.Address, m.AddressLength);
        break;
    }
    case ACPI_RSTYPE_ADDRESS16: {
        const ACPI_RESOURCE_ADDRESS16 &a = r->Data.Address16;
        Emit(area, " ADDRESS16:[%d 0x%x Len:%u]", a.ResourceType, a.Minimum, a.AddressLength);
        break;
    }
    case ACPI_RSTYPE_ADDRESS32: {
        const ACPI_RESOURCE_ADDRESS32 &a = r->Data.Address32;
        Emit(area, " ADDRESS32:[%d 0x%x Len:%u]", a.ResourceType, a.Minimum, a.AddressLength);
        break;
    }
    case ACPI_RSTYPE_EXT_IRQ:
        RenderExtendedInterrupt(area, r, limit);
        break;
    default:
        Emit(area, " (Unknown resource type: %d)", static_cast<int>(r->Type));
        break;
    }
}

// The _CRS or _PRS report: the parent device's resources, one line each.
void ShowResources(const NamespaceRecord *record, const char *heading, const char *method) {
    // The record is the _CRS or _PRS object itself, while the walk needs the handle of the device
    // that owns it.
    const NamespaceRecord *parent = ParentRecord(record);
    bool childDevice = false;
    for (int32_t i = 0; parent && i < parent->childCount; ++i) {
        // Children are indices into the store's record array, so one outside 0 to count - 1 is
        // skipped rather than followed.
        int32_t child = parent->children[i];
        if (child >= 0 && child < parent->store->count &&
            parent->store->records[child].type == ACPI_TYPE_DEVICE)
            childDevice = true;
    }
    // This also covers a missing parent: the loop then never runs, the flag stays false and parent
    // is not dereferenced below.
    if (!childDevice) {
        printf("No devices in subtree!\n");
        return;
    }
    printf("%s", heading);
    // The level travels by value inside the context pointer; PrintResource casts it back and must
    // never dereference it.
    WalkResources(parent->handle, method, PrintResource,
                  reinterpret_cast<void *>(static_cast<intptr_t>(parent->level)));
}

} // namespace

int ShowObjectInfo(NamespaceRecord *record) {
    char path[PATH_SIZE];
    BuildObjectPath(record, path);
    if (RecordNameIs(record, "_CRS")) {
        ShowResources(record, " Current state:\n", "_CRS");
        return 0;
    }
    if (RecordNameIs(record, "_PRS")) {
        ShowResources(record, " Possible State(s):\n", "_PRS");
        return 0;
    }

    ACPI_DEVICE_INFO info;
    memset(&info, 0, sizeof info);
    // The library writes into the local info, and the length tells it how much room there is.
    ACPI_BUFFER buffer{sizeof info, &info};
    ACPI_STATUS status = AcpiGetObjectInfo(record->handle, &buffer);
    if (status != AE_OK) {
        // Nothing the library reported is shown; the stored type still is.
        printf("%s [%s] Object info: Status 0x%x %d - %s\n", path, TypeName(record->type), status,
               static_cast<int>(status), StatusText(status));
    } else {
        printf("%s [%s]", path, TypeName(info.Type));
        // Each optional field is printed only when its Valid bit is set. The precision stops the
        // read after 9 characters even without a terminator.
        if (info.Valid & ACPI_VALID_HID) printf(" HID:[%.9s]", info.HardwareId);
        if (info.Valid & ACPI_VALID_CID) {
            // Only the first compatible ID is shown, through a copy with one extra byte so that it
            // is always terminated.
            char cid[ACPI_DEVICE_ID_LENGTH + 1];
            memcpy(cid, info.CompatibilityId[0], ACPI_DEVICE_ID_LENGTH);
            cid[ACPI_DEVICE_ID_LENGTH] = 0;
            printf(" CID:[%s]", cid);
        }
        if (info.Valid & ACPI_VALID_UID) printf(" UID:[%.9s]", info.UniqueId);
        if (info.Valid & ACPI_VALID_ADR) printf(" ADR:[0x%x]", static_cast<uint32_t>(info.Address));
        if (info.Valid & ACPI_VALID_STA) printf(" STA:[0x%x]", info.CurrentStatus);
        if (info.Valid & ACPI_VALID_SXDS)
            printf(" SxD State:[0x%02x:%02x:%02x:%02x]", info.HighestDstates[0],
                   info.HighestDstates[1], info.HighestDstates[2], info.HighestDstates[3]);
        printf("\n");
    }

    // This tests the stored type, not info.Type, so the value is fetched even when the information
    // call failed.
    if (record->type == ACPI_TYPE_INTEGER) {
        uint32_t pair[2] = {0, 0};
        GetInt(record, pair, nullptr);
    } else if (record->type == ACPI_TYPE_STRING) {
        GetString(record, nullptr, 0);
    }
    return 0;
}

ACPI_STATUS PrintResource(ACPI_RESOURCE *descriptor, void *context) {
    int level = static_cast<int>(reinterpret_cast<intptr_t>(context));
    // Indents by level plus 2, so level 1 gives 3 blanks. The clamp is needed because printf takes
    // a negative width as left justification and would still pad: level -5 would give 3 blanks
    // instead of none.
    printf("%*s", level + 2 > 0 ? level + 2 : 0, "");
    printf(">");
    fflush(stdout);
    // The live record is read whole, within its own length.
    RenderDescriptor(nullptr, descriptor, descriptor->Length);
    printf("\n");
    // Any status other than AE_OK would end the walk before the remaining descriptors.
    return AE_OK;
}

// The context must be the record that owns the list. Entries are added behind those already there,
// so a caller wanting one device's resources sets resourceCount to 0 before the walk, as
// RenderRoutingTable does.
ACPI_STATUS CollectResource(ACPI_RESOURCE *descriptor, void *context) {
    AppendResource(static_cast<NamespaceRecord *>(context), descriptor);
    return AE_OK;
}

int AppendResource(NamespaceRecord *record, const ACPI_RESOURCE *descriptor) {
    // Room for one entry more than the list holds, grown by one each call.
    int32_t capacity = record->resourceCount == 0 ? 2 : record->resourceCount + 2;
    // Going through a separate pointer keeps the old list valid and owned by the record if realloc
    // fails; the descriptor is then not added. On success the block may have moved, so pointers to
    // earlier entries must not be kept across calls. After a reset to 0 entries the old block is
    // reused, not leaked.
    auto *grown = static_cast<ResourceEntry *>(
        realloc(record->resources, sizeof(ResourceEntry) * static_cast<size_t>(capacity)));
    if (!grown) return 0;
    record->resources = grown;
    record->resourceCapacity = capacity;

    // Records shorter than an entry are copied whole and the rest is zero.
    ResourceEntry &entry = record->resources[record->resourceCount];
    uint32_t n =
        descriptor->Length < RESOURCE_ENTRY_SIZE ? descriptor->Length : RESOURCE_ENTRY_SIZE;
    // Even a Length of 0 copies the header, so the entry always has the type and length that
    // rendering reads first.
    if (n < ACPI_RESOURCE_HEADER_SIZE) n = ACPI_RESOURCE_HEADER_SIZE;
    // Clears what a reused or new block held before. RenderDescriptor checks only number lists and
    // the source string against the limit, so fixed fields past a short record's end must read as
    // zero here.
    memset(entry.bytes, 0, RESOURCE_ENTRY_SIZE);
    memcpy(entry.bytes, descriptor, n);
    record->resourceCount++;
    return 0;
}

int RenderResourceList(const ResourceEntry *entries, int count, char *text, int room) {
    if (!text || room <= 0) return 0;
    // Output is appended, so text must already be a terminated string. The room is counted from
    // that terminator, not from the start of text.
    TextArea area{text + strlen(text), room};
    for (int i = 0; i < count; ++i) {
        const ACPI_RESOURCE *r = reinterpret_cast<const ACPI_RESOURCE *>(entries[i].bytes);
        // Within the entry, and within the record when it was shorter.
        uint32_t limit = r->Length < RESOURCE_ENTRY_SIZE ? r->Length : RESOURCE_ENTRY_SIZE;
        // The copied header keeps the original Length and number count. A record longer than an
        // entry is thus limited to the entry size, and a list running past it ends with the cut
        // marker.
        RenderDescriptor(&area, r, limit);
        AppendPiece(area, "\n");
    }
    return 0;
}
