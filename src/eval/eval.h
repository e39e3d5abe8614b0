// Evaluation, rendering, resources, routing tables and method runners.
// A null text area selects the console form (standard output); a text area
// and its room select the text form under the append rule (textarea.h).
#pragma once

#include "platform/kovra/kovra32.h"
#include "src/eval/textarea.h"
#include "src/store/store.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

#define PATH_SIZE 256

// Conversion codes of ParseObject.
#define CONVERT_INT32 0
#define CONVERT_STRING_IN_PLACE 4
#define CONVERT_STRING_COPY 5
#define CONVERT_INT64 7
#define CONVERT_INT32_KEEP 8
// Code 5 stores a char * to a malloc'd copy (release it with free): it takes
// this many bytes of the destination, 8 on x86-64.
#define STRING_REFERENCE_SIZE ((int)sizeof(char *))

// ParseObject's results.
#define PARSE_CONVERTED 0               // values were converted
#define PARSE_NOTHING_CONVERTED 1       // also an Integer by CONVERT_INT64 or CONVERT_INT32_KEEP
#define PARSE_TYPE_NOT_CONVERTIBLE 2    // the result object's type
#define PARSE_ELEMENT_NOT_CONVERTIBLE 3 // a package element's type

// Result rendering.
int ParseObject(ACPI_OBJECT *object, void *destination, int size, const int *codes, int codeCount);
int RenderObjects(ACPI_OBJECT *objects, int count, char *text, int room, int level, int indexBase,
                  int *nestedCount);
void HexDump(FILE *stream, const void *area, int size);

// Evaluation primitives.
void BuildObjectPath(const NamespaceRecord *record, char path[PATH_SIZE]);
int GetInt(NamespaceRecord *record, uint32_t valuePair[2], char *text);
int GetString(NamespaceRecord *record, char *text, int size);
int GetBuffer(NamespaceRecord *record);
int GetPackage(NamespaceRecord *record);
int RunANoneMethod(NamespaceRecord *record, void *destination, int size, const int *conversions,
                   int count);

// Device information and resource descriptors.
int ShowObjectInfo(NamespaceRecord *record);
ACPI_STATUS PrintResource(ACPI_RESOURCE *descriptor, void *context);
ACPI_STATUS CollectResource(ACPI_RESOURCE *descriptor, void *context);
int AppendResource(NamespaceRecord *record, const ACPI_RESOURCE *descriptor);
int RenderResourceList(const ResourceEntry *entries, int count, char *text, int room);

// PCI interrupt routing.
int RenderRoutingTable(NamespaceRecord *record, int count, ACPI_OBJECT *elements, char *&position,
                       int &room);

// Method runners.
struct PredefinedName {
    char name[5];
    int kind; // 0 object or method, 1 resource-descriptor field name, 2 predefined scope
    int argCount;
    int returnsValue;
};
extern const PredefinedName PredefinedNameTable[];
extern const int PredefinedNameCount;

int LookupPredefinedName(const NamespaceRecord *record, int *returnsValue);
int RunNoneMethod(NamespaceRecord *record, char *text, int room, int quiet);
int IntMethod(NamespaceRecord *record, int32_t value, char *text, int room);
int StringMethod(NamespaceRecord *record, const char *argument, char *text, int room);
int PackageMethod(NamespaceRecord *record, char *input, char *text, int room);

// Shared by the evaluation files.
// One evaluation into a caller's result area, cleared first; length receives
// the bytes used (or needed).
ACPI_STATUS EvaluateInto(ACPI_HANDLE handle, const char *pathname, ACPI_OBJECT_LIST *arguments,
                         ACPI_OBJECT *area, uint32_t size, uint32_t *length);
// A status in the three forms every status line shows: "0x%x %d - %s".
#define STATUS_ARGS(s) (s), static_cast<int>(s), StatusText(s)
// How every primitive and runner starts: the record's path, then the record
// (or pathname under it) evaluated with the arguments into a result area of
// Size bytes. Each caller keeps its own size: a result larger than the area
// fails with AE_BUFFER_OVERFLOW, which the caller reports.
template <size_t Size> struct Evaluation {
    char path[PATH_SIZE];
    ACPI_OBJECT result[Size / sizeof(ACPI_OBJECT)];
    uint32_t length = 0;
    ACPI_STATUS status;

    explicit Evaluation(const NamespaceRecord *record, ACPI_OBJECT_LIST *arguments = nullptr,
                        const char *pathname = nullptr) {
        BuildObjectPath(record, path);
        status = EvaluateInto(record->handle, pathname, arguments, result, sizeof result, &length);
    }
    // A method that returns nothing gives no result object.
    bool HasObject() const { return length >= sizeof(ACPI_OBJECT); }
    int Slots() const { return static_cast<int>(length / sizeof(ACPI_OBJECT)); }
};
// The record's parent in its store, or null when it has none there.
const NamespaceRecord *ParentRecord(const NamespaceRecord *record);
// The evaluation log of the record's store, or null.
FILE *EvaluationLog(const NamespaceRecord *record);
// One formatted text for the evaluation log (when there is one, flushed) and the console.
void ConsoleAndLog(const NamespaceRecord *record, const char *format, ...)
    __attribute__((format(printf, 2, 3)));
// The record's name equals name, compared as texts of at most four characters.
bool RecordNameIs(const NamespaceRecord *record, const char *name);
