// The test seam (pm_test.h): answers in place of the user, what the layer
// drew and recorded, and user actions as Qt input. Built into the tests and
// benchmarks only, never into the program.
#include "platform/pm/pm_test.h"
#include "platform/pm/pm_container.h"
#include "platform/pm/pm_internal.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QCursor>
#include <QKeyEvent>

#include <cctype>

using namespace pmi;

namespace {

// Stands in for the user in tests: it supplies answers, runs the queue dry, reads back what the
// layer shows and turns actions into Qt input. The layer sees the answers through a pointer to the
// copy kept here, from PmSetResponder until PmClearResponder. Actions reach the widget or the
// layer directly, but what they post waits in the queue, so a test calls PmProcessPending before
// it looks at the results.
PmResponder responder;

} // namespace

// ---------------------------------------------------------------------------
// Answers and the queue

void PmSetResponder(const PmResponder &answers) {
    // Copied first, so the pointer given to the layer stays good after the caller's object is
    // gone.
    responder = answers;
    SetResponder(&responder);
}

void PmClearResponder() {
    responder = PmResponder{};
    SetResponder(nullptr);
}

bool PmProcessPending() {
    if (!Initialized()) return false;
    bool quit = false;
    // Handling a message can cause new Qt events and posts, so rounds repeat until one finds the
    // queue empty. The limit ends the call even if a window posts to itself without end.
    for (int round = 0; round < 1000; ++round) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        // processEvents by itself does not carry out every deleteLater, so destroyed widgets are
        // flushed separately.
        FlushDeferredDeletes();
        QMSG msg;
        bool any = false;
        while (TakeMessage(&msg, false)) {
            any = true;
            // Only noted; the messages behind it are still dispatched.
            if (msg.msg == WM_QUIT)
                quit = true;
            else
                Send(msg.hwnd, msg.msg, msg.mp1, msg.mp2);
        }
        if (!any) break;
    }
    return quit;
}

// ---------------------------------------------------------------------------
// What the layer drew and recorded

ULONG PmQueryDrawnEmphasis(HWND hwndCnr, const RECORDCORE *record) {
    ContainerWindow *cnr = CnrOf(hwndCnr);
    if (!cnr || !cnr->model) return 0;
    // The container itself can only carry the source outline, never a selection.
    if (!record) return cnr->cnrSource ? CRA_SOURCE : 0;
    Node *node = cnr->model->NodeOf(record);
    // A record not in this container gives 0, the same as one drawn without emphasis.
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
    // Asks the tree view, whichever view is current.
    return node && cnr->tree->isExpanded(cnr->model->IndexOf(node));
}

std::string PmRecordShownText(HWND hwndCnr, const RECORDCORE *record) {
    ContainerWindow *cnr = CnrOf(hwndCnr);
    if (!cnr || !cnr->model) return {};
    Node *node = cnr->model->NodeOf(record);
    if (!node) return {};
    // Takes the text from the model's display role, which is what Qt's views draw, and turns it
    // back into code page 866.
    return ToCp866(cnr->model->data(cnr->model->IndexOf(node), Qt::DisplayRole).toString());
}

HPOINTER PmRecordShownIcon(HWND hwndCnr, const RECORDCORE *record) {
    ContainerWindow *cnr = CnrOf(hwndCnr);
    if (!cnr || !cnr->model) return NULLHANDLE;
    Node *node = cnr->model->NodeOf(record);
    return node ? node->icon : NULLHANDLE;
}

ULONG PmPointerResourceId(HPOINTER hptr) {
    return PointerResource(hptr).value_or(0);
}

std::vector<ULONG> PmRecordedAlarms() {
    // Returned as a copy, so it does not change with later alarms or when WinInitialize clears the
    // list.
    return RecordedAlarms();
}

std::vector<SWCNTRL> PmRecordedSwitchEntries() {
    return RecordedSwitchEntries();
}

QWidget *PmWidget(HWND hwnd) {
    Window *window = Find(hwnd);
    return window ? window->widget.data() : nullptr;
}

// ---------------------------------------------------------------------------
// User actions

namespace {

// A key pressed and let go at the window's focus.
bool SendKey(HWND hwnd, int key, Qt::KeyboardModifiers held, const QString &text) {
    Window *window = Find(hwnd);
    if (!window || !window->widget) return false;
    QWidget *target = window->widget;
    // A top-level window passes the key to the widget that has its focus, as a real keyboard
    // would; a child window gets it itself.
    if (target->isWindow() && target->focusWidget()) target = target->focusWidget();
    QKeyEvent press(QEvent::KeyPress, key, held, text);
    // sendEvent runs the handlers before it returns, so the press is dealt with before the
    // release. The result says that the key was sent, not that a widget used it.
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, held, text);
    QCoreApplication::sendEvent(target, &release);
    return true;
}

} // namespace

