// The container's records: their allocation in blocks, their tree, and the
// item model the views read them through.
#include "platform/pm/pm_container_model.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace pmi {
namespace {

// Plain address arithmetic with no check. The result may be read only for a record of a live
// block, so a pointer from outside has to pass BlockOf first.
Node *HeaderOf(RECORDCORE *record) {
    return std::launder(reinterpret_cast<Node *>(reinterpret_cast<char *>(record) - kNodeRoom));
}

} // namespace

RecordModel::~RecordModel() {
    FreeAll();
}

RECORDCORE *RecordModel::NewRecords(ULONG extra, size_t count) {
    Block block;
    // Rounded up so that the next node and record in the block are aligned too: with an alignment
    // of 16, a sum of 150 bytes gives a stride of 160.
    block.stride = (kNodeRoom + sizeof(RECORDCORE) + extra + alignof(std::max_align_t) - 1) /
                   alignof(std::max_align_t) * alignof(std::max_align_t);
    // The zero fill also ends the chain, since the last record's preccNextRecord is never set
    // below.
    block.base = static_cast<char *>(std::calloc(count, block.stride));
    if (!block.base) return nullptr;
    block.count = block.live = count;
    for (size_t i = 0; i < count; ++i) {
        RECORDCORE *record = block.Record(i);
        new (block.base + i * block.stride) Node;
        HeaderOf(record)->record = record;
        record->cb = sizeof(RECORDCORE);
        if (i + 1 < count) record->preccNextRecord = block.Record(i + 1);
    }
    // The map may fail to allocate its entry. The block is then undone, so the caller gets null
    // just as when calloc fails.
    try {
        blocks[uintptr_t(block.base)] = block;
    } catch (const std::bad_alloc &) {
        DeleteBlock(block);
        return nullptr;
    }
    return block.Record(0);
}

// The nodes were built in place, so their destructors must run before the memory goes, or their
// child vectors would leak. The map entry is left to the caller.
void RecordModel::DeleteBlock(Block &block) {
    for (size_t i = 0; i < block.count; ++i)
        HeaderOf(block.Record(i))->~Node();
    std::free(block.base);
}

// Nothing here unlinks the node from its parent's children, which is why the record must not be
// inserted.
void RecordModel::FreeRecord(RECORDCORE *record) {
    Block *block = BlockOf(record);
    if (!block) return;
    // The memory stays while other records of the block live: freeing one of three leaves live at
    // 2, and the flag makes BlockOf refuse that record from then on.
    HeaderOf(record)->freed = true;
    if (--block->live == 0) {
        uintptr_t key = uintptr_t(block->base);
        DeleteBlock(*block);
        blocks.erase(key);
    }
}

void RecordModel::FreeAll() {
    root.children.clear();
    for (auto &entry : blocks)
        DeleteBlock(entry.second);
    blocks.clear();
    insertedCount = multiLineCount = 0;
}

// The block holding a record of this container, or null for any other
// pointer (read as an address only).
Block *RecordModel::BlockOf(const RECORDCORE *record) const {
    uintptr_t at = uintptr_t(record);
    // The first block above the address, so the one before it is the only candidate: with blocks
    // at 1000 and 5000, address 3000 leads to 1000.
    auto it = blocks.upper_bound(at);
    if (it == blocks.begin()) return nullptr;
    --it;
    const Block &block = it->second;
    uintptr_t first = uintptr_t(block.base) + kNodeRoom;
    // With first 1096, stride 160 and count 3, address 1256 is record 1, 1260 is inside a record
    // and 1576 is past the end. The order matters, as the unsigned subtraction would wrap below
    // first.
    if (at < first || (at - first) % block.stride || (at - first) / block.stride >= block.count)
        return nullptr;
    if (HeaderOf(const_cast<RECORDCORE *>(record))->freed) return nullptr;
    return const_cast<Block *>(&block);
}

Node *RecordModel::Owned(const RECORDCORE *record) const {
    return BlockOf(record) ? HeaderOf(const_cast<RECORDCORE *>(record)) : nullptr;
}

