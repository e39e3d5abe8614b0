// Mirroring uACPI's namespace into the machine's nodes.
#include "platform/kovra/tables/namespace_mirror.h"

#include "platform/kovra/tables/glue.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace kovra::tables {

// Copies uACPI's namespace tree into a flat list of nodes addressed by index, with a hash table
// leading from a uACPI node back to its index. Update walks the tree and appends what it does not
// know yet, Refresh repeats that only when the number of loaded tables has changed, and IndexFor
// adds a single node with its missing ancestors. `nodes_` and the caller's `nodes` must stay in
// step, so the caller's list has to hold the root at index 0 before the first Update. Entries are
// only appended here, which keeps earlier indices valid.
int64_t NodeIndex::Find(const uacpi_namespace_node *node) const {
    if (slots_.empty()) return -1;
    for (size_t at = Home(node);; at = (at + 1) & (slots_.size() - 1)) {
        if (slots_[at].node == node) return slots_[at].index;
        if (slots_[at].node == nullptr) return -1;
    }
}

void NodeIndex::Insert(const uacpi_namespace_node *node, uint32_t index) {
    // The table stays at most half full: with 1024 slots the 513th entry makes it grow. The free
    // slots are what ends the probing here and in Find. Duplicates are not looked for, so callers
    // try Find first.
    if ((count_ + 1) * 2 > slots_.size()) Grow();
    size_t at = Home(node);
    while (slots_[at].node != nullptr)
        at = (at + 1) & (slots_.size() - 1);
    slots_[at] = {node, index};
    count_++;
}

size_t NodeIndex::Home(const uacpi_namespace_node *node) const {
    auto key = reinterpret_cast<uintptr_t>(node);
    // The low four address bits are dropped because aligned pointers hardly differ there, and the
    // multiplication spreads the rest. The final mask replaces a modulo and needs a power of two
    // as the slot count.
    return static_cast<size_t>((key >> 4) * 0x9E3779B97F4A7C15ull >> 20) & (slots_.size() - 1);
}

void NodeIndex::Grow() {
    // `old` is created with the new size and then swapped, so it ends up with the former slots.
    // Every entry is inserted again because its home slot depends on the table size, and Insert
    // counts them anew from zero.
    std::vector<Slot> old(slots_.empty() ? 1024 : slots_.size() * 2);
    old.swap(slots_);
    count_ = 0;
    for (const Slot &slot : old)
        if (slot.node != nullptr) Insert(slot.node, slot.index);
}

void NamespaceMirror::Update(Nodes &nodes,
                             const std::function<void(uacpi_namespace_node *)> &added) {
    if (nodes_.empty()) {
        nodes_.push_back(uacpi_namespace_root());
        indices_.Insert(uacpi_namespace_root(), 0);
    }
    // Each node with its parent's node index.
    std::vector<std::pair<uacpi_namespace_node *, uint32_t>> stack;
    auto pushChildren = [&stack](uacpi_namespace_node *parent, uint32_t parentIndex) {
        size_t mark = stack.size();
        for (auto *child = orbisk_uacpi_first_child(parent); child != nullptr;
             child = orbisk_uacpi_next_sibling(child))
            stack.emplace_back(child, parentIndex);
        // The stack hands out its last entry first, so siblings A, B, C are stored as C, B, A.
        // Nodes are thus visited and added depth first, in namespace order.
        std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(mark), stack.end());
    };
    pushChildren(uacpi_namespace_root(), 0);
    while (!stack.empty()) {
        auto [node, parentIndex] = stack.back();
        stack.pop_back();
        int64_t index = indices_.Find(node);
        if (index < 0) {
            // Leaving here skips the update of `loadedTables_`, so a full list does not record the
            // walk as complete.
            if (nodes.size() >= kMaxNodes) return;
            index = Add(nodes, node, parentIndex);
            if (added) added(node);
        }
        // Known nodes are descended into as well, since a table loaded later can add children
        // below them.
        pushChildren(node, static_cast<uint32_t>(index));
    }
    loadedTables_ = orbisk_uacpi_loaded_tables();
}

void NamespaceMirror::Refresh(Nodes &nodes) {
    if (orbisk_uacpi_loaded_tables() != loadedTables_) Update(nodes);
}

void NamespaceMirror::AfterEvaluation(Nodes &nodes, uint32_t index) {
    // Evaluating a node can change the type of its object, so it is read again even if no table
    // was loaded. `index` must be one the mirror has given out.
    nodes[index].type = TypeOf(nodes_[index]);
    Refresh(nodes);
}