bool PmPressKey(HWND hwnd, ULONG vk) {
    int key = QtKeyOfVk(vk);
    if (!key) return false;
    // Enter, Escape and Tab carry the control character a keyboard gives with them; other keys,
    // such as the function keys, carry no text.
    QString text;
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        text = QStringLiteral("\r");
    else if (key == Qt::Key_Escape)
        text = QString(QChar(0x1b));
    else if (key == Qt::Key_Tab)
        text = QStringLiteral("\t");
    return SendKey(hwnd, key, Qt::NoModifier, text);
}

bool PmPressChar(HWND hwnd, char character, ULONG modifiers) {
    Qt::KeyboardModifiers held;
    if (modifiers & AF_CONTROL) held |= Qt::ControlModifier;
    if (modifiers & AF_ALT) held |= Qt::AltModifier;
    if (modifiers & AF_SHIFT) held |= Qt::ShiftModifier;
    unsigned char c = static_cast<unsigned char>(character);
    // Qt names letter keys by their capitals, so 'a' and 'A' are the same key and differ only in
    // the text.
    int key = std::isalpha(c) ? std::toupper(c) : c;
    QString text = QString(QChar(c));
    // Ctrl with C gives 67 - 64 = 3, the control character.
    if ((modifiers & AF_CONTROL) && std::isalpha(c)) text = QString(QChar(std::toupper(c) - '@'));
    return SendKey(hwnd, key, held, text);
}

bool PmClickButton(HWND hwndButton) {
    Window *window = Find(hwndButton);
    // A disabled button is refused, as it would ignore a user. The check of the kind also guards
    // the cast below.
    if (!window || window->kind != Kind::Button || !window->widget || !window->widget->isEnabled())
        return false;
    static_cast<QAbstractButton *>(window->widget.data())->click();
    return true;
}

bool PmContextMenu(HWND hwndCnr, const RECORDCORE *record) {
    ContainerWindow *cnr = CnrOf(hwndCnr);
    if (!cnr || !cnr->model) return false;
    Node *node = record ? cnr->model->NodeOf(record) : nullptr;
    if (record && !node) return false;
    QAbstractItemView *view = cnr->CurrentView();
    // The bottom right corner stands for empty space, and serves for a record too when the view
    // has no rectangle for it.
    QPoint pos = view->viewport()->rect().bottomRight();
    if (node) {
        QRect rect = view->visualRect(cnr->model->IndexOf(node));
        if (rect.isValid()) pos = rect.center();
    }
    // The pointer moves first, so a handler that calls WinQueryPointerPos gets the place of the
    // click.
    QCursor::setPos(view->viewport()->mapToGlobal(pos));
    cnr->ContextMenu(node);
    return true;
}

bool PmChooseMenuItem(HWND hwndFrameOrMenu, ULONG id) {
    Window *window = Find(hwndFrameOrMenu);
    if (!window) return false;
    // A frame's menu bar is its child FID_MENU; any other handle is taken as the menu itself.
    if (window->kind == Kind::Frame)
        return ChooseMenuItem(WinWindowFromID(hwndFrameOrMenu, FID_MENU), id);
    return ChooseMenuItem(hwndFrameOrMenu, id);
}

bool PmCloseWindow(HWND hwnd) {
    Window *window = Find(hwnd);
    if (!window || !window->widget || !window->widget->isWindow()) return false;
    // The window may refuse to close, so true means only that it was asked.
    window->widget->close();
    return true;
}

bool PmSelectRecords(HWND hwndCnr, const std::vector<const RECORDCORE *> &records) {
    ContainerWindow *cnr = CnrOf(hwndCnr);
    if (!cnr || !cnr->model) return false;
    QItemSelection selection;
    for (const RECORDCORE *record : records) {
        Node *node = cnr->model->NodeOf(record);
        // One unknown record fails the whole call, and the old selection stays because nothing has
        // been applied yet.
        if (!node) return false;
        QModelIndex index = cnr->model->IndexOf(node);
        selection.select(index, index);
    }
    // Applied in one step, replacing the old selection; an empty list clears it.
    cnr->tree->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    return true;
}
