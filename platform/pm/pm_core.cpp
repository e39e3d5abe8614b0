// Anchor block, message queue, window table, messages and window words.
#include "platform/pm/pm_internal.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLibrary>
#include <QPainter>
#include <QPaintEvent>
#include <QPluginLoader>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <set>
#include <unordered_map>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace pmi {
namespace {

// Wakes Qt's event loop when a message is posted, from any thread.
class WakeObject : public QObject {
  public:
    bool event(QEvent *event) override;
};

struct ClassInfo {
    PFNWP proc;
    ULONG style;
    ULONG cbWords;
};

// The map entry owns the QTimer, so erasing the entry is what stops the timer.
struct Timer {
    std::unique_ptr<QTimer> timer;
};

struct State {
    // Atomic because WinPostMsg, which any thread may call, reads it.
    std::atomic<bool> initialized{false};
    HMQ hmq = NULLHANDLE;
    std::unordered_map<HWND, std::unique_ptr<Window>> windows;
    // Counts on across WinTerminate and a new start, so a handle kept from before does not name a
    // new window.
    HWND nextHwnd = 0x80000001;
    std::map<std::string, ClassInfo> classes;
    std::map<std::pair<HWND, ULONG>, Timer> timers;
    PmResponder responder;
    bool haveResponder = false;
    std::vector<ULONG> alarms;
    std::vector<SWCNTRL> switches;
    int modalDepth = 0;
    WakeObject *wake = nullptr;
};

State &S() {
    // Built at the first call, so it is ready whatever the order in which static objects are set
    // up.
    static State state;
    return state;
}

// The queue is the one structure other threads touch.
std::mutex queueLock;
std::deque<QMSG> queue;
// Repeats the keys of State::windows, so that Post can test a handle from another thread without
// touching the window table.
std::set<HWND> liveHandles; // guarded by queueLock
// True while a wake event is on its way, so a burst of a hundred posts puts one event into Qt's
// queue, not a hundred.
std::atomic<bool> wakePosted{false};

// Each thread has its own error, so a failure in one does not overwrite what another is about to
// read.
thread_local ERRORID lastError = 0;
thread_local std::string lastErrorText;

void WakeLoop() {
    if (!wakePosted.exchange(true) && S().wake)
        QCoreApplication::postEvent(S().wake, new QEvent(QEvent::User));
}

} // namespace

bool TakeMessage(QMSG *out, bool leaveQuit) {
    std::lock_guard<std::mutex> guard(queueLock);
    if (queue.empty()) return false;
    // A WM_QUIT at the front is left there and also holds back what is behind it: the caller sees
    // an empty queue, and the program's own loop gets the quit later.
    if (leaveQuit && queue.front().msg == WM_QUIT) return false;
    *out = queue.front();
    queue.pop_front();
    return true;
}

bool QuitPending() {
    std::lock_guard<std::mutex> guard(queueLock);
    return !queue.empty() && queue.front().msg == WM_QUIT;
}

