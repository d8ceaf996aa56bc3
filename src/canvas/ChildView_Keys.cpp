// The arrow keys nudge the selected figures by one screen pixel's worth of world
// units and keep them on the sheet.
#include <algorithm>
#include <climits>

#include "canvas/ChildView.h"
#include "canvas/tools/Tool.h"

namespace {

// The lowest and highest value of one axis over the figure's positions; a
// figure without vertices has none (lowest > highest).
struct Span {
    long long lowest = LLONG_MAX, highest = LLONG_MIN;
    bool empty() const { return lowest > highest; }
};

template <class Visit>
void forEachPosition(Figure& f, Visit visit) {
    int left = f.positionCount();
    for (FigurePoint* p = f.points; p && left > 0; p = p->next, --left) visit(*p);
}

Span spanOf(Figure& f, int FigurePoint::*axis) {
    Span span;
    forEachPosition(f, [&](const FigurePoint& p) {
        span.lowest = std::min<long long>(span.lowest, p.*axis);
        span.highest = std::max<long long>(span.highest, p.*axis);
    });
    return span;
}

void shiftBy(Figure& f, int FigurePoint::*axis, int step) {
    forEachPosition(f, [&](FigurePoint& p) { p.*axis += step; });
}

// Towards 0 on one axis. False when a vertex already lies on or before 0: the
// key press stops there. The step narrows so the figure stops exactly at 0.
bool nudgeTowardsZero(Figure& f, int FigurePoint::*axis, int& step) {
    const Span span = spanOf(f, axis);
    if (span.empty()) return true;
    if (span.lowest <= 0) return false;
    if (span.lowest - step < 0) step = static_cast<int>(span.lowest);
    shiftBy(f, axis, -step);
    return true;
}

// Towards the far edge on one axis: a figure before 0 is brought at least to 0,
// and none goes beyond the edge.
void nudgeTowardsEdge(Figure& f, int FigurePoint::*axis, int edge, int& step) {
    const Span span = spanOf(f, axis);
    if (span.empty()) return;
    if (span.lowest + step < 0) step = static_cast<int>(-span.lowest);
    if (span.highest + step > edge) step = static_cast<int>(edge - span.highest);
    shiftBy(f, axis, step);
}

}  // namespace

// Escape stops a file being read; other keys wait for it, as the mouse does.
void CChildView::onKeyDown(int virtualKey) {
    if (opening_ && virtualKey == vkEscape) return cancelOpen();
    if (holdForOpen()) return;
    tool_->keyDown(virtualKey);
}

void CChildView::nudgeSelection(int virtualKey) {
    if (drawing.isEmpty() || !currentFigure_) return;
    if (virtualKey < vkLeft || virtualKey > vkDown) {
        host.requestRepaint();
        return;
    }

    const Point origin = view_.screenToWorld({0, 0});
    const Point onePixel = view_.screenToWorld({1, 1});
    // A step narrowed at one figure stays narrowed for the later ones.
    int stepX = onePixel.x - origin.x;
    int stepY = onePixel.y - origin.y;

    const std::vector<Figure*> selection = selectedFigures();
    editFigures(Edit::nudge, "微移", selection, [&] {
        for (Figure* f : selection) {
            bool goOn = true;
            switch (virtualKey) {
            case vkLeft: goOn = nudgeTowardsZero(*f, &FigurePoint::x, stepX); break;
            case vkUp: goOn = nudgeTowardsZero(*f, &FigurePoint::y, stepY); break;
            case vkRight: nudgeTowardsEdge(*f, &FigurePoint::x, sheetWidth(), stepX); break;
            default: nudgeTowardsEdge(*f, &FigurePoint::y, sheetHeight(), stepY); break;
            }
            // Figures before the blocked one have moved already; show them.
            if (!goOn) break;
        }
    });
    host.requestRepaint();
}
