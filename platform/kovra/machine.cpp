// The simulated machine: values, the namespace builder, name lookup and the
// process-wide installed machine.
#include "platform/kovra/machine_impl.h"

#include <atomic>
#include <cstring>
#include <utility>

namespace kovra {

// Holds a machine's object tree as an array of nodes linked by index, with the root at index 0,
// and turns handles and dotted paths into those indices. The builder calls wrap their arguments in
// a node and pass it to AddNode, which checks the place and the name and appends it under the
// machine's lock. SetValue, Find and the throttling calls take the same lock. The process-wide
// machine is a shared pointer behind a second lock: Share copies it, Current parks a copy per
// thread, and Install swaps it, so a machine is destroyed only when its last holder lets go.
Value Value::Int(uint64_t v) {
    Value value;
    value.type = ACPI_TYPE_INTEGER;
    value.integer = v;
    return value;
}

Value Value::Str(std::string s) {
    Value value;
    value.type = ACPI_TYPE_STRING;
    value.string = std::move(s);
    return value;
}

Value Value::Buf(std::vector<uint8_t> bytes) {
    Value value;
    value.type = ACPI_TYPE_BUFFER;
    value.buffer = std::move(bytes);
    return value;
}

Value Value::Pkg(std::vector<Value> elements) {
    Value value;
    value.type = ACPI_TYPE_PACKAGE;
    value.package = std::move(elements);
    return value;
}

// The handle travels in the integer field, and type ANY is what marks it as a reference; nothing
// checks here that the handle names an object.
Value Value::Ref(ACPI_HANDLE handle) {
    Value value;
    value.type = ACPI_TYPE_ANY;
    value.integer = handle;
    return value;
}

Value Value::Proc(uint32_t procId, uint32_t pblkAddress, uint32_t pblkLength) {
    Value value;
    value.type = ACPI_TYPE_PROCESSOR;
    value.procId = procId;
    value.pblkAddress = pblkAddress;
    value.pblkLength = pblkLength;
    return value;
}

// Node 1 has the handle kHandleBase and each later node lies kHandleStep further on, so the index
// is the distance in steps plus one. Gives -1 for a handle below the base, between two steps or
// past the last node. With zeroIsRoot, handle 0 also means the root.
int64_t IndexOf(const Nodes &nodes, ACPI_HANDLE handle, bool zeroIsRoot) {
    if (handle == ACPI_ROOT_OBJECT || (zeroIsRoot && handle == 0)) return 0;
    // The comparison with the base must come first, so that the subtraction never goes below zero.
    if (handle < kHandleBase || (handle - kHandleBase) % kHandleStep != 0) return -1;
    uint64_t index = (handle - kHandleBase) / kHandleStep + 1;
    return index < nodes.size() ? static_cast<int64_t>(index) : -1;
}

// An ACPI name segment: up to four characters, short ones padded with '_'
// ("_SB" -> "_SB_"). False for an empty or over-long segment.
static bool MakeSegment(const char *text, size_t length, char out[4]) {
    if (length == 0 || length > 4) return false;
    // Fills exactly four bytes and adds no terminating NUL, so segments are compared and copied by
    // length.
    for (size_t i = 0; i < 4; i++)
        out[i] = i < length ? text[i] : '_';
    return true;
}

// Linear search among the direct children. The segment must already be padded to four characters,
// and the match is case-sensitive.
static int64_t ChildNamed(const Machine::Impl &m, uint32_t parent, const char segment[4]) {
    for (uint32_t child : m.nodes[parent].children)
        if (std::memcmp(m.nodes[child].name, segment, 4) == 0) return child;
    return -1;
}

// Walks the path one segment at a time from `scope` and gives the index of the last node reached,
// or -1. An empty path gives the scope itself, and a lone "\" gives the root. No search in outer
// scopes happens here; ResolveWithSearchRules adds that.
int64_t Resolve(const Machine::Impl &m, uint32_t scope, const char *path) {
    if (path == nullptr) return -1;
    uint32_t at = scope;
    const char *p = path;
    if (*p == '\\') {
        at = 0;
        p++;
    } else {
        // "^" climbs one scope each: "^^XYZ" from \A.B.C is \A.XYZ.
        while (*p == '^') {
            // The root is its own parent, so without this test a surplus "^" would quietly stay at
            // the root instead of failing.
            if (at == 0) return -1;
            at = m.nodes[at].parent;
            p++;
        }
    }
    while (*p != '\0') {
        const char *end = std::strchr(p, '.');
        // For "_SB.PCI0" the first length is 3 and the segment is padded to "_SB_". Two dots in a
        // row give length 0, which MakeSegment refuses.
        size_t length = end ? static_cast<size_t>(end - p) : std::strlen(p);
        char segment[4];
        if (!MakeSegment(p, length, segment)) return -1;
        int64_t child = ChildNamed(m, at, segment);
        if (child < 0) return -1;
        at = static_cast<uint32_t>(child);
        p += length;
        if (*p == '.') {
            p++;
            if (*p == '\0') return -1; // "ABCD." names nothing
        }
    }
    return at;
}

// A single bare name is tried in the scope and then in each ancestor: from \A.B, "XYZ" is looked
// for in \A.B, \A and \. A path holding "\", "^" or "." gets only the one direct lookup.
int64_t ResolveWithSearchRules(const Machine::Impl &m, uint32_t scope, const char *path) {
    int64_t found = Resolve(m, scope, path);
    if (found >= 0 || path == nullptr || std::strpbrk(path, "\\^.") != nullptr) return found;
    // Moves to the parent before looking, as the scope itself was tried above. The root is
    // searched once, and then `at` is 0 and the loop ends.
    for (uint32_t at = scope; at != 0 && found < 0;) {
        at = m.nodes[at].parent;
        found = Resolve(m, at, path);
    }
    return found;
}

void NodeName(const Node &node, bool isRoot, char out[4]) {
    if (isRoot)
        std::memcpy(out, "\\   ", 4);
    else
        std::memcpy(out, node.name, 4);
}

// The root must be the first node, because index 0 stands for it in IndexOf and Resolve.
Machine::Machine() : impl(std::make_unique<Impl>()) {
    Node root;
    root.parent = 0;
    std::memcpy(root.name, "\\   ", 4);
    impl->nodes.push_back(std::move(root));
}

// Defaulted here rather than in the header, since unique_ptr needs the complete Impl to delete it.
Machine::~Machine() = default;

// Every builder call ends here. A bad parent, a malformed name or a name its
// parent already has gives 0 and adds nothing.
static ACPI_HANDLE AddNode(Machine::Impl &m, ACPI_HANDLE parent, const char *name, Node node) {
    std::lock_guard<std::recursive_mutex> guard(m.lock);
    int64_t parentIndex = IndexOf(m, parent, true);
    if (parentIndex < 0 || name == nullptr || m.nodes.size() >= kMaxNodes) return 0;
    if (!MakeSegment(name, std::strlen(name), node.name)) return 0;
    // Runs after padding, so "_SB" collides with an existing "_SB_".
    if (ChildNamed(m, static_cast<uint32_t>(parentIndex), node.name) >= 0) return 0;
    // The size before the append is the new node's index. Nodes are only ever appended here, which
    // keeps earlier indices and handles valid.
    uint32_t index = static_cast<uint32_t>(m.nodes.size());
    node.parent = static_cast<uint32_t>(parentIndex);
    m.nodes.push_back(std::move(node));
    m.nodes[parentIndex].children.push_back(index);
    return HandleOf(index);
}

ACPI_HANDLE Machine::AddObject(ACPI_HANDLE parent, const char *name, uint32_t type) {
    Node node;
    node.type = type;
    return AddNode(*impl, parent, name, std::move(node));
}

ACPI_HANDLE Machine::AddScope(ACPI_HANDLE parent, const char *name) {
    return AddObject(parent, name, ACPI_TYPE_LOCAL_SCOPE);
}

ACPI_HANDLE Machine::AddDevice(ACPI_HANDLE parent, const char *name) {
    return AddObject(parent, name, ACPI_TYPE_DEVICE);
}

ACPI_HANDLE Machine::AddThermalZone(ACPI_HANDLE parent, const char *name) {
    return AddObject(parent, name, ACPI_TYPE_THERMAL);
}

ACPI_HANDLE Machine::AddData(ACPI_HANDLE parent, const char *name, const Value &value) {
    Node node;
    node.type = value.type;
    node.value = value;
    return AddNode(*impl, parent, name, std::move(node));
}

ACPI_HANDLE Machine::AddInteger(ACPI_HANDLE parent, const char *name, uint64_t v) {
    return AddData(parent, name, Value::Int(v));
}

ACPI_HANDLE Machine::AddString(ACPI_HANDLE parent, const char *name, const std::string &s) {
    return AddData(parent, name, Value::Str(s));
}

ACPI_HANDLE Machine::AddBuffer(ACPI_HANDLE parent, const char *name,
                               const std::vector<uint8_t> &b) {
    return AddData(parent, name, Value::Buf(b));
}

ACPI_HANDLE Machine::AddPackage(ACPI_HANDLE parent, const char *name, const std::vector<Value> &e) {
    return AddData(parent, name, Value::Pkg(e));
}

ACPI_HANDLE Machine::AddProcessor(ACPI_HANDLE parent, const char *name, uint32_t procId,
                                  uint32_t pblkAddress, uint32_t pblkLength) {
    ACPI_HANDLE handle = AddData(parent, name, Value::Proc(procId, pblkAddress, pblkLength));
    // A processor block of 4 bytes or more holds the throttling control register.
    if (handle != 0 && pblkLength >= 4) {
        std::lock_guard<std::recursive_mutex> guard(impl->lock);
        // try_emplace leaves an existing entry alone, so a state set earlier for this processor ID
        // survives adding the processor.
        impl->throttles.try_emplace(procId);
    }
    return handle;
}

// The node keeps the field type while its value is an integer, so SetValue takes its default
// branch and leaves the type unchanged.
ACPI_HANDLE Machine::AddField(ACPI_HANDLE parent, const char *name, uint32_t type, uint64_t value) {
    Node node;
    node.type = type;
    node.value = Value::Int(value);
    return AddNode(*impl, parent, name, std::move(node));
}

ACPI_HANDLE Machine::AddMethod(ACPI_HANDLE parent, const char *name, uint32_t argCount,
                               MethodBody body) {
    Node node;
    node.type = ACPI_TYPE_METHOD;
    node.argCount = argCount;
    node.body = std::move(body);
    return AddNode(*impl, parent, name, std::move(node));
}

ACPI_HANDLE Machine::AddMethodReturning(ACPI_HANDLE parent, const char *name, uint32_t argCount,
                                        const Value &result) {
    // The lambda owns a copy of the result, so the caller's value need not outlive this call, and
    // every evaluation starts from the same one.
    return AddMethod(parent, name, argCount, [result](MethodCall &call) {
        call.result = result;
        return AE_OK;
    });
}

ACPI_HANDLE Machine::AddFailingMethod(ACPI_HANDLE parent, const char *name, uint32_t argCount,
                                      ACPI_STATUS status) {
    return AddMethod(parent, name, argCount, [status](MethodCall &call) {
        call.hasResult = false;
        return status;
    });
}

void Machine::SetValue(ACPI_HANDLE object, const Value &value) {
    std::lock_guard<std::recursive_mutex> guard(impl->lock);
    int64_t index = IndexOf(*impl, object);
    // Skips unknown handles (-1) and also the root (0), which holds no value.
    if (index <= 0) return;
    Node &node = impl->nodes[index];
    switch (node.type) {
    case ACPI_TYPE_INTEGER:
    case ACPI_TYPE_STRING:
    case ACPI_TYPE_BUFFER:
    case ACPI_TYPE_PACKAGE:
        // A store into a named data object takes the new value's type.
        node.value = value;
        node.type = value.type;
        break;
    case ACPI_TYPE_METHOD:
        // Replaces the whole body, including one passed to AddMethod; the declared argument count
        // stays.
        node.body = [value](MethodCall &call) {
            call.result = value;
            return AE_OK;
        };
        break;
    default:
        node.value = value;
        break;
    }
}

// Uses Resolve without the search rules, so a name that exists only in an outer scope is not
// found. Gives 0 for a bad scope or path.
ACPI_HANDLE Machine::Find(const char *path, ACPI_HANDLE scope) const {
    std::lock_guard<std::recursive_mutex> guard(impl->lock);
    int64_t start = IndexOf(*impl, scope, true);
    if (start < 0) return 0;
    int64_t found = Resolve(*impl, static_cast<uint32_t>(start), path);
    return found < 0 ? 0 : HandleOf(static_cast<uint32_t>(found));
}

void Machine::FailInfo(ACPI_HANDLE object, ACPI_STATUS status) {
    std::lock_guard<std::recursive_mutex> guard(impl->lock);
    int64_t index = IndexOf(*impl, object);
    if (index >= 0) impl->nodes[index].failInfo = status;
}

void Machine::FailName(ACPI_HANDLE object, ACPI_STATUS status) {
    std::lock_guard<std::recursive_mutex> guard(impl->lock);
    int64_t index = IndexOf(*impl, object);
    if (index >= 0) impl->nodes[index].failName = status;
}

void Machine::SetThrottlingState(uint32_t procId, uint32_t percent, uint8_t dutyWidth) {
    std::lock_guard<std::recursive_mutex> guard(impl->lock);
    // Overwrites percent and duty width together, and creates the entry even if no processor with
    // this ID was added.
    impl->throttles[procId] = Throttle{percent, dutyWidth};
}

uint32_t Machine::ThrottlingPercent(uint32_t procId) const {
    std::lock_guard<std::recursive_mutex> guard(impl->lock);
    auto it = impl->throttles.find(procId);
    // An ID without an entry reads as 0, the same as throttling off.
    return it == impl->throttles.end() ? 0 : it->second.percent;
}

Machine::Impl &Inside(Machine &machine) {
    return *machine.impl;
}

std::chrono::steady_clock::duration Age(Machine &machine) {
    return std::chrono::steady_clock::now() - Inside(machine).created;
}

// Takes no lock itself, unlike the Machine methods. Gives nullptr for a processor without a
// throttling entry.
Throttle *ThrottleOf(Machine &machine, uint32_t procId) {
    auto &throttles = Inside(machine).throttles;
    auto it = throttles.find(procId);
    return it == throttles.end() ? nullptr : &it->second;
}

// Passes the new duty on to the evaluator, which must be in place; the throttle entry is not
// touched here.
void DutyChanged(Machine &machine, uint32_t procId, uint32_t duty) {
    Inside(machine).evaluator->DutyChanged(procId, duty);
}

Nodes &NodesOf(Machine &machine) {
    return Inside(machine).nodes;
}

// Takes ownership, and destroys the evaluator that was there before.
void SetEvaluator(Machine &machine, std::unique_ptr<Evaluator> evaluator) {
    Inside(machine).evaluator = std::move(evaluator);
}

namespace {

// The installed machine, shared with the calls running on it. It goes last
// when the program ends, and says so first.
std::mutex installLock;
std::atomic<bool> programEnding{false};
// A destructor's body runs before its members are destroyed, so ProgramEnding already gives true
// when this share of the machine is released.
struct InstalledMachine {
    std::shared_ptr<Machine> machine = std::make_shared<Machine>();
    ~InstalledMachine() { programEnding = true; }
};
// Built on first use. It hands out a reference to the shared pointer itself, so callers hold
// installLock while they read or swap it.
std::shared_ptr<Machine> &Installed() {
    static InstalledMachine installed;
    return installed.machine;
}

// The machine Current last gave this thread: an Install on another thread
// cannot take it away while the reference is in use here.
thread_local std::shared_ptr<Machine> given;

} // namespace

bool ProgramEnding() {
    return programEnding;
}

// The copy is made before the guard is released, so an Install cannot drop the machine between
// reading the pointer and taking the share.
std::shared_ptr<Machine> Share() {
    std::lock_guard<std::mutex> guard(installLock);
    return Installed();
}

Machine &Current() {
    // Drops the thread's previous share, which may destroy a replaced machine right here if this
    // was its last holder.
    given = Share();
    return *given;
}

void Install(std::unique_ptr<Machine> machine) {
    // Declared outside the inner block so that it outlives the lock guard.
    std::shared_ptr<Machine> replaced;
    {
        // Prepared before locking, so other threads wait only for the swap. A null argument
        // installs a fresh empty machine, so Current has one to dereference.
        std::shared_ptr<Machine> next =
            machine ? std::shared_ptr<Machine>(std::move(machine)) : std::make_shared<Machine>();
        std::lock_guard<std::mutex> guard(installLock);
        replaced = std::exchange(Installed(), std::move(next));
    }
    // The thread that replaces a machine is done with it.
    if (given == replaced) given.reset();
    // The replaced machine goes here, outside the lock (a tables machine's
    // teardown runs AML), unless a call still running on it keeps it until
    // that call returns.
}

} // namespace kovra