namespace {

// TakeMessage lets go of the lock before the message is sent, so a window procedure may post
// again; such messages are handled in the same loop.
void DispatchPending() {
    QMSG msg;
    while (TakeMessage(&msg, true))
        Send(msg.hwnd, msg.msg, msg.mp1, msg.mp2);
}

bool WakeObject::event(QEvent *event) {
    if (event->type() != QEvent::User) return QObject::event(event);
    // Cleared before dispatching: a message posted meanwhile then causes a new wake event instead
    // of relying on the one being handled.
    wakePosted = false;
    // A Qt-side modal loop (message box, popup) does not read our queue.
    if (S().modalDepth > 0) DispatchPending();
    return true;
}

bool Set(const char *name) {
    const char *value = std::getenv(name);
    // A variable that is set but empty counts as not set.
    return value && *value;
}

// Whether a local X display ":N" answers on its socket (the file one or
// the abstract one). Other forms of DISPLAY are left to Qt.
bool LocalXDisplayAnswers(const char *display) {
    if (display[0] != ':' || !std::isdigit(static_cast<unsigned char>(display[1]))) return true;
    // atoi stops at the dot of a screen number, so ":1.0" gives 1 and the socket path ends in X1.
    int number = std::atoi(display + 1);
    std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
    for (bool abstract : {false, true}) {
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // If no socket can be made, nothing is known about the display, and the decision is left
        // to Qt.
        if (fd < 0) return true;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        size_t offset = abstract ? 1 : 0;
        std::memcpy(address.sun_path + offset, path.c_str(), path.size());
        // An abstract name starts with a NUL byte and is measured by its length, so it takes no
        // terminator, which would become part of the name. The file path does count its
        // terminator. For X0, with a path of 17 characters, both add 18 to the offset.
        socklen_t length =
            socklen_t(offsetof(sockaddr_un, sun_path) + offset + path.size() + (abstract ? 0 : 1));
        bool ok = connect(fd, reinterpret_cast<sockaddr *>(&address), length) == 0;
        close(fd);
        if (ok) return true;
    }
    return false;
}

// The platform plugins Qt could load: the keys of the plugins in its
// platform folders, read without loading them, once.
std::vector<std::string> FindPlatformNames() {
    QStringList folders;
    if (const char *path = std::getenv("QT_QPA_PLATFORM_PLUGIN_PATH"))
        folders += QString::fromLocal8Bit(path);
    for (const QString &path : QCoreApplication::libraryPaths())
        folders += path + QStringLiteral("/platforms");
    std::vector<std::string> names;
    // Keys are lowered here because PlatformCanStart lowers the names it looks up.
    auto take = [&names](const QJsonObject &metaData) {
        for (const QJsonValue key : metaData.value(QStringLiteral("MetaData"))
                                        .toObject()
                                        .value(QStringLiteral("Keys"))
                                        .toArray())
            names.push_back(key.toString().toLower().toStdString());
    };
    // Plugins linked into the program are in no folder and have to be asked for separately.
    for (const QStaticPlugin &plugin : QPluginLoader::staticPlugins())
        take(plugin.metaData());
    for (const QString &folder : folders)
        for (const QFileInfo &file : QDir(folder).entryInfoList(QDir::Files))
            if (QLibrary::isLibrary(file.fileName()))
                take(QPluginLoader(file.absoluteFilePath()).metaData());
    return names;
}

const std::vector<std::string> &PlatformNames() {
    // Searched once, so a plugin path changed later in the process has no effect here.
    static const std::vector<std::string> names = FindPlatformNames();
    return names;
}

// Whether the X display of DISPLAY can be reached; else why not.
bool XDisplayAnswers(std::string *reason) {
    const char *display = std::getenv("DISPLAY");
    if (!display || !*display) {
        *reason = "no display: DISPLAY is not set";
        return false;
    }
    if (!LocalXDisplayAnswers(display)) {
        *reason = std::string("cannot open display ") + display;
        return false;
    }
    return true;
}

// Qt aborts the process when its platform cannot start; find out first
// whether the chosen one can.
bool PlatformCanStart(std::string *reason) {
    const char *hint = " (set QT_QPA_PLATFORM, for example to vnc or offscreen)";
    const char *chosen = std::getenv("QT_QPA_PLATFORM");
    if (!chosen || !*chosen) {
        // A Wayland display is accepted without a trial connection; only X displays are tried.
        if (Set("WAYLAND_DISPLAY")) return true;
        if (!Set("DISPLAY")) {
            *reason = std::string("no display: neither DISPLAY nor WAYLAND_DISPLAY is set") + hint;
            return false;
        }
        if (XDisplayAnswers(reason)) return true;
        *reason += hint;
        return false;
    }
    // "name[:options]", or several of them separated by ";" to try in turn.
    std::vector<std::string> available = PlatformNames();
    std::string text = chosen;
    // "xcb;vnc:size=800x600" is tried as "xcb" and then "vnc". Without a further ";" the end is
    // the text's size, and the next start lies beyond it, which ends the loop.
    for (size_t start = 0; start <= text.size();) {
        size_t end = std::min(text.find(';', start), text.size());
        // The smaller of the two positions is used, so a colon in a later entry does not stretch
        // this name.
        std::string name = text.substr(start, std::min(text.find(':', start), end) - start);
        start = end + 1;
        for (char &c : name)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        if (name.empty()) continue;
        // A failing entry leaves its reason and the search goes on. If none can start, the reason
        // of the last failing one is reported.
        if (std::find(available.begin(), available.end(), name) == available.end()) {
            *reason = "QT_QPA_PLATFORM names the platform \"" + name + "\", which Qt does not have";
            continue;
        }
        if (name == "xcb" && !XDisplayAnswers(reason)) {
            *reason = "the xcb platform cannot start, " + *reason;
            continue;
        }
        return true;
    }
    // Reached with a value such as ";", in which no entry has a name.
    if (reason->empty()) *reason = "QT_QPA_PLATFORM names no platform";
    // The same key can come from several plugins; unique removes only neighbours, hence the sort
    // first.
    std::sort(available.begin(), available.end());
    available.erase(std::unique(available.begin(), available.end()), available.end());
    std::string list;
    for (const std::string &name : available)
        list += (list.empty() ? "" : ", ") + name;
    *reason += " (available: " + list + ")";
    return false;
}

// Qt ends the process when its platform fails to start in a way not found
// out beforehand; the program is told the cause first.
void (*startFailureHook)(const char *cause) = nullptr;
QtMessageHandler previousHandler = nullptr;
std::string firstStartWarning;

// Active only while WinInitialize constructs the QApplication. Qt warns before it gives up, so the
// first "qt.qpa" warning is remembered and handed to the hook when the fatal message comes. The
// hook runs before this returns, since Qt ends the process after a fatal message.
void StartMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &text) {
    if (type == QtFatalMsg && startFailureHook) {
        std::string cause = "Qt could not start its platform: ";
        // Without an earlier warning, the first line of the fatal text has to serve.
        cause += firstStartWarning.empty() ? text.section(QLatin1Char('\n'), 0, 0).toStdString()
                                           : firstStartWarning;
        SetLastError(PMERR_NO_DISPLAY, cause);
        startFailureHook(cause.c_str());
    }
    // Qt's own account of the platform's failure comes first.
    if (type == QtWarningMsg && firstStartWarning.empty() && context.category &&
        std::strncmp(context.category, "qt.qpa", 6) == 0)
        firstStartWarning = text.toStdString();
    // Messages still reach the handler that was there before, so nothing is swallowed.
    if (previousHandler) previousHandler(type, context, text);
}

} // namespace

