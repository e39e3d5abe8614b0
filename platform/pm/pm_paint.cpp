// Painting: WM_PAINT draws with the painter of the client's paint event, or
// into a scratch image when it is sent outside one.
#include "platform/pm/pm_internal.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

namespace pmi {
namespace {

// The painter of the paint event being handled.
struct PaintContext {
    HWND hwnd = NULLHANDLE;
    // Borrowed, not owned: it points either at the paint event's painter or at scratchPainter.
    // Null means that no painting is in progress.
    QPainter *painter = nullptr;
    // In Qt coordinates, with y running down from the top; WinBeginPaint converts it for the
    // caller.
    QRect update;
};
PaintContext currentPaint;
// Must outlive scratchPainter, which draws into it. Declaring it first makes it the last of the
// two to be destroyed at exit.
std::unique_ptr<QImage> scratchImage;
std::unique_ptr<QPainter> scratchPainter;
// One handle serves every paint, since only one context is current at a time. It lies below the
// range WinGetPS counts up from, so GpiQueryFontMetrics can tell the two kinds apart.
constexpr HPS kPaintHps = 0x50530001;

} // namespace

// The client's paint event hands its painter over for WM_PAINT.
void PaintWithPainter(Window *window, QPainter *painter, const QRect &update) {
    // The context is set only around the Send, because the painter belongs to the caller and must
    // not be reachable once WM_PAINT has been handled.
    currentPaint = PaintContext{window->hwnd, painter, update};
    Send(window->hwnd, WM_PAINT, 0, 0);
    currentPaint = PaintContext{};
}

} // namespace pmi

using namespace pmi;

