// Opening this computer's hardware read-only and reading it at the moment
// AML does (see live_sources.h).
#include "platform/kovra/tables/live_sources.h"

#include "platform/kovra/byte_order.h"
#include "platform/kovra/tables/layout.h"
#include "platform/kovra/tables/sandbox.h"
#include "platform/kovra/tables/table_reading.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kovra::tables {

namespace {

// Opens up to three hardware sources read-only and overlays their bytes on sandbox reads at the
// moment of the access. OpenLiveSources runs the three openers in turn; each success adds a
// LiveRange and a name to `on`, each failure adds a reason to `off`. Afterwards ReadThrough and
// WriteThrough route accesses to LiveSources, where a read takes device bytes except those marked
// as written, and a write only sets marks. The ranges are filled before the object is handed out;
// from then on `lock_` guards their `alive` and `written` state and the timer's. A range whose
// read fails is left to the sandbox from then on.
constexpr uint64_t kMaxLiveRange = 256ull << 20; // firmware ranges are a few MiB
constexpr uint8_t kSystemIo = 1;

std::string Span(uint64_t first, uint64_t last) {
    char text[48];
    std::snprintf(text, sizeof text, "0x%llx-0x%llx", static_cast<unsigned long long>(first),
                  static_cast<unsigned long long>(last));
    return text;
}

std::string LowHex(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
    return text;
}

// Why a source cannot be opened, in the technician's terms.
std::string WhyNot(int error) {
    if (error == EACCES || error == EPERM) return "permission denied, root is needed";
    return ErrorText(error);
}

void Say(std::vector<std::string> *notes, const std::string &line) {
    if (notes != nullptr) {
        notes->push_back(line);
    } else {
        std::printf("Orbisk: %s\n", line.c_str());
        std::fflush(stdout);
    }
}

// One source file, read-only; -1 with `why` set.
int OpenSource(LiveSources &live, const std::string &path, std::string &why, int *error = nullptr) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        // The code is handed out as well as the text because OpenEmbeddedController must tell
        // ENOENT from other failures.
        if (error != nullptr) *error = errno;
        why = WhyNot(errno);
        return -1;
    }
    // The LiveSources owns the descriptor from here on, even if a later probe fails and no range
    // ever uses it.
    live.fds.push_back(fd);
    return fd;
}

// A first read shows that the kernel lets us read the range at all.
bool Probe(int fd, uint64_t address, unsigned width, std::string &why) {
    uint8_t bytes[8];
    // The address serves directly as the file offset, and pread leaves the file position alone, so
    // several ranges can share one descriptor.
    ssize_t got = pread(fd, bytes, width, static_cast<off_t>(address));
    if (got == static_cast<ssize_t>(width)) return true;
    why = got < 0
              ? WhyNot(errno)
              : "a read gave " + std::to_string(got) + " of " + std::to_string(width) + " bytes";
    return false;
}

void AddRange(LiveSources &live, LiveSpace space, uint64_t first, uint64_t last, int fd,
              std::string name) {
    LiveRange range;
    range.space = space;
    range.first = first;
    range.last = last;
    range.fd = fd;
    range.name = std::move(name);
    // One flag per byte, so the caller must pass first <= last and a bounded range: the embedded
    // controller's 0 to 0xFF takes 256 flags.
    range.written.assign(last - first + 1, false);
    live.ranges.push_back(std::move(range));
}

void OpenEmbeddedController(LiveSources &live, std::vector<std::string> &on,
                            std::vector<std::string> &off) {
    const std::string name = "embedded controller ec0";
    std::string why;
    int error = 0;
    int fd = OpenSource(live, SystemPath("/sys/kernel/debug/ec/ec0/io"), why, &error);
    // Only a missing file needs the closer look below; for any other error the text from
    // OpenSource already says why.
    if (fd < 0 && error == ENOENT) {
        struct stat info {};
        // An empty /sys/kernel/debug is the mount point of a debugfs not mounted.
        std::error_code ignored;
        // is_empty runs before `ignored` is read, so a directory that cannot be examined counts as
        // debugfs not mounted.
        bool debugfs =
            !std::filesystem::is_empty(SystemPath("/sys/kernel/debug"), ignored) && !ignored;
        // This stat has to come after the is_empty check, because the next branch reads errno and
        // must see the result of this call.
        if (stat(SystemPath("/sys/kernel/debug/ec").c_str(), &info) == 0)
            why = "no ec0 in /sys/kernel/debug/ec";
        else if (errno == EACCES)
            why = "permission denied, root is needed";
        else
            why = debugfs ? "module ec_sys not loaded" : "debugfs not mounted";
    }
    // The open can succeed where a read does not, so register 0 is read once before the range is
    // announced. Either step leaves its reason in `why`.
    if (fd >= 0 && Probe(fd, 0, 1, why)) {
        AddRange(live, LiveSpace::kEmbeddedControl, 0, 0xFF, fd, name);
        on.push_back(name);
    } else {
        off.push_back("embedded controller (" + why + ")");
    }
}

