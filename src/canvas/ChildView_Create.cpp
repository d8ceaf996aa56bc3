// The seven drawing tools: the press, drag and release steps of each, and the
// figures they make.
#include <cstdlib>

#include "canvas/ChildView.h"
#include "model/Texts.h"

namespace {

Point offset(Point p, int dx, int dy) { return {p.x + dx, p.y + dy}; }

// A drag with no width or no height falls back to a figure of fixed screen size.
bool isFlat(Point a, Point b) { return a.x == b.x || a.y == b.y; }

}  // namespace

Figure* CChildView::newFigure(int type) {
    Figure* f = drawing.makeFigure();
    f->type = type;
    f->name = type == Bitmap ? texts::kDemoPictureName : texts::kUnnamed;
    f->lineColor = currentLineColor;
    f->fillColor = currentFillColor;
    f->textColor = currentTextColor;
    f->lineWidth = currentLineWidth;
    f->textSize = type == Line ? 0 : currentTextSize;  // a line's text size is its arrow head
    f->selected = 1;
    return f;
}

namespace {

const char* drawingStepName(int type) {
    switch (type) {
    case Polyline: return "绘制折线";
    case Line: return "绘制直线";
    case Triangle: return "绘制三角形";
    case Quadrilateral: return "绘制四边形";
    case Circle: return "绘制圆形";
    case PointFigure: return "绘制点";
    default: return "绘制位图";
    }
}

}  // namespace

void CChildView::addNewFigure(Figure* f) {
    addFigureStep(f, drawingStepName(f->type));
    currentFigure = f;
    host.requestRepaint();
}

namespace {

void appendVertices(CDrawMap& drawing, Figure* f, std::initializer_list<Point> vertices) {
    for (Point v : vertices) drawing.appendPoint(f, drawing.makePoint(v.x, v.y));
}

}  // namespace

void CChildView::createPress(Point p) {
    const Point w = view.screenToWorld(p);
    switch (tool) {
    case ToolKind::polyline:
        if (polylinePoints.empty()) polylinePoints.push_back({0, 0});  // the floating point
        polylinePoints.push_back(p);
        break;
    case ToolKind::triangle: {
        const int d = 5000 / view.zoomPercent;  // 50 pixels
        Figure* f = newFigure(Triangle);
        appendVertices(drawing, f, {{w.x, w.y - d}, {w.x - d, w.y + d}, {w.x + d, w.y + d}});
        addNewFigure(f);
        break;
    }
    case ToolKind::bitmap: {
        const int d = 5000 / view.zoomPercent;  // the picture's frame, 100 pixels square
        const int e = 4000 / view.zoomPercent;  // the outline, a triangle inside it
        Figure* f = newFigure(Bitmap);
        appendVertices(drawing, f,
                       {{w.x - d, w.y - d}, {w.x + d, w.y - d}, {w.x + d, w.y + d},
                        {w.x - d, w.y + d}, {w.x, w.y - e}, {w.x - e, w.y + e},
                        {w.x + e, w.y + e}});
        addNewFigure(f);
        break;
    }
    default: break;  // line, quadrilateral, circle, point: made at the release
    }
}

void CChildView::createDrag(Point s) {
    if (tool == ToolKind::polyline) {
        if (polylinePoints.empty()) polylinePoints.push_back(s);
        polylinePoints[0] = s;  // the floating point follows the pointer, button up or down
        lastPoint = s;
        host.requestRepaint();
        return;
    }
    if (tool == ToolKind::triangle || tool == ToolKind::bitmap || pressPoint.x == -1) return;
    lastPoint = s;
    host.requestRepaint();
}

void CChildView::createRelease() {
    switch (tool) {
    case ToolKind::line: {
        if (isFlat(pressPoint, lastPoint)) lastPoint = offset(pressPoint, 50, 0);
        Figure* f = newFigure(Line);
        appendVertices(drawing, f, {view.screenToWorld(pressPoint), view.screenToWorld(lastPoint)});
        addNewFigure(f);
        break;
    }
    case ToolKind::quadrilateral:
    case ToolKind::circle: {
        if (isFlat(pressPoint, lastPoint)) lastPoint = offset(pressPoint, 50, 50);
        const Point p = view.screenToWorld(pressPoint);
        const Point l = view.screenToWorld(lastPoint);
        Figure* f = newFigure(tool == ToolKind::circle ? Circle : Quadrilateral);
        appendVertices(drawing, f, {{p.x, p.y}, {l.x, p.y}, {l.x, l.y}, {p.x, l.y}});
        addNewFigure(f);
        break;
    }
    case ToolKind::point: {
        const PixelCircle circle = pointDragCircle(pressPoint, lastPoint);
        Figure* f = newFigure(PointFigure);
        // the second vertex holds the radius in pixels
        appendVertices(drawing, f, {view.screenToWorld(circle.centre), {circle.radius, 0}});
        addNewFigure(f);
        break;
    }
    default: break;
    }
}

// The clicked points (element 1 on) become the vertices; element 0 only follows
// the pointer. A single click makes a polyline of one vertex.
void CChildView::finishPolyline() {
    if (polylinePoints.size() < 2) return;
    Figure* f = newFigure(Polyline);
    for (size_t i = 1; i < polylinePoints.size(); ++i) {
        const Point w = view.screenToWorld(polylinePoints[i]);
        drawing.appendPoint(f, drawing.makePoint(w.x, w.y));
    }
    addNewFigure(f);
}
