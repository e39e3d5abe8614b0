// Inside the simulated machine: the namespace tree and the driver state the
// library operations share. Only platform/kovra includes this.
#pragma once

#include "platform/kovra/kovra_sim.h"

#include <chrono>
#include <functional>
#include <map>
#include <mutex>

namespace kovra {

struct Node {
    uint32_t parent = 0; // node index; the root is its own parent
    char name[4] = {};
    uint32_t type = ACPI_TYPE_ANY;
    Value value;     // data objects, fields, processors
    MethodBody body; // methods
    uint32_t argCount = 0;
    std::vector<uint32_t> children; // node indices, in insertion order
    ACPI_STATUS failInfo = AE_OK;
    ACPI_STATUS failName = AE_OK;
};

struct Throttle {
    uint32_t percent = 0;
    uint8_t dutyWidth = 3;
};

struct Machine::Impl {
    // One lock for the whole machine. Recursive: a method body or a walk
    // callback may call the operations again on the same thread.
    mutable std::recursive_mutex lock;
    std::vector<Node> nodes; // nodes[0] is the root
    std::map<uint32_t, Throttle> throttles;
    std::chrono::steady_clock::time_point created = std::chrono::steady_clock::now();
    // Set on a machine whose objects live in an interpreter (the tables
    // machine): every evaluation of node `index` goes there, in place of the
    // stored values and bodies. Runs under `lock`.
    std::function<ACPI_STATUS(uint32_t index, const std::vector<Value> &args, Value &out,
                              bool &hasResult)>
        live;
    // Called when SetThrottling changes a processor's duty (0: off), so a
    // machine with registers can show it there (the tables machine's P_CNT).
    std::function<void(uint32_t procId, uint32_t duty)> throttled;
};

// Node index 0 is the root (ACPI_ROOT_OBJECT); the others get spaced-out handles
// that look like the library's own and are never 0 or all ones.
constexpr uint32_t kHandleBase = 0x00A10000;
constexpr uint32_t kHandleStep = 0x20;
constexpr uint32_t kMaxNodes = (0xF0000000u - kHandleBase) / kHandleStep;

inline ACPI_HANDLE HandleOf(uint32_t index) {
    return index == 0 ? ACPI_ROOT_OBJECT : kHandleBase + (index - 1) * kHandleStep;
}

// The node index of a handle, or -1. Handle 0 stands for the root only where
// `zeroIsRoot` (the builder's parent argument).
int64_t IndexOf(const Machine::Impl &m, ACPI_HANDLE handle, bool zeroIsRoot = false);

// Resolve "\_SB_.PCI0", "^CHLD", "CHLD.XYZ" from node `scope`; -1 if absent or
// malformed. No search towards the root: the name must be where it says.
int64_t Resolve(const Machine::Impl &m, uint32_t scope, const char *path);
// Resolve as an evaluation does: a single name segment that the scope lacks is
// searched for in the enclosing scopes up to the root ("_PRT" from
// \_SB_.PCI0._PRT finds \_SB_.PCI0._PRT again through PCI0).
int64_t ResolveWithSearchRules(const Machine::Impl &m, uint32_t scope, const char *path);

// Evaluate node `index` with these arguments. hasResult tells whether `out` holds one.
ACPI_STATUS EvaluateNode(Machine::Impl &m, uint32_t index, const std::vector<Value> &args,
                         Value &out, bool &hasResult);

// The four-character name of a node (the root's is a backslash and three blanks).
void NodeName(const Node &node, bool isRoot, char out[4]);

} // namespace kovra