struct NamedRange {
    uint64_t first, last;
    std::string kind;
};

// "ACPI Non-volatile Storage" and "ACPI Tables" at any depth of /proc/iomem.
bool FirmwareRanges(std::vector<NamedRange> &found, std::string &why) {
    std::ifstream iomem(SystemPath("/proc/iomem"));
    if (!iomem) {
        why = "/proc/iomem: " + WhyNot(errno);
        return false;
    }
    std::string line;
    bool hidden = false;
    while (std::getline(iomem, line)) {
        // In "  1000-1fff : ACPI Tables" the label starts three characters after the match.
        // Indentation of nested entries sits before the address, where the leading blank in the
        // sscanf format skips it.
        size_t colon = line.find(" : ");
        if (colon == std::string::npos) continue;
        std::string label = line.substr(colon + 3);
        const char *kind = label == "ACPI Non-volatile Storage" ? "ACPI NVS"
                           : label == "ACPI Tables"             ? "ACPI Tables"
                                                                : nullptr;
        if (kind == nullptr) continue;
        unsigned long long first = 0, last = 0;
        // Dropping reversed ranges here keeps the size computed in AddRange from wrapping.
        if (std::sscanf(line.c_str(), " %llx-%llx", &first, &last) != 2 || last < first) continue;
        if (first == 0 && last == 0) {
            hidden = true; // the kernel shows addresses to root only
            continue;
        }
        found.push_back({first, last, kind});
    }
    // Hidden addresses are reported only if no usable range was found at all.
    if (found.empty())
        why = hidden ? "/proc/iomem hides its addresses, root is needed"
                     : "no ACPI Non-volatile Storage or ACPI Tables range in /proc/iomem";
    return !found.empty();
}

void OpenFirmwareMemory(LiveSources &live, std::vector<std::string> &on,
                        std::vector<std::string> &off) {
    std::vector<NamedRange> found;
    std::string why;
    if (!FirmwareRanges(found, why)) {
        off.push_back("firmware memory (" + why + ")");
        return;
    }
    int fd = OpenSource(live, SystemPath("/dev/mem"), why);
    if (fd < 0) {
        off.push_back("firmware memory (/dev/mem: " + why + ")");
        return;
    }
    // All ranges share the one descriptor, and a range that is refused does not stop the ones
    // after it.
    for (const NamedRange &range : found) {
        std::string name = range.kind + " " + Span(range.first, range.last);
        // The difference is one less than the length, so exactly 256 MiB (difference 0x0FFFFFFF)
        // passes and one byte more is refused. This also bounds the flags AddRange allocates.
        if (range.last - range.first >= kMaxLiveRange)
            off.push_back(name + " (larger than " + std::to_string(kMaxLiveRange >> 20) + " MiB)");
        else if (!Probe(fd, range.first, 1, why))
            off.push_back(name + " (/dev/mem: " + why + ")");
        else {
            AddRange(live, LiveSpace::kMemory, range.first, range.last, fd, name);
            on.push_back(name);
        }
    }
}

