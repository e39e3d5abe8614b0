// The host side uACPI calls (uacpi_kernel_*): tables in simulated physical
// memory, sparse I/O and PCI configuration space, a virtual clock, binary
// semaphores for its mutexes, and its log. Nothing here reaches hardware.
#include "platform/kovra/tables/engine.h"

#include <uacpi/kernel_api.h>
#include <uacpi/log.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kovra {

std::string Printable(std::string_view text, size_t limit) {
    std::string out;
    for (size_t i = 0; i < text.size() && out.size() < limit; i++) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        out += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
    }
    return out;
}

} // namespace kovra

namespace kovra::tables {

// A log line shows at most this many bytes.
constexpr size_t kMaxLine = 240;

// Never destroyed: the installed machine may outlive other statics at exit.
std::recursive_mutex &EngineLock() {
    static auto *lock = new std::recursive_mutex;
    return *lock;
}

namespace {
Sandbox *active = nullptr;
} // namespace

Sandbox *Active() {
    return active;
}

void SetActive(Sandbox *sandbox) {
    active = sandbox;
}

uint64_t Sandbox::NowNs() const {
    auto elapsed = std::chrono::steady_clock::now() - started;
    return static_cast<uint64_t>(
               std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()) +
           skippedNs + 1; // never 0: uACPI takes 0 for a stub clock
}

// A message's kind: its words without numbers, names or paths, so that
// "    #12 in \_SB_.PCI0.RECU()" and "    #13 in \_SB_.PCI0.RECU()" are one kind.
static std::string KindOf(const std::string &line) {
    std::string kind;
    for (size_t i = 0; i < line.size() && kind.size() < 48; i++) {
        char c = line[i];
        if (c == '\\' || c == '\'' || c == '"' || c == '[') break;
        if ((c >= '0' && c <= '9') || c == ' ' || c == '#') continue;
        kind += c;
    }
    return kind;
}

// A backtrace ("#0 in \\MREC()", "#1 in ...") shows its innermost frame only:
// a recursion that hit the depth limit has hundreds.
static int ShownOf(const std::string &line) {
    return line.rfind('#', 0) == 0 ? 1 : LogCollapser::kShownPerKind;
}

bool LogCollapser::Admit(const std::string &line) {
    std::string kind = KindOf(line);
    Kind &now = kinds_[kind];
    if (now.count++ == 0) now.first = line;
    if (now.count > ShownOf(now.first)) return false;
    int &shown = shown_[kind];
    if (shown >= kShownForGood) return false;
    shown++;
    return true;
}

std::vector<std::string> LogCollapser::Overflow() {
    std::vector<std::string> lines;
    for (auto &[kind, now] : kinds_) {
        int &shown = shown_[kind];
        if (shown > kShownForGood) continue; // silent already
        int hidden = now.count - std::min(now.count, ShownOf(now.first));
        if (shown == kShownForGood) {
            lines.push_back("uACPI: further messages like \"" + now.first + "\" are not shown");
            shown++;
        } else if (hidden > 0) {
            lines.push_back("uACPI: " + std::to_string(hidden) + " more like \"" + now.first +
                            "\"");
        }
    }
    kinds_.clear();
    return lines;
}

void Sandbox::Log(int level, const char *text) {
    if (level > UACPI_LOG_WARN || text == nullptr) return;
    std::string raw(text);
    while (!raw.empty() && (raw.back() == '\n' || raw.back() == ' '))
        raw.pop_back();
    std::string line = Printable(raw, kMaxLine);
    size_t lead = line.find_first_not_of(' ');
    line.erase(0, lead == std::string::npos ? line.size() : lead);
    if (level == UACPI_LOG_ERROR && firstError.empty()) firstError = line;
    // The table source has said so already, in its own words, before the load.
    if (line.rfind("invalid table '", 0) == 0 && line.find("checksum") != std::string::npos) return;
    if (line.empty() || !collapser.Admit(line)) return;
    line = (level == UACPI_LOG_ERROR ? "uACPI error: " : "uACPI warning: ") + line;
    if (notes != nullptr)
        notes->push_back(line);
    else
        std::fprintf(stderr, "%s\n", line.c_str());
}

void Sandbox::RunWork() {
    while (!work.empty()) {
        auto [handler, context] = work.front();
        work.erase(work.begin());
        handler(context);
    }
}

void Sandbox::Settle() {
    RunWork();
    for (const std::string &line : collapser.Overflow()) {
        if (notes != nullptr)
            notes->push_back(line);
        else
            std::fprintf(stderr, "%s\n", line.c_str());
    }
}

namespace {

// Error lines that name a status more closely than uACPI's own.
struct Refinement {
    uacpi_status status;
    const char *begins;
    const char *contains;
    ACPI_STATUS code;
};
constexpr Refinement kRefinements[] = {
    {UACPI_STATUS_AML_BAD_ENCODING, "attempted to divide by zero", "", AE_AML_DIVIDE_BY_ZERO},
    {UACPI_STATUS_AML_BAD_ENCODING, "attempted to calculate modulo of zero", "",
     AE_AML_DIVIDE_BY_ZERO},
    {UACPI_STATUS_AML_OUT_OF_BOUNDS_INDEX, "invalid index", " Package@", AE_AML_PACKAGE_LIMIT},
    {UACPI_STATUS_AML_INCOMPATIBLE_OBJECT_TYPE, "_OSI: invalid argument type", "", AE_TYPE},
    {UACPI_STATUS_AML_INCOMPATIBLE_OBJECT_TYPE, "Return of an uninitialized object", "",
     AE_AML_UNINITIALIZED_LOCAL},
};

// uACPI's statuses as the reference interpreter names the same faults.
constexpr std::pair<uacpi_status, ACPI_STATUS> kStatuses[] = {
    {UACPI_STATUS_OK, AE_OK},
    {UACPI_STATUS_MAPPING_FAILED, AE_NO_MEMORY},
    {UACPI_STATUS_OUT_OF_MEMORY, AE_NO_MEMORY},
    {UACPI_STATUS_BAD_CHECKSUM, AE_BAD_CHECKSUM},
    {UACPI_STATUS_INVALID_SIGNATURE, AE_BAD_SIGNATURE},
    {UACPI_STATUS_INVALID_TABLE_LENGTH, AE_BAD_HEADER},
    {UACPI_STATUS_NOT_FOUND, AE_NOT_FOUND},
    {UACPI_STATUS_INVALID_ARGUMENT, AE_BAD_PARAMETER},
    {UACPI_STATUS_UNIMPLEMENTED, AE_NOT_IMPLEMENTED},
    {UACPI_STATUS_ALREADY_EXISTS, AE_ALREADY_EXISTS},
    {UACPI_STATUS_INTERNAL_ERROR, AE_AML_INTERNAL},
    {UACPI_STATUS_TYPE_MISMATCH, AE_TYPE},
    {UACPI_STATUS_INIT_LEVEL_MISMATCH, AE_NO_NAMESPACE},
    {UACPI_STATUS_NAMESPACE_NODE_DANGLING, AE_NOT_EXIST},
    {UACPI_STATUS_NO_HANDLER, AE_NOT_EXIST},
    {UACPI_STATUS_NO_RESOURCE_END_TAG, AE_AML_NO_RESOURCE_END_TAG},
    {UACPI_STATUS_COMPILED_OUT, AE_SUPPORT},
    {UACPI_STATUS_HARDWARE_TIMEOUT, AE_NO_HARDWARE_RESPONSE},
    {UACPI_STATUS_TIMEOUT, AE_TIME},
    {UACPI_STATUS_OVERRIDDEN, AE_ALREADY_EXISTS},
    {UACPI_STATUS_DENIED, AE_ERROR},
    {UACPI_STATUS_AML_UNDEFINED_REFERENCE, AE_NOT_FOUND},
    {UACPI_STATUS_AML_INVALID_NAMESTRING, AE_AML_BAD_NAME},
    {UACPI_STATUS_AML_OBJECT_ALREADY_EXISTS, AE_ALREADY_EXISTS},
    {UACPI_STATUS_AML_INVALID_OPCODE, AE_AML_BAD_OPCODE},
    {UACPI_STATUS_AML_INCOMPATIBLE_OBJECT_TYPE, AE_AML_OPERAND_TYPE},
    {UACPI_STATUS_AML_BAD_ENCODING, AE_AML_BAD_OPCODE},
    {UACPI_STATUS_AML_OUT_OF_BOUNDS_INDEX, AE_AML_BUFFER_LIMIT},
    {UACPI_STATUS_AML_SYNC_LEVEL_TOO_HIGH, AE_AML_MUTEX_ORDER},
    {UACPI_STATUS_AML_INVALID_RESOURCE, AE_AML_INVALID_RESOURCE_TYPE},
    {UACPI_STATUS_AML_LOOP_TIMEOUT, AE_TIME}, // the library has no AE_AML_LOOP_TIMEOUT
    {UACPI_STATUS_AML_CALL_STACK_DEPTH_LIMIT, AE_AML_METHOD_LIMIT},
};

} // namespace

ACPI_STATUS StatusOf(uacpi_status status, const std::string &firstError) {
    for (const Refinement &refinement : kRefinements)
        if (status == refinement.status && firstError.rfind(refinement.begins, 0) == 0 &&
            firstError.find(refinement.contains) != std::string::npos)
            return refinement.code;
    for (const auto &[theirs, ours] : kStatuses)
        if (status == theirs) return ours;
    return AE_ERROR;
}

namespace {

Sandbox &Box() {
    return *Active();
}

// A mutex or an event as uACPI sees it. A semaphore, not a std::mutex: uACPI's
// reader-writer lock releases from another thread than the one that took it.
// Every call into uACPI is serialised, so while a caller waits nobody else
// can give a taken one back: a wait does not wait at all, it counts its
// whole timeout on the virtual clock and gives up.
struct Semaphore {
    std::mutex lock;
    std::condition_variable changed;
    uint64_t count = 0;
};

constexpr uint16_t kForever = 0xFFFF;

bool Take(Semaphore &semaphore, uint16_t timeoutMs) {
    {
        std::lock_guard<std::mutex> guard(semaphore.lock);
        if (semaphore.count != 0) {
            semaphore.count--;
            return true;
        }
    }
    // A wait "forever" that cannot end counts as one second.
    if (Active() != nullptr && timeoutMs != 0)
        Box().Skip((timeoutMs == kForever ? 1000ull : timeoutMs) * 1000000ull);
    return false;
}

void Give(Semaphore &semaphore, bool binary) {
    std::lock_guard<std::mutex> guard(semaphore.lock);
    if (binary)
        semaphore.count = 1;
    else
        semaphore.count++;
    semaphore.changed.notify_one();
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

uint64_t PciAddress(void *device, uacpi_size offset) {
    return static_cast<PciFunction *>(device)->base + (offset & 0xFFF);
}

} // namespace
} // namespace kovra::tables

using namespace kovra::tables;

extern "C" {

uacpi_status uacpi_kernel_get_rsdp(uacpi_phys_addr *out) {
    if (Active() == nullptr) return UACPI_STATUS_NOT_FOUND;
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
    Sandbox *box = Active();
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
    if (Active() != nullptr) Box().Log(level, text);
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
    *value = static_cast<uacpi_u8>(Box().io.Read(Port(handle, offset), 1));
    return UACPI_STATUS_OK;
}

uacpi_status uacpi_kernel_io_read16(uacpi_handle handle, uacpi_size offset, uacpi_u16 *value) {
    *value = static_cast<uacpi_u16>(Box().io.Read(Port(handle, offset), 2));
    return UACPI_STATUS_OK;
}

uacpi_status uacpi_kernel_io_read32(uacpi_handle handle, uacpi_size offset, uacpi_u32 *value) {
    *value = static_cast<uacpi_u32>(Box().io.Read(Port(handle, offset), 4));
    return UACPI_STATUS_OK;
}

uacpi_status uacpi_kernel_io_write8(uacpi_handle handle, uacpi_size offset, uacpi_u8 value) {
    Box().io.Write(Port(handle, offset), 1, value);
    return UACPI_STATUS_OK;
}

uacpi_status uacpi_kernel_io_write16(uacpi_handle handle, uacpi_size offset, uacpi_u16 value) {
    Box().io.Write(Port(handle, offset), 2, value);
    return UACPI_STATUS_OK;
}

uacpi_status uacpi_kernel_io_write32(uacpi_handle handle, uacpi_size offset, uacpi_u32 value) {
    Box().io.Write(Port(handle, offset), 4, value);
    return UACPI_STATUS_OK;
}

// One allocation is at most kMaxAllocation: AML asks for sizes from the
// tables (Buffer (0xFFFFFFFF) {}, a PCC region's length), and uACPI zeroes
// what it gets, so a large one would fill the host's memory.
void *uacpi_kernel_alloc(uacpi_size size) {
    if (size > kMaxAllocation) return nullptr; // uACPI reports it as out of memory
    return std::malloc(size == 0 ? 1 : size);
}

void uacpi_kernel_free(void *memory) {
    std::free(memory);
}

uacpi_u64 uacpi_kernel_get_nanoseconds_since_boot(void) {
    return Active() != nullptr ? Box().NowNs() : 1;
}

// Stall and Sleep move the virtual clock and return at once.
void uacpi_kernel_stall(uacpi_u8 usec) {
    if (Active() != nullptr) Box().Skip(usec * 1000ull);
}

void uacpi_kernel_sleep(uacpi_u64 msec) {
    if (Active() != nullptr) Box().Skip(std::min<uacpi_u64>(msec, 1ull << 32) * 1000000ull);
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
    auto *semaphore = static_cast<Semaphore *>(handle);
    std::lock_guard<std::mutex> guard(semaphore->lock);
    semaphore->count = 0;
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
    if (Active() != nullptr && request->type == UACPI_FIRMWARE_REQUEST_TYPE_FATAL) {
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
    semaphore->changed.wait(guard, [&] { return semaphore->count != 0; });
    semaphore->count = 0;
    return 0;
}

void uacpi_kernel_unlock_spinlock(uacpi_handle handle, uacpi_cpu_flags) {
    Give(*static_cast<Semaphore *>(handle), true);
}

uacpi_status uacpi_kernel_schedule_work(uacpi_work_type, uacpi_work_handler handler,
                                        uacpi_handle context) {
    if (Active() == nullptr || Box().retiring) return UACPI_STATUS_INVALID_ARGUMENT;
    Box().work.emplace_back(handler, context);
    return UACPI_STATUS_OK;
}

uacpi_status uacpi_kernel_wait_for_work_completion(void) {
    if (Active() != nullptr) Box().RunWork();
    return UACPI_STATUS_OK;
}

} // extern "C"
