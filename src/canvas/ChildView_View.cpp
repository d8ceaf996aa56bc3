// What the view tools and the wheel do to the view: zoom, scroll and pan.
#include <algorithm>
#include <optional>

#include "canvas/ChildView.h"
#include "canvas/tools/Tool.h"
#include "model/FigureIndex.h"

namespace {

constexpr float kZoomInFactor = 1.1f;
constexpr float kZoomOutFactor = 0.9f;

// The whole sheet, drawn at the zoom, is at most this many pixels across, so
// that its screen positions, and the pointer's, stay exact and far inside 32
// bits wherever the view's origin lies within the sheet.
constexpr long long kSheetPixelBudget = 1LL << 30;

// The largest zoom the gestures go to: the model's limit, lower for a sheet so
// large that it would not fit the pixel budget.
int zoomLimit(int canvasWidth, int canvasHeight) {
    const long long extent = std::max({canvasWidth, canvasHeight, 1});
    return (int)std::clamp(kSheetPixelBudget * 100 / extent, 1LL, (long long)ViewTransform::kMaxZoomPercent);
}

}  // namespace

// Where a zoom by factor rounded back to the same value, the zoom moves by one,
// keeping the world point under c in place. It never goes below 1, and never
// above the limit when it goes up.
void CChildView::stepZoomBy(int step, Point c) {
    int zoom = std::max(1, view_.zoomPercent + step);
    if (step > 0) zoom = std::min(zoom, std::max(view_.zoomPercent, zoomLimit(sheetWidth(), sheetHeight())));
    if (zoom == view_.zoomPercent) return;
    const Point before = view_.screenToWorld(c);
    view_.zoomPercent = zoom;
    const Point after = view_.screenToWorld(c);
    view_.worldOrigin.x = saturate((long long)view_.worldOrigin.x + before.x - after.x);
    view_.worldOrigin.y = saturate((long long)view_.worldOrigin.y + before.y - after.y);
}

// The zoom-in tool and the wheel stop at the limit, where screen positions of
// the sheet are still far inside 32 bits.
void CChildView::zoomInAt(Point c) {
    const int limit = zoomLimit(sheetWidth(), sheetHeight());
    if (view_.zoomPercent >= limit) return;
    const int before = view_.zoomPercent;
    drawing.zoomAbout(kZoomInFactor, c);
    if (view_.zoomPercent == before) stepZoomBy(+1, c);
    if (view_.zoomPercent > limit) stepZoomBy(limit - view_.zoomPercent, c);
    host.requestRepaint();
}

void CChildView::zoomOutAt(Point c) {
    if (view_.zoomPercent <= 1) return;
    const int before = view_.zoomPercent;
    drawing.zoomAbout(kZoomOutFactor, c);
    if (view_.zoomPercent == before) stepZoomBy(-1, c);
    host.requestRepaint();
}

// A forward notch tries ever larger factors (k times 1.1) until the zoom moves.
void CChildView::wheelZoomIn(Point c) {
    const int limit = zoomLimit(sheetWidth(), sheetHeight());
    if (view_.zoomPercent >= limit) return;
    const int before = view_.zoomPercent;
    for (int k = 1; k <= 100 && view_.zoomPercent == before; ++k) {
        const float factor = static_cast<float>(k) * kZoomInFactor;
        drawing.zoomAbout(factor, c);
    }
    if (view_.zoomPercent == before) stepZoomBy(+1, c);
    if (view_.zoomPercent > limit) stepZoomBy(limit - view_.zoomPercent, c);
}

Point CChildView::windowCentre() const {
    const QSize window = host.canvasWindowSize();
    return {window.width() / 2, window.height() / 2};
}

void CChildView::zoomInStep() { zoomInAt(windowCentre()); }
void CChildView::zoomOutStep() { zoomOutAt(windowCentre()); }

void CChildView::fitInWindow(WorldBox box) {
    const QSize window = host.canvasWindowSize();
    if (window.isEmpty()) return;
    view_ = fittingView(box, window.width(), window.height(), zoomLimit(sheetWidth(), sheetHeight()));
    host.requestRepaint();
}

void CChildView::zoomToSheet() { fitInWindow({0, 0, sheetWidth(), sheetHeight()}); }

// The box of the selected figures' positions.
void CChildView::zoomToSelection() {
    std::optional<WorldBox> box;
    for (const Figure* f : selectedFigures()) {
        const FigureReach reach = reachOf(*f);
        if (!reach.hasVertices) continue;
        if (!box) box = WorldBox{reach.left, reach.top, reach.right, reach.bottom};
        box->left = std::min(box->left, reach.left);
        box->top = std::min(box->top, reach.top);
        box->right = std::max(box->right, reach.right);
        box->bottom = std::max(box->bottom, reach.bottom);
    }
    if (box) fitInWindow(*box);
}

// The zoom tools zoom with the wheel; the others scroll.
void CChildView::onMouseWheel(int delta, Point p) {
    if (holdForOpen()) return;  // the view is the drawing's too: the file brings its own
    tool_->wheel(delta, p);
    host.requestRepaint();
}

void CChildView::wheelScroll(int delta) {
    // about 12 pixels per notch at every zoom
    const long long scroll = (long long)delta * 10 / view_.zoomPercent;
    view_.worldOrigin.y = saturate(view_.worldOrigin.y - scroll);
}

// The picture follows the drag: the world point under the press ends up under
// the release.
void CChildView::panRelease() {
    const Point from = view_.screenToWorld(pressPoint_);
    const Point to = view_.screenToWorld(lastPoint_);
    view_.worldOrigin.x = saturate((long long)view_.worldOrigin.x - (to.x - (long long)from.x));
    view_.worldOrigin.y = saturate((long long)view_.worldOrigin.y - (to.y - (long long)from.y));
    host.requestRepaint();
}