void FlushDeferredDeletes() {
    // processEvents leaves objects given to deleteLater alone, and the loops here are built on it,
    // so the deletions have to be asked for. The null receiver stands for all objects.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

namespace {

void DestroyAll() {
    // Handles are collected first, because WinDestroyWindow erases from the table that the loop
    // walks.
    std::vector<HWND> tops;
    for (auto &[hwnd, window] : S().windows)
        if (window->parent == HWND_DESKTOP) tops.push_back(hwnd);
    for (HWND hwnd : tops)
        WinDestroyWindow(hwnd);
    // Windows whose parent was never a window of ours.
    while (!S().windows.empty()) {
        HWND hwnd = S().windows.begin()->first;
        // A window already being destroyed is refused, so it is erased directly; otherwise this
        // loop would not end.
        if (!WinDestroyWindow(hwnd)) S().windows.erase(hwnd);
    }
    {
        // Comes after the windows, so it also removes what their WM_DESTROY handlers posted.
        std::lock_guard<std::mutex> guard(queueLock);
        queue.clear();
        liveHandles.clear();
    }
    FlushDeferredDeletes();
}

// Painting: the painter of the paint event being handled.
struct PaintContext {
    HWND hwnd = NULLHANDLE;
    QPainter *painter = nullptr;
    QRect update;
};
// Names the window being painted, and is empty between paints. WinFillRect draws with it, so
// filling works only after a matching WinBeginPaint or within PaintWithPainter.
PaintContext currentPaint;
// The painter draws on the image and has to go first. Declared after it, it is destroyed before
// it, and WinEndPaint resets them in the same order.
std::unique_ptr<QImage> scratchImage;
std::unique_ptr<QPainter> scratchPainter;
// One fixed handle is enough, because a single painting is current at a time.
constexpr HPS kPaintHps = 0x50530001;

} // namespace

// ---------------------------------------------------------------------------

MRESULT Window::Control(ULONG msg, MPARAM mp1, MPARAM mp2) {
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

void Window::SetText(const std::string &text866) {
    text = text866;
}

Window *Find(HWND hwnd) {
    // Takes no lock, and the pointer is good only until the window is destroyed. After calling a
    // window procedure, look the handle up again.
    auto it = S().windows.find(hwnd);
    return it == S().windows.end() ? nullptr : it->second.get();
}

HWND Adopt(std::unique_ptr<Window> window) {
    HWND hwnd = S().nextHwnd++;
    window->hwnd = hwnd;
    // A parent that is no window in the table, such as the desktop, keeps no child list.
    if (Window *parent = Find(window->parent)) parent->children.push_back(hwnd);
    S().windows[hwnd] = std::move(window);
    std::lock_guard<std::mutex> guard(queueLock);
    // From here on Post accepts the handle.
    liveHandles.insert(hwnd);
    return hwnd;
}

void AttachWidget(Window *window, QWidget *widget) {
    window->widget = widget;
    // The way back from a Qt object to its window, read by HwndOfWidget.
    widget->setProperty("pmHwnd", QVariant::fromValue<qulonglong>(window->hwnd));
}

HWND HwndOfWidget(const QObject *object) {
    // Walks up the parents, so an inner part of a control, such as a viewport, leads to the
    // control's handle. The nearest property decides, even if its window is gone.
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
    // Null also for the desktop; the coordinate functions below take that to mean the screen.
    return parent ? parent->widget.data() : nullptr;
}

void SetLastError(ERRORID error, const std::string &text) {
    lastError = error;
    lastErrorText = text;
}

MRESULT Send(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    Window *window = Find(hwnd);
    if (!window) {
        SetLastError(PMERR_INVALID_HWND, "invalid window handle");
        return 0;
    }
    // A window procedure takes over completely; Control serves only windows without one. The
    // window may be destroyed during the call, so it is not touched afterwards.
    if (window->proc) return window->proc(hwnd, msg, mp1, mp2);
    return window->Control(msg, mp1, mp2);
}

bool Post(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    {
        std::lock_guard<std::mutex> guard(queueLock);
        // A message without a window is accepted, as WM_QUIT is posted that way. A handle that is
        // dead at this moment is refused, while messages queued before a window's end fail later
        // in Send.
        if (hwnd != NULLHANDLE && !liveHandles.count(hwnd)) return false;
        QMSG q{};
        q.hwnd = hwnd;
        q.msg = msg;
        q.mp1 = mp1;
        q.mp2 = mp2;
        queue.push_back(q);
    }
    WakeLoop();
    return true;
}

// WM_TIMER is queued once per timer, like PM's timer flag.
void PostTimer(HWND hwnd, ULONG id) {
    {
        std::lock_guard<std::mutex> guard(queueLock);
        // Ten ticks during one long handler leave a single message, so a slow program does not
        // fall further and further behind.
        for (const QMSG &q : queue)
            if (q.hwnd == hwnd && q.msg == WM_TIMER && SHORT1FROMMP(q.mp1) == id) return;
        QMSG q{};
        q.hwnd = hwnd;
        q.msg = WM_TIMER;
        q.mp1 = MPFROMSHORT(id);
        queue.push_back(q);
    }
    WakeLoop();
}

ModalScope::ModalScope() {
    // A counter and not a flag, because modal loops nest: the inner one ending must not switch off
    // dispatching for the outer one.
    ++S().modalDepth;
}
ModalScope::~ModalScope() {
    --S().modalDepth;
}

void NotifySize(Window *window) {
    if (!window->proc || !window->widget) return;
    LONG cx = window->widget->width(), cy = window->widget->height();
    // Callers may report freely; only a real change is sent on.
    if (cx == window->sizedCx && cy == window->sizedCy) return;
    // A negative size marks a window whose size was never reported, and the program then hears 0
    // as the old size.
    LONG oldCx = window->sizedCx < 0 ? 0 : window->sizedCx;
    LONG oldCy = window->sizedCy < 0 ? 0 : window->sizedCy;
    // Stored before sending, so that a handler which ends up here again does not get the same size
    // twice.
    window->sizedCx = cx;
    window->sizedCy = cy;
    Send(window->hwnd, WM_SIZE, MPFROM2SHORT(oldCx, oldCy), MPFROM2SHORT(cx, cy));
}

static QRect DesktopRect() {
    QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect(0, 0, 1024, 768);
}

QRect PmToQtRect(QWidget *parent, LONG x, LONG y, LONG cx, LONG cy) {
    int height = parent ? parent->height() : DesktopRect().height();
    // PM counts y upwards from the bottom edge. In a parent 200 high, y = 10 and cy = 30 give a Qt
    // top of 200 - 10 - 30 = 160.
    return QRect(x, height - y - cy, cx, cy);
}

QPoint PmToGlobal(HWND hwnd, POINTL point) {
    QWidget *widget = ParentWidget(hwnd);
    // A point names a pixel, not an edge, hence the extra 1: in a height of 200, y = 0 is Qt row
    // 199. GlobalToPm turns the same formula round.
    if (!widget) return QPoint(point.x, DesktopRect().height() - 1 - point.y);
    return widget->mapToGlobal(QPoint(point.x, widget->height() - 1 - point.y));
}

POINTL GlobalToPm(HWND hwnd, QPoint global) {
    QWidget *widget = ParentWidget(hwnd);
    if (!widget) return POINTL{global.x(), DesktopRect().height() - 1 - global.y()};
    QPoint local = widget->mapFromGlobal(global);
    return POINTL{local.x(), widget->height() - 1 - local.y()};
}

const PmResponder &Responder() {
    return S().responder;
}
bool HaveResponder() {
    return S().haveResponder;
}

static void StopTimersOf(HWND hwnd) {
    auto &timers = S().timers;
    // Timers go first and queued ticks second, so that no tick of this window is left behind.
    for (auto it = timers.begin(); it != timers.end();) {
        if (it->first.first == hwnd)
            it = timers.erase(it);
        else
            ++it;
    }
    std::lock_guard<std::mutex> guard(queueLock);
    for (auto it = queue.begin(); it != queue.end();) {
        if (it->hwnd == hwnd && it->msg == WM_TIMER)
            it = queue.erase(it);
        else
            ++it;
    }
}

} // namespace pmi

using namespace pmi;

// ---------------------------------------------------------------------------
// Anchor block and queue

const char *PmLastError() {
    // Points into this thread's stored text and is good until the next error is set here.
    return lastErrorText.c_str();
}

void PmOnStartFailure(void (*report)(const char *cause)) {
    startFailureHook = report;
}

HAB WinInitialize(ULONG) {
    std::string reason;
    // Asked before Qt is touched, so that a missing display comes back as an error the program can
    // handle.
    if (!PlatformCanStart(&reason)) {
        SetLastError(PMERR_NO_DISPLAY, reason);
        return NULLHANDLE;
    }
    if (!QApplication::instance()) {
        // QApplication keeps references to argc and argv, so they have to outlive this call.
        static int argc = 1;
        static char name[] = "Orbisk";
        static char *argv[] = {name, nullptr};
        // Kept for the life of the process; Qt does not like a second one.
        firstStartWarning.clear();
        previousHandler = qInstallMessageHandler(StartMessageHandler);
        new QApplication(argc, argv);
        qInstallMessageHandler(previousHandler);
        QApplication::setQuitOnLastWindowClosed(false);
    }
    // Made once and kept across WinTerminate, like the application object.
    if (!S().wake) S().wake = new WakeObject;
    InstallAcceleratorFilter();
    {
        // Nothing posted before this start is delivered after it.
        std::lock_guard<std::mutex> guard(queueLock);
        queue.clear();
    }
    S().initialized = true;
    S().alarms.clear();
    S().switches.clear();
    SetLastError(0, "");
    // There is one anchor block, and its handle is 1; WinTerminate and WinCreateMsgQueue check for
    // that value.
    return 1;
}

BOOL WinTerminate(HAB hab) {
    if (hab != 1 || !S().initialized) return FALSE;
    // Qt's application object stays, so WinInitialize can be called again afterwards.
    DestroyAll();
    S().initialized = false;
    S().hmq = NULLHANDLE;
    return TRUE;
}

HMQ WinCreateMsgQueue(HAB hab, LONG) {
    if (hab != 1 || !S().initialized) {
        SetLastError(PMERR_INVALID_HMQ, "no anchor block");
        return NULLHANDLE;
    }
    S().hmq = 1;
    return S().hmq;
}

BOOL WinDestroyMsgQueue(HMQ hmq) {
    if (hmq == NULLHANDLE || hmq != S().hmq) return FALSE;
    // The windows do not outlive the queue that serves them.
    DestroyAll();
    S().hmq = NULLHANDLE;
    return TRUE;
}

ERRORID WinGetLastError(HAB) {
    ERRORID error = lastError;
    // Reading takes the code away, so a second call gives 0. The text for PmLastError stays.
    lastError = 0;
    return error;
}

// ---------------------------------------------------------------------------
// Classes

BOOL WinRegisterClass(HAB, PCSZ pszClassName, PFNWP pfnWndProc, ULONG flStyle, ULONG cbWindowData) {
    if (!S().initialized || !pszClassName || IsBuiltinClass(pszClassName) || !pfnWndProc) {
        SetLastError(PMERR_INVALID_PARAMETER, "bad class registration");
        return FALSE;
    }
    // Registering a name again replaces the earlier entry.
    S().classes[pszClassName] = ClassInfo{pfnWndProc, flStyle, cbWindowData};
    return TRUE;
}

namespace pmi {
bool FindClass(PCSZ name, PFNWP *proc, ULONG *style, ULONG *cbWords) {
    // The three results are written only on success; a caller must not read them after false.
    if (!name || IsBuiltinClass(name)) return false;
    auto it = S().classes.find(name);
    if (it == S().classes.end()) return false;
    *proc = it->second.proc;
    *style = it->second.style;
    *cbWords = it->second.cbWords;
    return true;
}
} // namespace pmi

// ---------------------------------------------------------------------------
// Destruction and default processing

BOOL WinDestroyWindow(HWND hwnd) {
    Window *window = Find(hwnd);
    // The flag makes a second call for the same window, for instance from its WM_DESTROY handler,
    // fail instead of destroying it twice.
    if (!window || window->destroying) return FALSE;
    window->destroying = true;
    // PM: the window hears WM_DESTROY before its children are destroyed.
    if (window->proc) window->proc(hwnd, WM_DESTROY, 0, 0);
    // The handler may have torn down everything, for instance through WinDestroyMsgQueue, so the
    // old pointer cannot be trusted.
    window = Find(hwnd);
    if (!window) return TRUE;
    // A copy, because each child removes itself from the parent's list as it goes.
    std::vector<HWND> children = window->children;
    for (HWND child : children)
        WinDestroyWindow(child);
    StopTimersOf(hwnd);
    window->Release();
    if (Window *parent = Find(window->parent)) {
        auto &siblings = parent->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), hwnd), siblings.end());
    }
    if (QWidget *widget = window->widget.data()) {
        // Events that still reach the widget no longer lead to this handle.
        widget->setProperty("pmHwnd", QVariant());
        widget->hide();
        // Deletion waits because this can run inside an event handler of the same widget.
        widget->deleteLater();
    }
    {
        std::lock_guard<std::mutex> guard(queueLock);
        // From here on posts from other threads are refused too.
        liveHandles.erase(hwnd);
    }
    S().windows.erase(hwnd);
    return TRUE;
}

