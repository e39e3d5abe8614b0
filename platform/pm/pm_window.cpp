// The window table: handles, registered classes, sending, destruction and
// default processing, window words, relations, position, text and the
// coordinates between PM and Qt.
#include "platform/pm/pm_internal.h"

#include <QCursor>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace pmi {
namespace {

// Keeps every window of the layer in one table under its handle, and routes messages, destruction
// and geometry through that table. Adopt puts a window in and gives it its handle, Find turns a
// handle back into the window, and WinDestroyWindow takes it out. Send hands a message to the
// window's procedure, or to Control when it has none. Positions pass through a few converters,
// because PM counts y upwards from the bottom edge and Qt downwards from the top. A procedure can
// destroy windows while it runs, so a pointer from Find must not be trusted across a call to one.
struct ClassInfo {
    PFNWP proc;
    ULONG style;
    ULONG cbWords;
};

// The table owns the windows: erasing an entry deletes its Window and leaves pointers from Find
// dangling.
struct Table {
    std::unordered_map<HWND, std::unique_ptr<Window>> windows;
    // Only counted up, so the handle of a destroyed window is not soon given to another and a
    // stale one finds nothing.
    HWND nextHwnd = 0x80000001;
    std::map<std::string, ClassInfo> classes;
};

Table &T() {
    static Table table;
    return table;
}

} // namespace

