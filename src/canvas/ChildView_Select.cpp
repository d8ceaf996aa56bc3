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

// The figures whose positions all lie in the band become the selection, the
// topmost of them the current figure.
void CChildView::selectInRubberBand(Point release) {
    if (currentFigure_) return;  // the press hit a figure: this was a move, not a band
    const PixelRect band{std::min(pressPoint_.x, release.x), std::min(pressPoint_.y, release.y),
                         std::max(pressPoint_.x, release.x), std::max(pressPoint_.y, release.y)};
    const std::vector<Figure*> inside = drawing.figuresInside(band);
    drawing.selectOnly(inside);
    if (!inside.empty()) currentFigure_ = inside.back();
    host.requestRepaint();
}
