// The namespace store: one record per kept namespace object, in walk order.
#pragma once

#include "platform/kovra/kovra32.h"

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <vector>

// The first 66 bytes of one resource descriptor record, kept in a record's list.
#define RESOURCE_ENTRY_SIZE 66
struct ResourceEntry {
    uint8_t bytes[RESOURCE_ENTRY_SIZE];
};

#define ROOT_TYPE 0xFFFF

struct NamespaceStore;

struct NamespaceRecord {
    ACPI_DEVICE_INFO info;
    ACPI_HANDLE handle;
    uint32_t type;
    int32_t *children;
    int32_t childCount;
    int32_t childCapacity;
    int32_t index;
    int32_t parentIndex;
    int32_t level;
    NamespaceStore *store;
    char *description; // guarded by store->descriptionLock; see ReplaceDescription
    int32_t descriptionLength;
    char *comment;
    int32_t resourceCount;
    ResourceEntry *resources;
    int32_t resourceCapacity; // entries allocated in resources
};

struct NamespaceStore {
    NamespaceRecord *records;
    int32_t count;
    int32_t capacity;
    int32_t readOnly;
    FILE *logStream; // the evaluation log, or null
    int32_t throttlingCapable;
    std::mutex descriptionLock; // description replacement against the thermal monitor's reads
    // The latest record added at each level: AddRecord's parent without a backward scan.
    std::vector<int32_t> lastAtLevel;
    int32_t full; // the store could not grow: no record after count is stored
};

// The one store of the run.
NamespaceStore &TheStore();

// AddRecord's results.
#define RECORD_STORED 0
#define RECORD_LEFT_OUT 1  // by choice: an identification name the device's information holds
#define RECORD_NO_MEMORY 2 // the store cannot grow; it stores nothing more

// Stores one walked object as the last record. The first time the store
// cannot grow it says so on the console; from then on it stores nothing, so
// no later object hangs under a wrong parent.
int AddRecord(NamespaceStore *store, const ACPI_DEVICE_INFO *info, int level, ACPI_HANDLE handle);
// Gives 0, or 1 when the child list cannot grow (the list is unchanged).
int AppendChild(NamespaceRecord *record, int childIndex);

// How the store grows its arrays: realloc. Tests make it refuse.
extern void *(*storeReallocate)(void *block, size_t size);
int SetComment(NamespaceRecord *record, const char *text);

// Replace a record's description with a copy of text (length characters; an
// empty text releases it). Safe against CopyDescription on another thread.
void ReplaceDescription(NamespaceRecord *record, const char *text, int length);
// Copy a record's description into area (size bytes, always terminated); gives
// the characters copied. Safe against ReplaceDescription on another thread.
int CopyDescription(const NamespaceRecord *record, char *area, int size);

// The record's four-character name as a terminated text.
void RecordName(const NamespaceRecord *record, char name[5]);

// Free every record and reset the store to its start state. The program never
// calls this; tests do, between cases.
void ResetStore(NamespaceStore *store);
