// The host side uACPI calls (uacpi_kernel_*), over the owner's sandbox:
// tables in simulated physical memory, sparse I/O and PCI configuration
// space, a virtual clock, binary semaphores for its mutexes, and its log.
// Nothing here reaches hardware.
#include "platform/kovra/tables/live_sources.h"
#include "platform/kovra/tables/uacpi_owner.h"

#include <uacpi/kernel_api.h>
#include <uacpi/log.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include <unistd.h>

namespace kovra::tables {

namespace {

// A mutex or an event as uACPI sees it. A semaphore, not a std::mutex: uACPI's
// reader-writer lock releases from another thread than the one that took it.
// Every call into uACPI is serialised, so while a caller waits nobody else
// can give a taken one back: a wait does not wait at all, it counts its
// whole timeout on the virtual clock and gives up.
// The count is taken and given without a lock; only a spinlock is waited
// for, on the lock and condition beside it.
struct Semaphore {
    std::atomic<uint64_t> count{0};
    std::mutex lock;
    std::condition_variable changed;
};

constexpr uint16_t kForever = 0xFFFF;

bool TryTake(Semaphore &semaphore) {
    uint64_t count = semaphore.count.load(std::memory_order_relaxed);
    while (count != 0)
        if (semaphore.count.compare_exchange_weak(count, count - 1, std::memory_order_acquire,
                                                  std::memory_order_relaxed))
            return true;
    return false;
}

bool Take(Semaphore &semaphore, uint16_t timeoutMs) {
    if (TryTake(semaphore)) return true;
    // A wait "forever" that cannot end counts as a tenth of a call's budget.
    if (Uacpi().Active() != nullptr && timeoutMs != 0)
        Box().Skip(timeoutMs == kForever ? AmlBudget::kCallNs / 10 : timeoutMs * 1000000ull);
    return false;
}

void Give(Semaphore &semaphore, bool binary) {
    if (binary)
        semaphore.count.store(1, std::memory_order_release);
    else
        semaphore.count.fetch_add(1, std::memory_order_release);
}

Semaphore *MakeSemaphore(uint64_t count) {
    auto *semaphore = new Semaphore;
    semaphore->count = count;
    return semaphore;
}

// PCI functions: segment, bus, device and function in one key.
struct PciFunction {
    uint64_t base;
};

struct IoRange {
    uint64_t base;
};

// Bounds on what AML can make the sandbox hold: one mapping's copy, how
// many copies there are at once, one allocation.
constexpr uacpi_size kMaxMirror = 16u << 20;
constexpr uacpi_size kMaxAllocation = 64u << 20;
constexpr size_t kMaxMirrors = 4096;

// What the interpreter holds in all, for every machine: each block carries
// its size in front of it.
std::atomic<uint64_t> held{0};
constexpr size_t kHeader = alignof(std::max_align_t);

// A quarter of this computer's memory, at most 1 GB.
uint64_t DefaultHeldLimit() {
    long pages = sysconf(_SC_PHYS_PAGES);
    long pageSize = sysconf(_SC_PAGESIZE);
    uint64_t share = pages > 0 && pageSize > 0
                         ? static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize) / 4
                         : 1ull << 30;
    return std::min<uint64_t>(share, 1ull << 30);
}
std::atomic<uint64_t> heldLimit{DefaultHeldLimit()};

uint64_t PciAddress(void *device, uacpi_size offset) {
    return static_cast<PciFunction *>(device)->base + (offset & 0xFFF);
}

} // namespace

uint64_t AmlMemoryHeld() {
    return held.load();
}

void SetAmlMemoryLimit(uint64_t bytes) {
    heldLimit = bytes == 0 ? DefaultHeldLimit() : bytes;
}

} // namespace kovra::tables

using namespace kovra::tables;

