// Inside the simulated machine: the namespace tree, the driver state and the
// evaluator the library operations share. Only platform/kovra includes this.
#pragma once

#include "platform/kovra/evaluator.h"

#include <chrono>
#include <map>
#include <memory>
#include <mutex>

namespace kovra {

struct Throttle {
    uint32_t percent = 0;
    uint8_t dutyWidth = 3;
};

struct Machine::Impl {
    // One lock for the whole machine. Recursive: a method body or a walk
    // callback may call the operations again on the same thread.
    mutable std::recursive_mutex lock;
    Nodes nodes; // nodes[0] is the root
    std::map<uint32_t, Throttle> throttles;
    std::chrono::steady_clock::time_point created = std::chrono::steady_clock::now();
    // Never null: StoredValues unless the machine's objects live elsewhere.
    std::unique_ptr<Evaluator> evaluator = std::make_unique<StoredValues>();
};

// The namespace operations' way inside a machine (evaluate.cpp, namespace_ops.cpp).
Machine::Impl &Inside(Machine &machine);

// A share of the installed machine for the length of one library call: an
// Install meanwhile replaces it for later calls, and the replaced machine
// lives until the last call that holds it returns.
std::shared_ptr<Machine> Share();
// The program is ending: the installed machine is being destroyed with it.
bool ProgramEnding();

// One library call on the installed machine: a share of it, locked for the
// whole call.
class LockedMachine {
  public:
    LockedMachine() : share_(Share()), guard_(Inside(*share_).lock) {}
    Machine &operator*() const { return *share_; }
    Machine *operator->() const { return share_.get(); }

  private:
    std::shared_ptr<Machine> share_;
    std::lock_guard<std::recursive_mutex> guard_;
};

// The driver side's reach (session.cpp), under the machine's lock.
// Time since the machine was made: its timer runs from then.
std::chrono::steady_clock::duration Age(Machine &machine);
// Processor `procId`'s throttling state, or null when it has no duty field.
Throttle *ThrottleOf(Machine &machine, uint32_t procId);
// Tells the machine's evaluator that a processor's duty changed.
void DutyChanged(Machine &machine, uint32_t procId, uint32_t duty);

// For a machine whose objects live elsewhere (the tables machine): its node
// table to mirror them into, and the evaluator that answers for them.
Nodes &NodesOf(Machine &machine);
void SetEvaluator(Machine &machine, std::unique_ptr<Evaluator> evaluator);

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
int64_t IndexOf(const Nodes &nodes, ACPI_HANDLE handle, bool zeroIsRoot = false);
inline int64_t IndexOf(const Machine::Impl &m, ACPI_HANDLE handle, bool zeroIsRoot = false) {
    return IndexOf(m.nodes, handle, zeroIsRoot);
}

// Resolve "\_SB_.PCI0", "^CHLD", "CHLD.XYZ" from node `scope`; -1 if absent or
// malformed. No search towards the root: the name must be where it says.
int64_t Resolve(const Machine::Impl &m, uint32_t scope, const char *path);
// Resolve as an evaluation does: a single name segment that the scope lacks is
// searched for in the enclosing scopes up to the root ("_PRT" from
// \_SB_.PCI0._PRT finds \_SB_.PCI0._PRT again through PCI0).
int64_t ResolveWithSearchRules(const Machine::Impl &m, uint32_t scope, const char *path);

// Evaluate node `index` with these arguments, through the machine's evaluator.
// hasResult tells whether `out` holds one.
ACPI_STATUS EvaluateNode(Machine::Impl &m, uint32_t index, const std::vector<Value> &args,
                         Value &out, bool &hasResult);

// The four-character name of a node (the root's is a backslash and three blanks).
void NodeName(const Node &node, bool isRoot, char out[4]);

} // namespace kovra