MRESULT EXPENTRY WinDefWindowProc(HWND, ULONG msg, MPARAM, MPARAM) {
    switch (msg) {
    case WM_CLOSE:
        // Posted without a window, so it ends the program's message loop whichever window was
        // closed.
        Post(NULLHANDLE, WM_QUIT, 0, 0);
        return 0;
    default:
        return 0;
    }
}

MRESULT EXPENTRY WinDefDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case WM_INITDLG:
        return MRFROMLONG(FALSE);
    case WM_COMMAND:
        WinDismissDlg(hwnd, SHORT1FROMMP(mp1));
        return 0;
    case WM_CLOSE:
        // Turned into a cancel command sent through the queue, so the dialog's own procedure can
        // handle closing and Cancel in one place.
        Post(hwnd, WM_COMMAND, MPFROMSHORT(DID_CANCEL), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
        return 0;
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

// ---------------------------------------------------------------------------
// Messages

MRESULT WinSendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    return Send(hwnd, msg, mp1, mp2);
}

BOOL WinPostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (!S().wake || !S().initialized) return FALSE;
    return Post(hwnd, msg, mp1, mp2) ? TRUE : FALSE;
}

BOOL WinGetMsg(HAB, PQMSG pqmsg, HWND, ULONG, ULONG) {
    if (!pqmsg || !S().initialized) return FALSE;
    for (;;) {
        // The WM_QUIT is taken out and copied to the caller as well, and FALSE ends the loop. The
        // window and message filters are not applied.
        if (TakeMessage(pqmsg, false)) return pqmsg->msg == WM_QUIT ? FALSE : TRUE;
        FlushDeferredDeletes();
        // Blocks until Qt has an event: input, a timer, or a posted message.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

MRESULT WinDispatchMsg(HAB, PQMSG pqmsg) {
    // Messages without a window have no procedure to go to and are dropped.
    if (!pqmsg || pqmsg->hwnd == NULLHANDLE) return 0;
    return Send(pqmsg->hwnd, pqmsg->msg, pqmsg->mp1, pqmsg->mp2);
}

// ---------------------------------------------------------------------------
// Window words, relations, position, text

BOOL WinSetWindowPtr(HWND hwnd, LONG index, PVOID p) {
    Window *window = Find(hwnd);
    // A pointer takes one 4-byte slot, as on PM; QWL_USER exists everywhere.
    if (!window || index < 0 || (index != QWL_USER && ULONG(index) + 4 > window->cbWords)) {
        SetLastError(PMERR_PARAMETER_OUT_OF_RANGE, "window word out of range");
        return FALSE;
    }
    // Stored in a map by index, so a pointer wider than four bytes does not spill into the next
    // slot.
    window->words[index] = p;
    return TRUE;
}

PVOID WinQueryWindowPtr(HWND hwnd, LONG index) {
    Window *window = Find(hwnd);
    if (!window) return nullptr;
    auto it = window->words.find(index);
    // Null can mean an unknown window, a slot never set or a null that was stored.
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
        // Children are kept in the order they were created, so this is the oldest one and
        // QW_BOTTOM the newest.
        return window->children.empty() ? NULLHANDLE : window->children.front();
    case QW_BOTTOM:
        return window->children.empty() ? NULLHANDLE : window->children.back();
    default:
        return NULLHANDLE;
    }
}

HWND WinWindowFromID(HWND hwndParent, ULONG id) {
    Window *parent = Find(hwndParent);
    if (!parent) return NULLHANDLE;
    // Looks at direct children only; with a repeated id the one created first wins.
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
        // A dimension the caller does not set is taken from the widget, since the height is also
        // needed to turn y round.
        LONG width = (fl & SWP_SIZE) ? cx : widget->width();
        LONG height = (fl & SWP_SIZE) ? cy : widget->height();
        if (widget->isWindow()) {
            // A frame without a sizing border is still sized by the program.
            bool fixed = widget->minimumSize() == widget->maximumSize();
            // resize() stays within the minimum and maximum, which are equal here, so both have to
            // be moved.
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
            // Without SWP_MOVE the given x and y mean nothing, so the Qt position is put back and
            // only the size changes.
            if (!(fl & SWP_MOVE)) r.moveTopLeft(widget->pos());
            widget->setGeometry(r);
        }
    }
    if (fl & SWP_SHOW) widget->show();
    if (fl & SWP_HIDE) widget->hide();
    // After show and hide, so the program hears of the size once everything is in place.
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
    // One byte is kept for the terminator: "button" into a buffer of 5 gives "butt" and returns 4.
    size_t n = std::min(text.size(), size_t(cchBufferMax - 1));
    std::memcpy(pchBuffer, text.data(), n);
    pchBuffer[n] = '\0';
    return LONG(n);
}

