/*
 * Keeps the walked namespace objects in one growing array and links them into a tree by index,
 * since growth may move the records. AddRecord finds a new object's parent from the last record
 * seen one level up, and AppendChild enters it in that parent's list. The first refused allocation
 * in AddRecord marks the store full, and it then takes nothing until ResetStore. Descriptions are
 * replaced and copied under the store's lock; adding records and setting comments take no lock.
 */
#include "src/store/store.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

// The braces zero the plain fields; AddRecord depends on a null array and zero counts to make its
// first allocation.
NamespaceStore &TheStore() {
    static NamespaceStore store{};
    return store;
}

void *(*storeReallocate)(void *block, size_t size) = realloc;

namespace {

// Prints on the first refusal and stays quiet after that. It gives the result code, so AddRecord
// can return it directly.
int StoreIsFull(NamespaceStore *store) {
    if (!store->full) {
        store->full = 1;
        printf("Out of memory: namespace records past %d are not stored\n", store->count);
        fflush(stdout);
    }
    return RECORD_NO_MEMORY;
}

} // namespace

int AddRecord(NamespaceStore *store, const ACPI_DEVICE_INFO *info, int level, ACPI_HANDLE handle) {
    if (store->full) return RECORD_NO_MEMORY;
    // Make room: 256 at first, then 256 more each time.
    if (store->count >= store->capacity) {
        int32_t newCapacity = store->records ? store->count + 256 : 256;
        // Growth may move the array, so a NamespaceRecord pointer taken before this call must not
        // be used after it; an index stays good.
        auto *grown = static_cast<NamespaceRecord *>(storeReallocate(
            static_cast<void *>(store->records), sizeof(NamespaceRecord) * newCapacity));
        // A refused realloc leaves the old block alone, so the records stored so far remain
        // usable.
        if (!grown) return StoreIsFull(store);
        // realloc leaves the added bytes undefined. Zeroing them gives new records null pointers,
        // which AppendChild, SetComment and ResetStore test or free.
        memset(static_cast<void *>(grown + store->capacity), 0,
               sizeof(NamespaceRecord) * (newCapacity - store->capacity));
        store->records = grown;
        store->capacity = newCapacity;
    }

    // The walk reports these names under devices; they are read through the
    // device's information block instead. Devices are never filtered.
    if (info->Type != ACPI_TYPE_DEVICE) {
        // Compared as four raw bytes, because the name in info carries no terminator.
        static const char *const filtered[] = {"_HID", "_UID", "_CID", "_ADR"};
        for (const char *name : filtered)
            if (memcmp(info->Name, name, 4) == 0) return RECORD_LEFT_OUT;
    }

    // Depth first, parents first: the nearest earlier record one level up is the
    // parent. lastAtLevel remembers it per level, so a wide scope costs no
    // backward scan; levels too deep for the table are scanned for.
    const int trackedLevels = 4096;
    // With levels 0, 1, 2, 1, 2 the fourth record gets parent 0 and the fifth gets parent 3,
    // because the fourth has replaced record 1 at level 1. Entries left from deeper levels do no
    // harm: a depth-first walk passes through a new parent before its children.
    int32_t parent = -1;
    if (store->count > 0 && level >= 1) {
        if (level - 1 < trackedLevels) {
            if (level - 1 < static_cast<int>(store->lastAtLevel.size()))
                parent = store->lastAtLevel[level - 1];
        } else {
            for (int32_t i = store->count - 1; i >= 0 && parent < 0; --i)
                if (store->records[i].level == level - 1) parent = i;
        }
    }

    // Everything that can fail comes first, so a refusal leaves the store as it was.
    if (level >= 0 && level < trackedLevels &&
        level >= static_cast<int>(store->lastAtLevel.size())) {
        try {
            // Levels skipped on the way get -1, so an object below such a level has no parent.
            store->lastAtLevel.resize(level + 1, -1);
        } catch (const std::bad_alloc &) {
            return StoreIsFull(store);
        }
    }
    // count is the index the new record is about to take, so the child entry is right before the
    // record is filled in.
    if (parent >= 0 && AppendChild(&store->records[parent], store->count) != 0)
        return StoreIsFull(store);

    NamespaceRecord *record = &store->records[store->count];
    memcpy(&record->info, info, sizeof(ACPI_DEVICE_INFO));
    record->childCount = 0;
    record->level = level;
    record->index = store->count;
    record->type = info->Type;
    record->handle = handle;
    // Without a parent this is 0, so parentIndex alone does not tell a parentless record from a
    // child of record 0.
    record->parentIndex = parent >= 0 ? parent : 0;
    if (level >= 0 && level < trackedLevels) store->lastAtLevel[level] = store->count;

    record->store = store;
    store->count++;
    return RECORD_STORED;
}

