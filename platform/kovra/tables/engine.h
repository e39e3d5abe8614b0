// Inside the tables machine: the sandbox that uACPI runs over (simulated
// physical memory holding the tables, sparse address spaces, a virtual clock,
// the log) and the lock that serialises every call into uACPI.
#pragma once

#include "platform/kovra/kovra_sim.h"
#include "platform/kovra/tables/kovra_tables.h"

#include <uacpi/status.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kovra::tables {

// uACPI is one process-wide state and not safe for concurrent use: every call
// into it, from any machine or thread, holds this lock.
std::recursive_mutex &EngineLock();

// A byte-addressed space in which unwritten bytes read as 0 and writes are
// kept. Pages are made on first write only.
class SparseSpace {
  public:
    uint8_t Get(uint64_t address) const;
    void Set(uint64_t address, uint8_t value);
    // Little-endian access of 1 to 8 bytes.
    uint64_t Read(uint64_t address, unsigned width) const;
    void Write(uint64_t address, unsigned width, uint64_t value);

    static constexpr uint64_t kPage = 4096;
    static constexpr size_t kMaxPages = 16384; // 64 MB a space

  private:
    std::unordered_map<uint64_t, std::array<uint8_t, kPage>> pages_;
};

// What the FADT tells the session, the timer and throttling.
struct FadtFacts {
    uint32_t sciInterrupt = 9;
    uint64_t pm1aEvent = 0;
    uint64_t pmTimer = 0;
    bool timer32 = false; // TMR_VAL_EXT
    uint8_t dutyOffset = 0, dutyWidth = 0;
    bool made = false; // no usable FACP was given: ours
};

// Log lines from uACPI, collapsed: a message kind (its text without numbers
// and names) shows a few times per call into uACPI, the rest are counted; a
// kind shown often (a failing method that a monitor reads every second)
// falls silent for good.
class LogCollapser {
  public:
    static constexpr int kShownPerKind = 3;
    static constexpr int kShownForGood = 24;
    // True when the line is to be shown.
    bool Admit(const std::string &line);
    // "N more ..." lines for the kinds that overflowed since the last call.
    std::vector<std::string> Overflow();

  private:
    struct Kind {
        int count = 0;
        std::string first;
    };
    std::map<std::string, Kind> kinds_; // this call's
    std::map<std::string, int> shown_;  // over the machine's life
};

struct Sandbox {
    // Physical memory: the firmware image (RSDP, XSDT, FADT, FACS, the tables)
    // at imageBase, which only uACPI's own table reads see; AML sees sparse
    // memory everywhere, as the reference interpreter's zero-filled regions.
    uint64_t imageBase = 0;
    std::vector<uint8_t> image;
    uint64_t rsdpAddress = 0;
    SparseSpace memory;

    SparseSpace io, pci, embeddedControl, cmos, gpio, barTarget;
    // Buffer-protocol spaces (SMBus, GenericSerialBus, IPMI, PRM, FixedHW):
    // the last bytes written per (space, region, command).
    std::map<std::tuple<int, uint64_t, uint64_t>, std::vector<uint8_t>> messages;

    // Mappings of memory outside the image: a copy, written back on unmap.
    struct Mirror {
        uint64_t address;
        std::vector<uint8_t> bytes;
    };
    std::unordered_map<void *, Mirror> mirrors;

    // The clock uACPI sees: real time since the machine was made plus every
    // Sleep, Stall and timed-out wait, which never wait in real time.
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    uint64_t skippedNs = 0;
    uint64_t NowNs() const;
    void Skip(uint64_t ns) { skippedNs += ns; }

    // Work uACPI hands the host (notifications, GPE methods): run when the
    // current call into uACPI has returned, never inside it.
    std::vector<std::pair<void (*)(void *), void *>> work;
    bool retiring = false; // uACPI's state is being torn down: no new work
    void RunWork();

    // Log lines: while building they go to `notes`, later to stderr.
    std::vector<std::string> *notes = nullptr;
    LogCollapser collapser;
    std::string firstError; // of the current call: it can name a status more closely
    void Log(int level, const char *text);
    // After a call into uACPI: runs deferred work and closes the log's counts.
    void Settle();
};

// The sandbox that uACPI's host functions work on (one at a time, under EngineLock).
Sandbox *Active();
void SetActive(Sandbox *sandbox);

// Lay the tables out in the sandbox's memory: RSDP, XSDT, the FADT with its
// DSDT and FACS pointers patched (or a made one), the FACS (global lock clear).
bool LayOut(const std::vector<TableImage> &tables, Sandbox &sandbox, FadtFacts &facts,
            std::vector<std::string> &notes, std::string &cause);

// Replace uACPI's SystemMemory handler with a per-access one and give every
// other address space a sparse one. Before namespace initialisation, so _REG runs.
uacpi_status InstallSpaceHandlers();

// A uACPI status as the library's AE_* code. uACPI gives one status where the
// reference interpreter has several (a division by zero is a bad encoding
// to it); the call's first error line tells them apart.
ACPI_STATUS StatusOf(uacpi_status status, const std::string &firstError = "");

} // namespace kovra::tables