// ---------------------------------------------------------------------------
// Painting

namespace pmi {
// The client's paint event hands its painter over for WM_PAINT.
void PaintWithPainter(Window *window, QPainter *painter, const QRect &update) {
    // Valid only during this Send: the painter belongs to Qt's paint event and must not be used
    // after it.
    currentPaint = PaintContext{window->hwnd, painter, update};
    Send(window->hwnd, WM_PAINT, 0, 0);
    currentPaint = PaintContext{};
}
} // namespace pmi

HPS WinBeginPaint(HWND hwnd, HPS, PRECTL prclPaint) {
    Window *window = Find(hwnd);
    if (!window || !window->widget) return NULLHANDLE;
    QWidget *widget = window->widget;
    QRect update = widget->rect();
    // Inside the window's own paint event the real painter and its update area are used.
    if (currentPaint.hwnd == hwnd && currentPaint.painter) {
        update = currentPaint.update;
    } else {
        // WM_PAINT sent outside a paint event: draw into a scratch image.
        scratchImage =
            std::make_unique<QImage>(widget->size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32);
        scratchPainter = std::make_unique<QPainter>(scratchImage.get());
        currentPaint = PaintContext{hwnd, scratchPainter.get(), update};
    }
    // Right and top are exclusive, and y runs upwards. For a widget 100 high and an update from
    // row 10 to 29, yTop is 90 and yBottom is 70.
    if (prclPaint) {
        prclPaint->xLeft = update.left();
        prclPaint->xRight = update.right() + 1;
        prclPaint->yTop = widget->height() - update.top();
        prclPaint->yBottom = widget->height() - update.bottom() - 1;
    }
    return kPaintHps;
}

