// This computer's hardware, read-only, behind three of the sandbox's spaces:
// the embedded controller, the firmware's memory ranges and the PM timer.
// Every source is opened read-only and nothing is ever written to one: a
// byte AML writes is kept in the sandbox and read back from there.
#pragma once

#include "platform/kovra/tables/kovra_tables.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace kovra::tables {

class SparseSpace;
struct Sandbox;

enum class LiveSpace { kNone, kEmbeddedControl, kMemory, kIo };

// A stretch of one space that a source answers for; a file offset is the
// address itself (EC register, physical address, I/O port).
struct LiveRange {
    LiveSpace space = LiveSpace::kNone;
    uint64_t first = 0, last = 0;
    int fd = -1;
    std::string name; // "embedded controller ec0", "ACPI NVS 0x...-0x..."
    bool alive = true;
    std::vector<bool> written; // by AML: read back from the sandbox
};

} // namespace kovra::tables

namespace kovra {

class LiveSources {
  public:
    ~LiveSources();

    // `width` bytes at `address`: the source's where a live range holds the
    // whole access, AML has not written the byte and the read works; else
    // the sandbox's. A failed read makes the range simulated, with one line.
    uint64_t Read(tables::LiveSpace space, uint64_t address, unsigned width,
                  const tables::SparseSpace &kept, std::vector<std::string> *notes);
    // AML wrote these bytes: from now on they read back from the sandbox.
    void Wrote(tables::LiveSpace space, uint64_t address, unsigned width,
               std::vector<std::string> *notes);
    // Ticks of the real PM timer since it was first read here, its wraps
    // counted; false when the timer is not live.
    bool TimerTotal(uint64_t &total);

    std::vector<tables::LiveRange> ranges;
    std::vector<int> fds;
    int timerRange = -1; // index into ranges
    uint64_t timerMask = 0xFFFFFF;
    std::string summary;

  private:
    bool Fetch(tables::LiveRange &range, uint64_t address, unsigned width, uint8_t *bytes,
               std::vector<std::string> *notes);
    std::mutex lock_;
    bool saidWrite_ = false;
    bool timerStarted_ = false;
    uint64_t timerLast_ = 0, timerTotal_ = 0;
};

} // namespace kovra

namespace kovra::tables {

// Reads and writes of a sandbox space, through its live source if any.
uint64_t ReadThrough(Sandbox &box, LiveSpace space, const SparseSpace &kept, uint64_t address,
                     unsigned width);
void WriteThrough(Sandbox &box, LiveSpace space, SparseSpace &kept, uint64_t address,
                  unsigned width, uint64_t value);

} // namespace kovra::tables
