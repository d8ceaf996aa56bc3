// What the drawing tools share: a fresh gesture when chosen, no gesture from a
// press off the sheet, and how a new figure joins the drawing.
#include "canvas/ChildView.h"
#include "canvas/tools/Tools.h"

void CCreateTool::begin() { resetGesture(); }

void CCreateTool::press(Point p) {
    if (canvas.drawingEnabled()) start(p);
    CTool::press(p);
}

// The pointer shows "not allowed": no gesture starts, so the release makes no
// figure that nothing could select again.
void CCreateTool::pressOutside(Point) { pressPoint().x = -1; }

void CCreateTool::add(int type, std::initializer_list<Point> vertices) {
    Figure* f = canvas.newFigure(type);
    for (Point v : vertices)
        canvas.document().drawing().appendPoint(f, canvas.document().drawing().makePoint(v.x, v.y));
    add(f);
}

void CCreateTool::add(Figure* f) { canvas.addNewFigure(f); }

void CDragShapeTool::move(Point s) {
    if (!drawsHere() || !pressed()) return;
    lastPoint() = s;
    canvas.requestRepaint();
}

void CDragShapeTool::release(Point) {
    if (canvas.drawingEnabled()) make();
}

ToolPreview CDragShapeTool::preview() const {
    if (!pressed()) return {};
    return dragPreview(pressPoint(), lastPoint());
}
