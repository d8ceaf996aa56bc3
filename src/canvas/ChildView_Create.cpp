// What every figure the drawing tools make starts with, and the step that
// adds it to the drawing.
#include "canvas/ChildView.h"
#include "model/Texts.h"

Figure* CChildView::newFigure(int type) {
    Figure* f = drawing.makeFigure();
    f->type = type;
    f->name = type == Bitmap ? texts::kDemoPictureName : texts::kUnnamed;
    f->lineColor = currentLineColor_;
    f->fillColor = currentFillColor_;
    f->textColor = currentTextColor_;
    f->lineWidth = currentLineWidth_;
    f->textSize = type == Line ? 0 : currentTextSize_;  // a line's text size is its arrow head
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
    currentFigure_ = f;
    host.requestRepaint();
}
