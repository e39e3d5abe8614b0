// The sandbox uACPI runs over: simulated physical memory holding the tables,
// sparse address spaces, a virtual clock, deferred work and the log.
#pragma once

#include "platform/kovra/tables/budget.h"
#include "platform/kovra/tables/log.h"

#include <uacpi/status.h>
#include <uacpi/types.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kovra {
class LiveSources;
}

namespace kovra::tables {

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

struct Sandbox {
    // Physical memory: the firmware image (RSDP, XSDT, FADT, FACS, the tables)
    // at imageBase, which only uACPI's own table reads see; AML sees sparse
    // memory everywhere, as the reference interpreter's zero-filled regions.
    uint64_t imageBase = 0;
    std::vector<uint8_t> image;
    uint64_t rsdpAddress = 0;
    SparseSpace memory;

    SparseSpace io, pci, embeddedControl, cmos, gpio, barTarget;
    // This computer's hardware behind memory, I/O and the embedded
    // controller, read-only (live_sources.h); null: all simulated.
    std::shared_ptr<LiveSources> live;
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
    // At most maxWork wait at once: a notification storm fails beyond it.
    size_t maxWork = 65536;
    std::deque<std::pair<void (*)(void *), void *>> work;
    bool workFull = false; // said so once
    // Notifications queued and not yet delivered: one of the same object and
    // value is not queued again.
    std::set<std::pair<const void *, uint64_t>> pendingNotifications;
    bool retiring = false; // uACPI's state is being torn down: no new work, no AML
    void RunWork();

    AmlBudget budget;
    bool memoryFull = false; // the interpreter's memory ran out once: said so

    // Log lines: while building they go to `notes`, later to the console,
    // naming the object being evaluated; a line said once is not said again.
    std::vector<std::string> *notes = nullptr;
    // Hears every trace line as uACPI wrote it, while set (the load sets the
    // log's level to trace for it).
    std::function<void(const char *)> traced;
    LogCollapser collapser;
    uacpi_namespace_node *evaluating = nullptr;
    std::set<std::string> said;
    static constexpr size_t kMaxSaid = 4096;
    std::string firstError; // of the current call: it can name a status more closely
    void Log(int level, const char *text);
    // A line of our own about the interpreter, collapsed as the log's or not.
    void Say(const std::string &line, bool collapsed);
    // After a call into uACPI: runs deferred work and closes the log's counts.
    void Settle();
};

// What uACPI holds in all, and the most it may (0: a quarter of this
// computer's memory, at most 1 GB); beyond it allocations fail.
uint64_t AmlMemoryHeld();
void SetAmlMemoryLimit(uint64_t bytes);

// Replace uACPI's SystemMemory handler with a per-access one and give every
// other address space a sparse one. Before namespace initialisation, so _REG runs.
uacpi_status InstallSpaceHandlers();

// A node's absolute path as text to show, or "" where uACPI cannot make one.
std::string NodePath(uacpi_namespace_node *node);

// The text of a String object (an AML name path included), up to its first 0.
std::string StringText(uacpi_object *object);

} // namespace kovra::tables
