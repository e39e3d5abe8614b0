// The namespace walk: one stored record and one run-log tree entry per object.
#include "src/namespace/namespace.h"

#include <atomic>
#include <cstring>

int32_t TypeCounters[32];
int32_t visitedCount;

namespace {

FILE *runLog = nullptr;

// Shared by every visit; the walk runs on one thread.
char describeScratch[4096];

// The run log is written once per record: a record's finished line waits in
// the buffer and goes out with the next head, or before any firmware code
// runs first (the next object's IDs and status), so the file never shows
// less than flushing after each head and each line would.
std::atomic<bool> lineHeld{false};

void WriteHeldLine() {
    if (lineHeld.exchange(false)) fflush(RunLog());
}

// The head of a record's entry, "|" and "+*" at its level, in one piece.
void WriteHead(FILE *stream, uint32_t level) {
    int indent = level > 1 ? 3 * static_cast<int>(level - 1) : 0;
    fprintf(stream, "%*s|\n%*s+*", indent, "", indent, "");
}

} // namespace

FILE *RunLog() {
    return runLog ? runLog : stdout;
}
void SetRunLog(FILE *stream) {
    runLog = stream;
}

int ScanNamespace() {
    FILE *log = RunLog();
    fputs("Test AcpiWalkNameSpace\n", log);
    fputs("@\n", log);
    SetBeforeEvaluation(WriteHeldLine);
    ACPI_STATUS status = AcpiWalkNameSpace(ACPI_TYPE_ANY, ACPI_ROOT_OBJECT, ACPI_UINT32_MAX,
                                           VisitObject, nullptr, nullptr);
    SetBeforeEvaluation(nullptr);
    fprintf(log, "Status 0x%x %d - %s\n", status, static_cast<int>(status), StatusText(status));
    WriteHeldLine();
    fflush(stdout);
    return static_cast<int>(status);
}

ACPI_STATUS VisitObject(ACPI_HANDLE handle, uint32_t level, void *, void **) {
    FILE *log = RunLog();

    char name[5] = {};
    ACPI_BUFFER nameBuffer{sizeof name, name};
    ACPI_STATUS status = AcpiGetName(handle, ACPI_SINGLE_NAME, &nameBuffer);
    if (status != AE_OK) {
        fprintf(log, "?|!!!AcpiGetName status %i (%x)\n", static_cast<int>(status), status);
        memset(name, 0, sizeof name);
    }
    name[4] = 0;

    ACPI_DEVICE_INFO info{};
    ACPI_BUFFER infoBuffer{sizeof info, &info};
    status = AcpiGetObjectInfo(handle, &infoBuffer);
    if (status != AE_OK) {
        fprintf(log, "?|!!!AcpiGetObjectInfo status %i (%x)\n", static_cast<int>(status), status);
        // Keep only what the name query gave: type 0 and the name, zero-filled.
        memset(&info, 0, sizeof info);
        memcpy(info.Name, name, strnlen(name, sizeof info.Name));
    }

    // Codes past the table's end share the last slot, which the statistics flag.
    uint32_t slot = info.Type < 32 ? info.Type : 31;
    TypeCounters[slot]++;
    visitedCount++;

    NamespaceStore &store = TheStore();
    // An object left out, or past a store that cannot grow, gets no tree entry.
    if (AddRecord(&store, &info, static_cast<int>(level), handle) != RECORD_STORED) return AE_OK;

    WriteHead(log, level);
    fflush(log);
    lineHeld = false;

    DescribeObject(&store.records[store.count - 1], describeScratch, sizeof describeScratch - 1);
    size_t length = strlen(describeScratch);
    if (length > 0 && describeScratch[length - 1] == '\n') describeScratch[--length] = 0;

    // The handle in upper-case hexadecimal, no prefix, no leading zeros.
    fprintf(log, " %s %X\n", describeScratch, handle);
    lineHeld = true;
    return AE_OK;
}
