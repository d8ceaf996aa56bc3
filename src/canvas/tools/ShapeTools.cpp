// The line, the quadrilateral, the ellipse and the point: the drag from the
// press to the release spans the figure.
#include "canvas/ChildView.h"
#include "canvas/tools/Tools.h"
#include "files/Saturate.h"
#include "render/FigureRenderer.h"
#include "render/Surface.h"

namespace {

Point offset(Point p, int dx, int dy) { return {p.x + dx, p.y + dy}; }

// A drag with no width or no height falls back to a figure of fixed screen size.
bool isFlat(Point a, Point b) { return a.x == b.x || a.y == b.y; }

}  // namespace

ToolPreview CLineTool::dragPreview(Point p, Point q) const {
    return previewIn(spanning(p, q), [p, q](CSurface& s) {
        s.moveTo(p);
        s.lineTo(q);
    });
}

void CLineTool::make() {
    const Point press = pressPoint();
    if (isFlat(press, lastPoint())) lastPoint() = offset(press, 50, 0);
    add(Line, {canvas.view().screenToWorld(press), canvas.view().screenToWorld(lastPoint())});
}

void CDragShapeTool::makeBox(int type) {
    const Point press = pressPoint();
    if (isFlat(press, lastPoint())) lastPoint() = offset(press, 50, 50);
    const Point p = canvas.view().screenToWorld(press);
    const Point l = canvas.view().screenToWorld(lastPoint());
    add(type, {{p.x, p.y}, {l.x, p.y}, {l.x, l.y}, {p.x, l.y}});
}

ToolPreview CQuadrilateralTool::dragPreview(Point p, Point q) const {
    return previewIn(spanning(p, q), [p, q](CSurface& s) { rubberBand(s, p, q); });
}

ToolPreview CCircleTool::dragPreview(Point p, Point q) const {
    return previewIn(spanning(p, q), [p, q](CSurface& s) { CFigureRenderer::drawEllipse(s, p.x, p.y, q.x, q.y); });
}

void CQuadrilateralTool::make() { makeBox(Quadrilateral); }

void CCircleTool::make() { makeBox(Circle); }

// Exactly the point figure the release makes.
ToolPreview CPointTool::dragPreview(Point p, Point q) const {
    const PixelCircle c = pointDragCircle(p, q);
    const QRect box(c.centre.x - c.radius, c.centre.y - c.radius, 2 * c.radius + 1, 2 * c.radius + 1);
    return previewIn(box, [c](CSurface& s) {
        s.moveTo(Point{saturate(static_cast<long long>(c.centre.x) + c.radius), c.centre.y});
        s.fullCircle(c.centre, c.radius);
    });
}

void CPointTool::make() {
    const PixelCircle circle = pointDragCircle(pressPoint(), lastPoint());
    // the second vertex holds the radius in pixels
    add(PointFigure, {canvas.view().screenToWorld(circle.centre), {circle.radius, 0}});
}