HPS WinBeginPaint(HWND hwnd, HPS, PRECTL prclPaint) {
    Window *window = Find(hwnd);
    if (!window || !window->widget) return NULLHANDLE;
    QWidget *widget = window->widget;
    QRect update = widget->rect();
    // The event's painter is used only for the window it was made for; any other window takes the
    // scratch path.
    if (currentPaint.hwnd == hwnd && currentPaint.painter) {
        update = currentPaint.update;
    } else {
        // WM_PAINT sent outside a paint event: draw into a scratch image.
        scratchImage =
            std::make_unique<QImage>(widget->size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32);
        // The image is at least 1 by 1 because a QPainter cannot begin on the null image that a
        // widget of zero size would give.
        scratchPainter = std::make_unique<QPainter>(scratchImage.get());
        currentPaint = PaintContext{hwnd, scratchPainter.get(), update};
    }
    if (prclPaint) {
        // PM rectangles count y up from the bottom and exclude their right and top edges, while
        // QRect's right() and bottom() are the last pixels inside. In a widget 100 high, an update
        // with top 10 and bottom 29 becomes yTop 90 and yBottom 70, still 20 rows.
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
    // SYSCLR_WINDOW is tested first and takes the palette's Base colour; any other negative value
    // falls back to Window. The rest is read as 0xRRGGBB, so 0xFF0000 is red.
    if (lColor == SYSCLR_WINDOW)
        color = window->widget->palette().color(QPalette::Base);
    else if (lColor < 0)
        color = window->widget->palette().color(QPalette::Window);
    else
        color = QColor::fromRgb(QRgb(lColor));
    int height = window->widget->height();
    // The reverse of the conversion in WinBeginPaint: with height 100, yTop 90 and yBottom 70 give
    // y 10 and a height of 20.
    QRect r(prcl->xLeft, height - prcl->yTop, prcl->xRight - prcl->xLeft,
            prcl->yTop - prcl->yBottom);
    currentPaint.painter->fillRect(r, color);
    return TRUE;
}

BOOL WinEndPaint(HPS hps) {
    if (hps != kPaintHps) return FALSE;
    // Only a scratch paint is torn down here; PaintWithPainter clears the context of a real paint
    // event itself. The painter goes before the image, as it must not outlive the device it draws
    // on.
    if (scratchPainter && currentPaint.painter == scratchPainter.get()) {
        scratchPainter.reset();
        scratchImage.reset();
        currentPaint = PaintContext{};
    }
    return TRUE;
}

namespace {

// Presentation spaces of WinGetPS, each bound to its window.
std::map<HPS, HWND> &WindowSpaces() {
    static std::map<HPS, HWND> spaces;
    return spaces;
}

} // namespace

HPS WinGetPS(HWND hwnd) {
    // Counts up and is never wound back, so a released handle is not handed out again soon and a
    // stale one finds no entry.
    static HPS next = 0x50530100;
    Window *window = Find(hwnd);
    if (!window || !window->widget) return NULLHANDLE;
    HPS hps = next++;
    WindowSpaces()[hps] = hwnd;
    return hps;
}

BOOL WinReleasePS(HPS hps) {
    // erase returns the number of entries removed, so an unknown or already released handle gives
    // FALSE.
    return WindowSpaces().erase(hps) != 0 ? TRUE : FALSE;
}

BOOL GpiQueryFontMetrics(HPS hps, LONG lMetricsLength, PFONTMETRICS pfmMetrics) {
    HWND hwnd = NULLHANDLE;
    // A paint handle resolves to the window being painted, and a WinGetPS handle to the one it was
    // issued for. Anything else leaves NULLHANDLE for the lookup below.
    if (hps == kPaintHps)
        hwnd = currentPaint.hwnd;
    else if (auto it = WindowSpaces().find(hps); it != WindowSpaces().end())
        hwnd = it->second;
    Window *window = Find(hwnd);
    if (!window || !window->widget || !pfmMetrics || lMetricsLength <= 0) return FALSE;
    QFont font = window->widget->font();
    QFontMetrics metrics(font, window->widget.data()); // at the widget's resolution
    FONTMETRICS out;
    // Fields not assigned below reach the caller as zero.
    std::memset(&out, 0, sizeof out);
    std::string family = ToCp866(QFontInfo(font).family());
    // snprintf cuts a long family name to fit the field and still terminates it.
    std::snprintf(out.szFamilyname, sizeof out.szFamilyname, "%s", family.c_str());
    std::snprintf(out.szFacename, sizeof out.szFacename, "%s", family.c_str());
    out.usCodePage = 866;
    out.lEmHeight = metrics.height() - metrics.leading();
    out.lXHeight = metrics.xHeight();
    out.lMaxAscender = metrics.ascent();
    out.lMaxDescender = metrics.descent();
    out.lLowerCaseAscent = metrics.ascent();
    out.lLowerCaseDescent = metrics.descent();
    out.lInternalLeading = 0;
    out.lExternalLeading = metrics.leading();
    out.lAveCharWidth = metrics.averageCharWidth();
    out.lMaxCharInc = metrics.maxWidth();
    out.lEmInc = metrics.horizontalAdvance(QLatin1Char('M'));
    out.lMaxBaselineExt = metrics.height();
    // Copies no more than the caller's stated length, so a short buffer receives just the leading
    // fields and a longer one keeps its tail unchanged.
    std::memcpy(pfmMetrics, &out, std::min<size_t>(size_t(lMetricsLength), sizeof out));
    return TRUE;
}

BOOL WinInvalidateRegion(HWND hwnd, HRGN, BOOL) {
    if (!Initialized()) return FALSE;
    if (hwnd == HWND_DESKTOP) {
        for (QWidget *widget : QApplication::topLevelWidgets())
            widget->update();
        return TRUE;
    }
    Window *window = Find(hwnd);
    if (!window || !window->widget) return FALSE;
    // update() only schedules a repaint through Qt's event loop, and it covers the whole widget
    // whatever region was passed.
    window->widget->update();
    return TRUE;
}

LONG WinRealizePalette(HWND, HPS, PULONG) {
    return 0;
}
