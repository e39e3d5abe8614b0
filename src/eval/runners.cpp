// Method runners: evaluate an object or run a method with no argument, one
// Integer, one String or one Package of Integers, and show what came back.
#include "src/eval/eval.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

#define RESULT_SIZE 4096
#define RESULT_SLOTS (RESULT_SIZE / sizeof(ACPI_OBJECT))
// The argument package holds at most this many Integers.
#define PACKAGE_ARGUMENT_LIMIT 15

#define STATUS_ARGS(s) (s), static_cast<int>(s), StatusText(s)

// Shows the result of a run: the rendered objects in the text area's rest or on
// the console; then, in the text form, the whole text into the log.
void RenderResult(TextArea *area, ACPI_OBJECT *result, uint32_t length) {
    int slots = static_cast<int>(length / sizeof(ACPI_OBJECT));
    if (area)
        RenderObjects(result, slots, area->pos, area->room, 0, 0, nullptr);
    else
        RenderObjects(result, slots, nullptr, 0, 0, 0, nullptr);
}

void LogText(const NamespaceRecord *record, const char *text) {
    FILE *log = EvaluationLog(record);
    if (!log) return;
    fprintf(log, "%s\n", text);
    fflush(log);
}

// The text area's start, cleared, for a status line that opens it.
TextArea OpenArea(char *text, int room) {
    if (room > 0) text[0] = 0;
    return TextArea{text, room};
}

// A _PRT record in the text form shows its routing table. Gives true when it did.
bool ShowRoutingTable(NamespaceRecord *record, const char *pathname, char *text, int room) {
    ACPI_OBJECT result[RESULT_SLOTS];
    uint32_t length = 0;
    ACPI_STATUS status =
        EvaluateInto(record->handle, pathname, nullptr, result, sizeof result, &length);
    if (status != AE_OK || length < sizeof(ACPI_OBJECT) || result[0].Type != ACPI_TYPE_PACKAGE)
        return false;
    char *position = text;
    RenderRoutingTable(record, static_cast<int>(result[0].Package.Count),
                       result[0].Package.Elements, position, room);
    return true;
}

// An integer literal filling the whole token: decimal, 0x hexadecimal or 0
// octal, with an optional sign, between lowest and highest.
bool ReadLiteral(const char *token, long long lowest, long long highest, long long *value) {
    errno = 0;
    char *end = nullptr;
    long long v = strtoll(token, &end, 0);
    if (end == token || *end != 0 || errno == ERANGE || v < lowest || v > highest) return false;
    *value = v;
    return true;
}

// An element: 32 bits, read as signed or unsigned.
bool ReadElementLiteral(const char *token, uint32_t *value) {
    long long v = 0;
    if (!ReadLiteral(token, INT32_MIN, UINT32_MAX, &v)) return false;
    *value = static_cast<uint32_t>(v);
    return true;
}

// "x1F": the hexadecimal digits after the x, at most 32 bits of value.
bool ReadHexDigits(const char *digits, uint32_t *value) {
    if (!*digits) return false;
    for (const char *c = digits; *c; ++c)
        if (!isxdigit(static_cast<unsigned char>(*c))) return false;
    errno = 0;
    unsigned long long v = strtoull(digits, nullptr, 16);
    if (errno == ERANGE || v > UINT32_MAX) return false;
    *value = static_cast<uint32_t>(v);
    return true;
}

} // namespace

int RunNoneMethod(NamespaceRecord *record, char *text, int room, int quiet) {
    char path[PATH_SIZE];
    BuildObjectPath(record, path);
    if (text && RecordNameIs(record, "_PRT") && ShowRoutingTable(record, nullptr, text, room))
        return 0;

    ACPI_OBJECT result[RESULT_SLOTS];
    uint32_t length = 0;
    ACPI_STATUS status =
        EvaluateInto(record->handle, nullptr, nullptr, result, sizeof result, &length);
    TextArea textArea{text, room};
    TextArea *area = nullptr;
    if (text) {
        textArea = OpenArea(text, room);
        area = &textArea;
    }
    if (!(quiet && status == AE_OK)) {
        if (area) {
            AppendPiece(*area, "NoneMethod for %s: Status 0x%x %d - %s  Result len:%d\n", path,
                        STATUS_ARGS(status), length);
        } else {
            printf("NoneMethod for %s: Status 0x%x %d - %s  ", path, STATUS_ARGS(status));
            printf("Result len:%d sizeof %d\n", length, RESULT_SIZE);
        }
    }
    FILE *log = EvaluationLog(record);
    if (status != AE_OK && log)
        fprintf(log, "ERROR RunNoneMethod for %s: !!! Status 0x%x %d - %s  ", path,
                STATUS_ARGS(status));
    if (status == AE_OK) RenderResult(area, result, length);

    if (area && log && room > 0) {
        fprintf(log, "%s\n", text);
        if (status == AE_OK) HexDump(log, result, static_cast<int>(length));
        fflush(log);
    }
    return 0;
}

