// Processor clock throttling: read every processor's state into one summary,
// or set one percentage on all of them. Each call has a session of its own.
#include "platform/kovra/kovra32.h"
#include "src/diag/diag.h"
#include "src/eval/textarea.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

#define DESCRIPTION_SIZE 4096

// What a processor's stored description tells, e.g. from
// "CPU0 Type:0xc ProcId:0x1 P_BLK:0x810 P_BLKlen:0x6": id 1, block length 6.
struct ProcessorBlock {
    uint32_t processorId; // 0 when the description has no ProcId:
    bool hasLength;       // false when it has no P_BLKlen:
    unsigned long length;
};

// Hexadecimal, with or without 0x.
unsigned long HexAfter(const char *text, const char *word, bool *found) {
    const char *at = strstr(text, word);
    if (found) *found = at != nullptr;
    if (!at) return 0;
    return strtoul(at + strlen(word), nullptr, 16);
}

ProcessorBlock ParseProcessor(const NamespaceRecord &record) {
    char description[DESCRIPTION_SIZE];
    CopyDescription(&record, description, sizeof description);
    ProcessorBlock block;
    block.processorId = static_cast<uint32_t>(HexAfter(description, "ProcId:", nullptr));
    block.length = HexAfter(description, "P_BLKlen:", &block.hasLength);
    return block;
}

// Reading needs a processor block of 4 bytes, setting one of 5.
#define READ_BLOCK_LENGTH 4
#define SET_BLOCK_LENGTH 5

// Each read and each set works in a session of its own.
bool OpenThrottlingSession(SessionRecord &session) {
    ACPI_STATUS rc = OpenSession(&session);
    if (rc == AE_OK) return true;
    printf("Error open ACPI rc=%d\n", static_cast<int>(rc));
    return false;
}

} // namespace

int ReadThrottling(NamespaceStore *store, char *summary, char *minimum) {
    summary[0] = 0;
    TextArea area{summary, THROTTLING_SUMMARY_SIZE};
    SessionRecord session{};
    if (!OpenThrottlingSession(session)) return 1;
    for (int32_t i = 0; i < store->count; ++i) {
        NamespaceRecord &record = store->records[i];
        if (record.type != ACPI_TYPE_PROCESSOR) continue;
        ProcessorBlock block = ParseProcessor(record);
        char label[5];
        RecordName(&record, label);
        if (!block.hasLength || block.length < READ_BLOCK_LENGTH) {
            AppendPiece(area, " N/A");
            continue;
        }
        uint32_t percent = 0;
        uint8_t dutyWidth = 0;
        ACPI_STATUS rc = GetThrottling(&session, block.processorId, &percent, &dutyWidth);
        if (rc != AE_OK) {
            printf("%s Error get throttling rc=%d\n", label, static_cast<int>(rc));
            CloseSession(&session);
            return 1;
        }
        // The smallest step the duty width allows; a width of 3 gives 13.
        if (dutyWidth != 0)
            snprintf(minimum, THROTTLING_MINIMUM_SIZE, "Min set is %d",
                     (dutyWidth < 8 ? 100 >> dutyWidth : 0) + 1);
        if (percent != 0)
            AppendPiece(area, "%s %d%% ", label, static_cast<int>(percent));
        else
            AppendPiece(area, "%s disabled", label);
    }
    CloseSession(&session);
    return 0;
}

int ApplyThrottling(NamespaceStore *store, int percent) {
    if (percent < 0) percent = 0;
    if (percent > 100) percent = 100;
    SessionRecord session{};
    if (!OpenThrottlingSession(session)) return 1;
    for (int32_t i = 0; i < store->count; ++i) {
        NamespaceRecord &record = store->records[i];
        if (record.type != ACPI_TYPE_PROCESSOR) continue;
        ProcessorBlock block = ParseProcessor(record);
        if (!block.hasLength || block.length < SET_BLOCK_LENGTH) continue;
        // A set always follows a read of the same processor.
        uint32_t current = 0;
        uint8_t dutyWidth = 0;
        GetThrottling(&session, block.processorId, &current, &dutyWidth);
        SetThrottling(&session, block.processorId, static_cast<uint32_t>(percent));
    }
    CloseSession(&session);
    return 0;
}
