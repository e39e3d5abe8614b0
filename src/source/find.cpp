#include "src/source/source.h"

#include <cctype>
#include <cstring>
#include <strings.h>

namespace {

// A text of at most `size` bytes (it may lack its terminator) holds the query.
bool FieldHolds(const char *field, size_t size, const std::string &query) {
    char text[ACPI_DEVICE_ID_LENGTH + 1];
    size_t length = strnlen(field, size);
    memcpy(text, field, length);
    text[length] = 0;
    return strcasestr(text, query.c_str()) != nullptr;
}

bool NameIs(const NamespaceRecord &record, const std::string &name) {
    return strncasecmp(record.info.Name, name.data(), 4) == 0;
}

// The record above, as a record's path is built: none past the root record
// or a record that is its own parent.
const NamespaceRecord *Above(const NamespaceStore *store, const NamespaceRecord *record) {
    if (record->parentIndex < 0 || record->parentIndex >= store->count ||
        record->parentIndex == record->index)
        return nullptr;
    return &store->records[record->parentIndex];
}

// The last name may be the start of the record's name ("PC00.I2C" finds
// I2C0); the names above it are whole.
bool PathEnds(const NamespaceStore *store, const NamespaceRecord &record, const FindQuery &query) {
    const std::string &last = query.segments.front();
    if (record.type == ROOT_TYPE || strncasecmp(record.info.Name, last.data(), last.size()) != 0)
        return false;
    const NamespaceRecord *at = &record;
    for (size_t s = 1; s < query.segments.size(); s++) {
        at = Above(store, at);
        if (!at || at->type == ROOT_TYPE || !NameIs(*at, query.segments[s])) return false;
    }
    if (!query.absolute) return true;
    const NamespaceRecord *above = Above(store, at);
    return !above || above->type == ROOT_TYPE;
}

bool Matches(const NamespaceStore *store, const NamespaceRecord &record, const FindQuery &query) {
    if (FieldHolds(record.info.Name, 4, query.lowered)) return true;
    if (record.description && strcasestr(record.description, query.lowered.c_str())) return true;
    if ((record.info.Valid & ACPI_VALID_HID) &&
        FieldHolds(record.info.HardwareId, ACPI_DEVICE_ID_LENGTH, query.lowered))
        return true;
    if (record.info.Valid & ACPI_VALID_CID) {
        uint32_t count = record.info.CompatibilityIdCount;
        if (count > ACPI_MAX_CID) count = ACPI_MAX_CID;
        for (uint32_t c = 0; c < count; c++)
            if (FieldHolds(record.info.CompatibilityId[c], ACPI_DEVICE_ID_LENGTH, query.lowered))
                return true;
    }
    return !query.segments.empty() && PathEnds(store, record, query);
}

} // namespace

FindQuery PrepareFind(const std::string &text) {
    FindQuery query;
    size_t first = text.find_first_not_of(" \t");
    size_t last = text.find_last_not_of(" \t");
    if (first == std::string::npos) return query;
    std::string trimmed = text.substr(first, last - first + 1);
    for (char c : trimmed)
        query.lowered += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // A path: one with a dot or from the root. Its last name stays as typed,
    // so that a start of it finds the record.
    if (trimmed.find('.') == std::string::npos && trimmed[0] != '\\') return query;
    std::string canonical;
    if (!CanonicalPath(trimmed, "\\", &canonical) || canonical == "\\") return query;
    query.absolute = trimmed[0] == '\\';
    query.path = canonical;
    for (size_t end = canonical.size(); end > 1;) {
        size_t dot = canonical.rfind('.', end - 1);
        size_t start = dot == std::string::npos || dot == 0 ? 1 : dot + 1;
        query.segments.push_back(canonical.substr(start, end - start));
        if (start == 1) break;
        end = dot;
    }
    size_t typed = trimmed.size() - trimmed.find_last_of(".\\") - 1;
    query.segments.front().resize(typed);
    return query;
}

int FindNextRecord(NamespaceStore *store, const FindQuery &query, int from, int *found) {
    if (query.lowered.empty()) return FIND_BAD_QUERY;
    const int count = store->count;
    if (count <= 0) return FIND_NOTHING;
    bool within = from >= 0 && from < count;
    int start = within ? from + 1 : 0;
    // One lock for the whole pass: the thermal monitor's replacement of a
    // description waits for it, no record's text is copied.
    std::lock_guard<std::mutex> guard(store->descriptionLock);
    for (int step = 0; step < count; step++) {
        int index = start + step;
        bool wrapped = index >= count;
        if (wrapped) index -= count;
        if (!Matches(store, store->records[index], query)) continue;
        *found = index;
        return wrapped && within ? FIND_WRAPPED : FIND_FOUND;
    }
    return FIND_NOTHING;
}

std::string FindLine(int result, const std::string &text) {
    switch (result) {
    case FIND_FOUND:
        return "";
    case FIND_WRAPPED:
        return "Find went on from the top";
    case FIND_NOTHING:
        return "Nothing matches \"" + text + "\"";
    default:
        return "Type a name, a path, an ID or a piece of a description";
    }
}
