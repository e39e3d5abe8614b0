// Frame windows with their menu bar, icon and accelerator table, and the
// client windows of registered classes.
#include "platform/pm/pm_internal.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QMainWindow>
#include <QMenuBar>
#include <QPainter>
#include <QPaintEvent>
#include <QResizeEvent>
#include <QScreen>

#include <algorithm>
#include <cctype>
#include <map>

namespace pmi {

namespace {

// Creates frames and the windows inside them, and turns Qt's events into PM messages.
// WinCreateStdWindow looks up the resources, builds the frame and its menu, then makes the client
// and installs it as the central widget; WinCreateWindow makes single controls or windows of a
// registered class. Close requests and accelerator keys are posted to the client, or to the frame
// when it has none. An accelerator table comes from the resources at creation or waits under a
// handle until WinSetAccelTable moves it into a frame, where the application-wide key filter reads
// it.
struct FrameWindow : Window {
    // The frame's own table, searched in order; empty when it has no accelerators.
    std::vector<ACCEL> accels;
    MRESULT Control(ULONG msg, MPARAM mp1, MPARAM mp2) override;
    void SetText(const std::string &text866) override {
        text = text866;
        if (widget) widget->setWindowTitle(FromCp866(text866));
    }
};

HWND ClientOf(HWND hwndFrame) {
    return WinWindowFromID(hwndFrame, FID_CLIENT);
}

// A frame is made without a window procedure, so its messages are handled here. The client's reply
// goes back to the sender.
MRESULT FrameWindow::Control(ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case WM_CLOSE:
    case WM_COMMAND:
    case WM_HELP:
    case WM_MENUEND:
        // The frame passes these on to its client.
        if (HWND client = ClientOf(hwnd)) return Send(client, msg, mp1, mp2);
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

class FrameWidget : public QMainWindow {
  public:
    void closeEvent(QCloseEvent *event) override {
        // Closing the frame is the program's decision: it hears WM_CLOSE.
        event->ignore();
        if (HWND hwnd = HwndOfWidget(this)) {
            HWND client = ClientOf(hwnd);
            // Posted and not sent, so the program handles it from its queue, outside Qt's close
            // event.
            Post(client ? client : hwnd, WM_CLOSE, 0, 0);
        }
    }
};

class ClientWidget : public QWidget {
  public:
    explicit ClientWidget(QWidget *parent) : QWidget(parent) {
        // The window colour shows where WM_PAINT leaves the area alone.
        QPalette colours = palette();
        // Qt fills the background from the Window role, so that role takes the Base colour.
        colours.setColor(QPalette::Window, colours.color(QPalette::Base));
        setPalette(colours);
        setAutoFillBackground(true);
    }
    void resizeEvent(QResizeEvent *) override {
        // A resize that comes before the widget is attached to a window finds none and is dropped;
        // the creating functions call NotifySize themselves at the end.
        if (Window *window = Find(HwndOfWidget(this))) NotifySize(window);
    }
    void paintEvent(QPaintEvent *event) override {
        Window *window = Find(HwndOfWidget(this));
        if (!window) return;
        // The painter is valid only during this event, so WM_PAINT has to be handled before it
        // returns.
        QPainter painter(this);
        PaintWithPainter(window, &painter, event->rect());
    }
};

// Accelerators: a key pressed anywhere in a frame posts the frame's command.
class AcceleratorFilter : public QObject {
  public:
    // Installed on the application, this sees a key before the widget it is meant for. Returning
    // true consumes it, so an accelerator is not also typed into the focused control.
    bool eventFilter(QObject *watched, QEvent *event) override {
        // The application passes events of other objects here too, such as the QWindow beneath a
        // top-level widget; the cast below needs a widget.
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
        auto *key = static_cast<QKeyEvent *>(event);
        QWidget *top = static_cast<QWidget *>(watched)->window();
        // The top-level widget decides: a key pressed in a dialog leads to the dialog's window,
        // which is no FrameWindow, so the frame's accelerators stay quiet there.
        auto *frame = dynamic_cast<FrameWindow *>(Find(HwndOfWidget(top)));
        if (!frame || frame->kind != Kind::Frame) return false;
        // The first matching entry wins.
        for (const ACCEL &accel : frame->accels) {
            if (!Matches(accel, key)) continue;
            HWND client = ClientOf(frame->hwnd);
            Post(client ? client : frame->hwnd, WM_COMMAND, MPFROMSHORT(accel.cmd),
                 MPFROM2SHORT(CMDSRC_ACCELERATOR, FALSE));
            return true;
        }
        return false;
    }

  private:
    // Shift, Ctrl and Alt must be exactly those of the entry: one for Ctrl+S does not match
    // Ctrl+Shift+S.
    static bool Matches(const ACCEL &accel, const QKeyEvent *key) {
        Qt::KeyboardModifiers wanted;
        if (accel.fs & AF_SHIFT) wanted |= Qt::ShiftModifier;
        if (accel.fs & AF_CONTROL) wanted |= Qt::ControlModifier;
        if (accel.fs & AF_ALT) wanted |= Qt::AltModifier;
        // Other modifiers, such as the one Qt sets for keypad keys, are left out of the
        // comparison.
        Qt::KeyboardModifiers have =
            key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
        if (have != wanted) return false;
        if (accel.fs & AF_VIRTUALKEY) return key->key() == QtKeyOfVk(accel.key);
        // With Ctrl or Alt a letter's key gives a control character or none:
        // the key itself is the letter, either case.
        if ((accel.fs & (AF_CONTROL | AF_ALT)) && accel.key < 0x80 &&
            std::isalpha(static_cast<unsigned char>(accel.key)))
            return key->key() == std::toupper(static_cast<unsigned char>(accel.key));
        // A plain entry is compared with the character typed, so upper and lower case differ. Keys
        // such as the arrows may give no text, hence the test before at(0).
        return !key->text().isEmpty() && key->text().at(0) == QChar(accel.key);
    }
};

// Where the shell puts a frame that leaves its place to it, as a desktop
// shell does: two thirds of the available screen, each new frame a step
// down and right of the last, back at the corner when it would leave the area.
QRect ShellPlace() {
    // Counts the frames placed since the program started; closing one does not free its step.
    static int cascade = 0;
    QScreen *screen = QGuiApplication::primaryScreen();
    QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 960, 720);
    QSize size(area.width() * 2 / 3, area.height() * 2 / 3);
    const int step = 32;
    // The narrower leftover limits the steps. An area of 1920 by 1040 gives a frame of 1280 by 693
    // and leftovers of 640 and 347, so 347 / 32 + 1 = 11 places; the last is offset by 320 and
    // still fits.
    int room = std::min(area.width() - size.width(), area.height() - size.height());
    // At least one place, as the count is the divisor below.
    int places = std::max(1, room / step + 1);
    int slot = cascade++ % places;
    return QRect(area.topLeft() + QPoint(slot * step, slot * step), size);
}

} // namespace

// Gives 0 for a virtual key that has no Qt key here.
int QtKeyOfVk(ULONG vk) {
    switch (vk) {
    case VK_TAB:
        return Qt::Key_Tab;
    case VK_NEWLINE:
        return Qt::Key_Return;
    case VK_ENTER:
        return Qt::Key_Enter;
    case VK_ESC:
        return Qt::Key_Escape;
    case VK_LEFT:
        return Qt::Key_Left;
    case VK_UP:
        return Qt::Key_Up;
    case VK_RIGHT:
        return Qt::Key_Right;
    case VK_DOWN:
        return Qt::Key_Down;
    default:
        // Both sides number the function keys in sequence, so the distance from F1 carries over:
        // VK_F1 + 4 gives Qt::Key_F5.
        if (vk >= VK_F1 && vk < VK_F1 + 24) return Qt::Key_F1 + int(vk - VK_F1);
        return 0;
    }
}

// Repeated calls install nothing more. The application object must exist by the first call.
void InstallAcceleratorFilter() {
    static AcceleratorFilter *filter = nullptr;
    if (!filter) {
        filter = new AcceleratorFilter;
        qApp->installEventFilter(filter);
    }
}

// A built-in class is a number in the place of a pointer, with 0xffff above its low 16 bits:
// 0xffff0003 >> 16 is 0xffff. It must be recognised before the value is read as a string.
bool IsBuiltinClass(PCSZ pszClass) {
    return (uintptr_t(pszClass) >> 16) == 0xffff;
}

// A window of a registered class: WM_CREATE decides whether it lives.
static HWND CreateClassWindow(HWND hwndParent, HWND hwndOwner, PCSZ pszClass, ULONG style,
                              const QRect &geometry, ULONG id, PVOID pCtlData, QWidget *qtParent) {
    PFNWP proc;
    ULONG classStyle, cbWords;
    if (!FindClass(pszClass, &proc, &classStyle, &cbWords)) {
        SetLastError(PMERR_CLASS_NOT_REGISTERED, "window class not registered");
        return NULLHANDLE;
    }
    // The styles registered with the class are added to those the caller gave.
    Window *raw = NewWindow<Window>({.kind = Kind::Client,
                                     .parent = hwndParent,
                                     .owner = hwndOwner,
                                     .id = id,
                                     .style = style | classStyle,
                                     .proc = proc});
    raw->cbWords = cbWords;
    HWND hwnd = raw->hwnd;
    auto *widget = new ClientWidget(qtParent);
    AttachWidget(raw, widget);
    // Widget, size and window words are in place before WM_CREATE, so the procedure can already
    // use them.
    widget->setGeometry(geometry);
    // A nonzero reply refuses the creation, and the window is destroyed again.
    if (LONGFROMMR(Send(hwnd, WM_CREATE, MPFROMP(pCtlData), 0))) {
        SetLastError(PMERR_CREATE_FAILED, "the window refused its creation");
        WinDestroyWindow(hwnd);
        return NULLHANDLE;
    }
    return hwnd;
}

} // namespace pmi

