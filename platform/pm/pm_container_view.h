// The container's views of its records: the delegate that draws a record,
// the tree view with its tree lines, and the icon and detail views.
#pragma once

#include "platform/pm/pm_container_model.h"

#include <QFont>
#include <QKeyEvent>
#include <QListView>
#include <QMouseEvent>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTreeView>

#include <type_traits>

namespace pmi {

// What the views ask of their container window (pm_container.cpp).
// Whether the container itself has source emphasis.
bool ContainerOutlined(HWND hwndCnr);
// The owner hears of a context menu on the record at `index`, or on empty
// space for an invalid one.
void ContainerContextMenu(HWND hwndCnr, const QModelIndex &index);
// The owner hears of the Enter key (key) or a double click on the record at `index`.
void ContainerEnter(HWND hwndCnr, const QModelIndex &index, bool key);

// Rows of the tree whose text is one line all take the same height, known
// without laying their text out; a record of several lines keeps its own,
// with its icon beside its first line. A tree row's text is laid out once,
// when it is drawn: the style draws the row around it and a width is summed
// from the characters' advances. Source emphasis is a dotted outline round
// the record, as PM draws it.
class RecordDelegate : public QStyledItemDelegate {
  public:
    RecordDelegate(QObject *parent, RecordModel *records, bool tree)
        : QStyledItemDelegate(parent), records(records), tree(tree) {}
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
    QPointer<RecordModel> records;
    bool tree;
    mutable int lineHeight = -1;
    mutable QSize lineIconSize;
    mutable QFont lineFont;
    mutable QFont advanceFont;
    mutable qreal advances[256] = {}; // of each code page 866 byte in advanceFont
    mutable bool haveAdvances = false;
};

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
    void mouseDoubleClickEvent(QMouseEvent *event) override {
        View::mouseDoubleClickEvent(event);
        if (event->button() == Qt::LeftButton && View::model())
            ContainerEnter(hwnd, View::indexAt(event->pos()), false);
    }
    void keyPressEvent(QKeyEvent *event) override {
        // The container takes Enter: a dialog's default button does not hear it.
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && View::model() &&
            View::currentIndex().isValid()) {
            event->accept();
            ContainerEnter(hwnd, View::currentIndex(), true);
            return;
        }
        View::keyPressEvent(event);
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
extern template class CnrView<QListView>;
extern template class CnrView<QTreeView>;

// Tree lines: dotted lines from each record to its parent's line, and a
// box with a plus or minus sign on records that have children. The one
// column is as wide as the widest row seen, so that a long text scrolls
// sideways instead of being cut.
class CnrTree : public CnrView<QTreeView> {
  public:
    RecordModel *records = nullptr;
    int widest = 0; // since the records were last reset

    // Widens the column to the rows now in view (never narrower than the view).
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
                      const QModelIndex &index) const override;

  private:
    bool fitting = false;
};

} // namespace pmi
