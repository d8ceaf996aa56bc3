// Construction, the current tool, pointer tracking, the pointer shape, the
// mouse events and painting. What each tool does lives in its class in tools/.
#include "canvas/ChildView.h"
#include "canvas/DrawingLoad.h"

#include <algorithm>

#include <QString>

#include "canvas/tools/Tool.h"
#include "model/Texts.h"
#include "render/Pictures.h"

CChildView::CChildView(EditorHost& editorHost)
    : document_(view_, editorHost), host(editorHost), tool_(makeTool(ToolKind::select, *this)) {
    document_.listen([this](const DocumentChange& change) { documentChanged(change); });
    const QString pictureFile = QString::fromUtf8(texts::kBackgroundPictureFile);
    const PictureRead read = readPictureFile(pictureFile);
    backgroundPicture_ = read.picture;
    // A picture too large to show is there: the status bar says why it is not
    // shown instead of a box that says it is missing.
    if (read.problem == PictureProblem::tooLarge) {
        host.setStatusText(pictureProblemText(read.problem, pictureFile));
    } else if (backgroundPicture_.isNull()) {
        // The picture is optional: its absence is news, not an error.
        host.showMessage(QString::fromUtf8(texts::kNoticeCaption), QString::fromUtf8(texts::kNoBackgroundPicture),
                         MessageIcon::information);
    }
}

// The document frees its figures and the steps that own some.
CChildView::~CChildView() {
    if (opening_) opening_->stop();  // the host waits for its worker, which then ends soon
    openDrag.reset();
    currentFigure_ = nullptr;
    grabbedVertex_ = nullptr;
}

// ---- tools ----

bool CChildView::toolCommandEnabled(ToolKind code) const { return !toolNeedsDrawing(code) || drawingEnabled_ == 1; }

void CChildView::chooseTool(ToolKind code) {
    if (!toolCommandEnabled(code)) return;
    setTool(code);
    tool_->begin();
}

void CChildView::setTool(ToolKind code) { tool_ = makeTool(code, *this); }

ToolKind CChildView::tool() const { return tool_->kind(); }

ToolPreview CChildView::toolPreview() const { return tool_->preview(); }

void CChildView::toggleDrawing() {
    drawingEnabled_ = drawingEnabled_ ? 0 : 1;
    endDragStep();
    pressPoint_.x = -1;
    host.requestRepaint();
}

// ---- pointer ----

Point CChildView::trackPointer(Point p) {
    Point w = view_.screenToWorld(p);
    pointerOutside_ = 0;
    const Point clamped{std::clamp(w.x, 0, sheetWidth()), std::clamp(w.y, 0, sheetHeight())};
    if (clamped != w) pointerOutside_ = 1;
    w = clamped;
    host.setStatusText(tool_->prompt(w));
    return view_.worldToScreen(w);
}

CursorShape CChildView::cursorShape() const {
    if (pointerOutside_) return CursorShape::forbidden;
    return tool_->cursor();
}

// ---- mouse events ----

void CChildView::onLeftButtonDown(Point p) {
    if (holdForOpen()) return;  // no press in progress: its release is ignored too
    endDragStep();
    pressPoint_ = p;
    lastPoint_ = p;
    if (pointerOutside_) tool_->pressOutside(p);
    else tool_->press(p);
}

// A release without a press in progress (the second release of a double click,
// or one after the drawing switch was flipped mid-drag) has no gesture to end:
// it neither makes a figure nor pans nor selects.
void CChildView::onLeftButtonUp(Point p) {
    if (!pointerOutside_) lastPoint_ = p;
    if (pressPoint_.x != -1) tool_->release(p);
    pressPoint_.x = -1;
    endDragStep();
}

void CChildView::onMouseMove(Point p) { tool_->move(trackPointer(p)); }

void CChildView::onLeftButtonDoubleClick(Point p) {
    if (holdForOpen()) return;
    tool_->doubleClick(p);
}

// ---- painting ----

SheetLook CChildView::sheetLook() const {
    SheetLook look;
    look.canvasWidth = sheetWidth();
    look.canvasHeight = sheetHeight();
    look.backgroundColor = backgroundColor_;
    look.showGrid = showGrid_ != 0;
    look.showBackgroundPicture = showBackgroundPicture_ != 0;
    look.backgroundPicture = &backgroundPicture_;
    look.title = document_.sheet().title;
    return look;
}