extern "C" {

uacpi_status uacpi_kernel_get_rsdp(uacpi_phys_addr *out) {
    if (Uacpi().Active() == nullptr) return UACPI_STATUS_NOT_FOUND;
    *out = Box().rsdpAddress;
    return UACPI_STATUS_OK;
}

// The image itself when the range lies inside it (uACPI runs the tables from
// there); otherwise a copy of sparse memory, written back on unmap.
void *uacpi_kernel_map(uacpi_phys_addr address, uacpi_size length) {
    Sandbox &box = Box();
    if (address >= box.imageBase && length <= box.image.size() &&
        address - box.imageBase <= box.image.size() - length)
        return box.image.data() + (address - box.imageBase);
    if (length > kMaxMirror) return nullptr; // a Load from a 4 GB region
    if (box.mirrors.size() >= kMaxMirrors) return nullptr;
    Sandbox::Mirror mirror{address, std::vector<uint8_t>(std::max<uacpi_size>(length, 1))};
    for (uacpi_size i = 0; i < length; i++)
        mirror.bytes[i] = box.memory.Get(address + i);
    void *pointer = mirror.bytes.data();
    box.mirrors.emplace(pointer, std::move(mirror));
    return pointer;
}

void uacpi_kernel_unmap(void *pointer, uacpi_size) {
    Sandbox *box = Uacpi().Active();
    if (box == nullptr) return;
    auto it = box->mirrors.find(pointer);
    if (it == box->mirrors.end()) return; // inside the image
    const Sandbox::Mirror &mirror = it->second;
    for (size_t i = 0; i < mirror.bytes.size(); i++)
        if (mirror.bytes[i] != box->memory.Get(mirror.address + i))
            box->memory.Set(mirror.address + i, mirror.bytes[i]);
    box->mirrors.erase(it);
}

void uacpi_kernel_log(uacpi_log_level level, const uacpi_char *text) {
    if (Uacpi().Active() != nullptr) Box().Log(level, text);
}

// Every PCI function exists and its configuration space reads as zero until
// written: 0xFF for absent functions would remove what firmware makes for
// present devices.
uacpi_status uacpi_kernel_pci_device_open(uacpi_pci_address address, uacpi_handle *out) {
    uint64_t key = (static_cast<uint64_t>(address.segment) << 28) |
                   (static_cast<uint64_t>(address.bus) << 20) |
                   (static_cast<uint64_t>(address.device & 0x1F) << 15) |
                   (static_cast<uint64_t>(address.function & 0x7) << 12);
    *out = new PciFunction{key};
    return UACPI_STATUS_OK;
}

void uacpi_kernel_pci_device_close(uacpi_handle device) {
    delete static_cast<PciFunction *>(device);
}

uacpi_status uacpi_kernel_pci_read8(uacpi_handle device, uacpi_size offset, uacpi_u8 *value) {
    *value = static_cast<uacpi_u8>(Box().pci.Read(PciAddress(device, offset), 1));
    return UACPI_STATUS_OK;
}

uacpi_status uacpi_kernel_pci_read16(uacpi_handle device, uacpi_size offset, uacpi_u16 *value) {
    *value = static_cast<uacpi_u16>(Box().pci.Read(PciAddress(device, offset), 2));
    return UACPI_STATUS_OK;
}

uacpi_status uacpi_kernel_pci_read32(uacpi_handle device, uacpi_size offset, uacpi_u32 *value) {
    *value = static_cast<uacpi_u32>(Box().pci.Read(PciAddress(device, offset), 4));
    return UACPI_STATUS_OK;
}

uacpi_status uacpi_kernel_pci_write8(uacpi_handle device, uacpi_size offset, uacpi_u8 value) {
    Box().pci.Write(PciAddress(device, offset), 1, value);
    return UACPI_STATUS_OK;
}

uacpi_status uacpi_kernel_pci_write16(uacpi_handle device, uacpi_size offset, uacpi_u16 value) {
    Box().pci.Write(PciAddress(device, offset), 2, value);
    return UACPI_STATUS_OK;
}

uacpi_status uacpi_kernel_pci_write32(uacpi_handle device, uacpi_size offset, uacpi_u32 value) {
    Box().pci.Write(PciAddress(device, offset), 4, value);
    return UACPI_STATUS_OK;
}

uacpi_status uacpi_kernel_io_map(uacpi_io_addr base, uacpi_size, uacpi_handle *out) {
    *out = new IoRange{base};
    return UACPI_STATUS_OK;
}

void uacpi_kernel_io_unmap(uacpi_handle handle) {
    delete static_cast<IoRange *>(handle);
}

static uint64_t Port(uacpi_handle handle, uacpi_size offset) {
    return (static_cast<IoRange *>(handle)->base + offset) & 0xFFFF;
}

uacpi_status uacpi_kernel_io_read8(uacpi_handle handle, uacpi_size offset, uacpi_u8 *value) {
    *value = static_cast<uacpi_u8>(
        ReadThrough(Box(), LiveSpace::kIo, Box().io, Port(handle, offset), 1));
    return UACPI_STATUS_OK;
}

uacpi_status uacpi_kernel_io_read16(uacpi_handle handle, uacpi_size offset, uacpi_u16 *value) {
    *value = static_cast<uacpi_u16>(
        ReadThrough(Box(), LiveSpace::kIo, Box().io, Port(handle, offset), 2));
    return UACPI_STATUS_OK;
}

uacpi_status uacpi_kernel_io_read32(uacpi_handle handle, uacpi_size offset, uacpi_u32 *value) {
    *value = static_cast<uacpi_u32>(
        ReadThrough(Box(), LiveSpace::kIo, Box().io, Port(handle, offset), 4));
    return UACPI_STATUS_OK;
}

uacpi_status uacpi_kernel_io_write8(uacpi_handle handle, uacpi_size offset, uacpi_u8 value) {
    WriteThrough(Box(), LiveSpace::kIo, Box().io, Port(handle, offset), 1, value);
    return UACPI_STATUS_OK;
}

uacpi_status uacpi_kernel_io_write16(uacpi_handle handle, uacpi_size offset, uacpi_u16 value) {
    WriteThrough(Box(), LiveSpace::kIo, Box().io, Port(handle, offset), 2, value);
    return UACPI_STATUS_OK;
}

uacpi_status uacpi_kernel_io_write32(uacpi_handle handle, uacpi_size offset, uacpi_u32 value) {
    WriteThrough(Box(), LiveSpace::kIo, Box().io, Port(handle, offset), 4, value);
    return UACPI_STATUS_OK;
}

// One allocation is at most kMaxAllocation: AML asks for sizes from the
// tables (Buffer (0xFFFFFFFF) {}, a PCC region's length), and uACPI zeroes
// what it gets, so a large one would fill the host's memory.
// All it holds together is at most the held limit, since AML keeps what it
// likes: a package of 63 MB buffers, sixty methods that each keep one.
void *uacpi_kernel_alloc(uacpi_size size) {
    if (size > kMaxAllocation) return nullptr; // uACPI reports it as out of memory
    if (held.load() + size > heldLimit.load()) {
        Sandbox *box = Uacpi().Active();
        if (box != nullptr && !box->memoryFull)
            box->Say("AML memory: the interpreter holds " + std::to_string(held.load() >> 20) +
                         " MB, of at most " + std::to_string(heldLimit.load() >> 20) +
                         " MB; further allocations fail (AE_NO_MEMORY)",
                     false);
        if (box != nullptr) box->memoryFull = true;
        return nullptr;
    }
    auto *block = static_cast<unsigned char *>(std::malloc(kHeader + size));
    if (block == nullptr) return nullptr;
    std::memcpy(block, &size, sizeof size);
    held += size;
    return block + kHeader;
}

void uacpi_kernel_free(void *memory) {
    if (memory == nullptr) return;
    unsigned char *block = static_cast<unsigned char *>(memory) - kHeader;
    uacpi_size size = 0;
    std::memcpy(&size, block, sizeof size);
    held -= size;
    std::free(block);
}

uacpi_u64 uacpi_kernel_get_nanoseconds_since_boot(void) {
    return Uacpi().Active() != nullptr ? Box().NowNs() : 1;
}

// Stall and Sleep move the virtual clock and return at once.
void uacpi_kernel_stall(uacpi_u8 usec) {
    if (Uacpi().Active() != nullptr) Box().Skip(usec * 1000ull);
}

void uacpi_kernel_sleep(uacpi_u64 msec) {
    if (Uacpi().Active() != nullptr) Box().Skip(std::min<uacpi_u64>(msec, 1ull << 32) * 1000000ull);
}

uacpi_handle uacpi_kernel_create_mutex(void) {
    return MakeSemaphore(1);
}

void uacpi_kernel_free_mutex(uacpi_handle handle) {
    delete static_cast<Semaphore *>(handle);
}

uacpi_status uacpi_kernel_acquire_mutex(uacpi_handle handle, uacpi_u16 timeoutMs) {
    return Take(*static_cast<Semaphore *>(handle), timeoutMs) ? UACPI_STATUS_OK
                                                              : UACPI_STATUS_TIMEOUT;
}

void uacpi_kernel_release_mutex(uacpi_handle handle) {
    Give(*static_cast<Semaphore *>(handle), true);
}

uacpi_handle uacpi_kernel_create_event(void) {
    return MakeSemaphore(0);
}

void uacpi_kernel_free_event(uacpi_handle handle) {
    delete static_cast<Semaphore *>(handle);
}

uacpi_bool uacpi_kernel_wait_for_event(uacpi_handle handle, uacpi_u16 timeoutMs) {
    return Take(*static_cast<Semaphore *>(handle), timeoutMs);
}

void uacpi_kernel_signal_event(uacpi_handle handle) {
    Give(*static_cast<Semaphore *>(handle), false);
}

void uacpi_kernel_reset_event(uacpi_handle handle) {
    static_cast<Semaphore *>(handle)->count.store(0, std::memory_order_release);
}

uacpi_thread_id uacpi_kernel_get_thread_id(void) {
    static thread_local char self;
    return &self;
}

uacpi_interrupt_state uacpi_kernel_disable_interrupts(void) {
    return 0;
}

void uacpi_kernel_restore_interrupts(uacpi_interrupt_state) {}

// Breakpoint and Fatal from AML: logged, nothing stops.
uacpi_status uacpi_kernel_handle_firmware_request(uacpi_firmware_request *request) {
    if (Uacpi().Active() != nullptr && request->type == UACPI_FIRMWARE_REQUEST_TYPE_FATAL) {
        char text[96];
        std::snprintf(text, sizeof text, "AML Fatal (type 0x%02X, code 0x%08X, argument 0x%llX)",
                      request->fatal.type, request->fatal.code,
                      static_cast<unsigned long long>(request->fatal.arg));
        Box().Log(UACPI_LOG_WARN, text);
    }
    return UACPI_STATUS_OK;
}

// The SCI never fires: nothing is installed.
uacpi_status uacpi_kernel_install_interrupt_handler(uacpi_u32, uacpi_interrupt_handler,
                                                    uacpi_handle, uacpi_handle *out) {
    static char token;
    *out = &token;
    return UACPI_STATUS_OK;
}

uacpi_status uacpi_kernel_uninstall_interrupt_handler(uacpi_interrupt_handler, uacpi_handle) {
    return UACPI_STATUS_OK;
}

uacpi_handle uacpi_kernel_create_spinlock(void) {
    return MakeSemaphore(1);
}

void uacpi_kernel_free_spinlock(uacpi_handle handle) {
    delete static_cast<Semaphore *>(handle);
}

uacpi_cpu_flags uacpi_kernel_lock_spinlock(uacpi_handle handle) {
    auto *semaphore = static_cast<Semaphore *>(handle);
    std::unique_lock<std::mutex> guard(semaphore->lock);
    semaphore->changed.wait(guard, [&] { return TryTake(*semaphore); });
    return 0;
}

void uacpi_kernel_unlock_spinlock(uacpi_handle handle, uacpi_cpu_flags) {
    auto *semaphore = static_cast<Semaphore *>(handle);
    {
        // Given under the lock, so that a waiter between its test and its wait
        // cannot miss it.
        std::lock_guard<std::mutex> guard(semaphore->lock);
        Give(*semaphore, true);
    }
    semaphore->changed.notify_one();
}

uacpi_status uacpi_kernel_schedule_work(uacpi_work_type, uacpi_work_handler handler,
                                        uacpi_handle context) {
    if (Uacpi().Active() == nullptr || Box().retiring) return UACPI_STATUS_INVALID_ARGUMENT;
    Sandbox &box = Box();
    if (box.work.size() >= box.maxWork) {
        if (!box.workFull)
            box.Say("AML notifications: " + std::to_string(box.maxWork) +
                        " wait already, the most the interpreter keeps; further ones fail "
                        "(AE_NO_MEMORY)",
                    false);
        box.workFull = true;
        return UACPI_STATUS_OUT_OF_MEMORY;
    }
    box.work.emplace_back(handler, context);
    return UACPI_STATUS_OK;
}

uacpi_bool uacpi_kernel_notification_wanted(uacpi_namespace_node *node, uacpi_u64 value) {
    if (Uacpi().Active() == nullptr) return UACPI_TRUE;
    return Box().pendingNotifications.insert({node, value}).second ? UACPI_TRUE : UACPI_FALSE;
}

void uacpi_kernel_notification_taken(uacpi_namespace_node *node, uacpi_u64 value) {
    if (Uacpi().Active() != nullptr) Box().pendingNotifications.erase({node, value});
}

uacpi_status uacpi_kernel_wait_for_work_completion(void) {
    if (Uacpi().Active() != nullptr) Box().RunWork();
    return UACPI_STATUS_OK;
}

} // extern "C"
