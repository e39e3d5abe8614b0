// The seam between the library operations and the machine behind them: the
// namespace tree both sides share, and the Evaluator that answers for its
// objects. The built-in machine's answer is StoredValues (evaluate.cpp); the
// tables machine's is the uACPI engine (tables/tables_machine.cpp). Only
// platform/kovra includes this.
#pragma once

#include "platform/kovra/kovra_sim.h"

#include <cstdint>
#include <vector>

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

// A machine's namespace: nodes[0] is the root, a node's index is its handle's.
using Nodes = std::vector<Node>;

// What answers for a machine's objects. A machine owns exactly one; every
// call runs under the machine's lock.
class Evaluator {
  public:
    virtual ~Evaluator() = default;
    // Evaluate node `index` with these arguments: a data object's value, a
    // method's result. hasResult (false on entry) tells whether `out` holds
    // one. May add nodes (a table that AML loads), never removes any.
    virtual ACPI_STATUS Evaluate(Nodes &nodes, uint32_t index, const std::vector<Value> &args,
                                 Value &out, bool &hasResult) = 0;
    // SetThrottling changed a processor's duty (0: throttling off), so a
    // machine with registers can show it there.
    virtual void DutyChanged(uint32_t procId, uint32_t duty) = 0;
    // Ticks a real timer counted (its wraps included), for a machine that
    // reads one; false: the machine's own clock counts.
    virtual bool LiveTimer(uint64_t &) { return false; }
    // The program's start (load and scan) is over: what bounded its AML time
    // as a whole no longer holds for the commands a user gives.
    virtual void StartEnded() {}
    // Where node `index` is defined (KovraObjectOrigin). A machine without
    // tables has no answer.
    virtual ACPI_STATUS Origin(Nodes &, uint32_t, KOVRA_OBJECT_ORIGIN &) { return AE_NOT_FOUND; }
};

// The built-in machine's answer: the values and method bodies stored in the
// nodes by the builder (kovra_sim.h).
class StoredValues final : public Evaluator {
  public:
    ACPI_STATUS Evaluate(Nodes &nodes, uint32_t index, const std::vector<Value> &args, Value &out,
                         bool &hasResult) override;
    void DutyChanged(uint32_t, uint32_t) override {}
};

} // namespace kovra
