// ACPI tables made byte by byte for the tests that read or load them.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

// A table: its header (revision 2, OEM ID "ORBISK", a right checksum), then `body`.
inline std::vector<uint8_t> TableOf(const char *signature, const char *oemTableId,
                                    const std::vector<uint8_t> &body) {
    std::vector<uint8_t> table(36, 0);
    table.reserve(36 + body.size());
    table.insert(table.end(), body.begin(), body.end());
    memcpy(&table[0], signature, 4);
    table[8] = 2;
    memcpy(&table[10], "ORBISK", 6);
    memcpy(&table[16], oemTableId, strnlen(oemTableId, 8));
    uint32_t length = static_cast<uint32_t>(table.size());
    memcpy(&table[4], &length, 4);
    uint8_t sum = 0;
    for (uint8_t byte : table)
        sum = static_cast<uint8_t>(sum + byte);
    table[9] = static_cast<uint8_t>(-sum);
    return table;
}
