/*
 * Turns screen points back into world points, scales sizes for dense screens and finds the view
 * that fits a box into a window. fittingView takes the smaller of the zooms the two axes allow,
 * then derives the origin from that zoom, so the zoom must be settled first.
 */
#include "model/ViewTransform.h"

#include <algorithm>
#include <cmath>

int ViewTransform::clampZoom(int zoom) {
    if (zoom < 1) return 1;
    if (zoom > kMaxZoomPercent) return kMaxZoomPercent;
    return zoom;
}

long long ViewTransform::devicePixels(long long points) const {
    if (deviceScale == 1.0) return points;
    return std::llround(static_cast<double>(points) * deviceScale);
}

// At scale 1.25 a size of 1 gives 2 here but 1 from devicePixels.
long long ViewTransform::deviceReach(long long points) const {
    if (deviceScale == 1.0) return points;
    return static_cast<long long>(std::ceil(static_cast<double>(points) * deviceScale));
}

static int toWorld(int screen, int origin, double zoom) {
    return ViewTransform::roundHalfUp(origin + static_cast<double>(screen) * 100.0 / zoom);
}

Point ViewTransform::screenToWorld(Point screen) const {
    // A zoom below 1 counts as 1, as in worldToScreen, which also keeps the division in toWorld
    // away from zero.
    const double zoom = (zoomPercent < 1 ? 1 : zoomPercent) * deviceScale;
    return {toWorld(screen.x, worldOrigin.x, zoom), toWorld(screen.y, worldOrigin.y, zoom)};
}

// The box's far edge must land on the window's last pixel or before it:
// extent * zoom / 100 <= pixels - 1.
static long long fittingZoom(long long extent, int pixels) {
    // A box without extent sets no limit, so the other axis or maxZoom decides.
    if (extent <= 0) return std::numeric_limits<long long>::max();
    // An extent of 200 in 101 pixels gives 100 * 100 / 200 = 50, which puts the far edge on pixel
    // 100, the last.
    return std::max(0LL, pixels - 1LL) * 100 / extent;
}

ViewTransform fittingView(WorldBox box, int windowWidth, int windowHeight, int maxZoom) {
    const long long width = static_cast<long long>(box.right) - box.left;
    const long long height = static_cast<long long>(box.bottom) - box.top;
    const long long zoom = std::min(fittingZoom(width, windowWidth), fittingZoom(height, windowHeight));
    ViewTransform view;
    view.zoomPercent = static_cast<int>(std::clamp(zoom, 1LL, static_cast<long long>(std::max(1, maxZoom))));
    // The origin puts the box's centre at the window's centre pixel.
    auto origin = [&view](int low, int high, int pixels) {
        const double centre = (static_cast<double>(low) + high) / 2;
        return saturate(std::llround(centre - (pixels / 2) * 100.0 / view.zoomPercent));
    };
    view.worldOrigin = {origin(box.left, box.right, windowWidth), origin(box.top, box.bottom, windowHeight)};
    return view;
}