int IntMethod(NamespaceRecord *record, int32_t value, char *text, int room) {
    char path[PATH_SIZE];
    BuildObjectPath(record, path);
    TextArea textArea{text, room};
    TextArea *area = nullptr;
    if (text) {
        textArea = OpenArea(text, room);
        area = &textArea;
    }

    // The 32-bit value is the low half; the high half is 0, also for negative values.
    ACPI_OBJECT argument;
    memset(&argument, 0, sizeof argument);
    argument.Integer.Type = ACPI_TYPE_INTEGER;
    argument.Integer.Value = static_cast<uint32_t>(value);
    ACPI_OBJECT_LIST arguments{1, &argument};

    ACPI_OBJECT result[RESULT_SLOTS];
    uint32_t length = 0;
    ACPI_STATUS status =
        EvaluateInto(record->handle, nullptr, &arguments, result, sizeof result, &length);
    if (area) {
        AppendPiece(*area, "IntMethod(%i) for %s: Status 0x%x %d - %s  Result len:%d\n", value,
                    path, STATUS_ARGS(status), length);
    } else {
        printf("IntMethod(%i) for %s: Status 0x%x %d - %s  ", value, path, STATUS_ARGS(status));
        printf("Result len:%d sizeof %d\n", length, RESULT_SIZE);
    }
    if (status == AE_OK) RenderResult(area, result, length);
    if (area && room > 0) LogText(record, text);
    return 0;
}

int StringMethod(NamespaceRecord *record, const char *argument, char *text, int room) {
    char path[PATH_SIZE];
    BuildObjectPath(record, path);
    if (!argument) argument = "";
    TextArea textArea{text, room};
    TextArea *area = text ? &textArea : nullptr;

    ACPI_OBJECT object;
    memset(&object, 0, sizeof object);
    object.String.Type = ACPI_TYPE_STRING;
    object.String.Length = static_cast<uint32_t>(strlen(argument));
    object.String.Pointer = const_cast<char *>(argument);
    ACPI_OBJECT_LIST arguments{1, &object};

    ACPI_OBJECT result[RESULT_SLOTS];
    uint32_t length = 0;
    ACPI_STATUS status =
        EvaluateInto(record->handle, nullptr, &arguments, result, sizeof result, &length);
    if (area) {
        AppendPiece(*area, "StringMethod(%s) for %s: Status 0x%x %d - %s  Result len:%d\n",
                    argument, path, STATUS_ARGS(status), length);
    } else {
        printf("StringMethod(%s) for %s: Status 0x%x %d - %s  ", argument, path,
               STATUS_ARGS(status));
        printf("Result len:%d sizeof %d\n", length, RESULT_SIZE);
    }
    if (status == AE_OK) RenderResult(area, result, length);
    if (area && room > 0) LogText(record, text);
    return 0;
}

int PackageMethod(NamespaceRecord *record, char *input, char *text, int room) {
    char path[PATH_SIZE];
    BuildObjectPath(record, path);

    // Tokens are separated by blanks and commas: "2 5 x1F", "1,0x10".
    char *tokens[PACKAGE_ARGUMENT_LIMIT + 1];
    int tokenCount = 0;
    char *save = nullptr;
    for (char *t = input ? strtok_r(input, " ,", &save) : nullptr; t;
         t = strtok_r(nullptr, " ,", &save)) {
        if (tokenCount < PACKAGE_ARGUMENT_LIMIT + 1) tokens[tokenCount] = t;
        tokenCount++;
    }

    if (text && RecordNameIs(record, "_PRT") && ShowRoutingTable(record, "_PRT", text, room))
        return 0;
    if (tokenCount == 0) return 0;

    TextArea textArea{text, room};
    TextArea *area = nullptr;
    if (text) {
        textArea = OpenArea(text, room);
        area = &textArea;
    }

    // The first number is the element count, then one number per element.
    long long count = 0;
    bool countRead = ReadLiteral(tokens[0], INT32_MIN, INT32_MAX, &count);
    int32_t n = static_cast<int32_t>(count);
    if (countRead && n > PACKAGE_ARGUMENT_LIMIT) {
        Emit(area, "Too many elements: %i (at most %d)\n", n, PACKAGE_ARGUMENT_LIMIT);
        return 0;
    }
    uint32_t values[PACKAGE_ARGUMENT_LIMIT] = {0};
    int read = 0;
    for (int k = 0; countRead && k < n && k + 1 < tokenCount; ++k) {
        const char *token = tokens[k + 1];
        bool ok = token[0] == 'x' ? ReadHexDigits(token + 1, &values[k])
                                  : ReadElementLiteral(token, &values[k]);
        if (ok) read++;
    }
    if (!countRead || n <= 0 || read < n) {
        Emit(area, "Error parsing input\n");
        return 0;
    }

    printf("Package: %i elements\n", n);
    for (int k = 0; k < n; ++k)
        printf("par[%i]=%i %x\n", k, static_cast<int32_t>(values[k]), values[k]);

    ACPI_OBJECT elements[PACKAGE_ARGUMENT_LIMIT];
    memset(static_cast<void *>(elements), 0, sizeof elements);
    for (int k = 0; k < n; ++k) {
        elements[k].Integer.Type = ACPI_TYPE_INTEGER;
        elements[k].Integer.Value = values[k];
    }
    ACPI_OBJECT package;
    memset(&package, 0, sizeof package);
    package.Package.Type = ACPI_TYPE_PACKAGE;
    package.Package.Count = static_cast<uint32_t>(n);
    package.Package.Elements = elements;
    ACPI_OBJECT_LIST arguments{1, &package};

    ACPI_OBJECT result[RESULT_SLOTS];
    uint32_t length = 0;
    ACPI_STATUS status =
        EvaluateInto(record->handle, nullptr, &arguments, result, sizeof result, &length);
    if (area) {
        AppendPiece(*area, "PackageMethod(%i) for %s: Status 0x%x %d - %s  Result len:%d\n", n,
                    path, STATUS_ARGS(status), length);
    } else {
        printf("PackageMethod(%i) for %s: Status 0x%x %d - %s  ", n, path, STATUS_ARGS(status));
        printf("Result len:%d sizeof %d\n", length, RESULT_SIZE);
    }
    if (status == AE_OK) RenderResult(area, result, length);
    if (area && room > 0) LogText(record, text);
    return 0;
}
