// The container control: full records in a tree, shown as a tree view
// with icons, an icon view or an (empty) detail view. The records are the
// views' model: texts and icons are read from them when a row is painted.
#include "platform/pm/pm_internal.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QHeaderView>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QTreeView>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <type_traits>
#include <vector>

namespace pmi {
namespace {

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

Node *HeaderOf(RECORDCORE *record) {
    return std::launder(reinterpret_cast<Node *>(reinterpret_cast<char *>(record) - kNodeRoom));
}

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
    std::map<uintptr_t, Block> blocks; // by address
    size_t insertedCount = 0;
    size_t multiLineCount = 0;
    bool iconView = false;
    bool miniIcons = false;

    ~RecordModel() override { FreeAll(); }

    // The first of `count` zeroed records chained through preccNextRecord.
    RECORDCORE *NewRecords(ULONG extra, size_t count) {
        Block block;
        block.stride = (kNodeRoom + sizeof(RECORDCORE) + extra + alignof(std::max_align_t) - 1) /
                       alignof(std::max_align_t) * alignof(std::max_align_t);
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
        try {
            blocks[uintptr_t(block.base)] = block;
        } catch (const std::bad_alloc &) {
            DeleteBlock(block);
            return nullptr;
        }
        return block.Record(0);
    }
    static void DeleteBlock(Block &block) {
        for (size_t i = 0; i < block.count; ++i)
            HeaderOf(block.Record(i))->~Node();
        std::free(block.base);
    }
    // Gives back a record not inserted; its block goes with its last record.
    void FreeRecord(RECORDCORE *record) {
        Block *block = BlockOf(record);
        if (!block) return;
        HeaderOf(record)->freed = true;
        if (--block->live == 0) {
            uintptr_t key = uintptr_t(block->base);
            DeleteBlock(*block);
            blocks.erase(key);
        }
    }
    void FreeAll() {
        root.children.clear();
        for (auto &entry : blocks)
            DeleteBlock(entry.second);
        blocks.clear();
        insertedCount = multiLineCount = 0;
    }

    // The block holding a record of this container, or null for any other
    // pointer (read as an address only).
    Block *BlockOf(const RECORDCORE *record) const {
        uintptr_t at = uintptr_t(record);
        auto it = blocks.upper_bound(at);
        if (it == blocks.begin()) return nullptr;
        --it;
        const Block &block = it->second;
        uintptr_t first = uintptr_t(block.base) + kNodeRoom;
        if (at < first || (at - first) % block.stride || (at - first) / block.stride >= block.count)
            return nullptr;
        if (HeaderOf(const_cast<RECORDCORE *>(record))->freed) return nullptr;
        return const_cast<Block *>(&block);
    }

    // The node of a record this container allocated, inserted or not.
    Node *Owned(const RECORDCORE *record) const {
        return BlockOf(record) ? HeaderOf(const_cast<RECORDCORE *>(record)) : nullptr;
    }
    Node *NodeOf(const RECORDCORE *record) const {
        Node *node = Owned(record);
        return node && node->inserted ? node : nullptr;
    }
    QModelIndex IndexOf(const Node *node) const {
        if (!node || node == &root) return QModelIndex();
        return createIndex(node->row, 0, const_cast<Node *>(node));
    }
    Node *NodeOf(const QModelIndex &index) const {
        return index.isValid() ? static_cast<Node *>(index.internalPointer())
                               : const_cast<Node *>(&root);
    }

    // Takes the record's texts and icon as they are now.
    void Refresh(Node *node) {
        RECORDCORE *r = node->record;
        node->treeText = r->pszTree;
        node->iconText = r->pszIcon;
        node->icon = miniIcons && r->hptrMiniIcon ? r->hptrMiniIcon : r->hptrIcon;
        bool multiLine = r->pszTree && std::strchr(r->pszTree, '\n');
        if (node->inserted && node->multiLine) --multiLineCount;
        if (multiLine) ++multiLineCount;
        node->multiLine = multiLine;
        node->width = -1;
    }
    PCSZ ShownText(const Node *node) const { return iconView ? node->iconText : node->treeText; }