using namespace pmi;

// Menu and accelerator table are looked up before a window is made, so a missing one fails with
// nothing to undo.
HWND WinCreateStdWindow(HWND hwndParent, ULONG flStyle, PULONG pflCreateFlags, PCSZ pszClientClass,
                        PCSZ pszTitle, ULONG flClientStyle, HMODULE, ULONG idResources,
                        PHWND phwndClient) {
    // Cleared first, so the caller finds no stale client handle after a failure or for a frame
    // without a client.
    if (phwndClient) *phwndClient = NULLHANDLE;
    if (hwndParent != HWND_DESKTOP) {
        SetLastError(PMERR_INVALID_HWND, "frames are children of the desktop here");
        return NULLHANDLE;
    }
    ULONG flags = pflCreateFlags ? *pflCreateFlags : 0;
    const std::vector<MenuItemDef> *menu = nullptr;
    const std::vector<ACCEL> *accels = nullptr;
    if (flags & FCF_MENU) {
        menu = FindMenu(idResources);
        if (!menu) {
            SetLastError(PMERR_RESOURCE_NOT_FOUND, "menu resource not found");
            return NULLHANDLE;
        }
    }
    if (flags & FCF_ACCELTABLE) {
        accels = FindAccelTable(idResources);
        if (!accels) {
            SetLastError(PMERR_RESOURCE_NOT_FOUND, "accelerator table not found");
            return NULLHANDLE;
        }
    }

    auto *raw = NewWindow<FrameWindow>({.kind = Kind::Frame, .style = flStyle});
    // A copy, so that WinSetAccelTable can replace this frame's table without touching the
    // resource.
    if (accels) raw->accels = *accels;
    HWND hwndFrame = raw->hwnd;
    auto *widget = new FrameWidget;
    AttachWidget(raw, widget);

    Qt::WindowFlags wf = Qt::Window | Qt::CustomizeWindowHint;
    if (flags & FCF_TITLEBAR) wf |= Qt::WindowTitleHint;
    if (flags & FCF_SYSMENU) wf |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (flags & FCF_MINBUTTON) wf |= Qt::WindowMinimizeButtonHint;
    if (flags & FCF_MAXBUTTON) wf |= Qt::WindowMaximizeButtonHint;
    widget->setWindowFlags(wf);
    if (flags & FCF_ICON) {
        // A missing icon is no error, unlike a missing menu or accelerator table.
        if (const QImage *image = FindImage(idResources))
            widget->setWindowIcon(QIcon(QPixmap::fromImage(*image)));
    }
    // Comes after AttachWidget, as SetText passes the title on only when there is a widget.
    raw->SetText(pszTitle ? pszTitle : "");
    if (menu) CreateMenu(hwndFrame, *menu, true, widget);

    QSize size(640, 480);
    if (flags & FCF_SHELLPOSITION) {
        QRect place = ShellPlace();
        size = place.size();
        widget->move(place.topLeft());
    }
    widget->resize(size);
    // Without a sizing border the frame is fixed at the size just chosen.
    if (!(flags & FCF_SIZEBORDER)) widget->setFixedSize(size);

    HWND hwndClient = NULLHANDLE;
    // A null or empty class name gives a frame without a client.
    if (pszClientClass && *pszClientClass) {
        hwndClient = CreateClassWindow(hwndFrame, hwndFrame, pszClientClass, flClientStyle,
                                       QRect(QPoint(0, 0), size), FID_CLIENT, nullptr, widget);
        if (!hwndClient) {
            // The error is saved before the frame is destroyed and restored after, so that the
            // caller learns why the client failed even if the cleanup changes the last error.
            ERRORID error = WinGetLastError(1);
            std::string text = PmLastError();
            WinDestroyWindow(hwndFrame);
            SetLastError(error, text);
            return NULLHANDLE;
        }
        // From here the main window's layout sets the client's geometry; the rectangle it was
        // created with was provisional.
        widget->setCentralWidget(Find(hwndClient)->widget);
    }
    // Runs the layout now and not at the next event, so that the client has its real size, less
    // the menu bar, when NotifySize reads it.
    if (widget->layout()) widget->layout()->activate();
    if (flStyle & WS_VISIBLE) widget->show();
    // Qt holds back the resize event of a hidden widget until it is shown; this call tells the
    // client its size even when the frame is not visible yet.
    if (Window *client = Find(hwndClient)) NotifySize(client);
    if (phwndClient) *phwndClient = hwndClient;
    return hwndFrame;
}

