#pragma once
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

    // Each coordinate: trunc((w - origin) * zoom / 100 + 0.5), saturated to the
    // 32-bit range.
    Point worldToScreen(Point world) const;
    // Each coordinate: trunc(origin + s * 100 / zoom + 0.5), saturated.
    Point screenToWorld(Point screen) const;

    // trunc(v + 0.5) with trunc toward zero, saturated to the 32-bit range.
    static int roundHalfUp(double v);
    // A zoom brought into 1 .. kMaxZoomPercent (what a file may hold is not trusted).
    static int clampZoom(int zoom);
};
