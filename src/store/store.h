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
    void *containerRecord; // the main window's record for this entry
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
};

// The one store of the run.
NamespaceStore &TheStore();

int AddRecord(NamespaceStore *store, const ACPI_DEVICE_INFO *info, int level, ACPI_HANDLE handle);
int AppendChild(NamespaceRecord *record, int childIndex);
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
