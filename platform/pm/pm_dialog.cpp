// Dialogs from templates: modeless and modal ones, their loop and dismissal.
#include "platform/pm/pm_internal.h"
#include "platform/pm/pm_test.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPushButton>

#include <cmath>

namespace pmi {
namespace {

// Builds a dialog and its controls from a template and runs it until it is dismissed. LoadDialog
// creates the windows through CreateDialogWindow and sends WM_INITDLG; WinLoadDlg then shows the
// dialog and returns, while WinDlgBox stays in a loop of its own. Escape and close requests on the
// Qt widget become posted messages, so the dialog procedure decides what they do. Dismissal sets a
// flag and hides the widget; the object stays until WinDlgBox has read the result and destroyed
// it. A message may destroy the dialog, so the loops look it up again by handle before each use.
struct DialogWindow : Window {
    bool dismissed = false;
    ULONG result = DID_ERROR;
    void SetText(const std::string &text866) override {
        text = text866;
        if (widget) widget->setWindowTitle(FromCp866(text866));
    }
};

class DialogWidget : public QDialog {
  public:
    // Escape and Enter end here and do not reach QDialog; other keys keep Qt's handling.
    void keyPressEvent(QKeyEvent *event) override {
        HWND hwnd = HwndOfWidget(this);
        switch (event->key()) {
        case Qt::Key_Escape:
            if (hwnd)
                Post(hwnd, WM_COMMAND, MPFROMSHORT(DID_CANCEL), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
            return;
        case Qt::Key_Enter:
        case Qt::Key_Return: {
            // The push button with the focus, else the default one.
            auto *focused = qobject_cast<QPushButton *>(focusWidget());
            // A focused button wins over the default one, so Enter on a Cancel button cancels.
            if (focused) {
                focused->click();
                return;
            }
            // The first default button that is visible and enabled is pressed; when there is none,
            // Enter does nothing.
            for (QPushButton *button : findChildren<QPushButton *>())
                if (button->isDefault() && button->isVisible() && button->isEnabled()) {
                    button->click();
                    return;
                }
            return;
        }
        default:
            QDialog::keyPressEvent(event);
        }
    }
    // Ignoring the event keeps the widget open. The procedure hears WM_CLOSE from the queue and
    // may refuse it.
    void closeEvent(QCloseEvent *event) override {
        event->ignore();
        if (HWND hwnd = HwndOfWidget(this)) Post(hwnd, WM_CLOSE, 0, 0);
    }
    // Qt calls this for its own ways of cancelling. The base version is not called, as it would
    // hide the dialog without the procedure knowing.
    void reject() override {
        if (HWND hwnd = HwndOfWidget(this))
            Post(hwnd, WM_COMMAND, MPFROMSHORT(DID_CANCEL), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
    }
};

// Null for a handle that is gone or is not a dialog; the kind is checked first because the cast
// itself checks nothing.
DialogWindow *DialogOf(HWND hwnd) {
    Window *window = Find(hwnd);
    return window && window->kind == Kind::Dialog ? static_cast<DialogWindow *>(window) : nullptr;
}

// Gives a dialog that has handled WM_INITDLG but is not shown yet. Template and procedure are
// checked before a window exists, so these failures leave nothing to undo.
HWND LoadDialog(HWND hwndParent, HWND hwndOwner, PFNWP proc, ULONG idDlg, PVOID params) {
    const DialogDef *dlg = FindDialog(idDlg);
    if (!dlg) {
        SetLastError(PMERR_RESOURCE_NOT_FOUND, "dialog template not found");
        return NULLHANDLE;
    }
    if (!proc) {
        SetLastError(PMERR_INVALID_PARAMETER, "no dialog procedure");
        return NULLHANDLE;
    }
    HWND hwnd = CreateDialogWindow(hwndParent, hwndOwner, proc, *dlg);
    if (!hwnd) return NULLHANDLE;
    HWND focus = NULLHANDLE;
    // The first child with WS_TABSTOP is the focus proposed to the procedure in WM_INITDLG.
    for (HWND child : Find(hwnd)->children)
        if (Find(child)->style & WS_TABSTOP) {
            focus = child;
            break;
        }
    MRESULT handled = Send(hwnd, WM_INITDLG, MPFROMHWND(focus), MPFROMP(params));
    // The procedure may have destroyed the dialog while it handled WM_INITDLG.
    if (!Find(hwnd)) return NULLHANDLE;
    // A zero reply accepts the proposed focus; any other means the procedure placed it itself. The
    // control is looked up again because it may be gone by now.
    if (!LONGFROMMR(handled) && focus && Find(focus) && Find(focus)->widget)
        Find(focus)->widget->setFocus();
    return hwnd;
}

} // namespace

// The average character width is that of the letters and digits, the
// height the line's; both in whole pixels, as a font's metrics are in PM,
// rounded up so that a text gets the room its characters need.
DialogUnits::DialogUnits(const QFont &font) {
    QFontMetricsF metrics(font);
    static const QString characters =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
    // With 62 characters 405 pixels wide together, the average of 6.53 becomes 7 and a unit is
    // 1.75 pixels.
    x = std::ceil(metrics.horizontalAdvance(characters) / characters.size()) / 4;
    y = std::ceil(metrics.height()) / 8;
}

// Halves round away from zero: at 1.75 pixels a unit, 10 units are 17.5 and give 18.
int DialogUnits::X(LONG units) const {
    return int(std::lround(units * x));
}

int DialogUnits::Y(LONG units) const {
    return int(std::lround(units * y));
}

HWND CreateDialogWindow(HWND hwndParent, HWND hwndOwner, PFNWP proc, const DialogDef &dlg) {
    auto *raw = NewWindow<DialogWindow>({.kind = Kind::Dialog,
                                         .parent = hwndParent,
                                         .owner = hwndOwner,
                                         .style = dlg.flCreateFlags,
                                         .proc = proc});
    HWND hwnd = raw->hwnd;
    auto *widget = new DialogWidget;
    AttachWidget(raw, widget);
    // CustomizeWindowHint drops Qt's default decorations, so the title bar and close button appear
    // only when the template asks for them.
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint;
    if (dlg.flCreateFlags & FCF_TITLEBAR) flags |= Qt::WindowTitleHint;
    if (dlg.flCreateFlags & FCF_SYSMENU)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    widget->setWindowFlags(flags);
    raw->SetText(dlg.title);

    // Dialog units, origin bottom left: of the desktop for the dialog, of
    // the dialog for its controls. Edges are rounded, so that controls that
    // meet in units meet in pixels.
    DialogUnits units(widget->font());
    int width = units.X(dlg.cx), height = units.Y(dlg.cy);
    // The size must be set before the controls are made: WinCreateWindow converts their positions
    // relative to this widget.
    widget->setFixedSize(width, height);
    QWidget *parentWidget = ParentWidget(hwndParent);
    int parentHeight = parentWidget ? parentWidget->height() : DesktopRect().height();
    // Qt wants the top edge. With 2 pixels a unit, y 50, cy 100 and a parent 1000 high, the top is
    // at 1000 - 300 = 700.
    widget->move(units.X(dlg.x), parentHeight - units.Y(dlg.y + dlg.cy));
    for (const DialogItemDef &item : dlg.items) {
        int left = units.X(item.x), bottom = units.Y(item.y);
        // The size is the distance between rounded edges. At 1.75 pixels a unit, x 3 and cx 3 give
        // edges 5 and 11, so width 6; rounding cx alone would give 5 and a gap before a neighbour
        // at x 6.
        QRect pm(left, bottom, units.X(item.x + item.cx) - left,
                 units.Y(item.y + item.cy) - bottom);
        QRect geometry(pm.x(), height - pm.y() - pm.height(), pm.width(), pm.height());
        HWND control;
        // CreateControl takes Qt geometry, while WinCreateWindow does the flip itself and so gets
        // the PM rectangle.
        if (item.builtin) {
            control = CreateControl(item.builtin, hwnd, hwnd, item.text, item.style, geometry,
                                    ULONG(item.id));
        } else {
            control = WinCreateWindow(hwnd, item.className.c_str(), item.text.c_str(), item.style,
                                      pm.x(), pm.y(), pm.width(), pm.height(), hwnd, HWND_TOP,
                                      ULONG(item.id), nullptr, nullptr);
        }
        // One control that cannot be made fails the whole dialog.
        if (!control) {
            WinDestroyWindow(hwnd);
            return NULLHANDLE;
        }
        Window *w = Find(control);
        // WinCreateWindow has already applied these two styles to its window; CreateControl leaves
        // them to its caller.
        if (w->widget && item.builtin) {
            w->widget->setVisible((item.style & WS_VISIBLE) != 0);
            if (item.style & WS_DISABLED) w->widget->setEnabled(false);
        }
    }
    return hwnd;
}

} // namespace pmi

using namespace pmi;

HWND WinLoadDlg(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, HMODULE, ULONG idDlg,
                PVOID pCreateParams) {
    HWND hwnd = LoadDialog(hwndParent, hwndOwner, pfnDlgProc, idDlg, pCreateParams);
    // A procedure may dismiss the dialog during WM_INITDLG; it must not be shown then.
    if (Window *window = Find(hwnd))
        if (window->widget && !static_cast<DialogWindow *>(window)->dismissed)
            window->widget->show();
    return hwnd;
}

// Returns the value given to WinDismissDlg, or DID_ERROR when the dialog could not be loaded or
// was destroyed before its result was read.
ULONG WinDlgBox(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, HMODULE, ULONG idDlg,
                PVOID pCreateParams) {
    HWND hwnd = LoadDialog(hwndParent, hwndOwner, pfnDlgProc, idDlg, pCreateParams);
    DialogWindow *dlg = DialogOf(hwnd);
    if (!dlg) return DID_ERROR;
    if (!dlg->dismissed && dlg->widget) {
        // Modality has to be set before the widget is shown; Qt does not apply it to a visible
        // window.
        dlg->widget->setWindowModality(Qt::ApplicationModal);
        dlg->widget->show();
    }
    if (const PmResponder *responder = Responder()) {
        if (responder->dialog && !dlg->dismissed) responder->dialog(hwnd);
        // What the responder posted (a click, a key's command) is still
        // handled inside the dialog's loop.
        for (int round = 0; round < 1000; ++round) {
            dlg = DialogOf(hwnd);
            if (!dlg || dlg->dismissed) break;
            // Qt's events run first, as they may post messages; a round that then finds none ends
            // the loop. The round limit stops a dialog that keeps posting to itself.
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            QMSG msg;
            bool any = false;
            while ((dlg = DialogOf(hwnd)) && !dlg->dismissed && TakeMessage(&msg, true)) {
                any = true;
                Send(msg.hwnd, msg.msg, msg.mp1, msg.mp2);
            }
            if (!any) break;
        }
        // A dialog the responder left open is dismissed here, so the call returns.
        if ((dlg = DialogOf(hwnd)) && !dlg->dismissed) WinDismissDlg(hwnd, DID_ERROR);
    } else {
        // The nested loop: the queue goes on being read while the dialog is up.
        for (;;) {
            dlg = DialogOf(hwnd);
            if (!dlg || dlg->dismissed) break;
            QMSG msg;
            // One message is handled per turn, so after a dismissal the rest stays queued for the
            // caller's loop.
            if (TakeMessage(&msg, true)) {
                Send(msg.hwnd, msg.msg, msg.mp1, msg.mp2);
                continue;
            }
            if (QuitPending()) {
                WinDismissDlg(hwnd, DID_ERROR); // WM_QUIT stays for the main loop
                continue;
            }
            FlushDeferredDeletes();
            // Reached only with nothing to take from the queue; waiting earlier would hold up
            // messages already posted.
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
    }
    ULONG result = DID_ERROR;
    if ((dlg = DialogOf(hwnd))) {
        // The result is read before the window is destroyed, as it is part of that object.
        result = dlg->result;
        WinDestroyWindow(hwnd);
    }
    return result;
}

// Does not destroy the window, so it can be called from within the dialog's own procedure. A
// second call replaces the result.
BOOL WinDismissDlg(HWND hwndDlg, ULONG usResult) {
    DialogWindow *dlg = DialogOf(hwndDlg);
    if (!dlg) return FALSE;
    dlg->dismissed = true;
    dlg->result = usResult;
    if (dlg->widget) dlg->widget->hide();
    return TRUE;
}

BOOL WinSetDlgItemText(HWND hwndDlg, ULONG idItem, PCSZ pszText) {
    return WinSetWindowText(WinWindowFromID(hwndDlg, idItem), pszText);
}

ULONG WinQueryDlgItemText(HWND hwndDlg, ULONG idItem, LONG cchBufferMax, PSZ pchBuffer) {
    return ULONG(WinQueryWindowText(WinWindowFromID(hwndDlg, idItem), cchBufferMax, pchBuffer));
}

MRESULT WinSendDlgItemMsg(HWND hwndDlg, ULONG idItem, ULONG msg, MPARAM mp1, MPARAM mp2) {
    return WinSendMsg(WinWindowFromID(hwndDlg, idItem), msg, mp1, mp2);
}
