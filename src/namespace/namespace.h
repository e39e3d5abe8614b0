// Descriptions, the namespace walk, the snapshot file and the comment file.
#pragma once

#include "platform/kovra/kovra32.h"
#include "src/store/store.h"

#include <cstdint>
#include <cstdio>

// Snapshot file.
#define SNAPSHOT_RECORD_SIZE 692
#define SNAPSHOT_DAMAGED 4 // LoadSnapshot: counts or indices the file cannot hold
// SaveSnapshot's cause, when given, tells why a save failed: an errno value or
// a file cause of the system layer (DosFileCauseText).
int SaveSnapshot(NamespaceStore *store, const char *fileName, int *cause = nullptr);
int LoadSnapshot(NamespaceStore *store, const char *fileName);

// Descriptions.
struct PnpId {
    const char *id;
    const char *description;
};
extern const PnpId PnpIdTable[];
extern const int PnpIdCount; // 333

// The run-wide no-evaluation setting (/noe): descriptions read no values.
void SetNoEvaluation(bool on);
bool NoEvaluation();

int DescribeObject(NamespaceRecord *record, char *text, int limit);

// Namespace walk.
extern int32_t TypeCounters[32];
extern int32_t visitedCount;
int ScanNamespace();
ACPI_STATUS VisitObject(ACPI_HANDLE handle, uint32_t level, void *context, void **returnValue);

// The run log stream of a live start: standard output until AcpiMain opens the file.
FILE *RunLog();
void SetRunLog(FILE *stream);

// Comment file.
int ReadCommentFile(NamespaceStore *store, const char *fileName);
NamespaceRecord *FindRecord(NamespaceStore *store, const char *name, uint32_t typeCode);

// One line of the comment file: "section.key=value". Lines are read 255
// characters at a time; section and key are single words of at most 127.
#define COMMENT_LINE_SIZE 256
#define COMMENT_WORD_SIZE 128
// Gives 1 with the next qualifying line's parts, 0 at end of file.
int ReadCommentLine(FILE *file, char section[COMMENT_WORD_SIZE], char key[COMMENT_WORD_SIZE],
                    char value[COMMENT_LINE_SIZE]);
