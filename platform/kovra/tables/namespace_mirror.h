// The tables machine's nodes as a mirror of uACPI's namespace: names, types
// in the library's numbering, and node indices (so handles) that stay for
// the machine's life.
#pragma once

#include "platform/kovra/machine_impl.h"

#include <uacpi/namespace.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace kovra::tables {

// The machine's index of each mirrored uACPI node: open addressing in one
// array, which is built and freed at a fraction of a node-per-entry map's cost.
class NodeIndex {
  public:
    // The index of `node`, or -1.
    int64_t Find(const uacpi_namespace_node *node) const;
    // `node` must not be in yet.
    void Insert(const uacpi_namespace_node *node, uint32_t index);

  private:
    struct Slot {
        const uacpi_namespace_node *node = nullptr;
        uint32_t index = 0;
    };
    size_t Home(const uacpi_namespace_node *node) const;
    void Grow();
    std::vector<Slot> slots_; // a power of two long, at most half full
    size_t count_ = 0;
};

class NamespaceMirror {
  public:
    // The namespace as uACPI holds it, depth first, into `nodes`: the first
    // time all of it, later what a table that AML loaded has added (at the
    // end of its parent's children, so that every handle stays). `added`, if
    // given, sees each node added, each before its children.
    void Update(Nodes &nodes, const std::function<void(uacpi_namespace_node *)> &added = nullptr);
    // What a Load or LoadTable added since the last update.
    void Refresh(Nodes &nodes);
    // After an evaluation of node `index`: its type again (CopyObject may
    // change it), and what a Load or LoadTable added.
    void AfterEvaluation(Nodes &nodes, uint32_t index);
    // The uACPI node behind a node index, or null.
    uacpi_namespace_node *NodeAt(int64_t index) const;
    // The node index of a uACPI node, mirroring it (and its missing
    // ancestors) when it came after the load; -1 for a method's temporary
    // node, which is gone when the method returns.
    int64_t IndexFor(Nodes &nodes, uacpi_namespace_node *node);

  private:
    uint32_t Add(Nodes &nodes, uacpi_namespace_node *node, uint32_t parent);

    std::vector<uacpi_namespace_node *> nodes_; // by node index
    NodeIndex indices_;
    size_t loadedTables_ = 0;
};

// The library's type number for what a node holds.
uint32_t TypeOf(uacpi_namespace_node *node);

// The namespace's nodes as it stands, the root and temporary nodes left out.
// Takes no lock: uACPI may hold its own while it loads a table.
size_t CountNodes();

} // namespace kovra::tables
