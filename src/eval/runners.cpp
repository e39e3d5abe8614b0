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
// The argument package holds at most this many Integers.
#define PACKAGE_ARGUMENT_LIMIT 15

// Every runner evaluates into a result area of the same size.
using Run = Evaluation<RESULT_SIZE>;

// Shows the result of a run: the rendered objects in the text area's rest or on
// the console.
void RenderResult(TextArea *area, Run &run) {
    if (area)
        RenderObjects(run.result, run.Slots(), area->pos, area->room, 0, 0, nullptr);
    else
        RenderObjects(run.result, run.Slots(), nullptr, 0, 0, 0, nullptr);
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
    Run run(record, nullptr, pathname);
    const ACPI_OBJECT *result = run.result;
    if (run.status != AE_OK || !run.HasObject() || result[0].Type != ACPI_TYPE_PACKAGE)
        return false;
    char *position = text;
    RenderRoutingTable(record, static_cast<int>(result[0].Package.Count),
                       result[0].Package.Elements, position, room);
    return true;
}

// A run's status line: "IntMethod(5) for %s: Status 0x%x %d - %s  Result len:%d\n"
// in the text form, or "NoneMethod for ..." for a runner without argument. The
// console form adds the result area's size: "Result len:%d sizeof %d\n".
void StatusLine(TextArea *area, const char *runner, const char *argument, const Run &run) {
    const char *open = argument ? "(" : "";
    const char *close = argument ? ")" : "";
    if (!argument) argument = "";
    if (area) {
        AppendPiece(*area, "%s%s%s%s for %s: Status 0x%x %d - %s  Result len:%d\n", runner, open,
                    argument, close, run.path, STATUS_ARGS(run.status), run.length);
    } else {
        printf("%s%s%s%s for %s: Status 0x%x %d - %s  ", runner, open, argument, close, run.path,
               STATUS_ARGS(run.status));
        printf("Result len:%d sizeof %d\n", run.length, RESULT_SIZE);
    }
}

// A number in the status line's argument: "%i".
struct IntegerText {
    char text[12]; // "-2147483648"
    explicit IntegerText(int32_t value) { snprintf(text, sizeof text, "%i", value); }
};

// Runs the record with its one argument and shows the outcome: the status line,
// the rendered result, and in the text form the whole text into the log.
void RunWithArgument(NamespaceRecord *record, const char *runner, const char *argument,
                     ACPI_OBJECT_LIST *arguments, TextArea *area, const char *text, int room) {
    Run run(record, arguments);
    StatusLine(area, runner, argument, run);
    if (run.status == AE_OK) RenderResult(area, run);
    if (area && room > 0) LogText(record, text);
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
    if (text && RecordNameIs(record, "_PRT") && ShowRoutingTable(record, nullptr, text, room))
        return 0;

    Run run(record);
    TextArea textArea{text, room};
    TextArea *area = nullptr;
    if (text) {
        textArea = OpenArea(text, room);
        area = &textArea;
    }
    if (!(quiet && run.status == AE_OK)) StatusLine(area, "NoneMethod", nullptr, run);
    FILE *log = EvaluationLog(record);
    if (run.status != AE_OK && log)
        fprintf(log, "ERROR RunNoneMethod for %s: !!! Status 0x%x %d - %s  ", run.path,
                STATUS_ARGS(run.status));
    if (run.status == AE_OK) RenderResult(area, run);

    if (area && log && room > 0) {
        fprintf(log, "%s\n", text);
        if (run.status == AE_OK) HexDump(log, run.result, static_cast<int>(run.length));
        fflush(log);
    }
    return 0;
}

int IntMethod(NamespaceRecord *record, int32_t value, char *text, int room) {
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

    RunWithArgument(record, "IntMethod", IntegerText(value).text, &arguments, area, text, room);
    return 0;
}

int StringMethod(NamespaceRecord *record, const char *argument, char *text, int room) {
    if (!argument) argument = "";
    TextArea textArea{text, room};
    TextArea *area = text ? &textArea : nullptr;

    ACPI_OBJECT object;
    memset(&object, 0, sizeof object);
    object.String.Type = ACPI_TYPE_STRING;
    object.String.Length = static_cast<uint32_t>(strlen(argument));
    object.String.Pointer = const_cast<char *>(argument);
    ACPI_OBJECT_LIST arguments{1, &object};

    RunWithArgument(record, "StringMethod", argument, &arguments, area, text, room);
    return 0;
}

int PackageMethod(NamespaceRecord *record, char *input, char *text, int room) {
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

    RunWithArgument(record, "PackageMethod", IntegerText(n).text, &arguments, area, text, room);
    return 0;
}