    QModelIndex index(int row, int column, const QModelIndex &parent) const override {
        Node *p = NodeOf(parent);
        if (column != 0 || row < 0 || size_t(row) >= p->children.size()) return QModelIndex();
        return createIndex(row, 0, p->children[size_t(row)]);
    }
    QModelIndex parent(const QModelIndex &child) const override {
        if (!child.isValid()) return QModelIndex();
        return IndexOf(NodeOf(child)->parent);
    }
    int rowCount(const QModelIndex &parent) const override {
        if (parent.column() > 0) return 0;
        return int(NodeOf(parent)->children.size());
    }
    bool hasChildren(const QModelIndex &parent) const override {
        return parent.column() <= 0 && !NodeOf(parent)->children.empty();
    }
    int columnCount(const QModelIndex &) const override { return 1; }
    QVariant data(const QModelIndex &index, int role) const override {
        if (!index.isValid()) return QVariant();
        const Node *node = NodeOf(index);
        if (role == Qt::DisplayRole) {
            PCSZ text = ShownText(node);
            return text ? FromCp866(text, std::strlen(text)) : QString();
        }
        if (role == Qt::DecorationRole) return PointerIcon(node->icon);
        return QVariant();
    }
    Qt::ItemFlags flags(const QModelIndex &index) const override {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }
    void Clear() {
        beginResetModel();
        FreeAll();
        endResetModel();
    }
    // Every record's texts may have changed; the tree stays as it is.
    void ChangedAll() {
        emit layoutAboutToBeChanged();
        emit layoutChanged();
    }
    void Changed(Node *node) {
        QModelIndex index = IndexOf(node);
        emit dataChanged(index, index);
    }

    // Inserts nodes at a position among the parent's children: the views
    // hear of them once.
    void Insert(Node *parent, size_t position, const std::vector<Node *> &nodes) {
        beginInsertRows(IndexOf(parent), int(position), int(position + nodes.size() - 1));
        parent->children.insert(parent->children.begin() + long(position), nodes.begin(),
                                nodes.end());
        for (size_t i = position; i < parent->children.size(); ++i)
            parent->children[i]->row = int(i);
        endInsertRows();
    }
};

struct ContainerWindow;
ContainerWindow *CnrOf(HWND hwnd);

// Rows of the tree whose text is one line all take the same height, known
// without laying their text out; a record of several lines keeps its own,
// with its icon beside its first line. A tree row's text is laid out once,
// when it is drawn: the style draws the row around it and a width is summed
// from the characters' advances. Source emphasis is a dotted outline round
// the record, as PM draws it.
class RecordDelegate : public QStyledItemDelegate {
  public:
    RecordDelegate(QObject *parent, HWND hwnd, bool tree)
        : QStyledItemDelegate(parent), hwnd(hwnd), tree(tree) {}
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // The height of a row of one line of text beside an icon.
    int LineHeight(const QStyleOptionViewItem &option) const;
    // The width a row's icon and text need, measured once per record.
    int ContentWidth(const QStyleOptionViewItem &option, const QModelIndex &index) const;

  protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;