Node *RecordModel::NodeOf(const RECORDCORE *record) const {
    Node *node = Owned(record);
    return node && node->inserted ? node : nullptr;
}

// The row comes from the node, so it is right only while Insert keeps the rows current.
QModelIndex RecordModel::IndexOf(const Node *node) const {
    if (!node || node == &root) return QModelIndex();
    return createIndex(node->row, 0, const_cast<Node *>(node));
}

Node *RecordModel::NodeOf(const QModelIndex &index) const {
    return index.isValid() ? static_cast<Node *>(index.internalPointer())
                           : const_cast<Node *>(&root);
}

void RecordModel::Refresh(Node *node) {
    RECORDCORE *r = node->record;
    node->treeText = r->pszTree;
    node->iconText = r->pszIcon;
    node->icon = miniIcons && r->hptrMiniIcon ? r->hptrMiniIcon : r->hptrIcon;
    bool multiLine = r->pszTree && std::strchr(r->pszTree, '\n');
    // An inserted record's old share leaves the count before its new one is added, so one that
    // stays multi-line does not change the total.
    if (node->inserted && node->multiLine) --multiLineCount;
    if (multiLine) ++multiLineCount;
    node->multiLine = multiLine;
    node->width = -1;
}

PCSZ RecordModel::ShownText(const Node *node) const {
    return iconView ? node->iconText : node->treeText;
}

QModelIndex RecordModel::index(int row, int column, const QModelIndex &parent) const {
    Node *p = NodeOf(parent);
    if (column != 0 || row < 0 || size_t(row) >= p->children.size()) return QModelIndex();
    return createIndex(row, 0, p->children[size_t(row)]);
}

QModelIndex RecordModel::parent(const QModelIndex &child) const {
    if (!child.isValid()) return QModelIndex();
    return IndexOf(NodeOf(child)->parent);
}

int RecordModel::rowCount(const QModelIndex &parent) const {
    // Only column 0 has children. An invalid index has column -1 and passes as the root.
    if (parent.column() > 0) return 0;
    return int(NodeOf(parent)->children.size());
}

bool RecordModel::hasChildren(const QModelIndex &parent) const {
    return parent.column() <= 0 && !NodeOf(parent)->children.empty();
}

QVariant RecordModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid()) return QVariant();
    const Node *node = NodeOf(index);
    if (role == Qt::DisplayRole) {
        // The text is read through the record's own pointer at each request, so it must still be
        // readable then.
        PCSZ text = ShownText(node);
        return text ? FromCp866(text, std::strlen(text)) : QString();
    }
    if (role == Qt::DecorationRole) return PointerIcon(node->icon);
    return QVariant();
}

Qt::ItemFlags RecordModel::flags(const QModelIndex &index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

void RecordModel::Clear() {
    // The nodes are freed inside the reset, so that views drop indexes pointing at them.
    beginResetModel();
    FreeAll();
    endResetModel();
}

void RecordModel::ChangedAll() {
    emit layoutAboutToBeChanged();
    emit layoutChanged();
}

void RecordModel::Changed(Node *node) {
    QModelIndex index = IndexOf(node);
    emit dataChanged(index, index);
}

void RecordModel::ChangedTexts() {
    // Without children the last row would be -1, which names no index.
    if (root.children.empty()) return;
    emit dataChanged(index(0, 0, QModelIndex()),
                     index(int(root.children.size()) - 1, 0, QModelIndex()));
}

void RecordModel::Insert(Node *parent, size_t position, const std::vector<Node *> &nodes) {
    // The last row is inclusive: three nodes at position 2 are rows 2 to 4. The list must
    // therefore not be empty.
    beginInsertRows(IndexOf(parent), int(position), int(position + nodes.size() - 1));
    parent->children.insert(parent->children.begin() + long(position), nodes.begin(), nodes.end());
    // Later siblings shift too, and all rows must be right before endInsertRows lets the views ask
    // for indexes. Only rows are set here, not the nodes' parent or inserted flag.
    for (size_t i = position; i < parent->children.size(); ++i)
        parent->children[i]->row = int(i);
    endInsertRows();
}

} // namespace pmi
