// The message queue, the one structure other threads touch, the message
// loop's calls and the timers that post into it.
#include "platform/pm/pm_internal.h"

#include <QCoreApplication>
#include <QEvent>
#include <QSocketNotifier>
#include <QTimer>

#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <deque>
#include <mutex>
#include <set>
#include <thread>

namespace pmi {
namespace {

// Wakes Qt's event loop when a message is posted. On the window thread a
// queued call does it, so a post keeps its place among Qt's own events (a
// timer started after it comes after it). Other threads only write to an
// eventfd the window thread reads: nothing of Qt's is made there, and the
// write and the read order the two threads where the thread checker sees it
// (Qt's own lock it cannot).
class WakeObject : public QObject {
  public:
    WakeObject();
    void Wake();

  private:
    void Woken();
    void Signalled();

    const std::thread::id windowThread = std::this_thread::get_id();
    const int fd;
    std::unique_ptr<QSocketNotifier> notifier;
    std::atomic<bool> queued{false};    // a queued call is on its way
    std::atomic<bool> signalled{false}; // the eventfd is written
};

HMQ hmq = NULLHANDLE;
WakeObject *wake = nullptr;
int modalDepth = 0;

std::mutex queueLock;
std::deque<QMSG> queue;
std::set<HWND> liveHandles; // guarded by queueLock

struct Timer {
    std::unique_ptr<QTimer> timer;
};

std::map<std::pair<HWND, ULONG>, Timer> &Timers() {
    static std::map<std::pair<HWND, ULONG>, Timer> timers;
    return timers;
}

void WakeLoop() {
    if (wake) wake->Wake();
}

void DispatchPending() {
    QMSG msg;
    while (TakeMessage(&msg, true))
        Send(msg.hwnd, msg.msg, msg.mp1, msg.mp2);
}

WakeObject::WakeObject() : fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (fd < 0) return;
    notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, this, &WakeObject::Signalled);
}

void WakeObject::Wake() {
    // Where no eventfd could be had, other threads fall back on the call too.
    if (std::this_thread::get_id() == windowThread || fd < 0) {
        if (!queued.exchange(true))
            QMetaObject::invokeMethod(this, &WakeObject::Woken, Qt::QueuedConnection);
        return;
    }
    if (signalled.exchange(true)) return;
    const std::uint64_t one = 1;
    // Only a full counter refuses, and then the loop is due to wake anyway.
    while (write(fd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void WakeObject::Signalled() {
    signalled = false;
    std::uint64_t count = 0;
    while (read(fd, &count, sizeof count) < 0 && errno == EINTR) {
    }
    if (modalDepth > 0) DispatchPending();
}

void WakeObject::Woken() {
    queued = false;
    // A Qt-side modal loop (message box, popup) does not read our queue.
    if (modalDepth > 0) DispatchPending();
}

// WM_TIMER is queued once per timer, like PM's timer flag.
void PostTimer(HWND hwnd, ULONG id) {
    {
        std::lock_guard<std::mutex> guard(queueLock);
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

} // namespace

void OpenQueue() {
    if (!wake) wake = new WakeObject;
    // Nothing posted before this start is delivered after it.
    std::lock_guard<std::mutex> guard(queueLock);
    queue.clear();
}

void CloseQueue() {
    hmq = NULLHANDLE;
}

void DropQueue() {
    std::lock_guard<std::mutex> guard(queueLock);
    queue.clear();
    liveHandles.clear();
}

void MarkLive(HWND hwnd) {
    std::lock_guard<std::mutex> guard(queueLock);
    liveHandles.insert(hwnd);
}

void MarkGone(HWND hwnd) {
    std::lock_guard<std::mutex> guard(queueLock);
    liveHandles.erase(hwnd);
}

bool TakeMessage(QMSG *out, bool leaveQuit) {
    std::lock_guard<std::mutex> guard(queueLock);
    if (queue.empty()) return false;
    if (leaveQuit && queue.front().msg == WM_QUIT) return false;
    *out = queue.front();
    queue.pop_front();
    return true;
}

bool QuitPending() {
    std::lock_guard<std::mutex> guard(queueLock);
    return !queue.empty() && queue.front().msg == WM_QUIT;
}

void FlushDeferredDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool Post(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    {
        std::lock_guard<std::mutex> guard(queueLock);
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

ModalScope::ModalScope() {
    ++modalDepth;
}
ModalScope::~ModalScope() {
    --modalDepth;
}

void StopTimersOf(HWND hwnd) {
    auto &timers = Timers();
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
// The queue and the loop

HMQ WinCreateMsgQueue(HAB hab, LONG) {
    if (hab != 1 || !Initialized()) {
        SetLastError(PMERR_INVALID_HMQ, "no anchor block");
        return NULLHANDLE;
    }
    hmq = 1;
    return hmq;
}

BOOL WinDestroyMsgQueue(HMQ queueHandle) {
    if (queueHandle == NULLHANDLE || queueHandle != hmq) return FALSE;
    DestroyAll();
    hmq = NULLHANDLE;
    return TRUE;
}

BOOL WinPostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (!wake || !Initialized()) return FALSE;
    return Post(hwnd, msg, mp1, mp2) ? TRUE : FALSE;
}

BOOL WinGetMsg(HAB, PQMSG pqmsg, HWND, ULONG, ULONG) {
    if (!pqmsg || !Initialized()) return FALSE;
    for (;;) {
        if (TakeMessage(pqmsg, false)) return pqmsg->msg == WM_QUIT ? FALSE : TRUE;
        FlushDeferredDeletes();
        // Blocks until Qt has an event: input, a timer, or a posted message.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

MRESULT WinDispatchMsg(HAB, PQMSG pqmsg) {
    if (!pqmsg || pqmsg->hwnd == NULLHANDLE) return 0;
    return Send(pqmsg->hwnd, pqmsg->msg, pqmsg->mp1, pqmsg->mp2);
}

// ---------------------------------------------------------------------------
// Timers

ULONG WinStartTimer(HAB, HWND hwnd, ULONG idTimer, ULONG dtTimeout) {
    if (!Find(hwnd) || idTimer == 0 || idTimer > 0x7FFF) return 0;
    auto &slot = Timers()[{hwnd, idTimer}];
    if (!slot.timer) {
        slot.timer = std::make_unique<QTimer>();
        QObject::connect(slot.timer.get(), &QTimer::timeout,
                         [hwnd, idTimer] { PostTimer(hwnd, idTimer); });
    }
    slot.timer->start(int(dtTimeout));
    return idTimer;
}

BOOL WinStopTimer(HAB, HWND hwnd, ULONG idTimer) {
    auto it = Timers().find({hwnd, idTimer});
    if (it == Timers().end()) return FALSE;
    Timers().erase(it);
    std::lock_guard<std::mutex> guard(queueLock);
    for (auto q = queue.begin(); q != queue.end();) {
        if (q->hwnd == hwnd && q->msg == WM_TIMER && SHORT1FROMMP(q->mp1) == idTimer)
            q = queue.erase(q);
        else
            ++q;
    }
    return TRUE;
}
