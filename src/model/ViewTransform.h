#pragma once
#include <cmath>
#include <cstdint>
#include <limits>

#include "files/Saturate.h"
#include "model/Geometry.h"

// The one view of the program: screen pixels per 100 world units and the world
// point shown at the canvas window's top-left pixel. Owned by whoever owns the
// drawing and shared with it by reference.
class ViewTransform {
public:
    // Zoom-in gestures stop here so that screen coordinates of any sheet the
    // settings dialog accepts stay far inside 32 bits.
    static constexpr int kMaxZoomPercent = 10000;

    int zoomPercent = 1;
    Point worldOrigin{0, 0};
    // Picture pixels per window point while the window's picture is painted
    // at a high-density screen's resolution; 1 everywhere else, so that
    // everything the user meets (points, picking, the status bar) is in
    // window points. Screen coordinates are picture pixels at this scale.
    double deviceScale = 1.0;

    // Each coordinate: trunc((w - origin) * zoom / 100 + 0.5), saturated to the
    // 32-bit range.
    Point worldToScreen(Point world) const;
    // Each coordinate: trunc(origin + s * 100 / zoom + 0.5), saturated.
    Point screenToWorld(Point screen) const;

    // A size fixed in window points (a pen, a mark, a label's height) in
    // picture pixels, rounded half up; the size itself at scale 1.
    long long devicePixels(long long points) const;
    // The same size rounded up, for reaches that must hold what is drawn.
    long long deviceReach(long long points) const;

    // trunc(v + 0.5) with trunc toward zero, saturated to the 32-bit range.
    static int roundHalfUp(double v);
    // A zoom brought into 1 .. kMaxZoomPercent (what a file may hold is not trusted).
    static int clampZoom(int zoom);
};

// A box of world units, edges included.
struct WorldBox {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// The view that shows box whole in a window of the given pixels, centred, at
// the largest whole zoom up to maxZoom at which it fits; zoom 1 where even
// that is too large, the box's centre still in the window's centre.
ViewTransform fittingView(WorldBox box, int windowWidth, int windowHeight, int maxZoom);

// In the header: every figure painted or looked up turns its vertices into
// screen points, millions of calls a paint.
inline int ViewTransform::roundHalfUp(double v) {
    const double shifted = v + 0.5;
    if (std::isnan(shifted)) return 0;
    if (shifted >= std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (shifted <= std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(std::trunc(shifted));
}

// The differences are taken in 64 bits so that a far-away origin cannot wrap;
// the scaling is done in double, where these magnitudes are exact enough that
// the rounding rule sees the true rational value.
inline Point ViewTransform::worldToScreen(Point world) const {
    const double zoom = (zoomPercent < 1 ? 1 : zoomPercent) * deviceScale;
    auto toScreen = [zoom](int w, int origin) {
        const double offset = static_cast<double>(static_cast<std::int64_t>(w) - origin);
        return roundHalfUp(offset * zoom / 100.0);
    };
    return {toScreen(world.x, worldOrigin.x), toScreen(world.y, worldOrigin.y)};
}
