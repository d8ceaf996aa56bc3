// The select tool: picking a handle or a figure at a press, and the rubber band.
#include <algorithm>
#include <vector>

#include "canvas/ChildView.h"
#include "canvas/HitTest.h"

namespace {

// A handle-free pick: the topmost figure whose body contains p.
Figure* topmostHit(const std::vector<Figure*>& near, const ViewTransform& view, Point p) {
    for (auto f = near.rbegin(); f != near.rend(); ++f)
        if (hittest::hitRegionContains(**f, view, p)) return *f;
    return nullptr;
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
    grabbedVertex_ = nullptr;
    // Only figures whose handles or body come near the pixel can be hit, bottom first.
    const std::vector<Figure*> near = drawing.figuresPickableAt(p);
    for (Figure* f : near) {
        if (FigurePoint* handle = hittest::handleAt(*f, view_, p)) {
            grabbedVertex_ = handle;
            currentFigure_ = f;
            return;  // the vertex drag shows itself at the first move
        }
    }
    if (Figure* hit = topmostHit(near, view_, p)) {
        currentFigure_ = hit;
        drawing.setSelected(hit, 1);
    } else {
        currentFigure_ = nullptr;
        drawing.clearSelection();
    }
    host.requestRepaint();
}

// Only figures that reach into the band can lie wholly inside it.
void CChildView::selectInRubberBand(Point release) {
    if (currentFigure_) return;  // the press hit a figure: this was a move, not a band
    const PixelRect band{std::min(pressPoint_.x, release.x), std::min(pressPoint_.y, release.y),
                         std::max(pressPoint_.x, release.x), std::max(pressPoint_.y, release.y)};
    std::vector<Figure*> inside;
    for (Figure* f : drawing.figuresMeeting(band))
        if (whollyInside(*f, view_, pressPoint_, release)) inside.push_back(f);
    drawing.selectOnly(inside);
    if (!inside.empty()) currentFigure_ = inside.back();
    host.requestRepaint();
}