namespace {

// Loaded accelerator tables that no frame has taken yet.
std::map<HACCEL, std::vector<ACCEL>> &LoadedTables() {
    static std::map<HACCEL, std::vector<ACCEL>> tables;
    return tables;
}

} // namespace

HACCEL WinLoadAccelTable(HAB, HMODULE, ULONG idAccelTable) {
    static HACCEL next = 0x41430001;
    const std::vector<ACCEL> *accels = FindAccelTable(idAccelTable);
    if (!accels) {
        SetLastError(PMERR_RESOURCE_NOT_FOUND, "accelerator table not found");
        return NULLHANDLE;
    }
    // Each load gets a new handle and its own copy, even for the same resource.
    HACCEL haccel = next++;
    LoadedTables()[haccel] = *accels;
    return haccel;
}

// The frame takes the table over in place of its old one and the handle ends: a second call with
// the same handle fails.
BOOL WinSetAccelTable(HAB, HACCEL haccel, HWND hwndFrame) {
    auto *frame = dynamic_cast<FrameWindow *>(Find(hwndFrame));
    auto loaded = LoadedTables().find(haccel);
    if (!frame || loaded == LoadedTables().end()) {
        SetLastError(PMERR_INVALID_PARAMETER, "no such frame or accelerator table");
        return FALSE;
    }
    // Moved out before the erase, which destroys the map's entry.
    frame->accels = std::move(loaded->second);
    LoadedTables().erase(loaded);
    return TRUE;
}