  private:
    // Where the style puts the text of a row drawn with `option`, found with
    // a one-letter stand-in; the text itself starts `margin` further right.
    static QRect TextPlace(QStyleOptionViewItem option, int *margin);
    HWND hwnd;
    bool tree;
    mutable int lineHeight = -1;
    mutable QSize lineIconSize;
    mutable QFont lineFont;
    mutable QFont advanceFont;
    mutable qreal advances[256] = {}; // of each code page 866 byte in advanceFont
    mutable bool haveAdvances = false;
};

QStyle *StyleOf(const QStyleOptionViewItem &option) {
    return option.widget ? option.widget->style() : QApplication::style();
}

void DrawSourceOutline(QPainter *painter, const QRect &rect) {
    painter->save();
    QPen pen(Qt::black, 1, Qt::DotLine);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(rect.adjusted(0, 0, -1, -1));
    painter->restore();
}

// The container's own source emphasis outlines its whole client area.
template <class View> class CnrView : public View {
  public:
    HWND hwnd = NULLHANDLE;
    bool treeLines = false;

    void mousePressEvent(QMouseEvent *event) override {
        // A right click leaves the selection alone; it asks for the context menu.
        if (event->button() == Qt::RightButton) {
            event->accept();
            return;
        }
        View::mousePressEvent(event);
    }
    void paintEvent(QPaintEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

  protected:
    void rowsInserted(const QModelIndex &parent, int start, int end) override {
        // The icon view shows the top-level records only: children going
        // in elsewhere are none of its business.
        if constexpr (std::is_same_v<View, QListView>)
            if (parent.isValid()) return;
        View::rowsInserted(parent, start, end);
    }
};

// Tree lines: dotted lines from each record to its parent's line, and a
// box with a plus or minus sign on records that have children. The one
// column is as wide as the widest row seen, so that a long text scrolls
// sideways instead of being cut.
class CnrTree : public CnrView<QTreeView> {
  public:
    RecordModel *records = nullptr;
    int widest = 0; // since the records were last reset

    void FitWidth();
    void Relayout() { scheduleDelayedItemsLayout(); }

  protected:
    void updateGeometries() override {
        QTreeView::updateGeometries();
        FitWidth();
    }
    void scrollContentsBy(int dx, int dy) override {
        QTreeView::scrollContentsBy(dx, dy);
        if (dy) FitWidth();
    }
    void reset() override {
        widest = 0;
        QTreeView::reset();
    }
    void drawBranches(QPainter *painter, const QRect &rect,
                      const QModelIndex &index) const override {
        if (!treeLines) {
            QTreeView::drawBranches(painter, rect, index);
            return;
        }
        // A record of several lines is joined to the tree at its first line,
        // beside its icon.
        QRect first = rect;
        if (records && records->NodeOf(index)->multiLine) {
            QStyleOptionViewItem option;
            initViewItemOption(&option);
            auto *delegate = static_cast<RecordDelegate *>(itemDelegate());
            first.setHeight(std::min(rect.height(), delegate->LineHeight(option)));
        }
        int indent = indentation();
        int x = rect.right() + 1 - indent;
        int cx = x + indent / 2;
        int midY = first.center().y();
        painter->save();
        painter->setPen(QPen(Qt::gray, 1, Qt::DotLine));
        painter->drawLine(cx, midY, rect.right(), midY);
        bool hasNext = index.sibling(index.row() + 1, 0).isValid();
        bool hasAbove = index.parent().isValid() || index.row() > 0;
        painter->drawLine(cx, hasAbove ? rect.top() : midY, cx, hasNext ? rect.bottom() : midY);
        int ax = x - indent;
        for (QModelIndex up = index.parent(); up.isValid(); up = up.parent(), ax -= indent)
            if (up.sibling(up.row() + 1, 0).isValid())
                painter->drawLine(ax + indent / 2, rect.top(), ax + indent / 2, rect.bottom());
        if (model()->hasChildren(index)) {
            QRect box(cx - 4, midY - 4, 8, 8);
            painter->setPen(QPen(Qt::darkGray, 1, Qt::SolidLine));
            painter->fillRect(box, palette().color(QPalette::Base));
            painter->drawRect(box);
            painter->drawLine(cx - 2, midY, cx + 2, midY);
            if (!isExpanded(index)) painter->drawLine(cx, midY - 2, cx, midY + 2);
        }
        painter->restore();
    }

  private:
    bool fitting = false;
};

// Widens the column to the rows now in view (never narrower than the view).
void CnrTree::FitWidth() {
    if (fitting || !records) return;
    fitting = true;
    auto *delegate = static_cast<RecordDelegate *>(itemDelegate());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    int bottom = viewport()->height();
    int offset = horizontalOffset();
    for (QModelIndex index = indexAt(QPoint(0, 0)); index.isValid(); index = indexBelow(index)) {
        QRect rect = visualRect(index);
        if (rect.top() > bottom) break;
        option.rect = rect;
        widest = std::max(widest, rect.left() + offset + delegate->ContentWidth(option, index));
    }
    int width = std::max(widest, viewport()->width());
    if (header()->sectionSize(0) != width) {
        header()->resizeSection(0, width);
        QTreeView::updateGeometries(); // the scroll bar's range follows at once
    }
    fitting = false;
}

struct ContainerWindow : Window {
    RecordModel *model = nullptr;
    QStackedWidget *stack = nullptr;
    CnrTree *tree = nullptr;
    CnrView<QListView> *icons = nullptr;
    CnrView<QListView> *detail = nullptr; // no columns: shows nothing
    CNRINFO info{};
    bool cnrSource = false;
    size_t sourceCount = 0;

    MRESULT Control(ULONG msg, MPARAM mp1, MPARAM mp2) override;
    void Release() override {
        if (model) {
            model->Clear();
        }
        model = nullptr;
    }

    MRESULT AllocRecord(ULONG extra, USHORT count);
    MRESULT FreeRecords(RECORDCORE **records, USHORT count);
    MRESULT InsertRecord(RECORDCORE *first, const RECORDINSERT *ri);
    MRESULT QueryRecord(RECORDCORE *record, USHORT cmd);
    MRESULT QueryEmphasis(RECORDCORE *after, ULONG emphasis);
    MRESULT SetEmphasis(RECORDCORE *record, bool on, ULONG emphasis);
    MRESULT Invalidate(RECORDCORE **records, USHORT count);
    void SetView(ULONG attributes);
    void FollowLineCounts();
    void ContextMenu(Node *node);
    QAbstractItemView *CurrentView() const {
        return static_cast<QAbstractItemView *>(stack->currentWidget());
    }
    bool Selected(const Node *node) const {
        return tree->selectionModel()->isSelected(model->IndexOf(node));
    }
};

ContainerWindow *CnrOf(HWND hwnd) {
    Window *window = Find(hwnd);
    return window && window->kind == Kind::Container ? static_cast<ContainerWindow *>(window)
                                                     : nullptr;
}

void RecordDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    ContainerWindow *cnr = CnrOf(hwnd);
    if (tree && cnr && cnr->model && cnr->model->NodeOf(index)->multiLine) {
        option->decorationAlignment = Qt::AlignHCenter | Qt::AlignTop;
        option->displayAlignment = Qt::AlignLeft | Qt::AlignTop;
    }
}

QRect RecordDelegate::TextPlace(QStyleOptionViewItem option, int *margin) {
    option.text = QStringLiteral("X");
    option.features |= QStyleOptionViewItem::HasDisplay;
    QStyle *style = StyleOf(option);
    *margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, option.widget) + 1;
    return style->subElementRect(QStyle::SE_ItemViewItemText, &option, option.widget);
}

void RecordDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                           const QModelIndex &index) const {
    ContainerWindow *cnr = CnrOf(hwnd);
    if (!tree || !cnr || !cnr->model) {
        QStyledItemDelegate::paint(painter, option, index);
    } else {
        QStyleOptionViewItem item = option;
        initStyleOption(&item, index);
        QString text = std::move(item.text);
        int margin = 0;
        QRect place = TextPlace(item, &margin);
        // The style draws all but the glyphs, with a space for the text; the
        // focus frame goes over the text, as the style puts it.
        item.text = QStringLiteral(" ");
        QStyle *style = StyleOf(item);
        bool focus = item.state & QStyle::State_HasFocus;
        item.state &= ~QStyle::State_HasFocus;
        style->drawControl(QStyle::CE_ItemViewItem, &item, painter, item.widget);
        if (!text.isEmpty()) {
            // The colours the style gives an item's text.
            QPalette::ColorGroup group = !(item.state & QStyle::State_Enabled)  ? QPalette::Disabled
                                         : !(item.state & QStyle::State_Active) ? QPalette::Inactive
                                                                                : QPalette::Normal;
            QTextOption layoutOption;
            layoutOption.setWrapMode(QTextOption::ManualWrap);
            layoutOption.setTextDirection(item.direction);
            QTextLayout layout(text, item.font, painter->device());
            layout.setTextOption(layoutOption);
            layout.beginLayout();
            qreal height = 0;
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(1e6);
                line.setPosition(QPointF(0, height));
                height += line.height();
            }
            layout.endLayout();
            painter->save();
            painter->setClipRect(item.rect);
            painter->setPen(item.palette.color(group, item.state & QStyle::State_Selected
                                                          ? QPalette::HighlightedText
                                                          : QPalette::Text));
            qreal top = place.top();
            if (item.displayAlignment & Qt::AlignVCenter)
                top += (place.height() - height) / 2;
            else if (item.displayAlignment & Qt::AlignBottom)
                top += place.height() - height;
            layout.draw(painter, QPointF(place.left() + margin, top));
            painter->restore();
        }
        if (focus) {
            QStyleOptionFocusRect frame;
            frame.QStyleOption::operator=(item);
            frame.state |=
                QStyle::State_HasFocus | QStyle::State_KeyboardFocusChange | QStyle::State_Item;
            frame.rect =
                style->subElementRect(QStyle::SE_ItemViewItemFocusRect, &item, item.widget);
            frame.backgroundColor = item.palette.color(
                item.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled,
                item.state & QStyle::State_Selected ? QPalette::Highlight : QPalette::Window);
            style->drawPrimitive(QStyle::PE_FrameFocusRect, &frame, painter, item.widget);
        }
    }
    if (cnr && cnr->model && cnr->sourceCount && cnr->model->NodeOf(index)->source)
        DrawSourceOutline(painter, option.rect);
}