// Room grows in steps of 128: the first child allocates 128 entries, the 129th makes it 256. The
// new pointer and capacity are set only after the allocation succeeds.
int AppendChild(NamespaceRecord *record, int childIndex) {
    if (record->childCount >= record->childCapacity) {
        int32_t newCapacity;
        if (!record->children)
            newCapacity = record->childCount > 128 ? record->childCount + 2 : 128;
        else
            newCapacity = record->childCount + 128;
        auto *grown = static_cast<int32_t *>(
            storeReallocate(record->children, sizeof(int32_t) * newCapacity));
        if (!grown) return 1;
        memset(grown + record->childCapacity, 0,
               sizeof(int32_t) * (newCapacity - record->childCapacity));
        record->children = grown;
        record->childCapacity = newCapacity;
    }
    record->children[record->childCount++] = childIndex;
    return 0;
}

int SetComment(NamespaceRecord *record, const char *text) {
    size_t length = strlen(text);
    if (!record->comment) {
        record->comment = strdup(text);
        return 0;
    }
    // text must not point into the record's current comment, since realloc may release that block
    // before the copy. If growth fails, the old comment stays.
    char *grown = static_cast<char *>(realloc(record->comment, length + 4));
    if (!grown) return 0;
    memcpy(grown, text, length + 1);
    record->comment = grown;
    return 0;
}

// The copy is made before the lock and the old text freed after it, so a reader waits only for the
// swap. The record must belong to a store, whose lock is used. If the copy cannot be allocated,
// the record ends up with no description and length 0.
void ReplaceDescription(NamespaceRecord *record, const char *text, int length) {
    char *copy = nullptr;
    if (length > 0) {
        copy = static_cast<char *>(malloc(length + 1));
        if (copy) {
            memcpy(copy, text, length);
            copy[length] = 0;
        } else {
            length = 0;
        }
    } else {
        length = 0;
    }
    char *old;
    {
        std::lock_guard<std::mutex> guard(record->store->descriptionLock);
        old = record->description;
        record->description = copy;
        record->descriptionLength = length;
    }
    free(old);
}

int CopyDescription(const NamespaceRecord *record, char *area, int size) {
    if (size <= 0) return 0;
    // A record outside a store has no lock to take, so the guard then stays empty.
    std::unique_lock<std::mutex> guard;
    if (record->store) guard = std::unique_lock<std::mutex>(record->store->descriptionLock);
    area[0] = 0;
    if (!record->description) return 0;
    // Leaves a byte for the terminator: 20 characters into an area of 8 copy 7.
    int n = record->descriptionLength < size - 1 ? record->descriptionLength : size - 1;
    memcpy(area, record->description, n);
    area[n] = 0;
    return n;
}

void RecordName(const NamespaceRecord *record, char name[5]) {
    memcpy(name, record->info.Name, 4);
    name[4] = 0;
}

// Takes no lock, so no other thread may be using descriptions meanwhile. Each record's own blocks
// are freed before the array that points to them.
void ResetStore(NamespaceStore *store) {
    for (int32_t i = 0; i < store->count; ++i) {
        NamespaceRecord &r = store->records[i];
        free(r.children);
        free(r.description);
        free(r.comment);
        free(r.resources);
    }
    free(static_cast<void *>(store->records));
    if (store->logStream) fclose(store->logStream);
    store->records = nullptr;
    store->count = store->capacity = 0;
    store->readOnly = 0;
    store->logStream = nullptr;
    store->throttlingCapable = 0;
    // Left in place, these indexes would give the next walk's objects parents from the old one.
    store->lastAtLevel.clear();
    store->full = 0;
}
