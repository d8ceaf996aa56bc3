// What the mouse does to the view: the zoom tools, the wheel and the pan tool.
// (The measure tool only records points; painting shows the distance.)
#include <algorithm>

#include "canvas/ChildView.h"

namespace {

constexpr float kZoomInFactor = 1.1f;
constexpr float kZoomOutFactor = 0.9f;

}  // namespace

// Where a zoom by factor rounded back to the same value, the zoom moves by one,
// keeping the world point under c in place. It stays within 1 .. the limit.
void CChildView::stepZoomBy(int step, Point c) {
    const int zoom = std::clamp(view.zoomPercent + step, 1, ViewTransform::kMaxZoomPercent);
    if (zoom == view.zoomPercent) return;
    const Point before = view.screenToWorld(c);
    view.zoomPercent = zoom;
    const Point after = view.screenToWorld(c);
    view.worldOrigin.x = ViewTransform::saturate((long long)view.worldOrigin.x + before.x - after.x);
    view.worldOrigin.y = ViewTransform::saturate((long long)view.worldOrigin.y + before.y - after.y);
}

// The zoom-in tool and the wheel stop at the limit, where screen positions of
// the sheet are still far inside 32 bits.
void CChildView::zoomInAt(Point c) {
    if (view.zoomPercent >= ViewTransform::kMaxZoomPercent) return;
    const int before = view.zoomPercent;
    drawing.zoomAbout(kZoomInFactor, c);
    if (view.zoomPercent == before) stepZoomBy(+1, c);
    host.requestRepaint();
}

void CChildView::zoomOutAt(Point c) {
    if (view.zoomPercent <= 1) return;
    const int before = view.zoomPercent;
    drawing.zoomAbout(kZoomOutFactor, c);
    if (view.zoomPercent == before) stepZoomBy(-1, c);
    host.requestRepaint();
}

// A forward notch tries ever larger factors (k times 1.1) until the zoom moves.
void CChildView::wheelZoomIn(Point c) {
    if (view.zoomPercent >= ViewTransform::kMaxZoomPercent) return;
    const int before = view.zoomPercent;
    for (int k = 1; k <= 100 && view.zoomPercent == before; ++k) {
        const float factor = static_cast<float>(k) * kZoomInFactor;
        drawing.zoomAbout(factor, c);
    }
    if (view.zoomPercent == before) stepZoomBy(+1, c);
}

void CChildView::onMouseWheel(int delta, Point p) {
    if (tool == toolZoomIn || tool == toolZoomOut) {
        if (delta > 0) wheelZoomIn(p);
        else zoomOutAt(p);
    } else {
        // about 12 pixels per notch at every zoom
        const long long scroll = (long long)delta * 10 / view.zoomPercent;
        view.worldOrigin.y = ViewTransform::saturate(view.worldOrigin.y - scroll);
    }
    host.requestRepaint();
}

// The picture follows the drag: the world point under the press ends up under
// the release.
void CChildView::panRelease() {
    const Point from = view.screenToWorld(pressPoint);
    const Point to = view.screenToWorld(lastPoint);
    view.worldOrigin.x = ViewTransform::saturate((long long)view.worldOrigin.x - (to.x - (long long)from.x));
    view.worldOrigin.y = ViewTransform::saturate((long long)view.worldOrigin.y - (to.y - (long long)from.y));
    host.requestRepaint();
}
