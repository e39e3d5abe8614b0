// Reading one object's value: paths, integers, strings, buffers, packages, and
// the converted read that the diagnostics use.
#include "src/eval/eval.h"

#include <cstdarg>
#include <cstring>

namespace {

#define SMALL_RESULT_SIZE 2048
#define LARGE_RESULT_SIZE 4096
// GetPackage renders into a text area of its own.
#define PACKAGE_TEXT_SIZE 8096
// GetInt's text form: "0xffffffff 0xffffffff | -2147483648 -2147483648" fits.
#define INT_TEXT_SIZE 48

#define GETINT_ERROR "ERROR GetInt for %s: !!! Status 0x%x %d - %s  "
#define GETSTRING_ERROR "ERROR GetString for %s: !!! Status 0x%x %d - %s  "
#define RUNANONE_ERROR "ERROR RunANoneMethod for %s: !!! Status 0x%x %d - %s  "
#define GETBUFFER_STATUS "GetBuffer for %s: Status 0x%x %d - %s  "
#define GETPACKAGE_STATUS "GetPackage for %s: Status 0x%x %d - %s  "

// The value line of GetInt, in the log and on the console.
void WriteIntLine(FILE *stream, const char *path, const ACPI_OBJECT *object, bool hasObject,
                  const uint32_t pair[2]) {
    fprintf(stream, "GetInt for %s: ", path);
    if (!hasObject) {
        fprintf(stream, "Not an integer: no result\n");
        return;
    }
    if (object->Type != ACPI_TYPE_INTEGER && object->Type != ACPI_TYPE_ANY) {
        fprintf(stream, "Not an integer: %s (type %u)\n", TypeName(object->Type), object->Type);
        return;
    }
    int32_t low = static_cast<int32_t>(pair[0]), high = static_cast<int32_t>(pair[1]);
    if (pair[1] != 0)
        fprintf(stream, "Int: 0x%x 0x%x | %i %i\n", pair[1], pair[0], high, low);
    else
        fprintf(stream, "Int: 0x%x | %i\n", pair[0], low);
}

} // namespace

ACPI_STATUS EvaluateInto(ACPI_HANDLE handle, const char *pathname, ACPI_OBJECT_LIST *arguments,
                         ACPI_OBJECT *area, uint32_t size, uint32_t *length) {
    // A cleared area: a result with no object in it reads as zeros, never as stale bytes.
    memset(static_cast<void *>(area), 0, size);
    ACPI_BUFFER buffer{size, area};
    ACPI_STATUS status = AcpiEvaluateObject(handle, pathname, arguments, &buffer);
    *length = buffer.Length;
    if (status == AE_OK && *length > size) *length = size;
    return status;
}

const NamespaceRecord *ParentRecord(const NamespaceRecord *record) {
    const NamespaceStore *store = record->store;
    if (!store || record->parentIndex < 0 || record->parentIndex >= store->count) return nullptr;
    return &store->records[record->parentIndex];
}

FILE *EvaluationLog(const NamespaceRecord *record) {
    return record->store ? record->store->logStream : nullptr;
}

void ConsoleAndLog(const NamespaceRecord *record, const char *format, ...) {
    va_list arguments;
    if (FILE *log = EvaluationLog(record)) {
        va_start(arguments, format);
        vfprintf(log, format, arguments);
        va_end(arguments);
        fflush(log);
    }
    va_start(arguments, format);
    vprintf(format, arguments);
    va_end(arguments);
}

bool RecordNameIs(const NamespaceRecord *record, const char *name) {
    return strncmp(record->info.Name, name, 4) == 0;
}

void BuildObjectPath(const NamespaceRecord *record, char path[PATH_SIZE]) {
    // Built backwards from the record up: ".PCI0", then "._SB_.PCI0", ...
    char work[PATH_SIZE];
    int start = PATH_SIZE - 1;
    work[start] = 0;
    const NamespaceRecord *current = record;
    while (current) {
        int n = static_cast<int>(strnlen(current->info.Name, 4));
        if (n + 1 > start) break; // deeper than 255 characters: the outer names are lost
        start -= n;
        memcpy(work + start, current->info.Name, n);
        work[--start] = '.';
        const NamespaceRecord *parent = ParentRecord(current);
        if (!parent || parent->type == ROOT_TYPE) break;
        current = parent;
    }
    if (work[start] == '.') work[start] = '\\';
    memcpy(path, work + start, PATH_SIZE - start);
}

int GetInt(NamespaceRecord *record, uint32_t valuePair[2], char *text) {
    char path[PATH_SIZE];
    BuildObjectPath(record, path);
    if (text) text[0] = 0;
    uint32_t localPair[2] = {0, 0};
    if (!valuePair) valuePair = localPair;

    ACPI_OBJECT area[SMALL_RESULT_SIZE / sizeof(ACPI_OBJECT)];
    uint32_t length = 0;
    ACPI_STATUS status = EvaluateInto(record->handle, nullptr, nullptr, area, sizeof area, &length);
    FILE *log = EvaluationLog(record);
    if (status != AE_OK) {
        ConsoleAndLog(record, GETINT_ERROR, path, status, static_cast<int>(status),
                      StatusText(status));
        if (text) printf("Result len:%d \n", length);
        return 1;
    }

    // A method that returns nothing gives no result object.
    bool hasObject = length >= sizeof(ACPI_OBJECT);
    static const int codes[] = {CONVERT_INT64};
    int result =
        hasObject ? ParseObject(&area[0], valuePair, 8, codes, 1) : PARSE_NOTHING_CONVERTED;
    bool integer =
        hasObject && (area[0].Type == ACPI_TYPE_INTEGER || area[0].Type == ACPI_TYPE_ANY);
    if (text && integer) {
        TextArea value{text, INT_TEXT_SIZE};
        int32_t low = static_cast<int32_t>(valuePair[0]), high = static_cast<int32_t>(valuePair[1]);
        if (valuePair[1] != 0)
            AppendPiece(value, "0x%x 0x%x | %i %i", valuePair[1], valuePair[0], high, low);
        else
            AppendPiece(value, "0x%x | %i", valuePair[0], low);
    }
    if (log) WriteIntLine(log, path, &area[0], hasObject, valuePair);
    if (!text) WriteIntLine(stdout, path, &area[0], hasObject, valuePair);
    return result;
}