BOOL WinFillRect(HPS hps, PRECTL prcl, LONG lColor) {
    if (hps != kPaintHps || !currentPaint.painter || !prcl) return FALSE;
    Window *window = Find(currentPaint.hwnd);
    if (!window || !window->widget) return FALSE;
    QColor color;
    // Negative colours are system colours: SYSCLR_WINDOW gets the base colour, and the rest share
    // the window background. Values from 0 up are taken as RGB.
    if (lColor == SYSCLR_WINDOW)
        color = window->widget->palette().color(QPalette::Base);
    else if (lColor < 0)
        color = window->widget->palette().color(QPalette::Window);
    else
        color = QColor::fromRgb(QRgb(lColor));
    int height = window->widget->height();
    // Undoes the conversion in WinBeginPaint: yTop 90 and yBottom 70 in a height of 100 give Qt
    // row 10 and a height of 20.
    QRect r(prcl->xLeft, height - prcl->yTop, prcl->xRight - prcl->xLeft,
            prcl->yTop - prcl->yBottom);
    currentPaint.painter->fillRect(r, color);
    return TRUE;
}

BOOL WinEndPaint(HPS hps) {
    if (hps != kPaintHps) return FALSE;
    // Only the scratch painter ends here. One that came with a paint event is still in use by its
    // owner, and PaintWithPainter clears the context.
    if (scratchPainter && currentPaint.painter == scratchPainter.get()) {
        scratchPainter.reset();
        scratchImage.reset();
        currentPaint = PaintContext{};
    }
    return TRUE;
}

