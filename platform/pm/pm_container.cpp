// The container control's window: its CM_ messages over the record model,
// the views it switches between, and what the user's selection, expansion
// and context menu tell the owner and the records.
#include "platform/pm/pm_container.h"

#include <QHeaderView>
#include <QScrollBar>

#include <algorithm>
#include <cstring>

namespace pmi {
namespace {

// Item order: a record, then its children, then its next sibling.
Node *NextInItemOrder(Node *node, Node *root) {
    // One preorder step without a stack: down to the first child, otherwise up until some ancestor
    // has a further sibling. Climbing back to root ends the walk with nullptr. If A holds A1 and B
    // follows A, the order is A, A1, B. This relies on each node's row being its index among the
    // parent's children.
    if (!node->children.empty()) return node->children.front();
    while (node != root) {
        Node *parent = node->parent;
        if (size_t(node->row) + 1 < parent->children.size())
            return parent->children[size_t(node->row) + 1];
        node = parent;
    }
    return nullptr;
}

// Whether `a` comes before `b` in item order.
bool ItemOrderBefore(const Node *a, const Node *b) {
    // The path of row numbers from the top level down to the node; the root has no parent and adds
    // nothing.
    auto rows = [](const Node *node) {
        std::vector<int> path;
        for (; node->parent; node = node->parent)
            path.push_back(node->row);
        std::reverse(path.begin(), path.end());
        return path;
    };
    std::vector<int> first = rows(a), second = rows(b);
    // A path that is the start of another sorts first, so a parent precedes its children: {2} <
    // {2, 0} < {3}. Equal paths give false, which keeps a search "after" a record from finding
    // that record again.
    return std::lexicographical_compare(first.begin(), first.end(), second.begin(), second.end());
}

} // namespace

// Gives nullptr when the handle finds no window or one of another kind, so callers test the
// result. The cast is valid only because the kind was checked first.
ContainerWindow *CnrOf(HWND hwnd) {
    Window *window = Find(hwnd);
    return window && window->kind == Kind::Container ? static_cast<ContainerWindow *>(window)
                                                     : nullptr;
}

// True while the container as a whole has source emphasis, which SetEmphasis records when it is
// called without a record.
bool ContainerOutlined(HWND hwndCnr) {
    ContainerWindow *cnr = CnrOf(hwndCnr);
    return cnr && cnr->model && cnr->cnrSource;
}

void ContainerContextMenu(HWND hwndCnr, const QModelIndex &index) {
    ContainerWindow *cnr = CnrOf(hwndCnr);
    if (!cnr || !cnr->model) return;
    // An invalid index means the pointer was over empty space; the owner is then told of record 0.
    cnr->ContextMenu(index.isValid() ? cnr->model->NodeOf(index) : nullptr);
}

// Dropping the pointer makes Control, the entry points above and the signal handlers return early
// from now on. The model is not deleted here: it is a child of the stack widget, and Qt deletes it
// with that widget.
void ContainerWindow::Release() {
    if (model) model->Clear();
    model = nullptr;
}

MRESULT ContainerWindow::AllocRecord(ULONG extra, USHORT count) {
    // A request for no records, or for more than 65,536 extra bytes per record, gives 0 without
    // allocating.
    if (count == 0 || extra > 0x10000) return 0;
    return MRFROMP(model->NewRecords(extra, count));
}

MRESULT ContainerWindow::FreeRecords(RECORDCORE **records, USHORT count) {
    if (!records) return MRFROMLONG(FALSE);
    for (USHORT i = 0; i < count; ++i) {
        // This first pass only checks, so one foreign or inserted record refuses the whole list
        // and nothing has been freed by then.
        Node *node = model->Owned(records[i]);
        if (!node || node->inserted) return MRFROMLONG(FALSE); // inserted records stay
    }
    // The same record twice in the list is freed once.
    for (USHORT i = 0; i < count; ++i)
        model->FreeRecord(records[i]);
    return MRFROMLONG(TRUE);
}

// Works in stages: find the parent and position, check the chain, put the nodes into the model,
// then bring the views into line with the records' attributes. A refusal gives 0 and leaves the
// container as it was. Success gives the number of records now in the container, not the number
// just added.
MRESULT ContainerWindow::InsertRecord(RECORDCORE *first, const RECORDINSERT *ri) {
    if (!first || !ri) return 0;
    Node *parent = &model->root;
    if (ri->pRecordParent) {
        parent = model->NodeOf(ri->pRecordParent);
        if (!parent) return 0;
    }
    size_t position = parent->children.size();
    // The field holds either a CMA_ constant or a record pointer, so it is compared as a number
    // before it is used as a record.
    uintptr_t order = uintptr_t(ri->pRecordOrder);
    if (order == CMA_FIRST) {
        position = 0;
    } else if (order != CMA_END) {
        Node *after = model->NodeOf(ri->pRecordOrder);
        // The record to insert after has to be a child of the same parent, or its row would mean
        // nothing here. After row 2 the new records start at position 3.
        if (!after || after->parent != parent) return 0;
        position = size_t(after->row) + 1;
    }
    // All of the records are checked before any goes in.
    ULONG count = ri->cRecordsInsert ? ri->cRecordsInsert : 1;
    std::vector<Node *> nodes;
    nodes.reserve(count);
    RECORDCORE *record = first;
    bool usable = true;
    // A chain that ends before count is reached is accepted: asking for 5 with 3 chained inserts
    // 3.
    for (ULONG i = 0; i < count && record; ++i, record = record->preccNextRecord) {
        Node *node = model->Owned(record);
        // A record not ours, already in, or twice in the chain (a loop).
        if (!node || node->inserted || node->parent) {
            usable = false;
            break;
        }
        // Setting the parent now also marks the node as seen, so a chain that loops back to it
        // fails the test above.
        node->parent = parent;
        nodes.push_back(node);
    }
    if (!usable) {
        // Takes the marks back, so that the refused records can still be inserted or freed later.
        for (Node *node : nodes)
            node->parent = nullptr;
        return 0;
    }
    for (Node *node : nodes) {
        model->Refresh(node);
        // From here on FreeRecords refuses the record, and so does a second insertion.
        node->inserted = true;
    }
    model->insertedCount += nodes.size();
    model->Insert(parent, position, nodes);
    // The tree view follows the records' CRA_EXPANDED attribute, and the
    // views' selection and cursor their CRA_SELECTED and CRA_CURSORED.
    for (Node *node : nodes) {
        // Runs after the model has taken the nodes, since the views need valid indexes. The
        // attributes are copied first because the calls below can set off the handlers connected
        // in CreateContainer, which write to the same field.
        ULONG attributes = node->record->flRecordAttr;
        QModelIndex index = model->IndexOf(node);
        if (attributes & CRA_EXPANDED) tree->expand(index);
        if (attributes & CRA_SELECTED)
            tree->selectionModel()->select(index, QItemSelectionModel::Select);
        if (attributes & CRA_CURSORED)
            tree->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    }
    // A parent may have been marked expanded or collapsed before it had children to show. Now that
    // it has some, the tree is made to agree with its attribute, in either direction. The root is
    // skipped because it is not a row of the tree.
    if (parent != &model->root) {
        QModelIndex index = model->IndexOf(parent);
        bool expanded = parent->record->flRecordAttr & CRA_EXPANDED;
        if (expanded != tree->isExpanded(index)) tree->setExpanded(index, expanded);
    }
    FollowLineCounts();
    return MRFROMLONG(model->insertedCount);
}

// The tree's rows are all of one height while every text is one line.
void ContainerWindow::FollowLineCounts() {
    // With uniform heights Qt measures one row and uses that for the rest, so a single multi-line
    // text is enough to switch it off. An unchanged state returns early, which keeps the relayout
    // for real changes.
    bool uniform = model->multiLineCount == 0;
    if (tree->uniformRowHeights() == uniform) return;
    tree->setUniformRowHeights(uniform);
    tree->Relayout();
}

// Relations are compared as whole values, not tested as bits. First and last mean the top level
// only and ignore the record, so they are answered before the record is looked up and work with a
// null one.
MRESULT ContainerWindow::QueryRecord(RECORDCORE *record, USHORT cmd) {
    const std::vector<Node *> &top = model->root.children;
    if (cmd == CMA_FIRST) return top.empty() ? 0 : MRFROMP(top.front()->record);
    if (cmd == CMA_LAST) return top.empty() ? 0 : MRFROMP(top.back()->record);
    Node *node = model->NodeOf(record);
    if (!node) return 0;
    const std::vector<Node *> &siblings = node->parent->children;
    switch (cmd) {
    case CMA_NEXT:
        return size_t(node->row) + 1 < siblings.size() ? MRFROMP(siblings[node->row + 1]->record)
                                                       : 0;
    case CMA_PREV:
        return node->row > 0 ? MRFROMP(siblings[node->row - 1]->record) : 0;
    case CMA_FIRSTCHILD:
        return node->children.empty() ? 0 : MRFROMP(node->children.front()->record);
    case CMA_LASTCHILD:
        return node->children.empty() ? 0 : MRFROMP(node->children.back()->record);
    // The root is internal: for a top-level record the answer is 0, as if it had no parent.
    case CMA_PARENT:
        return node->parent == &model->root ? 0 : MRFROMP(node->parent->record);
    default:
        return 0;
    }
}

// Finds the first record in item order, after the given one, that has any of the wanted bits. The
// cursor alone or a small selection alone is answered from the views' selection model; other
// cases, including several bits together, walk the records.
MRESULT ContainerWindow::QueryEmphasis(RECORDCORE *after, ULONG emphasis) {
    // The cursor and a small selection are known to the views: their records
    // are looked at instead of every record in item order.
    constexpr int kFewSelected = 64;
    if (emphasis == CRA_CURSORED || emphasis == CRA_SELECTED) {
        std::vector<Node *> candidates;
        QItemSelectionModel *selection = tree->selectionModel();
        if (emphasis == CRA_CURSORED) {
            if (selection->currentIndex().isValid())
                candidates.push_back(model->NodeOf(selection->currentIndex()));
        } else if (selection->selection().size() <= kFewSelected) {
            const QModelIndexList selected = selection->selectedIndexes();
            if (selected.size() <= kFewSelected)
                for (const QModelIndex &index : selected)
                    candidates.push_back(model->NodeOf(index));
            else
                candidates.push_back(nullptr); // too many: walk
        } else {
            candidates.push_back(nullptr);
        }
        // A null entry in front stands for "walk instead". An empty list is a real answer: nothing
        // is selected or has the cursor, and 0 is returned without a walk.
        if (candidates.empty() || candidates.front() != nullptr) {
            const Node *start = nullptr;
            if (uintptr_t(after) != CMA_FIRST && !(start = model->NodeOf(after))) return 0;
            Node *found = nullptr;
            // The selection model does not list records in item order, so the earliest one after
            // start is picked by comparison. With rows 5, 2 and 9 selected and start at row 2, row
            // 5 is taken, row 2 is not after start, and row 9 does not come before 5. The record's
            // own attribute must carry the bit as well.
            for (Node *node : candidates)
                if ((node->record->flRecordAttr & emphasis) &&
                    (!start || ItemOrderBefore(start, node)) &&
                    (!found || ItemOrderBefore(node, found)))
                    found = node;
            return found ? MRFROMP(found->record) : 0;
        }
    }
    Node *node;
    if (uintptr_t(after) == CMA_FIRST) {
        node = model->root.children.empty() ? nullptr : model->root.children.front();
    } else {
        Node *start = model->NodeOf(after);
        if (!start) return 0;
        // The search begins behind the given record, so a caller can pass each result back in to
        // get the next one.
        node = NextInItemOrder(start, &model->root);
    }
    for (; node; node = NextInItemOrder(node, &model->root))
        if (node->record->flRecordAttr & emphasis) return MRFROMP(node->record);
    return 0;
}

MRESULT ContainerWindow::SetEmphasis(RECORDCORE *record, bool on, ULONG emphasis) {
    if (!record) {
        // The container itself takes only source emphasis.
        if (!(emphasis & CRA_SOURCE)) return MRFROMLONG(FALSE);
        // Kept on the window, as no record stands for the container; ContainerOutlined reads it,
        // hence the repaint.
        cnrSource = on;
        CurrentView()->viewport()->update();
        return MRFROMLONG(TRUE);
    }
    Node *node = model->NodeOf(record);
    if (!node) return MRFROMLONG(FALSE);
    auto set = [&](ULONG bit) {
        if (on)
            record->flRecordAttr |= bit;
        else
            record->flRecordAttr &= ~bit;
    };
    QModelIndex index = model->IndexOf(node);
    // The selection handler already writes the attribute when the state changes. Writing it again
    // covers the case where the views were in that state before and send no signal.
    if (emphasis & CRA_SELECTED) {
        tree->selectionModel()->select(index, on ? QItemSelectionModel::Select
                                                 : QItemSelectionModel::Deselect);
        set(CRA_SELECTED);
    }
    if (emphasis & CRA_CURSORED) {
        // NoUpdate moves the cursor without touching the selection. Switching the cursor off
        // clears only the attribute: the views keep their current index, but QueryEmphasis also
        // tests the attribute and so reports no cursor.
        if (on) tree->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        set(CRA_CURSORED);
    }
    if (emphasis & CRA_SOURCE) {
        set(CRA_SOURCE);
        node->source = on;
    }
    // Target and in-use emphasis live in the attribute alone; the views hold no state for them, so
    // the repaint below is enough.
    if (emphasis & CRA_TARGET) set(CRA_TARGET);
    if (emphasis & CRA_INUSE) set(CRA_INUSE);
    model->Changed(node);
    CurrentView()->viewport()->update();
    return MRFROMLONG(TRUE);
}

// For records whose fields the program has changed directly. With no array or a count of 0, all
// inserted records are read again.
MRESULT ContainerWindow::Invalidate(RECORDCORE **records, USHORT count) {
    if (!records || count == 0) {
        for (Node *node = model->root.children.empty() ? nullptr : model->root.children.front();
             node; node = NextInItemOrder(node, &model->root))
            model->Refresh(node);
        tree->widest = 0;
        model->ChangedAll();
        FollowLineCounts();
        return MRFROMLONG(TRUE);
    }
    // All pointers are checked before the first refresh, so a list with one unknown record changes
    // nothing.
    for (USHORT i = 0; i < count; ++i)
        if (!model->NodeOf(records[i])) return MRFROMLONG(FALSE);
    for (USHORT i = 0; i < count; ++i) {
        Node *node = model->NodeOf(records[i]);
        model->Refresh(node);
        model->Changed(node);
    }
    FollowLineCounts();
    tree->FitWidth(); // a longer text widens the column now, not at the next scroll
    return MRFROMLONG(TRUE);
}

MRESULT ContainerWindow::ExpandTree(RECORDCORE *record) {
    Node *node = model->NodeOf(record);
    if (!node) return MRFROMLONG(FALSE);
    // The expanded signal sets the record's attribute.
    tree->expand(model->IndexOf(node));
    // Repeated here because the tree sends no signal for an index that is already expanded. The
    // two bits exclude each other, so setting one clears the other.
    record->flRecordAttr = (record->flRecordAttr & ~CRA_COLLAPSED) | CRA_EXPANDED;
    return MRFROMLONG(TRUE);
}

// Turns a Qt rectangle, measured downwards from the top of the viewport, into window coordinates
// measured upwards from the bottom of the stack. In a stack 200 high, a row at y 30 with height 20
// gets yBottom 150 and yTop 170. Mapping through the stack adds the viewport's own offset. The
// height is added by hand because QRect::bottom() is one pixel less.
RECTL ContainerWindow::ToWindow(const QRect &inViewport) const {
    QWidget *viewport = CurrentView()->viewport();
    QPoint topLeft = viewport->mapTo(stack, inViewport.topLeft());
    int height = stack->height();
    return RECTL{topLeft.x(), height - (topLeft.y() + inViewport.height()),
                 topLeft.x() + inViewport.width(), height - topLeft.y()};
}

MRESULT ContainerWindow::QueryRecordRect(RECTL *out, const QUERYRECORDRECT *query) {
    if (!out || !query) return MRFROMLONG(FALSE);
    Node *node = model->NodeOf(query->pRecord);
    QAbstractItemView *view = CurrentView();
    // The details view is created without a model, so it has no rectangle to give.
    if (!node || !view->model()) return MRFROMLONG(FALSE);
    QRect rect = view->visualRect(model->IndexOf(node));
    // Qt gives an empty rectangle for a row hidden under a collapsed parent, which becomes FALSE.
    if (!rect.isValid()) return MRFROMLONG(FALSE);
    *out = ToWindow(rect);
    return MRFROMLONG(TRUE);
}

MRESULT ContainerWindow::QueryViewportRect(RECTL *out, USHORT frame) {
    if (!out || frame != CMA_WINDOW) return MRFROMLONG(FALSE);
    *out = ToWindow(CurrentView()->viewport()->rect());
    return MRFROMLONG(TRUE);
}

MRESULT ContainerWindow::Scroll(USHORT direction, LONG pixels) {
    QAbstractItemView *view = CurrentView();
    // The direction has to be exactly one of the two constants; both together are refused.
    bool vertical = direction == CMA_VERTICAL;
    if (!vertical && direction != CMA_HORIZONTAL) return MRFROMLONG(FALSE);
    QScrollBar *bar = vertical ? view->verticalScrollBar() : view->horizontalScrollBar();
    LONG steps = pixels;
    if (vertical && view->verticalScrollMode() == QAbstractItemView::ScrollPerItem) {
        // The bar counts rows here; the rows are all of the top row's height
        // while every text is one line.
        int row = view->visualRect(view->indexAt(QPoint(0, 0))).height();
        // An empty view has no top row, so the font's height stands in. The minimum of 1 keeps the
        // division below from dividing by zero.
        if (row <= 0) row = std::max(1, view->fontMetrics().height());
        LONG magnitude = pixels < 0 ? -pixels : pixels;
        // Rounds up to whole rows and puts the sign back afterwards. With rows of 20 pixels, 45
        // gives (45 + 19) / 20 = 3 rows, -45 gives -3, and 0 stays 0.
        steps = (magnitude + row - 1) / row * (pixels < 0 ? -1 : 1);
    }
    // The scroll bar limits the value to its range, so scrolling past an end stops there and still
    // reports TRUE.
    bar->setValue(bar->value() + int(steps));
    return MRFROMLONG(TRUE);
}

void ContainerWindow::SetView(ULONG attributes) {
    // Stored whole, so that CM_QUERYCNRINFO gives back the attributes as they were set.
    info.flWindowAttr = attributes;
    QWidget *page = tree;
    // Several view bits may be set together, and the order of the tests decides: tree before
    // details before the icon kinds. CV_TREE with CV_ICON shows the tree, and no view bit at all
    // shows it too.
    if (attributes & CV_TREE) {
        page = tree;
        tree->treeLines = (attributes & CA_TREELINE) != 0;
    } else if (attributes & CV_DETAIL) {
        page = detail;
    } else if (attributes & (CV_ICON | CV_NAME | CV_TEXT)) {
        page = icons;
        // Small icons come from either the view's CV_MINI or the container's creation style.
        int size = (attributes & CV_MINI) || (style & CCS_MINIICONS) ? 16 : 32;
        icons->setIconSize(QSize(size, size));
    }
    bool iconView = page == icons;
    // The texts are announced as changed only when the icon view is entered or left; going between
    // tree and details skips that work.
    if (model->iconView != iconView) {
        model->iconView = iconView;
        model->ChangedTexts();
    }
    stack->setCurrentWidget(page);
    page->update();
}

void ContainerEnter(HWND hwndCnr, const QModelIndex &index, bool key) {
    ContainerWindow *cnr = CnrOf(hwndCnr);
    if (!cnr || !cnr->model || !cnr->owner || !index.isValid()) return;
    Node *node = cnr->model->NodeOf(index);
    if (!node || node == &cnr->model->root) return;
    // A local record: the pointer sent in mp2 is good only until this function returns, so the
    // owner has to copy what it wants to keep.
    NOTIFYRECORDENTER enter{hwndCnr, key ? ULONG(TRUE) : ULONG(FALSE), node->record};
    Send(cnr->owner, WM_CONTROL, MPFROM2SHORT(cnr->id, CN_ENTER), MPFROMP(&enter));
}

void ContainerWindow::ContextMenu(Node *node) {
    if (!owner) return;
    // Both empty space and the internal root reach the owner as record 0.
    RECORDCORE *record = node && node != &model->root ? node->record : nullptr;
    Send(owner, WM_CONTROL, MPFROM2SHORT(id, CN_CONTEXTMENU), MPFROMP(record));
}

MRESULT ContainerWindow::Control(ULONG msg, MPARAM mp1, MPARAM mp2) {
    // After Release there is no model, and each message is answered with 0 instead of reaching the
    // methods below, which use the model unchecked.
    if (!model) return 0;
    switch (msg) {
    case CM_ALLOCRECORD:
        return AllocRecord(ULONGFROMMP(mp1), SHORT1FROMMP(mp2));
    case CM_FREERECORD:
        return FreeRecords(static_cast<RECORDCORE **>(PVOIDFROMMP(mp1)), SHORT1FROMMP(mp2));
    case CM_INSERTRECORD:
        return InsertRecord(static_cast<RECORDCORE *>(PVOIDFROMMP(mp1)),
                            static_cast<const RECORDINSERT *>(PVOIDFROMMP(mp2)));
    case CM_QUERYRECORD:
        return QueryRecord(static_cast<RECORDCORE *>(PVOIDFROMMP(mp1)), SHORT1FROMMP(mp2));
    case CM_QUERYRECORDEMPHASIS:
        return QueryEmphasis(static_cast<RECORDCORE *>(PVOIDFROMMP(mp1)), SHORT1FROMMP(mp2));
    case CM_SETRECORDEMPHASIS:
        // The low half of mp1's partner mp2 is the on/off switch and the high half the bits:
        // 0x40000001 switches CRA_SOURCE on.
        return SetEmphasis(static_cast<RECORDCORE *>(PVOIDFROMMP(mp1)), SHORT1FROMMP(mp2) != 0,
                           SHORT2FROMMP(mp2));
    case CM_INVALIDATERECORD:
        return Invalidate(static_cast<RECORDCORE **>(PVOIDFROMMP(mp1)), SHORT1FROMMP(mp2));
    case CM_EXPANDTREE:
        return ExpandTree(static_cast<RECORDCORE *>(PVOIDFROMMP(mp1)));
    case CM_QUERYRECORDRECT:
        return QueryRecordRect(static_cast<RECTL *>(PVOIDFROMMP(mp1)),
                               static_cast<const QUERYRECORDRECT *>(PVOIDFROMMP(mp2)));
    case CM_QUERYVIEWPORTRECT:
        return QueryViewportRect(static_cast<RECTL *>(PVOIDFROMMP(mp1)), SHORT1FROMMP(mp2));
    case CM_SCROLLWINDOW:
        return Scroll(SHORT1FROMMP(mp1), LONGFROMMP(mp2));
    case CM_SETCNRINFO: {
        auto *in = static_cast<const CNRINFO *>(PVOIDFROMMP(mp1));
        if (!in) return MRFROMLONG(FALSE);
        // Of the caller's record only flWindowAttr is taken, and only when its flag is given; the
        // other fields are ignored and the answer is still TRUE.
        if (ULONGFROMMP(mp2) & CMA_FLWINDOWATTR) SetView(in->flWindowAttr);
        return MRFROMLONG(TRUE);
    }
    case CM_QUERYCNRINFO: {
        auto *out = static_cast<CNRINFO *>(PVOIDFROMMP(mp1));
        USHORT room = SHORT1FROMMP(mp2);
        if (!out) return 0;
        // The size and record count are filled in at query time; the attributes are those last
        // given to SetView.
        info.cb = sizeof(CNRINFO);
        info.cRecords = ULONG(model->insertedCount);
        // A caller with a smaller record gets just the leading fields that fit. The result is the
        // number of bytes copied.
        size_t n = std::min(size_t(room), sizeof(CNRINFO));
        std::memcpy(out, &info, n);
        return MRFROMLONG(n);
    }
    case CM_ARRANGE:
        icons->doItemsLayout();
        return MRFROMLONG(TRUE);
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

// Builds the window in dependent steps: the handle first, because views and handlers carry it,
// then the stack, the model, the views over it, the signal connections and last the starting view.
HWND CreateContainer(HWND hwndParent, HWND hwndOwner, ULONG style, const QRect &geometry,
                     ULONG id) {
    auto *cnr = NewWindow<ContainerWindow>({.kind = Kind::Container,
                                            .parent = hwndParent,
                                            .owner = hwndOwner,
                                            .id = id,
                                            .style = style});
    HWND hwnd = cnr->hwnd;

    auto *stack = new QStackedWidget(ParentWidget(hwndParent));
    AttachWidget(cnr, stack);
    stack->setGeometry(geometry);
    cnr->stack = stack;
    cnr->model = new RecordModel;
    // Gives ownership to the stack widget, so Release has nothing to delete.
    cnr->model->setParent(stack);
    cnr->model->miniIcons = (style & CCS_MINIICONS) != 0;

    auto *tree = new CnrTree;
    tree->hwnd = hwnd;
    tree->records = cnr->model;
    tree->setHeaderHidden(true);
    tree->header()->setStretchLastSection(false);
    tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Holds for an empty container; FollowLineCounts switches it off once a multi-line text
    // arrives.
    tree->setUniformRowHeights(true);
    tree->setModel(cnr->model);
    tree->setIconSize(style & CCS_MINIICONS ? QSize(16, 16) : QSize(32, 32));
    cnr->tree = tree;

    auto *icons = new CnrView<QListView>;
    icons->hwnd = hwnd;
    icons->setViewMode(QListView::IconMode);
    icons->setMovement(QListView::Static);
    icons->setResizeMode(QListView::Adjust);
    icons->setWrapping(true);
    icons->setModel(cnr->model);
    // One selection for both views; the icon view's own one would only
    // follow every change of the records for nothing.
    QItemSelectionModel *own = icons->selectionModel();
    // Sharing works because both views show the same model, as Qt requires. It also means the
    // handlers below need to watch only the tree's selection model.
    icons->setSelectionModel(tree->selectionModel());
    // Qt does not delete a selection model that has been replaced, so it is deleted here, once the
    // view no longer uses it.
    delete own;
    cnr->icons = icons;

    auto *detail = new CnrView<QListView>;
    detail->hwnd = hwnd;
    cnr->detail = detail;

    // Single selection unless a style asks for more; the extended style wins if both are given.
    QAbstractItemView::SelectionMode mode = QAbstractItemView::SingleSelection;
    if (style & CCS_EXTENDSEL)
        mode = QAbstractItemView::ExtendedSelection;
    else if (style & CCS_MULTIPLESEL)
        mode = QAbstractItemView::MultiSelection;
    for (QAbstractItemView *view :
         {static_cast<QAbstractItemView *>(tree), static_cast<QAbstractItemView *>(icons),
          static_cast<QAbstractItemView *>(detail)}) {
        view->setSelectionMode(mode);
        view->setItemDelegate(new RecordDelegate(view, cnr->model, view == tree));
        view->setProperty("pmHwnd", QVariant::fromValue<qulonglong>(hwnd));
        stack->addWidget(view);
    }
    // Selection and expansion made by the user show in the records' attributes.
    QObject::connect(tree->selectionModel(), &QItemSelectionModel::selectionChanged,
                     [hwnd](const QItemSelection &selected, const QItemSelection &deselected) {
                         // The handlers hold the handle, not a pointer, and look the window up at
                         // each signal. One that arrives after Release finds no model and ends
                         // here.
                         ContainerWindow *c = CnrOf(hwnd);
                         if (!c || !c->model) return;
                         for (const QModelIndex &index : selected.indexes())
                             c->model->NodeOf(index)->record->flRecordAttr |= CRA_SELECTED;
                         for (const QModelIndex &index : deselected.indexes())
                             c->model->NodeOf(index)->record->flRecordAttr &= ~CRA_SELECTED;
                     });
    // The record with the cursor, as the user moves it.
    QObject::connect(tree->selectionModel(), &QItemSelectionModel::currentChanged,
                     [hwnd](const QModelIndex &current, const QModelIndex &previous) {
                         ContainerWindow *c = CnrOf(hwnd);
                         if (!c || !c->model) return;
                         // The old record loses the bit before the new one gains it, so moving the
                         // cursor leaves one marked. Either index can be invalid, when there was
                         // no cursor before or there is none now.
                         if (Node *node = previous.isValid() ? c->model->NodeOf(previous) : nullptr)
                             node->record->flRecordAttr &= ~CRA_CURSORED;
                         if (Node *node = current.isValid() ? c->model->NodeOf(current) : nullptr)
                             node->record->flRecordAttr |= CRA_CURSORED;
                     });
    QObject::connect(tree, &QTreeView::expanded, [hwnd](const QModelIndex &index) {
        ContainerWindow *c = CnrOf(hwnd);
        if (!c || !c->model || !index.isValid()) return;
        // A reference into the record itself, so the program sees the change there. Expansion by
        // the user and by the program's own calls both pass through here.
        ULONG &attr = c->model->NodeOf(index)->record->flRecordAttr;
        attr = (attr & ~CRA_COLLAPSED) | CRA_EXPANDED;
    });
    QObject::connect(tree, &QTreeView::collapsed, [hwnd](const QModelIndex &index) {
        ContainerWindow *c = CnrOf(hwnd);
        if (!c || !c->model || !index.isValid()) return;
        ULONG &attr = c->model->NodeOf(index)->record->flRecordAttr;
        attr = (attr & ~CRA_EXPANDED) | CRA_COLLAPSED;
    });
    // Comes last because SetView uses the stack, the views and the model.
    cnr->SetView(CV_ICON);
    return hwnd;
}

} // namespace pmi
