// The tools that change only the view, or measure it: pan, zoom in, zoom out
// and measure. They work with drawing off as well.
#include <algorithm>

#include "canvas/ChildView.h"
#include "canvas/tools/Tools.h"
#include "files/Saturate.h"
#include "render/Surface.h"

void CPanTool::release(Point) { canvas.panRelease(); }

void CZoomTool::begin() { canvas.requestRepaint(); }

void CZoomTool::wheel(int delta, Point p) {
    if (delta > 0) canvas.wheelZoomIn(p);
    else canvas.zoomOutAt(p);
}

void CZoomInTool::press(Point p) {
    canvas.zoomInAt(p);
    CTool::press(p);
}

void CZoomOutTool::press(Point p) {
    canvas.zoomOutAt(p);
    CTool::press(p);
}

void CMeasureTool::begin() { resetGesture(); }

void CMeasureTool::move(Point s) {
    if (!pressed()) return;
    lastPoint() = s;
    canvas.requestRepaint();
}

// The measured line and its length in hundreds of world units beside its end.
ToolPreview CMeasureTool::preview() const {
    if (!pressed()) return {};
    const Point p = pressPoint(), q = lastPoint();
    const int zoom = std::max(1, canvas.view().zoomPercent);
    const QRect distanceText(q.x, q.y - 40, 600, 120);
    return previewIn(spanning(p, q) | distanceText, [p, q, zoom](CSurface& s) {
        s.moveTo(p);
        s.lineTo(q);
        const long long dx = (static_cast<long long>(q.x) - p.x) / zoom;
        const long long dy = (static_cast<long long>(q.y) - p.y) / zoom;
        s.textOut(Point{saturate(q.x + 10ll), q.y}, QStringLiteral("x=%1 y=%2").arg(dx).arg(dy));
    });
}
