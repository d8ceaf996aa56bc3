// The arrow keys nudge the selected figures by one screen pixel's worth of world
// units and keep them on the sheet.
#include "canvas/ChildView.h"

namespace {

// The vertices a move concerns: the figure's first pointCount vertices, or only
// the first of a point figure, whose second vertex holds its size.
int movableVertexCount(const Figure& f) { return f.type == PointFigure ? 1 : f.pointCount; }

template <class Visit>
void forEachMovableVertex(Figure& f, Visit visit) {
    int left = movableVertexCount(f);
    for (FigurePoint* p = f.points; p && left > 0; p = p->next, --left) visit(*p);
}

// Towards 0 on one axis. False when a vertex already lies on or before 0: the
// key press stops there. The step narrows so the figure stops exactly at 0.
bool nudgeTowardsZero(Figure& f, int FigurePoint::*axis, int& step) {
    bool blocked = false;
    forEachMovableVertex(f, [&](FigurePoint& p) { blocked = blocked || p.*axis <= 0; });
    if (blocked) return false;
    forEachMovableVertex(f, [&](FigurePoint& p) {
        if (static_cast<long long>(p.*axis) - step < 0) step = p.*axis;
    });
    forEachMovableVertex(f, [&](FigurePoint& p) { p.*axis -= step; });
    return true;
}

// Towards the far edge on one axis: a figure before 0 is brought at least to 0,
// and none goes beyond the edge.
void nudgeTowardsEdge(Figure& f, int FigurePoint::*axis, int edge, int& step) {
    forEachMovableVertex(f, [&](FigurePoint& p) {
        if (static_cast<long long>(p.*axis) + step < 0) step = -(p.*axis);
    });
    forEachMovableVertex(f, [&](FigurePoint& p) {
        if (static_cast<long long>(p.*axis) + step > edge)
            step = static_cast<int>(static_cast<long long>(edge) - p.*axis);
    });
    forEachMovableVertex(f, [&](FigurePoint& p) { p.*axis += step; });
}

}  // namespace

void CChildView::onKeyDown(int virtualKey) {
    if (drawing.isEmpty() || tool != ToolKind::select || !currentFigure) return;
    if (virtualKey < vkLeft || virtualKey > vkDown) {
        host.requestRepaint();
        return;
    }

    const Point origin = view.screenToWorld({0, 0});
    const Point onePixel = view.screenToWorld({1, 1});
    // A step narrowed at one figure stays narrowed for the later ones.
    int stepX = onePixel.x - origin.x;
    int stepY = onePixel.y - origin.y;

    const std::vector<Figure*> selection = selectedFigures();
    editFigures(Edit::nudge, "微移", selection, [&] {
        for (Figure* f : selection) {
            bool goOn = true;
            switch (virtualKey) {
            case vkLeft: goOn = nudgeTowardsZero(*f, &FigurePoint::x, stepX); break;
            case vkUp: goOn = nudgeTowardsZero(*f, &FigurePoint::y, stepY); break;
            case vkRight: nudgeTowardsEdge(*f, &FigurePoint::x, canvasWidth, stepX); break;
            default: nudgeTowardsEdge(*f, &FigurePoint::y, canvasHeight, stepY); break;
            }
            // Figures before the blocked one have moved already; show them.
            if (!goOn) break;
        }
    });
    host.requestRepaint();
}
