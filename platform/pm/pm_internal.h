// Inside the window layer: window objects, the queue and the resource
// tables shared by the layer's files. Nothing outside platform/pm includes it.
#pragma once

#include "platform/pm/pm.h"

#include <QFont>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct PmResponder;

namespace pmi {

// Code page 866 <-> Unicode; every text crossing the layer goes through these.
QString FromCp866(const char *text, size_t length);
QString FromCp866(const std::string &text);
std::string ToCp866(const QString &text);
// "~" marks the mnemonic in PM, "&" in Qt.
QString MnemonicText(const std::string &text866);

enum class Kind { Frame, Client, Container, Button, Static, Entry, Mle, Menu, Dialog };

// One PM window. Controls have no window procedure of the program: their
// messages go to Control().
struct Window {
    HWND hwnd = NULLHANDLE;
    Kind kind = Kind::Client;
    PFNWP proc = nullptr;
    HWND parent = HWND_DESKTOP;
    HWND owner = NULLHANDLE;
    ULONG id = 0;
    ULONG style = 0;
    ULONG cbWords = 0;
    std::map<LONG, void *> words;
    std::string text; // code page 866
    QPointer<QWidget> widget;
    std::vector<HWND> children;
    bool destroying = false;
    LONG sizedCx = -1, sizedCy = -1; // size of the last WM_SIZE

    virtual ~Window() = default;
    virtual MRESULT Control(ULONG msg, MPARAM mp1, MPARAM mp2);
    virtual void SetText(const std::string &text866);
    virtual std::string Text() const { return text; }
    // Called once while the window is destroyed, before its widget goes.
    virtual void Release() {}
};

// What every window is made with.
struct WindowSetup {
    Kind kind;
    HWND parent = HWND_DESKTOP;
    HWND owner = NULLHANDLE;
    ULONG id = 0;
    ULONG style = 0;
    PFNWP proc = nullptr;
};

// The window table (pm_window.cpp). Find gives null for unknown or
// destroyed handles.
Window *Find(HWND hwnd);
// Enters a new window in the table as set up; gives its handle.
HWND Adopt(std::unique_ptr<Window> window, const WindowSetup &setup);
template <class W> W *NewWindow(const WindowSetup &setup) {
    auto window = std::make_unique<W>();
    W *made = window.get();
    Adopt(std::move(window), setup);
    return made;
}
void AttachWidget(Window *window, QWidget *widget);
HWND HwndOfWidget(const QObject *object); // the PM window a widget belongs to
QWidget *ParentWidget(HWND hwndParent);   // null for the desktop
MRESULT Send(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
void DestroyAll();
// WM_SIZE to a window with a procedure when its widget's size changed.
void NotifySize(Window *window);
// The font a PP_FONTNAMESIZE parameter names ("10.Courier"), or none.
std::optional<QFont> FontOfPresParam(const std::string &param);
// PM window coordinates (origin bottom left) <-> Qt.
QRect DesktopRect();
QRect PmToQtRect(QWidget *parent, LONG x, LONG y, LONG cx, LONG cy);
QPoint PmToGlobal(HWND hwnd, POINTL point);
POINTL GlobalToPm(HWND hwnd, QPoint global);

// The anchor block (pm_start.cpp).
bool Initialized(); // from WinInitialize until WinTerminate
void SetLastError(ERRORID error, const std::string &text);
const std::vector<ULONG> &RecordedAlarms();
const std::vector<SWCNTRL> &RecordedSwitchEntries();
// Answers in place of the user, set by the test seam; null while none is.
const PmResponder *Responder();
void SetResponder(const PmResponder *responder);

// The message queue (pm_queue.cpp).
void OpenQueue();         // WinInitialize: nothing posted before is delivered
void CloseQueue();        // WinTerminate: the queue handle goes
void DropQueue();         // all windows destroyed: every message goes
void MarkLive(HWND hwnd); // a window that can be posted to
void MarkGone(HWND hwnd);
bool TakeMessage(QMSG *out, bool leaveQuit);
bool QuitPending(); // WM_QUIT is the next message
void FlushDeferredDeletes();
bool Post(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
void StopTimersOf(HWND hwnd); // and drops their queued WM_TIMER
// Delivers posted messages (not WM_QUIT) while a Qt-side modal loop runs.
struct ModalScope {
    ModalScope();
    ~ModalScope();
};

// Resources.
struct MenuItemDef {
    LONG id;
    USHORT style;
    USHORT attribute;
    std::string text;
    std::vector<MenuItemDef> items;
};
const std::vector<MenuItemDef> *FindMenu(ULONG id);
const std::vector<ACCEL> *FindAccelTable(ULONG id);
struct DialogItemDef {
    std::string className; // registered name, or empty for a WC_ control
    PCSZ builtin;          // the WC_ value
    std::string text;
    LONG id;
    LONG x, y, cx, cy;
    ULONG style;
};
struct DialogDef {
    ULONG flCreateFlags;
    std::string title;
    LONG x, y, cx, cy;
    std::vector<DialogItemDef> items;
};
const DialogDef *FindDialog(ULONG id);
const QImage *FindImage(ULONG id); // pointers and bitmaps
QIcon PointerIcon(HPOINTER hptr);
std::optional<ULONG> PointerResource(HPOINTER hptr); // the resource it was loaded from
// "#22997" -> the image of resource 22997.
const QImage *ImageFromText(const std::string &text);

// Registered window classes.
bool FindClass(PCSZ name, PFNWP *proc, ULONG *style, ULONG *cbWords);
// A client's paint event: its painter serves the WM_PAINT it sends.
void PaintWithPainter(Window *window, QPainter *painter, const QRect &update);

// Dialog units in pixels, derived from a dialog's font as PM does: a
// horizontal unit is a quarter of the average character width, a vertical
// one an eighth of the character height.
struct DialogUnits {
    double x, y;
    explicit DialogUnits(const QFont &font);
    int X(LONG units) const;
    int Y(LONG units) const;
};

// Builders of the different kinds of windows.
bool IsBuiltinClass(PCSZ pszClass);
HWND CreateControl(PCSZ pszClass, HWND hwndParent, HWND hwndOwner, const std::string &text,
                   ULONG style, const QRect &geometry, ULONG id);
HWND CreateContainer(HWND hwndParent, HWND hwndOwner, ULONG style, const QRect &geometry, ULONG id);
HWND CreateMenu(HWND hwndParentOwner, const std::vector<MenuItemDef> &items, bool menuBar,
                QWidget *frameWidget);
// The user's choice of an item of a menu bar or a shown popup menu.
bool ChooseMenuItem(HWND hwndMenu, ULONG id);
HWND CreateDialogWindow(HWND hwndParent, HWND hwndOwner, PFNWP proc, const DialogDef &dlg);
void InstallAcceleratorFilter();
int QtKeyOfVk(ULONG vk);

} // namespace pmi
