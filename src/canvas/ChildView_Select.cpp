// The select tool: picking a handle or a figure at a press, and the rubber band.
#include <algorithm>

#include "canvas/ChildView.h"
#include "canvas/HitTest.h"

namespace {

// A handle-free pick: the topmost figure whose body contains p.
Figure* topmostHit(Figure* first, const ViewTransform& view, Point p) {
    Figure* candidate = nullptr;
    for (Figure* f = first; f; f = f->next)
        if (hittest::hitRegionContains(*f, view, p)) candidate = f;
    return candidate;
}

bool bandContains(Point from, Point to, Point s) {
    const int left = std::min(from.x, to.x), right = std::max(from.x, to.x);
    const int top = std::min(from.y, to.y), bottom = std::max(from.y, to.y);
    return left <= s.x && s.x < right && top <= s.y && s.y < bottom;
}

// Every vertex in the band; for a point figure only its centre counts.
bool whollyInside(const Figure& f, const ViewTransform& view, Point from, Point to) {
    for (const FigurePoint* v = f.points; v; v = v->next) {
        if (!bandContains(from, to, view.worldToScreen({v->x, v->y}))) return false;
        if (f.type == PointFigure) break;
    }
    return true;
}

}  // namespace

// A handle of a selected figure wins over every body, the earliest figure in
// the list first; otherwise the topmost body wins and joins the selection.
void CChildView::pickAt(Point p) {
    grabbedVertex = nullptr;
    for (Figure* f = drawing.firstFigure; f; f = f->next) {
        if (FigurePoint* handle = hittest::handleAt(*f, view, p)) {
            grabbedVertex = handle;
            currentFigure = f;
            return;  // the vertex drag shows itself at the first move
        }
    }
    if (Figure* hit = topmostHit(drawing.firstFigure, view, p)) {
        currentFigure = hit;
        hit->selected = 1;
    } else {
        currentFigure = nullptr;
        for (Figure* f = drawing.firstFigure; f; f = f->next) f->selected = 0;
    }
    host.requestRepaint();
}

void CChildView::selectInRubberBand(Point release) {
    if (currentFigure) return;  // the press hit a figure: this was a move, not a band
    for (Figure* f = drawing.firstFigure; f; f = f->next) {
        const bool inside = whollyInside(*f, view, pressPoint, release);
        f->selected = inside ? 1 : 0;
        if (inside) currentFigure = f;
    }
    host.requestRepaint();
}
