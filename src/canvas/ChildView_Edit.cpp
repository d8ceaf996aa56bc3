// Copy, paste, delete, stacking order and alignment.
#include "canvas/ChildView.h"
#include "render/FiguresPicture.h"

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

// A copy of source made in drawing, not linked, moved by offset on both axes.
// A point figure keeps its second vertex: it holds the size, not a position.
Figure* duplicateFigure(CDrawMap& drawing, const Figure& source, int offset = 0) {
    Figure* copy = drawing.makeFigure();
    copy->takeLookOf(source);
    bool first = true;
    for (const FigurePoint* p = source.points; p; p = p->next) {
        const bool keep = !first && copy->type == PointFigure;  // the point's size
        const int d = keep ? 0 : offset;
        drawing.appendPoint(copy, drawing.makePoint(p->x + d, p->y + d));
        if (keep) break;
        first = false;
    }
    copy->pointCount = source.pointCount;
    return copy;
}

}  // namespace

std::vector<Figure*> CChildView::figuresToCopy() const {
    if (!currentFigure_) return {};
    if (currentFigure_->selected != 1) return {currentFigure_};
    return selectedFigures();
}

void CChildView::copyCurrentFigure() {
    const std::vector<Figure*> figures = figuresToCopy();
    if (!figures.empty()) copyFigures(figures);
}

// The copy is the figures' .map text, the clipboard's own format, so that a
// copy made here and one from another window paste alike.
void CChildView::copyFigures(const std::vector<Figure*>& figures) {
    ViewTransform copyView = view_;
    CDrawMap copied{copyView};
    for (const Figure* f : figures) copied.appendFigure(duplicateFigure(copied, *f));
    copiedFigures_ = copied.toMapText();
    // A renderer of its own: the window's keeps what it painted of the drawing.
    CFigureRenderer pictureRenderer;
    FiguresPictures pictures = renderFiguresPictures(sheetLook(), copied, pictureRenderer);
    host.offerToClipboard({copiedFigures_, std::move(pictures.picture), std::move(pictures.svg)});
}

void CChildView::cutCurrentFigure() {
    const std::vector<Figure*> figures = figuresToCopy();
    if (figures.empty()) return;
    copyFigures(figures);
    groupSteps("剪切", currentFigure_, [&] {
        for (Figure* f : figures) {
            forgetReferencesTo(f);
            relinkStep(f, Relink::outside, "剪切");
        }
    });
    host.requestRepaint();
}

bool CChildView::hasCopiedFigure() const { return !copiedFigures_.empty() || host.clipboardHoldsFigures(); }

// What another window copied is on the system clipboard, and so is a copy made
// here while the clipboard keeps it; the copy kept here serves when the
// clipboard holds nothing of ours.
void CChildView::pasteCopiedFigure() {
    std::string text = host.figuresOnClipboard();
    if (text.empty()) text = copiedFigures_;
    ViewTransform sourceView;
    CDrawMap source{sourceView};
    if (text.empty() || !source.readMapText(text) || source.isEmpty()) return;

    // The pasted figures alone are selected, so that the arrow keys move them.
    drawing.clearSelection();
    // Ten screen pixels at the view scale, in world units.
    const int pasteOffset = 1000 / view_.zoomPercent;
    groupSteps("粘贴", nullptr, [&] {
        for (const Figure* from = source.firstFigure; from; from = from->next) {
            Figure* copy = duplicateFigure(drawing, *from, pasteOffset);
            copy->selected = 1;
            addFigureStep(copy, "粘贴");
            currentFigure_ = copy;
        }
    });
    host.requestRepaint();
}

// The deleted figure stays with its step, so that an undo can bring it back.
void CChildView::deleteCurrentFigure() {
    if (currentFigure_) removeCurrentFigure("删除");
}

void CChildView::removeCurrentFigure(const char* stepName) {
    Figure* f = currentFigure_;
    forgetReferencesTo(f);
    relinkStep(f, Relink::outside, stepName);
    host.requestRepaint();
}

void CChildView::sendToBottom() {
    if (!currentFigure_ || currentFigure_ == drawing.firstFigure) return;
    relinkStep(currentFigure_, Relink::bottom, "置底");
    host.requestRepaint();
}

void CChildView::bringToTop() {
    if (!currentFigure_ || currentFigure_ == drawing.lastFigure) return;
    relinkStep(currentFigure_, Relink::top, "置顶");
    host.requestRepaint();
}

void CChildView::alignFirstPointsTop() {
    if (!currentFigure_ || !currentFigure_->points) return;
    const int a = currentFigure_->points->y;
    const std::vector<Figure*> selection = selectedFigures();
    editFigures(Edit::vertices, "第一点顶对齐", selection, [&] {
        for (Figure* f : selection) alignFirstVertex(*f, &FigurePoint::y, a);
    });
    host.requestRepaint();
}

void CChildView::alignFirstPointsLeft() {
    if (!currentFigure_ || !currentFigure_->points) return;
    const int a = currentFigure_->points->x;
    const std::vector<Figure*> selection = selectedFigures();
    editFigures(Edit::vertices, "第一点左对齐", selection, [&] {
        for (Figure* f : selection) alignFirstVertex(*f, &FigurePoint::x, a);
    });
    host.requestRepaint();
}

void CChildView::makeQuadrilateralsSameSize() {
    if (!currentFigure_ || currentFigure_->type != Quadrilateral) return;
    const FigurePoint* p1 = currentFigure_->vertex(0);
    Point offsets[3];
    for (int i = 0; i < 3; ++i) {
        const FigurePoint* pi = currentFigure_->vertex(i + 1);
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