// The FADT's PM timer block when it is in I/O space.
void OpenPmTimer(const std::vector<TableImage> &tables, LiveSources &live,
                 std::vector<std::string> &on, std::vector<std::string> &off) {
    const std::vector<uint8_t> *fadt = nullptr;
    // The loop does not stop at a match, so with several FACP tables the last one is used.
    for (const TableImage &table : tables)
        if (std::memcmp(table.signature, "FACP", 4) == 0) fadt = &table.bytes;
    // ReadFacts needs at least kFadtRev1Length bytes, so the length is settled before it is
    // called.
    if (fadt == nullptr || fadt->size() < kFadtRev1Length) {
        off.push_back("PM timer (no FADT)");
        return;
    }
    FadtFacts facts;
    ReadFacts(*fadt, facts);
    if (facts.pmTimerSpace != kSystemIo) {
        off.push_back("PM timer (not in I/O space)");
        return;
    }
    uint64_t port = facts.pmTimer;
    // The timer is read as four bytes, and 0xFFFC is the last port from which such a read still
    // ends within 0xFFFF.
    if (port == 0 || port > 0xFFFC) {
        off.push_back(port == 0 ? "PM timer (the FADT names none)"
                                : "PM timer (port " + LowHex(port) + " is out of range)");
        return;
    }
    std::string why;
    int fd = OpenSource(live, SystemPath("/dev/port"), why);
    // The probe has the same width as the reads in TimerTotal, and the short circuit keeps it from
    // running on a descriptor of -1.
    if (fd < 0 || !Probe(fd, port, 4, why)) {
        off.push_back("PM timer (/dev/port: " + why + ")");
        return;
    }
    // The counter is 32 or 24 bits wide; TimerTotal uses the mask both to drop unused high bits
    // and to compute differences across a wrap.
    live.timerMask = facts.timer32 ? 0xFFFFFFFFull : 0xFFFFFFull;
    // Taken before AddRange, the current size is the index the new range is about to get.
    live.timerRange = static_cast<int>(live.ranges.size());
    std::string name = "PM timer at I/O " + LowHex(port);
    AddRange(live, LiveSpace::kIo, port, port + 3, fd, name);
    on.push_back(name);
}

std::string Joined(const std::vector<std::string> &items) {
    std::string text;
    for (const std::string &item : items)
        text += (text.empty() ? "" : ", ") + item;
    return text;
}

} // namespace

uint64_t ReadThrough(Sandbox &box, LiveSpace space, const SparseSpace &kept, uint64_t address,
                     unsigned width) {
    if (box.live == nullptr || space == LiveSpace::kNone) return kept.Read(address, width);
    return box.live->Read(space, address, width, kept, box.notes);
}

// The sandbox gets the value before the bytes are marked, because a marked byte is read back from
// there. This happens with or without a live source.
void WriteThrough(Sandbox &box, LiveSpace space, SparseSpace &kept, uint64_t address,
                  unsigned width, uint64_t value) {
    kept.Write(address, width, value);
    if (box.live != nullptr && space != LiveSpace::kNone)
        box.live->Wrote(space, address, width, box.notes);
}

} // namespace kovra::tables