QSize RecordDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const {
    ContainerWindow *cnr = CnrOf(hwnd);
    if (!tree || !cnr || !cnr->model || cnr->model->NodeOf(index)->multiLine)
        return QStyledItemDelegate::sizeHint(option, index);
    return QSize(0, LineHeight(option));
}

int RecordDelegate::LineHeight(const QStyleOptionViewItem &option) const {
    // Known once for a font and icon size.
    if (lineHeight < 0 || lineFont != option.font || lineIconSize != option.decorationSize) {
        QStyleOptionViewItem line = option;
        line.features = QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration;
        line.text = QStringLiteral("X");
        const QWidget *widget = option.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        lineHeight =
            style->sizeFromContents(QStyle::CT_ItemViewItem, &line, QSize(), widget).height();
        lineFont = option.font;
        lineIconSize = option.decorationSize;
    }
    return lineHeight;
}

int RecordDelegate::ContentWidth(const QStyleOptionViewItem &option,
                                 const QModelIndex &index) const {
    ContainerWindow *cnr = CnrOf(hwnd);
    if (!cnr || !cnr->model) return 0;
    Node *node = cnr->model->NodeOf(index);
    if (node->width < 0) {
        // The tree text's widest line, whichever view the model now serves,
        // from the advances of its characters; a character's width more
        // keeps kerning and rounding from cutting it.
        QStyleOptionViewItem item = option;
        initStyleOption(&item, index);
        if (!haveAdvances || advanceFont != item.font) {
            QFontMetricsF metrics(item.font);
            for (int byte = 0; byte < 256; ++byte) {
                char c = char(byte);
                advances[byte] = metrics.horizontalAdvance(FromCp866(&c, 1));
            }
            advanceFont = item.font;
            haveAdvances = true;
        }
        qreal widest = 0, line = 0;
        for (const char *at = node->treeText ? node->treeText : ""; *at; ++at) {
            if (*at == '\n') {
                line = 0;
                continue;
            }
            line += advances[static_cast<unsigned char>(*at)];
            widest = std::max(widest, line);
        }
        int margin = 0;
        QRect place = TextPlace(item, &margin);
        node->width = place.left() - item.rect.left() + 2 * margin + int(std::ceil(widest)) +
                      QFontMetrics(item.font).averageCharWidth();
    }
    return node->width;
}

template <class View> void CnrView<View>::paintEvent(QPaintEvent *event) {
    View::paintEvent(event);
    if (!(PmQueryDrawnEmphasis(hwnd, nullptr) & CRA_SOURCE)) return;
    QPainter painter(View::viewport());
    DrawSourceOutline(&painter, View::viewport()->rect());
}

// The record under the pointer, or the cursored one for the keyboard.
template <class View> void CnrView<View>::contextMenuEvent(QContextMenuEvent *event) {
    event->accept();
    ContainerWindow *cnr = CnrOf(hwnd);
    if (!cnr || !cnr->model) return;
    QModelIndex index;
    if (static_cast<QWidget *>(this) != cnr->detail)
        index = event->reason() == QContextMenuEvent::Keyboard ? View::currentIndex()
                                                               : View::indexAt(event->pos());
    cnr->ContextMenu(index.isValid() ? cnr->model->NodeOf(index) : nullptr);
}

MRESULT ContainerWindow::AllocRecord(ULONG extra, USHORT count) {
    if (count == 0 || extra > 0x10000) return 0;
    return MRFROMP(model->NewRecords(extra, count));
}

