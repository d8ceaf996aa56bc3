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
    copy->takeLookOf(*source);
    copy->selected = 1;
    drawing.setSelected(source, 0);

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
    addFigureStep(copy, "粘贴");

    currentFigure = copy;
    host.requestRepaint();
}

// The deleted figure stays with its step, so that an undo can bring it back.
void CChildView::deleteCurrentFigure() {
    copiedFigure = nullptr;
    if (!currentFigure) return;
    Figure* f = currentFigure;
    forgetReferencesTo(f);
    relinkStep(f, Relink::outside, "删除");
    host.requestRepaint();
}

void CChildView::sendToBottom() {
    if (!currentFigure || currentFigure == drawing.firstFigure) return;
    relinkStep(currentFigure, Relink::bottom, "置底");
    host.requestRepaint();
}

void CChildView::bringToTop() {
    if (!currentFigure || currentFigure == drawing.lastFigure) return;
    relinkStep(currentFigure, Relink::top, "置顶");
    host.requestRepaint();
}

void CChildView::alignFirstPointsTop() {
    if (!currentFigure || !currentFigure->points) return;
    const int a = currentFigure->points->y;
    const std::vector<Figure*> selection = selectedFigures();
    editFigures(Edit::vertices, "第一点顶对齐", selection, [&] {
        for (Figure* f : selection) alignFirstVertex(*f, &FigurePoint::y, a);
    });
    host.requestRepaint();
}

void CChildView::alignFirstPointsLeft() {
    if (!currentFigure || !currentFigure->points) return;
    const int a = currentFigure->points->x;
    const std::vector<Figure*> selection = selectedFigures();
    editFigures(Edit::vertices, "第一点左对齐", selection, [&] {
        for (Figure* f : selection) alignFirstVertex(*f, &FigurePoint::x, a);
    });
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
    std::vector<Figure*> quadrilaterals = selectedFigures();
    std::erase_if(quadrilaterals, [](const Figure* f) { return f->type != Quadrilateral; });
    editFigures(Edit::vertices, "四边形大小相同", quadrilaterals, [&] {
        for (Figure* f : quadrilaterals) {
            FigurePoint* q1 = f->vertex(0);
            for (int i = 0; i < 3; ++i) {
                FigurePoint* qi = f->vertex(i + 1);
                if (!q1 || !qi) break;
                qi->x = q1->x + offsets[i].x;
                qi->y = q1->y + offsets[i].y;
            }
        }
    });
    host.requestRepaint();
}