// Send comes here for a window without a procedure. The base answer is default processing, where
// only WM_CLOSE has an effect.
MRESULT Window::Control(ULONG msg, MPARAM mp1, MPARAM mp2) {
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

void Window::SetText(const std::string &text866) {
    text = text866;
}

// Gives null for a handle never given out or already destroyed, and for HWND_DESKTOP, which has no
// entry; callers that accept the desktop test for it themselves.
Window *Find(HWND hwnd) {
    auto it = T().windows.find(hwnd);
    return it == T().windows.end() ? nullptr : it->second.get();
}

// Takes ownership and gives the new handle. Children are appended, so a parent's list stays in
// order of creation, which WinQueryWindow and WinWindowFromID rely on.
HWND Adopt(std::unique_ptr<Window> window, const WindowSetup &setup) {
    HWND hwnd = T().nextHwnd++;
    window->hwnd = hwnd;
    window->kind = setup.kind;
    window->proc = setup.proc;
    window->parent = setup.parent;
    window->owner = setup.owner;
    window->id = setup.id;
    window->style = setup.style;
    // Must come before the move below, which empties the window pointer. A parent that is not in
    // the table gets no link; DestroyAll picks up such windows at its end.
    if (Window *parent = Find(window->parent)) parent->children.push_back(hwnd);
    T().windows[hwnd] = std::move(window);
    MarkLive(hwnd);
    return hwnd;
}

// Call it after Adopt, since the property copies the handle that Adopt assigns. HwndOfWidget finds
// the way back from the widget through this property.
void AttachWidget(Window *window, QWidget *widget) {
    window->widget = widget;
    widget->setProperty("pmHwnd", QVariant::fromValue<qulonglong>(window->hwnd));
}

// Climbs from the object through its parents, so an inner part of a control leads to the control's
// window. The nearest property decides: if its handle is gone the answer is NULLHANDLE, without
// climbing further.
HWND HwndOfWidget(const QObject *object) {
    for (; object; object = object->parent()) {
        QVariant v = object->property("pmHwnd");
        if (v.isValid()) {
            HWND hwnd = static_cast<HWND>(v.toULongLong());
            return Find(hwnd) ? hwnd : NULLHANDLE;
        }
    }
    return NULLHANDLE;
}

QWidget *ParentWidget(HWND hwndParent) {
    Window *parent = Find(hwndParent);
    return parent ? parent->widget.data() : nullptr;
}

// Calls the receiver directly and returns its answer. A bad handle also gives 0, so only the last
// error tells it from a real answer of 0.
MRESULT Send(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    Window *window = Find(hwnd);
    if (!window) {
        SetLastError(PMERR_INVALID_HWND, "invalid window handle");
        return 0;
    }
    if (window->proc) return window->proc(hwnd, msg, mp1, mp2);
    return window->Control(msg, mp1, mp2);
}

void DestroyAll() {
    // The handles are collected first because WinDestroyWindow erases from the map, which would
    // upset a loop running over it.
    std::vector<HWND> tops;
    for (auto &[hwnd, window] : T().windows)
        if (window->parent == HWND_DESKTOP) tops.push_back(hwnd);
    for (HWND hwnd : tops)
        WinDestroyWindow(hwnd);
    // Windows whose parent was never a window of ours.
    while (!T().windows.empty()) {
        HWND hwnd = T().windows.begin()->first;
        // WinDestroyWindow refuses a window whose destruction is already under way, as when this
        // runs from a WM_DESTROY handler. Erasing the entry here keeps the loop from spinning
        // forever.
        if (!WinDestroyWindow(hwnd)) T().windows.erase(hwnd);
    }
    // Comes after the windows are gone, because their WM_DESTROY handlers may still have posted
    // messages.
    DropQueue();
    FlushDeferredDeletes();
}

// Sends WM_SIZE only when the widget's size differs from the last one announced. A negative
// remembered size means none yet and is reported as 0, so a first size of 300 by 200 arrives as
// old 0, 0 and new 300, 200.
void NotifySize(Window *window) {
    if (!window->proc || !window->widget) return;
    LONG cx = window->widget->width(), cy = window->widget->height();
    if (cx == window->sizedCx && cy == window->sizedCy) return;
    LONG oldCx = window->sizedCx < 0 ? 0 : window->sizedCx;
    LONG oldCy = window->sizedCy < 0 ? 0 : window->sizedCy;
    // Stored before sending, so a WM_SIZE handler that sets the same size again does not cause
    // another WM_SIZE.
    window->sizedCx = cx;
    window->sizedCy = cy;
    Send(window->hwnd, WM_SIZE, MPFROM2SHORT(oldCx, oldCy), MPFROM2SHORT(cx, cy));
}

QRect DesktopRect() {
    QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect(0, 0, 1024, 768);
}

// The system's fixed font, unless Qt does not take it for fixed pitch (a
// variable font that does not say so): then the first family that is.
QFont FixedPitchFont() {
    static const QFont chosen = [] {
        QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        if (!QFontInfo(font).fixedPitch()) {
            // If no family qualifies, the system font stays.
            for (const QString &family : QFontDatabase::families()) {
                if (!QFontDatabase::isFixedPitch(family)) continue;
                font = QFont(family);
                break;
            }
        }
        font.setStyleHint(QFont::Monospace);
        font.setFixedPitch(true);
        return font;
    }();
    return chosen;
}

// Reads "points.face": "10.Courier" gives 10 points and the fixed font. A missing dot, an empty
// size or an empty face gives no font.
std::optional<QFont> FontOfPresParam(const std::string &param) {
    size_t dot = param.find('.');
    if (dot == 0 || dot == std::string::npos || dot + 1 >= param.size()) return std::nullopt;
    int points = 0;
    for (size_t i = 0; i < dot; ++i) {
        // The bound is tested before the next digit is added: 9999 still passes and a further
        // digit is refused, so the int cannot overflow.
        if (param[i] < '0' || param[i] > '9' || points > 999) return std::nullopt;
        points = points * 10 + (param[i] - '0');
    }
    if (points == 0) return std::nullopt;
    std::string face = param.substr(dot + 1);
    QFont font;
    if (face == "Courier" || face == "System VIO" || face == "System Monospaced") {
        font = FixedPitchFont();
    } else {
        font = QFont(FromCp866(face));
    }
    font.setPointSize(points);
    return font;
}

// The PM y is the distance of the lower edge from the parent's bottom. In a parent 200 high, y 10
// and cy 30 give the Qt top 200 - 10 - 30 = 160. A null parent means the desktop.
QRect PmToQtRect(QWidget *parent, LONG x, LONG y, LONG cx, LONG cy) {
    int height = parent ? parent->height() : DesktopRect().height();
    return QRect(x, height - y - cy, cx, cy);
}

// A point names a pixel, not an edge, hence the extra 1: in a widget 200 high, y 0 is Qt row 199.
// A handle without a widget is taken as the desktop.
QPoint PmToGlobal(HWND hwnd, POINTL point) {
    QWidget *widget = ParentWidget(hwnd);
    if (!widget) return QPoint(point.x, DesktopRect().height() - 1 - point.y);
    return widget->mapToGlobal(QPoint(point.x, widget->height() - 1 - point.y));
}

// The inverse of PmToGlobal; both must keep the same rule for the bottom row, or points would
// drift when mapped there and back.
POINTL GlobalToPm(HWND hwnd, QPoint global) {
    QWidget *widget = ParentWidget(hwnd);
    if (!widget) return POINTL{global.x(), DesktopRect().height() - 1 - global.y()};
    QPoint local = widget->mapFromGlobal(global);
    return POINTL{local.x(), widget->height() - 1 - local.y()};
}

// Writes the three results only when it returns true.
bool FindClass(PCSZ name, PFNWP *proc, ULONG *style, ULONG *cbWords) {
    if (!name || IsBuiltinClass(name)) return false;
    auto it = T().classes.find(name);
    if (it == T().classes.end()) return false;
    *proc = it->second.proc;
    *style = it->second.style;
    *cbWords = it->second.cbWords;
    return true;
}

} // namespace pmi

