// What every tool does unless it says otherwise, and the one place that knows
// which class each tool is.
#include "canvas/tools/Tool.h"

#include "canvas/ChildView.h"
#include "canvas/tools/Tools.h"
#include "model/Texts.h"
#include "render/Surface.h"

// The window shows a press at once while drawing is on.
void CTool::press(Point) {
    if (canvas.drawingEnabled()) canvas.requestRepaint();
}

// Whatever the tool, a double click on the current figure's outline inserts a vertex.
void CTool::doubleClick(Point p) { canvas.insertVertexAt(p); }

void CTool::wheel(int delta, Point) { canvas.wheelScroll(delta); }

QString CTool::prompt(Point w) const {
    // The format must take exactly these three values in this order: world x, world y, zoom in
    // percent.
    return QString::asprintf(texts::kStatusFormat, w.x, w.y, canvas.view().zoomPercent);
}

ToolPreview CTool::previewIn(QRect box, std::function<void(CSurface&)> draw) {
    constexpr int kPenRoom = kPreviewPenWidth + 2;
    // A null box stays null; widening it would turn "nothing to paint" into a real rectangle.
    return {std::move(draw), box.isNull() ? box : box.adjusted(-kPenRoom, -kPenRoom, kPenRoom, kPenRoom)};
}

// Uniting two one-pixel boxes keeps both end pixels inside whichever way the drag went: (10,5) and
// (4,9) give x 4 to 10 and y 5 to 9, a box of 7 by 5. A press without a drag still gives one
// pixel, not an empty box.
QRect CTool::spanning(Point p, Point q) { return QRect(p.x, p.y, 1, 1) | QRect(q.x, q.y, 1, 1); }

void CTool::rubberBand(CSurface& s, Point p, Point q) {
    s.moveTo(p);
    s.lineTo(Point{p.x, q.y});
    s.lineTo(q);
    s.lineTo(Point{q.x, p.y});
    s.lineTo(p);
}

// The method is const, yet the reference leads into the canvas: assigning through it changes the
// gesture that the canvas and the next tool see.
Point& CTool::pressPoint() const { return canvas.pressPoint_; }
Point& CTool::lastPoint() const { return canvas.lastPoint_; }
std::vector<Point>& CTool::polylinePoints() const { return canvas.polylinePoints_; }
void CTool::dropGrabbedVertex() const { canvas.grabbedVertex_ = nullptr; }

// An x of -1 marks "no press"; y is not looked at, so pressOutside need only set x.
bool CTool::pressed() const { return pressPoint().x != -1; }

void CTool::resetGesture() {
    pressPoint() = {-1, 0};
    lastPoint() = {0, 0};
}

bool CTool::drawsHere() const { return canvas.drawingEnabled() && !canvas.pointerOutside(); }

bool toolNeedsDrawing(ToolKind kind) {
    // Select counts as needing drawing, and so does a new kind until it is listed here.
    return kind != ToolKind::pan && kind != ToolKind::zoomIn && kind != ToolKind::zoomOut && kind != ToolKind::measure;
}

std::unique_ptr<CTool> makeTool(ToolKind kind, CChildView& canvas) {
    switch (kind) {
    case ToolKind::polyline: return std::make_unique<CPolylineTool>(canvas);
    case ToolKind::line: return std::make_unique<CLineTool>(canvas);
    case ToolKind::triangle: return std::make_unique<CTriangleTool>(canvas);
    case ToolKind::quadrilateral: return std::make_unique<CQuadrilateralTool>(canvas);
    case ToolKind::circle: return std::make_unique<CCircleTool>(canvas);
    case ToolKind::point: return std::make_unique<CPointTool>(canvas);
    case ToolKind::bitmap: return std::make_unique<CBitmapTool>(canvas);
    case ToolKind::pan: return std::make_unique<CPanTool>(canvas);
    case ToolKind::zoomIn: return std::make_unique<CZoomInTool>(canvas);
    case ToolKind::zoomOut: return std::make_unique<CZoomOutTool>(canvas);
    case ToolKind::measure: return std::make_unique<CMeasureTool>(canvas);
    case ToolKind::select: break;
    }
    // Select lands here, as does a kind without a case, so the caller never gets a null tool.
    return std::make_unique<CSelectTool>(canvas);
}
