// Reading one object's value: paths, integers, strings, buffers, packages, and
// the converted read that the diagnostics use.
#include "src/eval/eval.h"

#include <cstdarg>
#include <cstring>

namespace {

// Evaluation areas for single values and for packages. Evaluation rounds each down to whole
// ACPI_OBJECTs, and strings, bytes and elements behind the head object share the same room.
#define SMALL_RESULT_SIZE 2048
#define LARGE_RESULT_SIZE 4096
// GetPackage renders into a text area of its own.
#define PACKAGE_TEXT_SIZE 8096
// GetInt's text form: "0xffffffff 0xffffffff | -2147483648 -2147483648" fits.
#define INT_TEXT_SIZE 48

// The value line of GetInt, in the log and on the console.
void WriteIntLine(FILE *stream, const char *path, const ACPI_OBJECT *object, bool hasObject,
                  const uint32_t pair[2]) {
    fprintf(stream, "GetInt for %s: ", path);
    // This test has to come first: the area was cleared, so a missing result would pass the type
    // test below as type Any with value 0.
    if (!hasObject) {
        fprintf(stream, "Not an integer: no result\n");
        return;
    }
    // Any counts as an integer here because ParseObject resolves it that way under CONVERT_INT64.
    if (object->Type != ACPI_TYPE_INTEGER && object->Type != ACPI_TYPE_ANY) {
        fprintf(stream, "Not an integer: %s (type %u)\n", TypeName(object->Type), object->Type);
        return;
    }
    // pair[0] is the low word and pair[1] the high one, printed high first: 0x1ffffffff shows as
    // "0x1 0xffffffff | 1 -1".
    int32_t low = static_cast<int32_t>(pair[0]), high = static_cast<int32_t>(pair[1]);
    if (pair[1] != 0)
        fprintf(stream, "Int: 0x%x 0x%x | %i %i\n", pair[1], pair[0], high, low);
    else
        fprintf(stream, "Int: 0x%x | %i\n", pair[0], low);
}

// A read's status line, on the console and in the log. A failure is marked:
// "ERROR GetInt for %s: !!! Status 0x%x %d - %s  "; GetBuffer and GetPackage
// show every outcome unmarked: "GetBuffer for %s: Status 0x%x %d - %s  ".
void StatusLine(const NamespaceRecord *record, const char *primitive, const char *path,
                ACPI_STATUS status, bool failure) {
    if (failure)
        ConsoleAndLog(record, "ERROR %s for %s: !!! Status 0x%x %d - %s  ", primitive, path,
                      STATUS_ARGS(status));
    else
        ConsoleAndLog(record, "%s for %s: Status 0x%x %d - %s  ", primitive, path,
                      STATUS_ARGS(status));
}

// A read's value line: into the log, and on the console in the console form.
template <typename Write> void ValueLine(const NamespaceRecord *record, bool console, Write write) {
    // write can run twice, once for each stream, so it should only print and change no state.
    if (FILE *log = EvaluationLog(record)) write(log);
    if (console) write(stdout);
}

} // namespace

ACPI_STATUS EvaluateInto(ACPI_HANDLE handle, const char *pathname, ACPI_OBJECT_LIST *arguments,
                         ACPI_OBJECT *area, uint32_t size, uint32_t *length) {
    // A cleared area: a result with no object in it reads as zeros, never as stale bytes.
    memset(static_cast<void *>(area), 0, size);
    // Length goes in as the room of the area and comes back as the bytes used or needed.
    ACPI_BUFFER buffer{size, area};
    ACPI_STATUS status = AcpiEvaluateObject(handle, pathname, arguments, &buffer);
    *length = buffer.Length;
    // Only a success is capped, so that HasObject and Slots stay within the area. After a failure
    // the reported length stands, and callers print it as "Result len".
    if (status == AE_OK && *length > size) *length = size;
    return status;
}

const NamespaceRecord *ParentRecord(const NamespaceRecord *record) {
    const NamespaceStore *store = record->store;
    // An index outside the store means no parent, which ends the upward walk in BuildObjectPath.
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
    // vfprintf has used up the argument list, so it is started again for the console.
    va_start(arguments, format);
    vprintf(format, arguments);
    va_end(arguments);
}

bool RecordNameIs(const NamespaceRecord *record, const char *name) {
    // Only four characters count, so a longer name matches on its first four: "_PRTX" equals
    // "_PRT".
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
        // Room is needed for the name and its dot. Since each round takes at least one byte, this
        // also ends a parent chain that loops.
        if (n + 1 > start) break; // deeper than 255 characters: the outer names are lost
        start -= n;
        memcpy(work + start, current->info.Name, n);
        work[--start] = '.';
        const NamespaceRecord *parent = ParentRecord(current);
        // The root's own name stays out of the path; the backslash set below stands for it.
        if (!parent || parent->type == ROOT_TYPE) break;
        current = parent;
    }
    // The outermost dot becomes the root mark. For PCI0 under _SB_, start goes 255, 250, 245, and
    // 11 bytes of "\_SB_.PCI0" are copied, the closing zero included.
    if (work[start] == '.') work[start] = '\\';
    memcpy(path, work + start, PATH_SIZE - start);
}

