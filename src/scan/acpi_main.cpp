// Preparing the store before any window exists: load a snapshot, or check the
// session, walk the namespace, log it, read the comments and save a snapshot.
#include "src/scan/scan.h"

#include "platform/os2/os2.h"
#include "src/about_texts.h"
#include "src/namespace/namespace.h"

#include <cstdio>
#include <cstring>

namespace {

// Result codes.
#define MAIN_OK 0
#define MAIN_LOAD_FAILED 2
#define MAIN_OPEN_FAILED 3
#define MAIN_VERSION_REJECTED 4
#define MAIN_NO_DRIVER 5
#define MAIN_COMPONENT_OLD 6
#define MAIN_TIMER_FAILED 7

int SessionCode(uint32_t started) {
    switch (started) {
    case 1:
        return MAIN_OPEN_FAILED;
    case 0x100:
        return MAIN_VERSION_REJECTED;
    case 0x110:
        return MAIN_NO_DRIVER;
    default:
        return MAIN_COMPONENT_OLD;
    }
}

void AddRootRecord(NamespaceStore *store) {
    ACPI_DEVICE_INFO root{};
    root.Type = ROOT_TYPE;
    memcpy(root.Name, "ROOT", 4);
    if (AddRecord(store, &root, 0, 0) != RECORD_STORED) return;
    ReplaceDescription(&store->records[store->count - 1], "ROOT", 4);
}

void WriteStatistics(FILE *log, const NamespaceStore *store, uint32_t elapsed) {
    // An empty walk has no per-entry time; it shows as 0.
    double perEntry = visitedCount ? static_cast<double>(elapsed) / visitedCount : 0.0;
    fprintf(log, "Entries:%i, Record Stored:%i, take %i ms, %.3f ms/entry\n", visitedCount,
            store->count, static_cast<int>(elapsed), perEntry);
    fputs("ACPI types statistics:\n", log);
    for (int slot = 0; slot < 32; ++slot) {
        if (TypeCounters[slot] == 0) continue;
        if (slot > 27) fputs("**** ERROR *** ", log);
        fprintf(log, "%x %i\n", slot, TypeCounters[slot]);
    }
}

} // namespace

int AcpiMain(int readOnlyMode, const char *snapshotFile, const char *runLogFile,
             const char *evaluationLogFile, const char *commentFile) {
    NamespaceStore *store = &TheStore();
    int cause = 0;
    if (evaluationLogFile) {
        store->logStream = DosOpenWriteFile(evaluationLogFile, "a", &cause);
        if (!store->logStream)
            printf("Cannot open %s: %s, evaluations are not logged\n", evaluationLogFile,
                   DosFileCauseText(cause));
        else // each line reaches the file when written: a hang or crash next loses none
            setvbuf(store->logStream, nullptr, _IOLBF, 0);
    }

    if (readOnlyMode) {
        if (!snapshotFile || LoadSnapshot(store, snapshotFile) != 0) return MAIN_LOAD_FAILED;
        store->readOnly = 1;
        return MAIN_OK;
    }

    FILE *log = runLogFile ? DosOpenWriteFile(runLogFile, "w", &cause) : nullptr;
    if (runLogFile && !log)
        printf("Cannot create %s: %s, the run log goes to standard output\n", runLogFile,
               DosFileCauseText(cause));
    SetRunLog(log);
    log = RunLog();
    fprintf(log, "******** %s log *********\n", PROGRAM_TITLE);

    uint32_t started = StartAcpi();
    if (started != 0) return SessionCode(started);
    if (CheckPmTimer() != 0) return MAIN_TIMER_FAILED;

    uint32_t start = SysMilliseconds();
    visitedCount = 0;
    AddRootRecord(store);
    ScanNamespace();
    uint32_t elapsed = SysMilliseconds() - start;
    WriteStatistics(log, store, elapsed);
    // The commands that follow are the user's, each with its full AML time.
    KovraStartEnded();

    if (log != stdout) {
        fclose(log);
        SetRunLog(nullptr);
    }

    // The snapshot keeps the descriptions as the walk built them, before any comment.
    if (commentFile) ReadCommentFile(store, commentFile);
    if (snapshotFile) {
        int saved = SaveSnapshot(store, snapshotFile, &cause);
        if (saved != 0)
            printf("Snapshot file %s could not be saved (rc=%d): %s\n", snapshotFile, saved,
                   DosFileCauseText(cause));
    }
    return MAIN_OK;
}