MRESULT ContainerWindow::FreeRecords(RECORDCORE **records, USHORT count) {
    if (!records) return MRFROMLONG(FALSE);
    for (USHORT i = 0; i < count; ++i) {
        Node *node = model->Owned(records[i]);
        if (!node || node->inserted) return MRFROMLONG(FALSE); // inserted records stay
    }
    // The same record twice in the list is freed once.
    for (USHORT i = 0; i < count; ++i)
        model->FreeRecord(records[i]);
    return MRFROMLONG(TRUE);
}

MRESULT ContainerWindow::InsertRecord(RECORDCORE *first, const RECORDINSERT *ri) {
    if (!first || !ri) return 0;
    Node *parent = &model->root;
    if (ri->pRecordParent) {
        parent = model->NodeOf(ri->pRecordParent);
        if (!parent) return 0;
    }
    size_t position = parent->children.size();
    uintptr_t order = uintptr_t(ri->pRecordOrder);
    if (order == CMA_FIRST) {
        position = 0;
    } else if (order != CMA_END) {
        Node *after = model->NodeOf(ri->pRecordOrder);
        if (!after || after->parent != parent) return 0;
        position = size_t(after->row) + 1;
    }
    // All of the records are checked before any goes in.
    ULONG count = ri->cRecordsInsert ? ri->cRecordsInsert : 1;
    std::vector<Node *> nodes;
    nodes.reserve(count);
    RECORDCORE *record = first;
    bool usable = true;
    for (ULONG i = 0; i < count && record; ++i, record = record->preccNextRecord) {
        Node *node = model->Owned(record);
        // A record not ours, already in, or twice in the chain (a loop).
        if (!node || node->inserted || node->parent) {
            usable = false;
            break;
        }
        node->parent = parent;
        nodes.push_back(node);
    }
    if (!usable) {
        for (Node *node : nodes)
            node->parent = nullptr;
        return 0;
    }
    for (Node *node : nodes) {
        model->Refresh(node);
        node->inserted = true;
    }
    model->insertedCount += nodes.size();
    model->Insert(parent, position, nodes);
    // The tree view follows the records' CRA_EXPANDED attribute.
    for (Node *node : nodes)
        if (node->record->flRecordAttr & CRA_EXPANDED) tree->expand(model->IndexOf(node));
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
    bool uniform = model->multiLineCount == 0;
    if (tree->uniformRowHeights() == uniform) return;
    tree->setUniformRowHeights(uniform);
    tree->Relayout();
}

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
    case CMA_PARENT:
        return node->parent == &model->root ? 0 : MRFROMP(node->parent->record);
    default:
        return 0;
    }
}

// Item order: a record, then its children, then its next sibling.
Node *NextInItemOrder(Node *node, Node *root) {
    if (!node->children.empty()) return node->children.front();
    while (node != root) {
        Node *parent = node->parent;
        if (size_t(node->row) + 1 < parent->children.size())
            return parent->children[size_t(node->row) + 1];
        node = parent;
    }
    return nullptr;
}