uacpi_namespace_node *NamespaceMirror::NodeAt(int64_t index) const {
    return index >= 0 && static_cast<size_t>(index) < nodes_.size() ? nodes_[index] : nullptr;
}

int64_t NamespaceMirror::IndexFor(Nodes &nodes, uacpi_namespace_node *node) {
    int64_t found = indices_.Find(node);
    if (found >= 0) return found;
    uacpi_namespace_node *parent = uacpi_namespace_node_parent(node);
    // The root is normally found above, so a node without a parent here does not belong to the
    // tree. Nodes that are not permanent are refused because the mirror keeps their pointers.
    if (parent == nullptr || !orbisk_uacpi_is_permanent(node) || nodes.size() >= kMaxNodes)
        return -1;
    // Ancestors are added first, as Add needs the parent's index; a failure further up is passed
    // down as -1.
    int64_t parentIndex = IndexFor(nodes, parent);
    return parentIndex < 0 ? -1 : Add(nodes, node, static_cast<uint32_t>(parentIndex));
}

uint32_t NamespaceMirror::Add(Nodes &nodes, uacpi_namespace_node *node, uint32_t parent) {
    Node mirror;
    mirror.parent = parent;
    uacpi_object_name name = uacpi_namespace_node_name(node);
    std::memcpy(mirror.name, name.text, 4);
    mirror.type = TypeOf(node);
    // A negative argument count is stored as 0, since the field is unsigned.
    mirror.argCount = static_cast<uint32_t>(std::max(orbisk_uacpi_method_args(node), 0));
    // The index is taken before the push, and `nodes_` and the hash table receive the same node
    // below, so all three agree.
    auto index = static_cast<uint32_t>(nodes.size());
    nodes.push_back(std::move(mirror));
    nodes[parent].children.push_back(index);
    nodes_.push_back(node);
    indices_.Insert(node, index);
    return index;
}

// uACPI keeps the root scopes as uninitialised objects; the reference
// interpreter makes \_SB_ and \_TZ_ devices and the others scopes.
uint32_t TypeOf(uacpi_namespace_node *node) {
    int type = orbisk_uacpi_object_type(node);
    // Aliases are sorted out before the switch, which would otherwise give them the type of the
    // object they stand for.
    if (uacpi_namespace_node_is_alias(node))
        return type == UACPI_OBJECT_METHOD ? ACPI_TYPE_LOCAL_METHOD_ALIAS : ACPI_TYPE_LOCAL_ALIAS;
    switch (type) {
    case -1:
        return ACPI_TYPE_ANY;
    case UACPI_OBJECT_UNINITIALIZED:
        if (node == uacpi_namespace_get_predefined(UACPI_PREDEFINED_NAMESPACE_SB) ||
            node == uacpi_namespace_get_predefined(UACPI_PREDEFINED_NAMESPACE_TZ))
            return ACPI_TYPE_DEVICE;
        if (node == uacpi_namespace_get_predefined(UACPI_PREDEFINED_NAMESPACE_GPE) ||
            node == uacpi_namespace_get_predefined(UACPI_PREDEFINED_NAMESPACE_PR) ||
            node == uacpi_namespace_get_predefined(UACPI_PREDEFINED_NAMESPACE_SI))
            return ACPI_TYPE_LOCAL_SCOPE;
        return ACPI_TYPE_ANY;
    case UACPI_OBJECT_FIELD_UNIT:
        switch (orbisk_uacpi_field_kind(node)) {
        case ORBISK_FIELD_BANK:
            return ACPI_TYPE_LOCAL_BANK_FIELD;
        case ORBISK_FIELD_INDEX:
            return ACPI_TYPE_LOCAL_INDEX_FIELD;
        default:
            return ACPI_TYPE_LOCAL_REGION_FIELD;
        }
    case UACPI_OBJECT_REFERENCE:
    case UACPI_OBJECT_BUFFER_INDEX:
        return ACPI_TYPE_LOCAL_REFERENCE;
    default:
        return static_cast<uint32_t>(type); // 1 to 16 are numbered alike
    }
}

// Counts uACPI's nodes directly, without the mirror. The root is only the starting point and is
// not counted: a root with two children that have one child each gives 4.
size_t CountNodes() {
    size_t count = 0;
    std::vector<uacpi_namespace_node *> pending{uacpi_namespace_root()};
    while (!pending.empty()) {
        uacpi_namespace_node *parent = pending.back();
        pending.pop_back();
        for (auto *child = orbisk_uacpi_first_child(parent); child != nullptr;
             child = orbisk_uacpi_next_sibling(child), count++)
            pending.push_back(child);
    }
    return count;
}

} // namespace kovra::tables