namespace kovra {

using namespace tables;

// Puts the directory from ORBISK_LIVE_ROOT in front of an absolute path, so that all sources can
// be taken from another tree. With "/tmp/x//", "/proc/iomem" becomes "/tmp/x/proc/iomem"; unset,
// empty or "/" leaves the path as it is. No separator is added, so `path` must begin with a slash.
std::string SystemPath(const std::string &path) {
    const char *root = std::getenv("ORBISK_LIVE_ROOT");
    if (root == nullptr || root[0] == '\0') return path;
    std::string base = root;
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    return base == "/" ? path : base + path;
}

// Descriptors are closed from `fds`, not from the ranges: the firmware ranges share one, which
// would otherwise be closed several times.
LiveSources::~LiveSources() {
    for (int fd : fds)
        close(fd);
}

// The caller holds `lock_`, since a failure changes `alive`, and `bytes` must have room for
// `width` bytes. A short read counts as a failure, so partial data never reaches the caller as a
// success.
bool LiveSources::Fetch(LiveRange &range, uint64_t address, unsigned width, uint8_t *bytes,
                        std::vector<std::string> *notes) {
    ssize_t got = pread(range.fd, bytes, width, static_cast<off_t>(address));
    if (got == static_cast<ssize_t>(width)) return true;
    range.alive = false;
    std::string what =
        got < 0 ? "failed: " + ErrorText(errno)
                : "gave " + std::to_string(got) + " of " + std::to_string(width) + " bytes";
    Say(notes, "live " + range.name + ": a read at " + LowHex(address) + " " + what +
                   "; simulated from now on");
    return false;
}

uint64_t LiveSources::Read(LiveSpace space, uint64_t address, unsigned width,
                           const SparseSpace &kept, std::vector<std::string> *notes) {
    // The sandbox's value is the base for everything below: it is returned whole when no live
    // range fits or the read fails, and it supplies the bytes AML has written.
    uint64_t value = kept.Read(address, width);
    // Eight bytes are what `bytes` holds and what a 64-bit value can be shifted by.
    width = width > 8 ? 8 : width;
    std::lock_guard<std::mutex> guard(lock_);
    for (LiveRange &range : ranges) {
        // An access that only partly overlaps a range is left to the sandbox entirely. The last
        // test catches an end that wraps: two bytes at the highest 64-bit address would end at 0.
        if (range.space != space || !range.alive || address < range.first ||
            address + width - 1 > range.last || address + width - 1 < address)
            continue;
        uint8_t bytes[8];
        if (!Fetch(range, address, width, bytes, notes)) return value;
        for (unsigned i = 0; i < width; i++) {
            // Bytes merge in little-endian order. With 0x11223344 in the sandbox, 0xAABBCCDD on
            // the device and byte 1 written by AML, the result is 0xAABB33DD.
            if (range.written[address - range.first + i]) continue;
            value &= ~(0xFFull << (8 * i));
            value |= static_cast<uint64_t>(bytes[i]) << (8 * i);
        }
        return value;
    }
    return value;
}

void LiveSources::Wrote(LiveSpace space, uint64_t address, unsigned width,
                        std::vector<std::string> *notes) {
    std::lock_guard<std::mutex> guard(lock_);
    for (LiveRange &range : ranges) {
        if (range.space != space) continue;
        bool hit = false;
        for (unsigned i = 0; i < width && i < 8; i++) {
            // Unlike a read, a write that overlaps partly still counts: four bytes at register
            // 0xFE mark 0xFE and 0xFF and skip the two beyond the range.
            uint64_t at = address + i;
            if (at < range.first || at > range.last) continue;
            range.written[at - range.first] = true;
            hit = true;
        }
        // The flag belongs to the whole object, so the message comes once, not once per range.
        if (hit && !saidWrite_) {
            saidWrite_ = true;
            Say(notes, "AML wrote to the live " + range.name + " at " + LowHex(address) +
                           "; nothing reaches the hardware: written bytes stay in the sandbox "
                           "and read back from there");
        }
    }
}

bool LiveSources::TimerTotal(uint64_t &total) {
    std::lock_guard<std::mutex> guard(lock_);
    if (timerRange < 0 || !ranges[timerRange].alive) return false;
    LiveRange &range = ranges[timerRange];
    uint8_t bytes[4];
    if (!Fetch(range, range.first, 4, bytes, nullptr)) return false;
    uint64_t now = GetLe32(bytes) & timerMask;
    // The first call sets the total to the counter's reading; later calls add only the ticks since
    // the previous one. In 24 bits, going from 0xFFFFF0 to 0x10 adds 0x20. Calls must therefore
    // come less than one full wrap apart, about 4.7 seconds for 24 bits at the ACPI rate of
    // 3.579545 MHz.
    if (!timerStarted_) {
        timerStarted_ = true;
        timerTotal_ = now;
    } else {
        timerTotal_ += (now - timerLast_) & timerMask; // a wrap counts once per call
    }
    timerLast_ = now;
    total = timerTotal_;
    return true;
}

// The result is never null: with no source at all it is an object without ranges, whose reads all
// fall back to the sandbox. `line` receives the same text as `summary`, for example "live:
// embedded controller ec0; not live: PM timer (no FADT); everything else is simulated".
std::shared_ptr<LiveSources> OpenLiveSources(const std::vector<TableImage> &tables,
                                             std::string &line) {
    auto live = std::make_shared<LiveSources>();
    std::vector<std::string> on, off;
    OpenEmbeddedController(*live, on, off);
    OpenFirmwareMemory(*live, on, off);
    OpenPmTimer(tables, *live, on, off);
    line = "live: " + (on.empty() ? std::string("nothing") : Joined(on));
    if (!off.empty()) line += "; not live: " + Joined(off);
    line += on.empty() ? "; everything is simulated" : "; everything else is simulated";
    live->summary = line;
    return live;
}

} // namespace kovra