int GetString(NamespaceRecord *record, char *text, int size) {
    char path[PATH_SIZE];
    BuildObjectPath(record, path);
    if (text && size > 0) text[0] = 0;

    ACPI_OBJECT area[SMALL_RESULT_SIZE / sizeof(ACPI_OBJECT)];
    uint32_t length = 0;
    ACPI_STATUS status = EvaluateInto(record->handle, nullptr, nullptr, area, sizeof area, &length);
    FILE *log = EvaluationLog(record);
    if (status != AE_OK) {
        ConsoleAndLog(record, GETSTRING_ERROR, path, status, static_cast<int>(status),
                      StatusText(status));
        if (text) printf("Result len:%d \n", length);
        return 0;
    }

    // A result that is no string leaves this empty.
    char string[SMALL_RESULT_SIZE] = {0};
    static const int codes[] = {CONVERT_STRING_IN_PLACE};
    ParseObject(&area[0], string, SMALL_RESULT_SIZE - 1, codes, 1);
    if (text && size > 0) {
        size_t n = strnlen(string, size - 1);
        memcpy(text, string, n);
        text[n] = 0;
    }
    if (log) fprintf(log, "GetStr for %s: Str (%s)\n", path, string);
    if (!text) printf("GetStr for %s: Str (%s)\n", path, string);
    return 0;
}

int GetBuffer(NamespaceRecord *record) {
    char path[PATH_SIZE];
    BuildObjectPath(record, path);
    ACPI_OBJECT area[SMALL_RESULT_SIZE / sizeof(ACPI_OBJECT)];
    uint32_t length = 0;
    ACPI_STATUS status = EvaluateInto(record->handle, nullptr, nullptr, area, sizeof area, &length);

    ConsoleAndLog(record, GETBUFFER_STATUS, path, status, static_cast<int>(status),
                  StatusText(status));
    ConsoleAndLog(record, "Result len:%d\n", length);
    // A method that returns nothing gives no object to render.
    int slots = length >= sizeof(ACPI_OBJECT) ? 1 : 0;
    if (status == AE_OK) RenderObjects(area, slots, nullptr, 0, 0, 0, nullptr);

    FILE *log = EvaluationLog(record);
    if (!log) return 0;
    if (status == AE_OK) {
        char text[LARGE_RESULT_SIZE];
        RenderObjects(area, slots, text, LARGE_RESULT_SIZE - 1, 0, 0, nullptr);
        fprintf(log, "%s\n", text);
    }
    return 0;
}

int GetPackage(NamespaceRecord *record) {
    char path[PATH_SIZE];
    BuildObjectPath(record, path);
    ACPI_OBJECT area[LARGE_RESULT_SIZE / sizeof(ACPI_OBJECT)];
    uint32_t length = 0;
    ACPI_STATUS status = EvaluateInto(record->handle, nullptr, nullptr, area, sizeof area, &length);
    int slots = static_cast<int>(length / sizeof(ACPI_OBJECT));

    ConsoleAndLog(record, GETPACKAGE_STATUS, path, status, static_cast<int>(status),
                  StatusText(status));
    ConsoleAndLog(record, "Result len:%d sizeof %d\n", length, LARGE_RESULT_SIZE);
    if (status != AE_OK) return 0;

    if (FILE *log = EvaluationLog(record)) {
        char text[PACKAGE_TEXT_SIZE];
        RenderObjects(area, slots, text, PACKAGE_TEXT_SIZE, 0, 0, nullptr);
        ConsoleAndLog(record, "%s", text);
        fflush(stdout);
        HexDump(log, area, static_cast<int>(length));
        fflush(log);
        HexDump(stdout, area, static_cast<int>(length));
    } else {
        RenderObjects(area, slots, nullptr, 0, 0, 0, nullptr);
        HexDump(stdout, area, static_cast<int>(length));
    }
    return 0;
}

int RunANoneMethod(NamespaceRecord *record, void *destination, int size, const int *conversions,
                   int count) {
    char path[PATH_SIZE];
    BuildObjectPath(record, path);
    ACPI_OBJECT area[LARGE_RESULT_SIZE / sizeof(ACPI_OBJECT)];
    uint32_t length = 0;
    ACPI_STATUS status = EvaluateInto(record->handle, nullptr, nullptr, area, sizeof area, &length);
    if (status != AE_OK) {
        ConsoleAndLog(record, RUNANONE_ERROR, path, status, static_cast<int>(status),
                      StatusText(status));
        return static_cast<int>(status);
    }
    // A method that returns nothing converts nothing.
    if (length < sizeof(ACPI_OBJECT)) return PARSE_NOTHING_CONVERTED;
    return ParseObject(&area[0], destination, size, conversions, count);
}