using namespace pmi;

// ---------------------------------------------------------------------------
// Classes

BOOL WinRegisterClass(HAB, PCSZ pszClassName, PFNWP pfnWndProc, ULONG flStyle, ULONG cbWindowData) {
    if (!Initialized() || !pszClassName || IsBuiltinClass(pszClassName) || !pfnWndProc) {
        SetLastError(PMERR_INVALID_PARAMETER, "bad class registration");
        return FALSE;
    }
    // Registering a name again replaces the entry, while existing windows keep the procedure that
    // Adopt stored in them.
    T().classes[pszClassName] = ClassInfo{pfnWndProc, flStyle, cbWindowData};
    return TRUE;
}

// ---------------------------------------------------------------------------
// Destruction and default processing

BOOL WinDestroyWindow(HWND hwnd) {
    Window *window = Find(hwnd);
    // The mark stops a WM_DESTROY handler that destroys its own window from starting over; that
    // inner call gets FALSE.
    if (!window || window->destroying) return FALSE;
    window->destroying = true;
    // PM: the window hears WM_DESTROY before its children are destroyed.
    if (window->proc) window->proc(hwnd, WM_DESTROY, 0, 0);
    // Looked up again because the handler may have run DestroyAll, which erases even a window in
    // the middle of its destruction.
    window = Find(hwnd);
    if (!window) return TRUE;
    // A copy, since each child removes itself from the parent's list as it goes.
    std::vector<HWND> children = window->children;
    for (HWND child : children)
        WinDestroyWindow(child);
    StopTimersOf(hwnd);
    window->Release();
    if (Window *parent = Find(window->parent)) {
        auto &siblings = parent->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), hwnd), siblings.end());
    }
    // Without the property HwndOfWidget no longer stops at this widget. Deletion is deferred
    // because the call may come from inside one of the widget's own events.
    if (QWidget *widget = window->widget.data()) {
        widget->setProperty("pmHwnd", QVariant());
        widget->hide();
        widget->deleteLater();
    }
    MarkGone(hwnd);
    T().windows.erase(hwnd);
    return TRUE;
}

MRESULT EXPENTRY WinDefWindowProc(HWND, ULONG msg, MPARAM, MPARAM) {
    switch (msg) {
    case WM_CLOSE:
        Post(NULLHANDLE, WM_QUIT, 0, 0);
        return 0;
    default:
        return 0;
    }
}

// Any command closes the dialog with its id as the result. WM_CLOSE becomes a posted DID_CANCEL
// command, so a dialog procedure can treat closing and cancelling in one place.
MRESULT EXPENTRY WinDefDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case WM_INITDLG:
        return MRFROMLONG(FALSE);
    case WM_COMMAND:
        WinDismissDlg(hwnd, SHORT1FROMMP(mp1));
        return 0;
    case WM_CLOSE:
        Post(hwnd, WM_COMMAND, MPFROMSHORT(DID_CANCEL), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
        return 0;
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

MRESULT WinSendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    return Send(hwnd, msg, mp1, mp2);
}

// ---------------------------------------------------------------------------
// Window words, relations, position, text, points

