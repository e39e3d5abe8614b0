// Painting: WM_PAINT draws with the painter of the client's paint event, or
// into a scratch image when it is sent outside one.
#include "platform/pm/pm_internal.h"

#include <QApplication>
#include <QPainter>

namespace pmi {
namespace {

// The painter of the paint event being handled.
struct PaintContext {
    HWND hwnd = NULLHANDLE;
    QPainter *painter = nullptr;
    QRect update;
};
PaintContext currentPaint;
std::unique_ptr<QImage> scratchImage;
std::unique_ptr<QPainter> scratchPainter;
constexpr HPS kPaintHps = 0x50530001;

} // namespace

// The client's paint event hands its painter over for WM_PAINT.
void PaintWithPainter(Window *window, QPainter *painter, const QRect &update) {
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
    if (currentPaint.hwnd == hwnd && currentPaint.painter) {
        update = currentPaint.update;
    } else {
        // WM_PAINT sent outside a paint event: draw into a scratch image.
        scratchImage =
            std::make_unique<QImage>(widget->size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32);
        scratchPainter = std::make_unique<QPainter>(scratchImage.get());
        currentPaint = PaintContext{hwnd, scratchPainter.get(), update};
    }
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
    if (lColor == SYSCLR_WINDOW)
        color = window->widget->palette().color(QPalette::Base);
    else if (lColor < 0)
        color = window->widget->palette().color(QPalette::Window);
    else
        color = QColor::fromRgb(QRgb(lColor));
    int height = window->widget->height();
    QRect r(prcl->xLeft, height - prcl->yTop, prcl->xRight - prcl->xLeft,
            prcl->yTop - prcl->yBottom);
    currentPaint.painter->fillRect(r, color);
    return TRUE;
}

BOOL WinEndPaint(HPS hps) {
    if (hps != kPaintHps) return FALSE;
    if (scratchPainter && currentPaint.painter == scratchPainter.get()) {
        scratchPainter.reset();
        scratchImage.reset();
        currentPaint = PaintContext{};
    }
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
    window->widget->update();
    return TRUE;
}

LONG WinRealizePalette(HWND, HPS, PULONG) {
    return 0;
}
