// Copy, paste, delete, stacking order and alignment.
#include "canvas/ChildView.h"

namespace {

// Moves a figure along one axis so that its first vertex takes the given value.
// A point figure keeps its second vertex: it holds the size, not a position.
void alignFirstVertex(Figure& f, int FigurePoint::*axis, int target) {
    FigurePoint* first = f.points;
    if (!first) return;
    const int d = first->*axis - target;
    first->*axis = target;
    if (f.type == PointFigure) return;
    for (FigurePoint* p = first->next; p; p = p->next) p->*axis -= d;
}

}  // namespace

void CChildView::copyCurrentFigure() {
    if (currentFigure) copiedFigure = currentFigure;
}

void CChildView::pasteCopiedFigure() {
    if (!copiedFigure) return;
    Figure* source = copiedFigure;
    Figure* copy = drawing.makeFigure();
    copy->type = source->type;
    copy->name = source->name;
    copy->lineColor = source->lineColor;
    copy->fillColor = source->fillColor;
    copy->textColor = source->textColor;
    copy->lineWidth = source->lineWidth;
    copy->textSize = source->textSize;
    copy->selected = 1;
    source->selected = 0;
    drawing.appendFigure(copy);

    // Ten screen pixels at the view scale, in world units.
    const int pasteOffset = 1000 / view.zoomPercent;
    bool first = true;
    for (FigurePoint* p = source->points; p; p = p->next) {
        const bool keep = !first && copy->type == PointFigure;  // the point's size
        const int d = keep ? 0 : pasteOffset;
        drawing.appendPoint(copy, drawing.makePoint(p->x + d, p->y + d));
        if (keep) break;
        first = false;
    }
    copy->pointCount = source->pointCount;

    currentFigure = copy;
    modified = 1;
    host.requestRepaint();
}

void CChildView::discardFigure(Figure* f) {
    if (currentFigure == f) currentFigure = nullptr;
    if (copiedFigure == f) copiedFigure = nullptr;
    if (grabbedVertex && grabbedVertex->owner == f) grabbedVertex = nullptr;
    drawing.unlinkFigure(f);
    drawing.freeFigure(f);
}

void CChildView::deleteCurrentFigure() {
    copiedFigure = nullptr;
    if (!currentFigure) return;
    discardFigure(currentFigure);
    modified = 1;
    host.requestRepaint();
}

void CChildView::sendToBottom() {
    if (!currentFigure || currentFigure == drawing.firstFigure) return;
    drawing.moveToBottom(currentFigure);
    modified = 1;
    host.requestRepaint();
}

void CChildView::bringToTop() {
    if (!currentFigure || currentFigure == drawing.lastFigure) return;
    drawing.moveToTop(currentFigure);
    modified = 1;
    host.requestRepaint();
}

void CChildView::alignFirstPointsTop() {
    if (!currentFigure || !currentFigure->points) return;
    const int a = currentFigure->points->y;
    for (Figure* f = drawing.firstFigure; f; f = f->next)
        if (f->selected == 1) alignFirstVertex(*f, &FigurePoint::y, a);
    modified = 1;
    host.requestRepaint();
}

void CChildView::alignFirstPointsLeft() {
    if (!currentFigure || !currentFigure->points) return;
    const int a = currentFigure->points->x;
    for (Figure* f = drawing.firstFigure; f; f = f->next)
        if (f->selected == 1) alignFirstVertex(*f, &FigurePoint::x, a);
    modified = 1;
    host.requestRepaint();
}

void CChildView::makeQuadrilateralsSameSize() {
    if (!currentFigure || currentFigure->type != Quadrilateral) return;
    const FigurePoint* p1 = currentFigure->vertex(0);
    Point offsets[3];
    for (int i = 0; i < 3; ++i) {
        const FigurePoint* pi = currentFigure->vertex(i + 1);
        if (!p1 || !pi) return;  // a damaged quadrilateral has no shape to copy
        offsets[i] = {pi->x - p1->x, pi->y - p1->y};
    }
    for (Figure* f = drawing.firstFigure; f; f = f->next) {
        if (f->selected != 1 || f->type != Quadrilateral) continue;
        FigurePoint* q1 = f->vertex(0);
        for (int i = 0; i < 3; ++i) {
            FigurePoint* qi = f->vertex(i + 1);
            if (!q1 || !qi) break;
            qi->x = q1->x + offsets[i].x;
            qi->y = q1->y + offsets[i].y;
        }
    }
    modified = 1;
    host.requestRepaint();
}