BOOL WinSetWindowPtr(HWND hwnd, LONG index, PVOID p) {
    // With cbWords 8, index 4 passes and 5 is refused, since 5 + 4 exceeds 8.
    Window *window = Find(hwnd);
    // A pointer takes one 4-byte slot, as on PM; QWL_USER exists everywhere.
    if (!window || index < 0 || (index != QWL_USER && ULONG(index) + 4 > window->cbWords)) {
        SetLastError(PMERR_PARAMETER_OUT_OF_RANGE, "window word out of range");
        return FALSE;
    }
    // Slots are map entries keyed by index, so a pointer wider than 4 bytes is kept whole and does
    // not spill into the next slot.
    window->words[index] = p;
    return TRUE;
}

// A slot never set reads as null, and no last error is set.
PVOID WinQueryWindowPtr(HWND hwnd, LONG index) {
    Window *window = Find(hwnd);
    if (!window) return nullptr;
    auto it = window->words.find(index);
    return it == window->words.end() ? nullptr : it->second;
}

HWND WinQueryWindow(HWND hwnd, LONG cmd) {
    Window *window = Find(hwnd);
    if (!window) return NULLHANDLE;
    switch (cmd) {
    case QW_PARENT:
        return window->parent;
    case QW_OWNER:
        return window->owner;
    case QW_TOP:
        return window->children.empty() ? NULLHANDLE : window->children.front();
    case QW_BOTTOM:
        return window->children.empty() ? NULLHANDLE : window->children.back();
    default:
        return NULLHANDLE;
    }
}

// Looks at direct children only; among equal ids the one created first wins.
HWND WinWindowFromID(HWND hwndParent, ULONG id) {
    Window *parent = Find(hwndParent);
    if (!parent) return NULLHANDLE;
    for (HWND child : parent->children) {
        Window *window = Find(child);
        if (window && window->id == id) return child;
    }
    return NULLHANDLE;
}

BOOL WinSetWindowPos(HWND hwnd, HWND, LONG x, LONG y, LONG cx, LONG cy, ULONG fl) {
    Window *window = Find(hwnd);
    if (!window || !window->widget) return FALSE;
    QWidget *widget = window->widget;
    if (fl & (SWP_MOVE | SWP_SIZE)) {
        // A plain move needs the current size too, because the Qt top is computed from the PM
        // bottom edge and the height.
        LONG width = (fl & SWP_SIZE) ? cx : widget->width();
        LONG height = (fl & SWP_SIZE) ? cy : widget->height();
        if (widget->isWindow()) {
            // A frame without a sizing border is still sized by the program.
            bool fixed = widget->minimumSize() == widget->maximumSize();
            // When minimum and maximum are equal, resize would be held to the old size, so the
            // limits must move along.
            if ((fl & SWP_SIZE) && fixed)
                widget->setFixedSize(width, height);
            else if (fl & SWP_SIZE)
                widget->resize(width, height);
            if (fl & SWP_MOVE) {
                QRect r = PmToQtRect(nullptr, x, y, width, height);
                widget->move(r.topLeft());
            }
        } else {
            QRect r = PmToQtRect(widget->parentWidget(), x, y, width, height);
            // Without SWP_MOVE the x and y given mean nothing, so the widget's old top left corner
            // is put back.
            if (!(fl & SWP_MOVE)) r.moveTopLeft(widget->pos());
            widget->setGeometry(r);
        }
    }
    if (fl & SWP_SHOW) widget->show();
    if (fl & SWP_HIDE) widget->hide();
    // Comes last: the WM_SIZE handler may destroy the window.
    NotifySize(window);
    return TRUE;
}

BOOL WinShowWindow(HWND hwnd, BOOL fShow) {
    Window *window = Find(hwnd);
    if (!window || !window->widget) return FALSE;
    window->widget->setVisible(fShow != FALSE);
    if (fShow) NotifySize(window);
    return TRUE;
}

BOOL WinSetWindowText(HWND hwnd, PCSZ pszText) {
    Window *window = Find(hwnd);
    if (!window) return FALSE;
    window->SetText(pszText ? pszText : "");
    return TRUE;
}

