#include "model/ViewTransform.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

constexpr double kIntMin = std::numeric_limits<int>::min();
constexpr double kIntMax = std::numeric_limits<int>::max();

}  // namespace

int ViewTransform::roundHalfUp(double v) {
    const double shifted = v + 0.5;
    if (std::isnan(shifted)) return 0;
    if (shifted >= kIntMax) return std::numeric_limits<int>::max();
    if (shifted <= kIntMin) return std::numeric_limits<int>::min();
    return static_cast<int>(std::trunc(shifted));
}

int ViewTransform::clampZoom(int zoom) {
    if (zoom < 1) return 1;
    if (zoom > kMaxZoomPercent) return kMaxZoomPercent;
    return zoom;
}

// The differences are taken in 64 bits so that a far-away origin cannot wrap;
// the scaling is done in double, where these magnitudes are exact enough that
// the rounding rule sees the true rational value.
static int toScreen(int world, int origin, int zoom) {
    const double offset = static_cast<double>(static_cast<std::int64_t>(world) - origin);
    return ViewTransform::roundHalfUp(offset * zoom / 100.0);
}

static int toWorld(int screen, int origin, int zoom) {
    return ViewTransform::roundHalfUp(origin + static_cast<double>(screen) * 100.0 / zoom);
}

Point ViewTransform::worldToScreen(Point world) const {
    const int zoom = zoomPercent < 1 ? 1 : zoomPercent;
    return {toScreen(world.x, worldOrigin.x, zoom), toScreen(world.y, worldOrigin.y, zoom)};
}

Point ViewTransform::screenToWorld(Point screen) const {
    const int zoom = zoomPercent < 1 ? 1 : zoomPercent;
    return {toWorld(screen.x, worldOrigin.x, zoom), toWorld(screen.y, worldOrigin.y, zoom)};
}
