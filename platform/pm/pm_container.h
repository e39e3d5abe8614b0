// The container window: its messages over the record model and its views.
#pragma once

#include "platform/pm/pm_container_view.h"

#include <QStackedWidget>

namespace pmi {

struct ContainerWindow : Window {
    RecordModel *model = nullptr; // null once the window is destroyed
    QStackedWidget *stack = nullptr;
    CnrTree *tree = nullptr;
    CnrView<QListView> *icons = nullptr;
    CnrView<QListView> *detail = nullptr; // no columns: shows nothing
    CNRINFO info{};
    bool cnrSource = false;

    MRESULT Control(ULONG msg, MPARAM mp1, MPARAM mp2) override;
    void Release() override;

    MRESULT AllocRecord(ULONG extra, USHORT count);
    MRESULT FreeRecords(RECORDCORE **records, USHORT count);
    MRESULT InsertRecord(RECORDCORE *first, const RECORDINSERT *ri);
    MRESULT QueryRecord(RECORDCORE *record, USHORT cmd);
    MRESULT QueryEmphasis(RECORDCORE *after, ULONG emphasis);
    MRESULT SetEmphasis(RECORDCORE *record, bool on, ULONG emphasis);
    MRESULT Invalidate(RECORDCORE **records, USHORT count);
    MRESULT ExpandTree(RECORDCORE *record);
    MRESULT QueryRecordRect(RECTL *out, const QUERYRECORDRECT *query);
    MRESULT QueryViewportRect(RECTL *out, USHORT frame);
    MRESULT Scroll(USHORT direction, LONG pixels);
    // A rectangle of the current view's viewport in the window's PM coordinates.
    RECTL ToWindow(const QRect &inViewport) const;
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

// The container window of a handle, or null for any other.
ContainerWindow *CnrOf(HWND hwnd);

} // namespace pmi