LONG WinQueryWindowText(HWND hwnd, LONG cchBufferMax, PCH pchBuffer) {
    Window *window = Find(hwnd);
    if (!window || !pchBuffer || cchBufferMax <= 0) return 0;
    std::string text = window->Text();
    // One byte is kept for the terminator: "Hello" into a buffer of 4 gives "Hel" and returns 3.
    size_t n = std::min(text.size(), size_t(cchBufferMax - 1));
    std::memcpy(pchBuffer, text.data(), n);
    pchBuffer[n] = '\0';
    return LONG(n);
}

// Does not count the terminator, so a buffer for the whole text needs one byte more.
LONG WinQueryWindowTextLength(HWND hwnd) {
    Window *window = Find(hwnd);
    return window ? LONG(window->Text().size()) : 0;
}

BOOL WinQueryWindowRect(HWND hwnd, PRECTL prclDest) {
    Window *window = Find(hwnd);
    if (!prclDest) return FALSE;
    QRect area = hwnd == HWND_DESKTOP       ? DesktopRect()
                 : window && window->widget ? window->widget->rect()
                                            : QRect();
    // An unknown handle ends here, and so does a widget of size 0 by 0.
    if (area.isNull()) return FALSE;
    *prclDest = RECTL{0, 0, area.width(), area.height()};
    return TRUE;
}

BOOL WinEnableWindow(HWND hwnd, BOOL fEnable) {
    Window *window = Find(hwnd);
    if (!window || !window->widget) return FALSE;
    window->widget->setEnabled(fEnable != FALSE);
    return TRUE;
}

BOOL WinSetFocus(HWND, HWND hwndFocus) {
    Window *window = Find(hwndFocus);
    if (!window || !window->widget) return FALSE;
    QWidget *widget = window->widget;
    if (widget->isWindow()) widget->activateWindow();
    widget->setFocus(Qt::OtherFocusReason);
    return TRUE;
}

BOOL WinSetPresParam(HWND hwnd, ULONG id, ULONG cbParam, PVOID pbParam) {
    Window *window = Find(hwnd);
    if (!window || !window->widget || id != PP_FONTNAMESIZE || !pbParam) return FALSE;
    // Reads at most cbParam bytes, so the parameter need not be terminated.
    std::string param(static_cast<const char *>(pbParam),
                      strnlen(static_cast<const char *>(pbParam), cbParam));
    std::optional<QFont> font = FontOfPresParam(param);
    if (!font) return FALSE;
    window->widget->setFont(*font);
    return TRUE;
}

LONG WinQuerySysValue(HWND, LONG iSysValue) {
    QScreen *screen = QGuiApplication::primaryScreen();
    QRect full = DesktopRect();
    // The available area leaves out what the desktop reserves, such as panels.
    QRect available = screen ? screen->availableGeometry() : full;
    switch (iSysValue) {
    case SV_CXSCREEN:
        return full.width();
    case SV_CYSCREEN:
        return full.height();
    case SV_CXFULLSCREEN:
        return available.width();
    case SV_CYFULLSCREEN:
        return available.height();
    default:
        return 0;
    }
}

BOOL WinQueryPointerPos(HWND, PPOINTL pptl) {
    if (!Initialized() || !pptl) return FALSE;
    *pptl = GlobalToPm(HWND_DESKTOP, QCursor::pos());
    return TRUE;
}

BOOL WinMapWindowPoints(HWND hwndFrom, HWND hwndTo, PPOINTL prgptl, LONG cwpt) {
    if (!Initialized() || !prgptl || cwpt < 0) return FALSE;
    // An unknown handle must be refused here, because the converters below would take it for the
    // desktop.
    if ((hwndFrom != HWND_DESKTOP && !Find(hwndFrom)) || (hwndTo != HWND_DESKTOP && !Find(hwndTo)))
        return FALSE;
    // Each point goes through Qt's global coordinates and is replaced in place. For a widget 200
    // high with its top left at global 100, 50, the point 5, 0 is global 105, 249, and on a
    // desktop 768 high that is PM 105, 518.
    for (LONG i = 0; i < cwpt; ++i)
        prgptl[i] = GlobalToPm(hwndTo, PmToGlobal(hwndFrom, prgptl[i]));
    return TRUE;
}
