// The container's delegate and views: how a record is drawn and measured,
// the tree lines, and what the views pass on to their container window.
#include "platform/pm/pm_container_view.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace pmi {
namespace {

// Draws and measures container records for Qt views. For a tree, RecordDelegate::paint lets the
// style draw the row around a blank text and then lays out and draws the real text itself;
// otherwise it leaves the work to QStyledItemDelegate. Heights come from LineHeight, which caches
// by font and icon size, and widths from ContentWidth, which caches in the record's node;
// CnrTree::FitWidth turns those widths into the width of the single column. Painting and measuring
// share initStyleOption and TextPlace, so a change there moves both. The CnrView members pass
// outline and context menu matters on to the container by its handle.
QStyle *StyleOf(const QStyleOptionViewItem &option) {
    return option.widget ? option.widget->style() : QApplication::style();
}

void DrawSourceOutline(QPainter *painter, const QRect &rect) {
    painter->save();
    QPen pen(Qt::black, 1, Qt::DotLine);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    // A one-pixel pen makes drawRect cover one pixel more than the rectangle each way. For a 20 by
    // 10 rect this passes 19 by 9, so the outline stays inside the record.
    painter->drawRect(rect.adjusted(0, 0, -1, -1));
    painter->restore();
}

} // namespace

void CnrTree::drawBranches(QPainter *painter, const QRect &rect, const QModelIndex &index) const {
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
        // The cast is unchecked: the tree's item delegate has to be a RecordDelegate, here and in
        // FitWidth.
        auto *delegate = static_cast<RecordDelegate *>(itemDelegate());
        first.setHeight(std::min(rect.height(), delegate->LineHeight(option)));
    }
    int indent = indentation();
    // The record's own cell is the last indent step of the rect; right() is inclusive, hence the
    // 1. With a rect from 0 to 39 and an indent of 20, x is 20 and the line runs down at cx = 30.
    int x = rect.right() + 1 - indent;
    int cx = x + indent / 2;
    int midY = first.center().y();
    painter->save();
    painter->setPen(QPen(Qt::gray, 1, Qt::DotLine));
    painter->drawLine(cx, midY, rect.right(), midY);
    bool hasNext = index.sibling(index.row() + 1, 0).isValid();
    // Only the first top-level record has nothing above it, so its vertical line starts at its own
    // middle.
    bool hasAbove = index.parent().isValid() || index.row() > 0;
    painter->drawLine(cx, hasAbove ? rect.top() : midY, cx, hasNext ? rect.bottom() : midY);
    int ax = x - indent;
    // Each step up goes one cell to the left. An ancestor with a later sibling needs its line
    // carried through this row, or the line down to that sibling would have a gap.
    for (QModelIndex up = index.parent(); up.isValid(); up = up.parent(), ax -= indent)
        if (up.sibling(up.row() + 1, 0).isValid())
            painter->drawLine(ax + indent / 2, rect.top(), ax + indent / 2, rect.bottom());
    if (model()->hasChildren(index)) {
        // Drawn after the lines and filled with the base colour, so that they do not show through
        // the box.
        QRect box(cx - 4, midY - 4, 8, 8);
        painter->setPen(QPen(Qt::darkGray, 1, Qt::SolidLine));
        painter->fillRect(box, palette().color(QPalette::Base));
        painter->drawRect(box);
        painter->drawLine(cx - 2, midY, cx + 2, midY);
        if (!isExpanded(index)) painter->drawLine(cx, midY - 2, cx, midY + 2);
    }
    painter->restore();
}

// Walks only the rows in view, so the cost does not grow with the model. As widest only grows
// until reset(), scrolling back does not make the column jump narrower.
void CnrTree::FitWidth() {
    // Resizing the section or updating the geometries below can lead back here through
    // updateGeometries; the flag stops that recursion.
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
        // visualRect is relative to the viewport, so the scroll offset is added back. Scrolled by
        // 50, a row whose left is at -10 starts at 40 in the content; if it needs 200, the column
        // must be 240 wide.
        widest = std::max(widest, rect.left() + offset + delegate->ContentWidth(option, index));
    }
    int width = std::max(widest, viewport()->width());
    if (header()->sectionSize(0) != width) {
        header()->resizeSection(0, width);
        QTreeView::updateGeometries(); // the scroll bar's range follows at once
    }
    fitting = false;
}

void RecordDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    // Without the top alignment the icon and text of a tall row would be centred, away from the
    // branch line that drawBranches puts at the first line.
    if (tree && records && records->NodeOf(index)->multiLine) {
        option->decorationAlignment = Qt::AlignHCenter | Qt::AlignTop;
        option->displayAlignment = Qt::AlignLeft | Qt::AlignTop;
    }
}

QRect RecordDelegate::TextPlace(QStyleOptionViewItem option, int *margin) {
    option.text = QStringLiteral("X");
    // Set even for a record without text, so that the style still reserves a place for one. The
    // option is a copy; the caller's stays as it was.
    option.features |= QStyleOptionViewItem::HasDisplay;
    QStyle *style = StyleOf(option);
    *margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, option.widget) + 1;
    return style->subElementRect(QStyle::SE_ItemViewItemText, &option, option.widget);
}

void RecordDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                           const QModelIndex &index) const {
    if (!tree || !records) {
        QStyledItemDelegate::paint(painter, option, index);
    } else {
        QStyleOptionViewItem item = option;
        initStyleOption(&item, index);
        // Taken out before TextPlace and the style see the item, so neither of them lays out the
        // real text.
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
                // With manual wrapping and a width this large, a line ends only at a line
                // separator, which Qt's delegate puts in place of each newline.
                line.setLineWidth(1e6);
                line.setPosition(QPointF(0, height));
                height += line.height();
            }
            layout.endLayout();
            painter->save();
            // Keeps a long text or a tall record from running into its neighbours.
            painter->setClipRect(item.rect);
            painter->setPen(item.palette.color(group, item.state & QStyle::State_Selected
                                                          ? QPalette::HighlightedText
                                                          : QPalette::Text));
            // Centring splits the spare height: a text 14 high in a place 20 high starts 3 lower.
            // Records of several lines are top-aligned and keep place.top().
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
            // Copies just the common part of the option, such as state and palette; the rectangle
            // is replaced below.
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
    // Done last and for all views, so that neither selection nor text covers the outline.
    if (records && records->NodeOf(index)->source) DrawSourceOutline(painter, option.rect);
}

// A tree row reports width 0 because FitWidth, not the size hint, sets the column's width. Records
// of several lines go through Qt's full measurement.
QSize RecordDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const {
    if (!tree || !records || records->NodeOf(index)->multiLine)
        return QStyledItemDelegate::sizeHint(option, index);
    return QSize(0, LineHeight(option));
}

int RecordDelegate::LineHeight(const QStyleOptionViewItem &option) const {
    // Known once for a font and icon size.
    if (lineHeight < 0 || lineFont != option.font || lineIconSize != option.decorationSize) {
        QStyleOptionViewItem line = option;
        // Text and icon are both assumed, so a record without an icon gets the same height as its
        // neighbours.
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
    if (!records) return 0;
    Node *node = records->NodeOf(index);
    // A negative width means not measured yet. The result stays in the node, so code that changes
    // the text has to make it negative again.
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
            // The cast matters where char is signed: bytes from 0x80 up would otherwise index
            // before the table.
            line += advances[static_cast<unsigned char>(*at)];
            widest = std::max(widest, line);
        }
        int margin = 0;
        QRect place = TextPlace(item, &margin);
        // With the text area 24 from the left, a margin of 3, a widest line of 100.4 and an
        // average character of 7, the width is 24 + 6 + 101 + 7 = 138.
        node->width = place.left() - item.rect.left() + 2 * margin + int(std::ceil(widest)) +
                      QFontMetrics(item.font).averageCharWidth();
    }
    return node->width;
}

template <class View> void CnrView<View>::paintEvent(QPaintEvent *event) {
    // The base class finishes its own painting first, so the outline lies over the records.
    View::paintEvent(event);
    if (!ContainerOutlined(hwnd)) return;
    QPainter painter(View::viewport());
    DrawSourceOutline(&painter, View::viewport()->rect());
}

// The record under the pointer, or the cursored one for the keyboard.
template <class View> void CnrView<View>::contextMenuEvent(QContextMenuEvent *event) {
    event->accept();
    // Stays invalid when there is no model, which the container takes as a menu on empty space.
    QModelIndex index;
    // The detail view has no model: it shows no records.
    if (View::model())
        index = event->reason() == QContextMenuEvent::Keyboard ? View::currentIndex()
                                                               : View::indexAt(event->pos());
    ContainerContextMenu(hwnd, index);
}

// The members above are defined only in this file and the header declares these instances extern,
// so a further view type needs its own line here.
template class CnrView<QListView>;
template class CnrView<QTreeView>;

} // namespace pmi