BOOL WinInvalidateRegion(HWND hwnd, HRGN, BOOL) {
    if (!S().initialized) return FALSE;
    if (hwnd == HWND_DESKTOP) {
        for (QWidget *widget : QApplication::topLevelWidgets())
            widget->update();
        return TRUE;
    }
    Window *window = Find(hwnd);
    if (!window || !window->widget) return FALSE;
    // update() only schedules: WM_PAINT follows from a later paint event, and several calls can
    // end in one.
    window->widget->update();
    return TRUE;
}

LONG WinRealizePalette(HWND, HPS, PULONG) {
    return 0;
}

// ---------------------------------------------------------------------------
// Timers

ULONG WinStartTimer(HAB, HWND hwnd, ULONG idTimer, ULONG dtTimeout) {
    // Zero is the failure result, so it cannot be an id, and the id has to fit into the 16 bits
    // that WM_TIMER carries.
    if (!Find(hwnd) || idTimer == 0 || idTimer > 0x7FFF) return 0;
    auto &slot = S().timers[{hwnd, idTimer}];
    // Starting a timer that is already running keeps the QTimer and restarts it with the new
    // interval, so its signal is not connected twice.
    if (!slot.timer) {
        slot.timer = std::make_unique<QTimer>();
        QObject::connect(slot.timer.get(), &QTimer::timeout,
                         [hwnd, idTimer] { PostTimer(hwnd, idTimer); });
    }
    slot.timer->start(int(dtTimeout));
    return idTimer;
}

