// Construction, tools, pointer tracking, the pointer shape, the mouse events
// and painting. What each tool does lives in its concern's file.
#include "canvas/ChildView.h"

#include <algorithm>

#include <QString>

#include "model/Texts.h"
#include "render/Pictures.h"

namespace {

// Tools whose figure is made when the button comes up.
bool makesFigureAtRelease(ToolKind code) {
    return code == ToolKind::line || code == ToolKind::quadrilateral || code == ToolKind::circle ||
           code == ToolKind::point;
}

}  // namespace

CChildView::CChildView(EditorHost& editorHost) : host(editorHost) {
    title = texts::kDefaultTitle;
    filePath.clear();
    const QString pictureFile = QString::fromUtf8(texts::kBackgroundPictureFile);
    const PictureRead read = readPictureFile(pictureFile);
    backgroundPicture = read.picture;
    // A picture too large to show is there: the status bar says why it is not
    // shown instead of a box that says it is missing.
    if (read.problem == PictureProblem::tooLarge) {
        host.setStatusText(pictureProblemText(read.problem, pictureFile));
    } else if (backgroundPicture.isNull()) {
        // The picture is optional: its absence is news, not an error.
        host.showMessage(QString::fromUtf8(texts::kNoticeCaption),
                         QString::fromUtf8(texts::kNoBackgroundPicture), MessageIcon::information);
    }
}

CChildView::~CChildView() {
    clearHistory();
    currentFigure = nullptr;
    copiedFigure = nullptr;
    grabbedVertex = nullptr;
    drawing.clearFigures();
}

// ---- tools ----

bool CChildView::toolCommandEnabled(ToolKind code) const {
    switch (code) {
    case ToolKind::pan:
    case ToolKind::zoomIn:
    case ToolKind::zoomOut:
    case ToolKind::measure: return true;
    default: return (code == ToolKind::select || isDrawingTool(code)) && drawingEnabled == 1;
    }
}

void CChildView::chooseTool(ToolKind code) {
    if (!toolCommandEnabled(code)) return;
    tool = code;
    if (isDrawingTool(code) || code == ToolKind::measure) {
        pressPoint = {-1, 0};
        lastPoint = {0, 0};
    }
    if (code == ToolKind::polyline) {
        polylinePoints.clear();
        polylinePoints.push_back({0, 0});  // the floating point that follows the pointer
    }
    if (code == ToolKind::zoomIn || code == ToolKind::zoomOut) host.requestRepaint();
}

void CChildView::toggleDrawing() {
    drawingEnabled = drawingEnabled ? 0 : 1;
    endDragStep();
    pressPoint.x = -1;
    host.requestRepaint();
}

// ---- pointer ----

Point CChildView::trackPointer(Point p) {
    Point w = view.screenToWorld(p);
    pointerOutside = 0;
    const Point clamped{std::clamp(w.x, 0, canvasWidth), std::clamp(w.y, 0, canvasHeight)};
    if (clamped != w) pointerOutside = 1;
    w = clamped;
    host.setStatusText(QString::asprintf(texts::kStatusFormat, w.x, w.y, view.zoomPercent));
    return view.worldToScreen(w);
}

CursorShape CChildView::cursorShape() const {
    if (pointerOutside) return CursorShape::forbidden;
    switch (tool) {
    case ToolKind::polyline: return CursorShape::pencil;
    case ToolKind::line: return CursorShape::linePencil;
    case ToolKind::triangle: return CursorShape::trianglePencil;
    case ToolKind::quadrilateral: return CursorShape::rectanglePencil;
    case ToolKind::circle: return CursorShape::circlePencil;
    case ToolKind::point: return CursorShape::pin;
    case ToolKind::pan: return CursorShape::hand;
    case ToolKind::zoomIn: return CursorShape::zoomIn;
    case ToolKind::zoomOut: return CursorShape::zoomOut;
    case ToolKind::measure: return CursorShape::ruler;
    default: return CursorShape::arrow;  // select, bitmap
    }
}

// ---- mouse events ----

void CChildView::onLeftButtonDown(Point p) {
    endDragStep();
    pressPoint = p;
    lastPoint = p;
    // The polyline's floating point starts here, even when the pointer never
    // crossed the sheet before.
    if (tool == ToolKind::polyline && !polylinePoints.empty()) polylinePoints[0] = p;
    if (pointerOutside) {
        // No pick happens out here; a drag that comes back onto the sheet must
        // not move a vertex grabbed by an earlier press.
        if (tool == ToolKind::select) grabbedVertex = nullptr;
        // The pointer shows "not allowed": no gesture starts, so the release
        // makes no figure that nothing could select again.
        if (isDrawingTool(tool)) pressPoint.x = -1;
        return;
    }
    if (tool == ToolKind::zoomIn) zoomInAt(p);
    if (tool == ToolKind::zoomOut) zoomOutAt(p);
    if (!drawingEnabled) return;
    if (tool == ToolKind::select) {
        pickAt(p);  // repaints itself, except when a handle was grabbed
        return;
    }
    if (isDrawingTool(tool)) createPress(p);
    host.requestRepaint();
}

// A release without a press in progress (the second release of a double click,
// or one after the drawing switch was flipped mid-drag) has no gesture to end:
// it neither makes a figure nor pans nor selects.
void CChildView::onLeftButtonUp(Point p) {
    if (!pointerOutside) lastPoint = p;
    if (pressPoint.x != -1) {
        if (tool == ToolKind::pan) panRelease();
        if (drawingEnabled) {
            if (tool == ToolKind::select) selectInRubberBand(p);
            else if (makesFigureAtRelease(tool)) createRelease();
        }
    }
    pressPoint.x = -1;
    endDragStep();
}

void CChildView::onMouseMove(Point p) {
    const Point s = trackPointer(p);
    if (tool == ToolKind::measure && pressPoint.x != -1) {
        lastPoint = s;
        host.requestRepaint();
    }
    if (!drawingEnabled || pointerOutside) return;
    if (tool == ToolKind::select) dragStep(s);
    else if (isDrawingTool(tool)) createDrag(s);
}

void CChildView::onLeftButtonDoubleClick(Point p) { insertVertexAt(p); }

// ---- painting ----

SheetLook CChildView::sheetLook() const {
    SheetLook look;
    look.canvasWidth = canvasWidth;
    look.canvasHeight = canvasHeight;
    look.backgroundColor = backgroundColor;
    look.showGrid = showGrid != 0;
    look.showBackgroundPicture = showBackgroundPicture != 0;
    look.backgroundPicture = &backgroundPicture;
    look.title = title;
    return look;
}