// Returns 1 when the evaluation fails, but also when an integer was read, since ParseObject gives
// PARSE_NOTHING_CONVERTED for CONVERT_INT64. The result therefore does not tell success from
// failure. After a failed evaluation the caller's valuePair is left as it was.
int GetInt(NamespaceRecord *record, uint32_t valuePair[2], char *text) {
    if (text) text[0] = 0;
    uint32_t localPair[2] = {0, 0};
    if (!valuePair) valuePair = localPair;

    Evaluation<SMALL_RESULT_SIZE> read(record);
    if (read.status != AE_OK) {
        StatusLine(record, "GetInt", read.path, read.status, true);
        if (text) printf("Result len:%d \n", read.length);
        return 1;
    }

    const ACPI_OBJECT *object = &read.result[0];
    bool hasObject = read.HasObject();
    static const int codes[] = {CONVERT_INT64};
    // CONVERT_INT64 stores its two words only when all 8 bytes of room are there.
    int result =
        hasObject ? ParseObject(&read.result[0], valuePair, 8, codes, 1) : PARSE_NOTHING_CONVERTED;
    // The type is tested again because the result code does not show whether an integer was
    // stored. For other types text stays empty.
    bool integer =
        hasObject && (object->Type == ACPI_TYPE_INTEGER || object->Type == ACPI_TYPE_ANY);
    if (text && integer) {
        TextArea value{text, INT_TEXT_SIZE};
        int32_t low = static_cast<int32_t>(valuePair[0]), high = static_cast<int32_t>(valuePair[1]);
        if (valuePair[1] != 0)
            AppendPiece(value, "0x%x 0x%x | %i %i", valuePair[1], valuePair[0], high, low);
        else
            AppendPiece(value, "0x%x | %i", valuePair[0], low);
    }
    ValueLine(record, !text,
              [&](FILE *stream) { WriteIntLine(stream, read.path, object, hasObject, valuePair); });
    return result;
}

// Returns 0 on every path; a failure shows only in the status line and in an empty text.
int GetString(NamespaceRecord *record, char *text, int size) {
    if (text && size > 0) text[0] = 0;

    Evaluation<SMALL_RESULT_SIZE> read(record);
    if (read.status != AE_OK) {
        StatusLine(record, "GetString", read.path, read.status, true);
        if (text) printf("Result len:%d \n", read.length);
        return 0;
    }

    // A result that is no string leaves this empty.
    char string[SMALL_RESULT_SIZE] = {0};
    static const int codes[] = {CONVERT_STRING_IN_PLACE};
    // No HasObject test is needed: a cleared area reads as type Any, which ParseObject refuses for
    // a string code. A package whose first element is a string yields that string, because the
    // single code applies to element 0.
    ParseObject(&read.result[0], string, SMALL_RESULT_SIZE - 1, codes, 1);
    if (text && size > 0) {
        // The caller's copy is cut to its room, so "PNP0A03" with size 4 gives "PNP", while the
        // value line below shows the string as read.
        size_t n = strnlen(string, size - 1);
        memcpy(text, string, n);
        text[n] = 0;
    }
    ValueLine(record, !text, [&](FILE *stream) {
        fprintf(stream, "GetStr for %s: Str (%s)\n", read.path, string);
    });
    return 0;
}

int GetBuffer(NamespaceRecord *record) {
    Evaluation<SMALL_RESULT_SIZE> read(record);
    StatusLine(record, "GetBuffer", read.path, read.status, false);
    ConsoleAndLog(record, "Result len:%d\n", read.length);
    // One slot is enough, as the bytes behind a buffer's head are data and not objects.
    int slots = read.HasObject() ? 1 : 0;
    if (read.status == AE_OK) RenderObjects(read.result, slots, nullptr, 0, 0, 0, nullptr);

    FILE *log = EvaluationLog(record);
    if (!log) return 0;
    if (read.status == AE_OK) {
        char text[LARGE_RESULT_SIZE];
        // Rendered a second time, now as text for the log. With no slots RenderObjects still
        // empties the text, so the log gets a blank line.
        RenderObjects(read.result, slots, text, LARGE_RESULT_SIZE - 1, 0, 0, nullptr);
        fprintf(log, "%s\n", text);
    }
    return 0;
}

int GetPackage(NamespaceRecord *record) {
    Evaluation<LARGE_RESULT_SIZE> read(record);
    StatusLine(record, "GetPackage", read.path, read.status, false);
    ConsoleAndLog(record, "Result len:%d sizeof %d\n", read.length, LARGE_RESULT_SIZE);
    if (read.status != AE_OK) return 0;

    int length = static_cast<int>(read.length);
    if (FILE *log = EvaluationLog(record)) {
        char text[PACKAGE_TEXT_SIZE];
        // Slots counts the whole area, elements and strings included, but RenderObjects stops
        // after the package head and reaches the elements through its pointer.
        RenderObjects(read.result, read.Slots(), text, PACKAGE_TEXT_SIZE, 0, 0, nullptr);
        // This puts the text form on the console as well, so the console form is rendered only
        // when there is no log.
        ConsoleAndLog(record, "%s", text);
        fflush(stdout);
        HexDump(log, read.result, length);
        fflush(log);
        HexDump(stdout, read.result, length);
    } else {
        RenderObjects(read.result, read.Slots(), nullptr, 0, 0, 0, nullptr);
        HexDump(stdout, read.result, length);
    }
    return 0;
}

// Evaluates without arguments and converts the result into destination. Zero means values were
// converted; anything else is either the ACPI status of a failed evaluation or another PARSE_
// code, in the same int.
int RunANoneMethod(NamespaceRecord *record, void *destination, int size, const int *conversions,
                   int count) {
    Evaluation<LARGE_RESULT_SIZE> read(record);
    if (read.status != AE_OK) {
        StatusLine(record, "RunANoneMethod", read.path, read.status, true);
        return static_cast<int>(read.status);
    }
    // A method that returns nothing converts nothing.
    if (!read.HasObject()) return PARSE_NOTHING_CONVERTED;
    // The result area ends with this call, so the values have to be copied out here. Strings taken
    // with CONVERT_STRING_COPY have their own allocation, which the caller frees.
    return ParseObject(&read.result[0], destination, size, conversions, count);
}
