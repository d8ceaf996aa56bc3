// The polyline: each click adds a vertex and the right button finishes it.
// Element 0 of the canvas's polyline points follows the pointer; the clicked
// ones come after it.
#include "canvas/ChildView.h"
#include "canvas/tools/Tools.h"
#include "render/Surface.h"

void CPolylineTool::begin() {
    CCreateTool::begin();
    polylinePoints().clear();
    polylinePoints().push_back({0, 0});  // the floating point that follows the pointer
}

// The floating point starts at the press, even when the pointer never crossed
// the sheet before.
void CPolylineTool::follow(Point p) {
    if (!polylinePoints().empty()) polylinePoints()[0] = p;
}

void CPolylineTool::press(Point p) {
    follow(p);
    CCreateTool::press(p);
}

void CPolylineTool::pressOutside(Point p) {
    follow(p);
    CCreateTool::pressOutside(p);
}

void CPolylineTool::start(Point p) {
    if (polylinePoints().empty()) polylinePoints().push_back({0, 0});  // the floating point
    polylinePoints().push_back(p);
}

void CPolylineTool::move(Point s) {
    if (!drawsHere()) return;
    std::vector<Point>& points = polylinePoints();
    if (points.empty()) points.push_back(s);
    points[0] = s;  // the floating point follows the pointer, button up or down
    lastPoint() = s;
    canvas.requestRepaint();
}

// No figure without a click.
void CPolylineTool::cancel() {
    if (unfinished()) finish();
}

const char* CPolylineTool::unfinished() const { return polylinePoints().size() > 1 ? "折线" : nullptr; }

// The floating point stays with the pointer; the next click starts afresh.
void CPolylineTool::abandon() {
    if (polylinePoints().size() > 1) polylinePoints().resize(1);
    canvas.requestRepaint();
}

// The clicked points become the vertices; a single click makes a polyline of
// one vertex.
void CPolylineTool::finish() {
    const std::vector<Point>& points = polylinePoints();
    Figure* f = canvas.newFigure(Polyline);
    for (size_t i = 1; i < points.size(); ++i) {
        const Point w = canvas.view().screenToWorld(points[i]);
        canvas.document().drawing().appendPoint(f, canvas.document().drawing().makePoint(w.x, w.y));
    }
    add(f);
}

// The polyline so far from its first click, on to the pointer.
ToolPreview CPolylineTool::preview() const {
    const std::vector<Point>& e = polylinePoints();
    const Point last = lastPoint();
    if (e.empty()) return {};
    QRect box = QRect(last.x, last.y, 1, 1);
    for (Point p : e) box |= QRect(p.x, p.y, 1, 1);
    return previewIn(box, [e, last](CSurface& s) {
        if (e.size() > 1) {
            s.moveTo(e[1]);
            for (std::size_t i = 1; i < e.size(); ++i) s.lineTo(e[i]);
            s.lineTo(e[0]);
            s.lineTo(last);
        }
        s.moveTo(e[0]);
        s.lineTo(last);
    });
}