// TRUE only for a table still waiting in the map. Once a frame has taken it, the handle is unknown
// and the frame keeps its accelerators.
BOOL WinDestroyAccelTable(HACCEL haccel) {
    return LoadedTables().erase(haccel) != 0 ? TRUE : FALSE;
}

HWND WinCreateWindow(HWND hwndParent, PCSZ pszClass, PCSZ pszName, ULONG flStyle, LONG x, LONG y,
                     LONG cx, LONG cy, HWND hwndOwner, HWND, ULONG id, PVOID pCtlData, PVOID) {
    // The desktop is accepted by its constant; other parents must be in the window table.
    if (hwndParent != HWND_DESKTOP && !Find(hwndParent)) {
        SetLastError(PMERR_INVALID_HWND, "invalid parent window");
        return NULLHANDLE;
    }
    if (!pszClass) {
        SetLastError(PMERR_INVALID_PARAMETER, "no window class");
        return NULLHANDLE;
    }
    QWidget *qtParent = ParentWidget(hwndParent);
    QRect geometry = PmToQtRect(qtParent, x, y, cx, cy);
    std::string text = pszName ? pszName : "";
    HWND hwnd;
    // Tested first, because only a registered class has a name that can be looked up as text.
    if (IsBuiltinClass(pszClass)) {
        hwnd = CreateControl(pszClass, hwndParent, hwndOwner, text, flStyle, geometry, id);
    } else {
        hwnd = CreateClassWindow(hwndParent, hwndOwner, pszClass, flStyle, geometry, id, pCtlData,
                                 qtParent);
        // Set once WM_CREATE has been accepted; CreateControl gets the text as an argument
        // instead.
        if (hwnd) Find(hwnd)->SetText(text);
    }
    // A failure in either branch ends here, with the error left as that branch set it.
    Window *window = Find(hwnd);
    if (!window) return NULLHANDLE;
    if (window->widget) {
        // Hiding has to be explicit: Qt shows a child along with its parent unless it was hidden
        // by a call.
        window->widget->setVisible((flStyle & WS_VISIBLE) != 0);
        if (flStyle & WS_DISABLED) window->widget->setEnabled(false);
    }
    // Last, so that the window has its text and state when WM_SIZE reaches it.
    NotifySize(window);
    return hwnd;
}