BOOL WinStopTimer(HAB, HWND hwnd, ULONG idTimer) {
    auto it = S().timers.find({hwnd, idTimer});
    if (it == S().timers.end()) return FALSE;
    S().timers.erase(it);
    // Ticks already queued go as well, so none arrives after the timer was stopped.
    std::lock_guard<std::mutex> guard(queueLock);
    for (auto q = queue.begin(); q != queue.end();) {
        if (q->hwnd == hwnd && q->msg == WM_TIMER && SHORT1FROMMP(q->mp1) == idTimer)
            q = queue.erase(q);
        else
            ++q;
    }
    return TRUE;
}

// ---------------------------------------------------------------------------
// Alarms, switch list, pointer position

BOOL WinAlarm(HWND, ULONG rgfType) {
    if (!S().initialized) return FALSE;
    // Kept besides the beep, for PmRecordedAlarms.
    S().alarms.push_back(rgfType);
    QApplication::beep();
    return TRUE;
}

HSWITCH WinAddSwitchEntry(PSWCNTRL pswctl) {
    if (!S().initialized || !pswctl) return NULLHANDLE;
    SWCNTRL entry = *pswctl;
    // Ends the title even if the caller filled the field without a terminator.
    entry.szSwtitle[MAXNAMEL + 3] = '\0';
    // Only recorded: a display name of the application would make Qt add
    // " — <name>" to every title the window system shows.
    S().switches.push_back(entry);
    // Counts from 1, so the first entry is not mistaken for the failure value.
    return HSWITCH(S().switches.size());
}

BOOL WinQueryPointerPos(HWND, PPOINTL pptl) {
    if (!S().initialized || !pptl) return FALSE;
    *pptl = GlobalToPm(HWND_DESKTOP, QCursor::pos());
    return TRUE;
}

BOOL WinMapWindowPoints(HWND hwndFrom, HWND hwndTo, PPOINTL prgptl, LONG cwpt) {
    if (!S().initialized || !prgptl || cwpt < 0) return FALSE;
    // Both windows are checked before the loop, so on failure the points are left unchanged.
    if ((hwndFrom != HWND_DESKTOP && !Find(hwndFrom)) || (hwndTo != HWND_DESKTOP && !Find(hwndTo)))
        return FALSE;
    for (LONG i = 0; i < cwpt; ++i)
        prgptl[i] = GlobalToPm(hwndTo, PmToGlobal(hwndFrom, prgptl[i]));
    return TRUE;
}

// ---------------------------------------------------------------------------
// Test seam

void PmSetResponder(const PmResponder &responder) {
    // A copy is kept; the flag tells a responder that was set from the empty default.
    S().responder = responder;
    S().haveResponder = true;
}

void PmClearResponder() {
    S().responder = PmResponder{};
    S().haveResponder = false;
}

bool PmProcessPending() {
    if (!S().initialized) return false;
    bool quit = false;
    // A message can cause Qt events and these can cause messages, so both are run in turn until a
    // round finds no message.
    for (int round = 0; round < 1000; ++round) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        FlushDeferredDeletes();
        QMSG msg;
        bool any = false;
        while (TakeMessage(&msg, false)) {
            any = true;
            // A quit is only remembered: the messages behind it are still delivered, unlike in a
            // WinGetMsg loop, which ends there.
            if (msg.msg == WM_QUIT)
                quit = true;
            else
                Send(msg.hwnd, msg.msg, msg.mp1, msg.mp2);
        }
        if (!any) break;
    }
    return quit;
}

std::vector<ULONG> PmRecordedAlarms() {
    // A copy, so the caller's list does not change with later alarms.
    return S().alarms;
}
std::vector<SWCNTRL> PmRecordedSwitchEntries() {
    return S().switches;
}

QWidget *PmWidget(HWND hwnd) {
    Window *window = Find(hwnd);
    return window ? window->widget.data() : nullptr;
}

// Fontconfig keeps a few blocks for the life of the process; the leak
// checker of sanitizer builds is told so.
extern "C" const char *__lsan_default_suppressions() {
    return "leak:libfontconfig\n";
}
