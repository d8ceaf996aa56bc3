#include "model/ViewTransform.h"

int ViewTransform::clampZoom(int zoom) {
    if (zoom < 1) return 1;
    if (zoom > kMaxZoomPercent) return kMaxZoomPercent;
    return zoom;
}

static int toWorld(int screen, int origin, int zoom) {
    return ViewTransform::roundHalfUp(origin + static_cast<double>(screen) * 100.0 / zoom);
}

Point ViewTransform::screenToWorld(Point screen) const {
    const int zoom = zoomPercent < 1 ? 1 : zoomPercent;
    return {toWorld(screen.x, worldOrigin.x, zoom), toWorld(screen.y, worldOrigin.y, zoom)};
}
