// The container's records as a Qt item model: full records in a tree, one
// column, whose texts and icons the views read when a row is painted.
#pragma once

#include "platform/pm/pm_internal.h"

#include <QAbstractItemModel>

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace pmi {

// What the container keeps of a record: its place in the tree and what the
// views were last told of it. It lives in the record's own allocation, just
// before the record.
struct Node {
    RECORDCORE *record = nullptr;
    Node *parent = nullptr;
    std::vector<Node *> children;
    int row = 0;
    bool inserted = false;
    bool freed = false;
    bool source = false;    // drawn with source emphasis
    bool multiLine = false; // the tree text has more than one line
    // The record's texts and icon as of its insertion or its last
    // CM_INVALIDATERECORD: its own pointers, never copies.
    PCSZ treeText = nullptr, iconText = nullptr;
    HPOINTER icon = NULLHANDLE;
    int width = -1; // the tree row's measured content width, -1 until measured
};

// Room for the node before each record, keeping the record aligned.
constexpr size_t kNodeRoom = (sizeof(Node) + alignof(std::max_align_t) - 1) /
                             alignof(std::max_align_t) * alignof(std::max_align_t);

// The records of one CM_ALLOCRECORD, in one allocation: a node, its record
// and the application's bytes, one after the other.
struct Block {
    char *base = nullptr;
    size_t stride = 0;
    size_t count = 0;
    size_t live = 0; // records not freed
    RECORDCORE *Record(size_t i) const {
        return reinterpret_cast<RECORDCORE *>(base + i * stride + kNodeRoom);
    }
};

// The records and their tree. Owned by the container's widget, so that a
// view painting late never reads freed records.
class RecordModel : public QAbstractItemModel {
  public:
    Node root;
    size_t insertedCount = 0;
    size_t multiLineCount = 0;
    bool iconView = false; // the views show the icon texts
    bool miniIcons = false;

    ~RecordModel() override;

    // The first of `count` zeroed records chained through preccNextRecord.
    RECORDCORE *NewRecords(ULONG extra, size_t count);
    // Gives back a record not inserted; its block goes with its last record.
    void FreeRecord(RECORDCORE *record);

    // The node of a record this container allocated, inserted or not; null
    // for any other pointer (read as an address only).
    Node *Owned(const RECORDCORE *record) const;
    // The node of an inserted record.
    Node *NodeOf(const RECORDCORE *record) const;
    QModelIndex IndexOf(const Node *node) const;
    Node *NodeOf(const QModelIndex &index) const; // the root for an invalid index

    // Takes the record's texts and icon as they are now.
    void Refresh(Node *node);
    PCSZ ShownText(const Node *node) const;

    QModelIndex index(int row, int column, const QModelIndex &parent) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent) const override;
    bool hasChildren(const QModelIndex &parent) const override;
    int columnCount(const QModelIndex &) const override { return 1; }
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // Every record goes.
    void Clear();
    // Every record's texts may have changed; the tree stays as it is.
    void ChangedAll();
    void Changed(Node *node);
    // The top-level records' texts, when the views change between tree and
    // icon texts.
    void ChangedTexts();
    // Inserts nodes at a position among the parent's children: the views
    // hear of them once.
    void Insert(Node *parent, size_t position, const std::vector<Node *> &nodes);

  private:
    std::map<uintptr_t, Block> blocks; // by address

    static void DeleteBlock(Block &block);
    void FreeAll();
    Block *BlockOf(const RECORDCORE *record) const;
};

} // namespace pmi
