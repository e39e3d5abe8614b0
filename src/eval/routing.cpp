// PCI interrupt routing: one line per routed pin of a _PRT package.
#include "src/eval/eval.h"

#include <cstring>

namespace {

// Pin 0 is INTA, pin 4 is INTE.
const char PinLetters[] = "ABCDE";

// The marker for an entry that is not a package of four objects in the order
// address, pin, source, source index.
#define BAD_ENTRY_FORMAT " Bad routing entry [%d]\n"

bool IsInteger(const ACPI_OBJECT &object) {
    return object.Type == ACPI_TYPE_INTEGER;
}

// The four objects of a routing entry, or null when the entry is malformed.
const ACPI_OBJECT *RoutingFields(const ACPI_OBJECT &entry) {
    if (entry.Type != ACPI_TYPE_PACKAGE || entry.Package.Count != 4 || !entry.Package.Elements)
        return nullptr;
    const ACPI_OBJECT *f = entry.Package.Elements;
    // The source is a reference (type Any) to a link device, or the Integer 0.
    bool sourceOk = f[2].Type == ACPI_TYPE_ANY || f[2].Type == ACPI_TYPE_INTEGER;
    if (!IsInteger(f[0]) || !IsInteger(f[1]) || !sourceOk || !IsInteger(f[3])) return nullptr;
    return f;
}

// The link device's name, one "%c" piece per character.
void AppendLinkName(TextArea &area, ACPI_HANDLE link) {
    char name[5] = {0};
    ACPI_BUFFER buffer{sizeof name, name};
    if (AcpiGetName(link, ACPI_SINGLE_NAME, &buffer) != AE_OK) memcpy(name, "????", 4);
    AppendPiece(area, " Dev [");
    for (int i = 0; i < 4; ++i) {
        // A zero character would end the text early.
        AppendPiece(area, "%c", name[i] ? name[i] : '?');
    }
    AppendPiece(area, "] ");
}

} // namespace

int RenderRoutingTable(NamespaceRecord *record, int count, ACPI_OBJECT *elements, char *&position,
                       int &room) {
    TextArea area{position, room};
    if (area.room > 0) area.pos[0] = 0;
    AppendPiece(area, "\n");

    int processed = 0;
    for (int i = 0; i < count && elements; ++i, ++processed) {
        const ACPI_OBJECT *f = RoutingFields(elements[i]);
        if (!f) {
            AppendPiece(area, BAD_ENTRY_FORMAT, i);
            continue;
        }
        uint32_t low = static_cast<uint32_t>(f[0].Integer.Value);
        uint32_t high = static_cast<uint32_t>(f[0].Integer.Value >> 32);
        uint32_t pin = static_cast<uint32_t>(f[1].Integer.Value);
        uint32_t source = static_cast<uint32_t>(f[2].Integer.Value);
        uint32_t sourceIndex = static_cast<uint32_t>(f[3].Integer.Value);

        // Device number: address bits 16 to 47.
        uint32_t device = ((high & 0xFFFF) << 16) | (low >> 16);
        AppendPiece(area, " Dev 0x%4.4x ", device);
        if (high == 0 && (low & 0xFFFF) == 0xFFFF)
            AppendPiece(area, "Fun ALL ");
        else
            AppendPiece(area, "Fun 0x%4.4x %4.4x ", high, low);
        if (pin < 5)
            AppendPiece(area, "INT%c ", PinLetters[pin]);
        else
            AppendPiece(area, "ERR INT%x ", pin);
        AppendPiece(area, " Route to");

        if (source == 0) {
            AppendPiece(area, " IRQ%u\n", sourceIndex);
            continue;
        }
        AppendLinkName(area, source);
        // The _PRT record's own list collects each link device's resources in turn.
        record->resourceCount = 0;
        WalkResources(source, "_CRS", CollectResource, record);
        if (record->resourceCount > 0) {
            if (record->resourceCount > 1) AppendPiece(area, "\n");
            if (area.room > 0) {
                RenderResourceList(record->resources, record->resourceCount, area.pos, area.room);
                int written = static_cast<int>(strlen(area.pos));
                area.pos += written;
                area.room -= written;
            }
        }
    }
    position = area.pos;
    room = area.room;
    return processed;
}
