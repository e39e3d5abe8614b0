// The firmware image the tables machine lays out for uACPI, and what its
// FADT tells the driver side.
#pragma once

#include "platform/kovra/tables/kovra_tables.h"
#include "platform/kovra/tables/sandbox.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kovra::tables {

// What the FADT tells the session, the timer and throttling.
struct FadtFacts {
    uint32_t sciInterrupt = 9;
    uint64_t pm1aEvent = 0;
    uint64_t pmTimer = 0;
    uint8_t pmTimerSpace = 1; // the address space of X_PM_TMR_BLK when it is used, else I/O
    bool timer32 = false;     // TMR_VAL_EXT
    uint8_t dutyOffset = 0, dutyWidth = 0;
    bool made = false; // no usable FACP was given: ours
};

// What the machine reads of a FADT at least kFadtRev1Length long.
constexpr size_t kFadtRev1Length = 116;
void ReadFacts(const std::vector<uint8_t> &fadt, FadtFacts &facts);

// Lay the tables out in the sandbox's memory: RSDP, XSDT, the FADT with its
// DSDT and FACS pointers patched (or a made one), the FACS (global lock clear).
bool LayOut(const std::vector<TableImage> &tables, Sandbox &sandbox, FadtFacts &facts,
            std::vector<std::string> &notes, std::string &cause);

} // namespace kovra::tables