MRESULT ContainerWindow::QueryEmphasis(RECORDCORE *after, ULONG emphasis) {
    Node *node;
    if (uintptr_t(after) == CMA_FIRST) {
        node = model->root.children.empty() ? nullptr : model->root.children.front();
    } else {
        Node *start = model->NodeOf(after);
        if (!start) return 0;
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
    if (emphasis & CRA_SELECTED) {
        tree->selectionModel()->select(index, on ? QItemSelectionModel::Select
                                                 : QItemSelectionModel::Deselect);
        set(CRA_SELECTED);
    }
    if (emphasis & CRA_CURSORED) {
        if (on) tree->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        set(CRA_CURSORED);
    }
    if (emphasis & CRA_SOURCE) {
        set(CRA_SOURCE);
        if (on != node->source) sourceCount += on ? 1 : -1;
        node->source = on;
    }
    if (emphasis & CRA_TARGET) set(CRA_TARGET);
    if (emphasis & CRA_INUSE) set(CRA_INUSE);
    model->Changed(node);
    CurrentView()->viewport()->update();
    return MRFROMLONG(TRUE);
}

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

void ContainerWindow::SetView(ULONG attributes) {
    info.flWindowAttr = attributes;
    QWidget *page = tree;
    if (attributes & CV_TREE) {
        page = tree;
        tree->treeLines = (attributes & CA_TREELINE) != 0;
    } else if (attributes & CV_DETAIL) {
        page = detail;
    } else if (attributes & (CV_ICON | CV_NAME | CV_TEXT)) {
        page = icons;
        int size = (attributes & CV_MINI) || (style & CCS_MINIICONS) ? 16 : 32;
        icons->setIconSize(QSize(size, size));
    }
    bool iconView = page == icons;
    if (model->iconView != iconView) {
        model->iconView = iconView;
        if (!model->root.children.empty())
            emit model->dataChanged(
                model->index(0, 0, QModelIndex()),
                model->index(int(model->root.children.size()) - 1, 0, QModelIndex()));
    }
    stack->setCurrentWidget(page);
    page->update();
}

void ContainerWindow::ContextMenu(Node *node) {
    if (!owner) return;
    RECORDCORE *record = node && node != &model->root ? node->record : nullptr;
    Send(owner, WM_CONTROL, MPFROM2SHORT(id, CN_CONTEXTMENU), MPFROMP(record));
}

MRESULT ContainerWindow::Control(ULONG msg, MPARAM mp1, MPARAM mp2) {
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
        return SetEmphasis(static_cast<RECORDCORE *>(PVOIDFROMMP(mp1)), SHORT1FROMMP(mp2) != 0,
                           SHORT2FROMMP(mp2));
    case CM_INVALIDATERECORD:
        return Invalidate(static_cast<RECORDCORE **>(PVOIDFROMMP(mp1)), SHORT1FROMMP(mp2));
    case CM_SETCNRINFO: {
        auto *in = static_cast<const CNRINFO *>(PVOIDFROMMP(mp1));
        if (!in) return MRFROMLONG(FALSE);
        if (ULONGFROMMP(mp2) & CMA_FLWINDOWATTR) SetView(in->flWindowAttr);
        return MRFROMLONG(TRUE);
    }
    case CM_QUERYCNRINFO: {
        auto *out = static_cast<CNRINFO *>(PVOIDFROMMP(mp1));
        USHORT room = SHORT1FROMMP(mp2);
        if (!out) return 0;
        info.cb = sizeof(CNRINFO);
        info.cRecords = ULONG(model->insertedCount);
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

} // namespace

HWND CreateContainer(HWND hwndParent, HWND hwndOwner, ULONG style, const QRect &geometry,
                     ULONG id) {
    auto window = std::make_unique<ContainerWindow>();
    window->kind = Kind::Container;
    window->parent = hwndParent;
    window->owner = hwndOwner;
    window->id = id;
    window->style = style;
    ContainerWindow *cnr = window.get();
    HWND hwnd = Adopt(std::move(window));

    auto *stack = new QStackedWidget(ParentWidget(hwndParent));
    AttachWidget(cnr, stack);
    stack->setGeometry(geometry);
    cnr->stack = stack;
    cnr->model = new RecordModel;
    cnr->model->setParent(stack);
    cnr->model->miniIcons = (style & CCS_MINIICONS) != 0;

    auto *tree = new CnrTree;
    tree->hwnd = hwnd;
    tree->records = cnr->model;
    tree->setHeaderHidden(true);
    tree->header()->setStretchLastSection(false);
    tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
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
    icons->setSelectionModel(tree->selectionModel());
    delete own;
    cnr->icons = icons;

    auto *detail = new CnrView<QListView>;
    detail->hwnd = hwnd;
    cnr->detail = detail;

    QAbstractItemView::SelectionMode mode = QAbstractItemView::SingleSelection;
    if (style & CCS_EXTENDSEL)
        mode = QAbstractItemView::ExtendedSelection;
    else if (style & CCS_MULTIPLESEL)
        mode = QAbstractItemView::MultiSelection;
    for (QAbstractItemView *view :
         {static_cast<QAbstractItemView *>(tree), static_cast<QAbstractItemView *>(icons),
          static_cast<QAbstractItemView *>(detail)}) {
        view->setSelectionMode(mode);
        view->setItemDelegate(new RecordDelegate(view, hwnd, view == tree));
        view->setProperty("pmHwnd", QVariant::fromValue<qulonglong>(hwnd));
        stack->addWidget(view);
    }
    // Selection and expansion made by the user show in the records' attributes.
    QObject::connect(tree->selectionModel(), &QItemSelectionModel::selectionChanged,
                     [hwnd](const QItemSelection &selected, const QItemSelection &deselected) {
                         ContainerWindow *c = CnrOf(hwnd);
                         if (!c || !c->model) return;
                         for (const QModelIndex &index : selected.indexes())
                             c->model->NodeOf(index)->record->flRecordAttr |= CRA_SELECTED;
                         for (const QModelIndex &index : deselected.indexes())
                             c->model->NodeOf(index)->record->flRecordAttr &= ~CRA_SELECTED;
                     });
    QObject::connect(tree, &QTreeView::expanded, [hwnd](const QModelIndex &index) {
        ContainerWindow *c = CnrOf(hwnd);
        if (!c || !c->model || !index.isValid()) return;
        ULONG &attr = c->model->NodeOf(index)->record->flRecordAttr;
        attr = (attr & ~CRA_COLLAPSED) | CRA_EXPANDED;
    });
    QObject::connect(tree, &QTreeView::collapsed, [hwnd](const QModelIndex &index) {
        ContainerWindow *c = CnrOf(hwnd);
        if (!c || !c->model || !index.isValid()) return;
        ULONG &attr = c->model->NodeOf(index)->record->flRecordAttr;
        attr = (attr & ~CRA_EXPANDED) | CRA_COLLAPSED;
    });
    cnr->SetView(CV_ICON);
    return hwnd;
}

} // namespace pmi

using namespace pmi;

ULONG PmQueryDrawnEmphasis(HWND hwndCnr, const RECORDCORE *record) {
    ContainerWindow *cnr = CnrOf(hwndCnr);
    if (!cnr || !cnr->model) return 0;
    if (!record) return cnr->cnrSource ? CRA_SOURCE : 0;
    Node *node = cnr->model->NodeOf(record);
    if (!node) return 0;
    ULONG drawn = 0;
    if (node->source) drawn |= CRA_SOURCE;
    if (cnr->Selected(node)) drawn |= CRA_SELECTED;
    return drawn;
}

bool PmIsRecordExpanded(HWND hwndCnr, const RECORDCORE *record) {
    ContainerWindow *cnr = CnrOf(hwndCnr);
    if (!cnr || !cnr->model) return false;
    Node *node = cnr->model->NodeOf(record);
    return node && cnr->tree->isExpanded(cnr->model->IndexOf(node));
}

std::string PmRecordShownText(HWND hwndCnr, const RECORDCORE *record) {
    ContainerWindow *cnr = CnrOf(hwndCnr);
    if (!cnr || !cnr->model) return {};
    Node *node = cnr->model->NodeOf(record);
    if (!node) return {};
    return ToCp866(cnr->model->data(cnr->model->IndexOf(node), Qt::DisplayRole).toString());
}

HPOINTER PmRecordShownIcon(HWND hwndCnr, const RECORDCORE *record) {
    ContainerWindow *cnr = CnrOf(hwndCnr);
    if (!cnr || !cnr->model) return NULLHANDLE;
    Node *node = cnr->model->NodeOf(record);
    return node ? node->icon : NULLHANDLE;
}

bool PmContextMenu(HWND hwndCnr, const RECORDCORE *record) {
    ContainerWindow *cnr = CnrOf(hwndCnr);
    if (!cnr || !cnr->model) return false;
    Node *node = record ? cnr->model->NodeOf(record) : nullptr;
    if (record && !node) return false;
    QAbstractItemView *view = cnr->CurrentView();
    QPoint pos = view->viewport()->rect().bottomRight();
    if (node) {
        QRect rect = view->visualRect(cnr->model->IndexOf(node));
        if (rect.isValid()) pos = rect.center();
    }
    QCursor::setPos(view->viewport()->mapToGlobal(pos));
    cnr->ContextMenu(node);
    return true;
}

bool PmSelectRecords(HWND hwndCnr, const std::vector<const RECORDCORE *> &records) {
    ContainerWindow *cnr = CnrOf(hwndCnr);
    if (!cnr || !cnr->model) return false;
    QItemSelection selection;
    for (const RECORDCORE *record : records) {
        Node *node = cnr->model->NodeOf(record);
        if (!node) return false;
        QModelIndex index = cnr->model->IndexOf(node);
        selection.select(index, index);
    }
    cnr->tree->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    return true;
}
