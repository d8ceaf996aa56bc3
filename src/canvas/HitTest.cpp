#include "canvas/HitTest.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace hittest {
namespace {

Point screenOf(const FigurePoint& v, const ViewTransform& view) { return view.worldToScreen({v.x, v.y}); }

// Calls edge(a, b) for the consecutive screen points of up to limit vertices
// from first on, converting each vertex once, until edge answers true. A
// closed path adds the edge from the last back to the first; a path of one
// vertex is the degenerate edge from that vertex to itself, so that it can
// still be hit.
template <class Edge>
void forEachEdge(const FigurePoint* first, int limit, const ViewTransform& view, bool closed, Edge edge) {
    if (!first || limit < 1) return;
    const Point start = screenOf(*first, view);
    Point previous = start;
    int count = 1;
    for (const FigurePoint* v = first->next; v && count < limit; v = v->next, ++count) {
        const Point current = screenOf(*v, view);
        if (edge(previous, current)) return;
        previous = current;
    }
    if (closed || count == 1) edge(previous, start);
}

// The first segment whose band holds p answers: a long outline is not walked
// beyond it.
bool outlineBandContains(const FigurePoint* first, int limit, const ViewTransform& view, Point p) {
    bool hit = false;
    forEachEdge(first, limit, view, false, [&](Point a, Point b) {
        hit = segmentBandContains(a, b, p, kPickBandHalfWidth);
        return hit;
    });
    return hit;
}

bool onSegment(Point a, Point b, Point p) {
    const double cross =
        double(b.x - double(a.x)) * (p.y - double(a.y)) - double(b.y - double(a.y)) * (p.x - double(a.x));
    return cross == 0 && std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
           p.y <= std::max(a.y, b.y);
}

// Even-odd interior of the closed polygon, its boundary included.
bool interiorContains(const FigurePoint* first, int limit, const ViewTransform& view, Point p) {
    bool inside = false;
    bool onBoundary = false;
    forEachEdge(first, limit, view, true, [&](Point a, Point b) {
        if (onSegment(a, b, p)) {
            onBoundary = true;
            return true;
        }
        if ((a.y > p.y) != (b.y > p.y)) {
            const double crossingX = a.x + (double(p.y) - a.y) * (double(b.x) - a.x) / (double(b.y) - a.y);
            if (p.x < crossingX) inside = !inside;
        }
        return false;
    });
    return inside || onBoundary;
}

// Polylines and bitmap outlines: the band when unfilled, the interior when filled.
bool pathContains(const Figure& f, const FigurePoint* first, const ViewTransform& view, Point p) {
    if (f.fillColor == kNoFill) return outlineBandContains(first, INT_MAX, view, p);
    return interiorContains(first, INT_MAX, view, p);
}

bool discContains(const Figure& f, const ViewTransform& view, Point p) {
    if (!f.points) return false;
    const Point c = screenOf(*f.points, view);
    const double dx = double(p.x) - c.x;
    const double dy = double(p.y) - c.y;
    const double r = pointRadius(f);
    return dx * dx + dy * dy < r * r;
}

// Handles of kinds where the last of the tested handles under the press wins.
FigurePoint* lastHandleOf(const Figure& f, int count, const ViewTransform& view, Point p) {
    FigurePoint* winner = nullptr;
    int index = 0;
    for (FigurePoint* v = f.points; v && index < count; v = v->next, ++index)
        if (handleBoxContains(screenOf(*v, view), p)) winner = v;
    return winner;
}

FigurePoint* polylineHandle(const Figure& f, const ViewTransform& view, Point p) {
    for (FigurePoint* v = f.points; v; v = v->next)
        if (handleBoxContains(screenOf(*v, view), p)) return v;
    return nullptr;
}

FigurePoint* pointFigureHandle(const Figure& f, const ViewTransform& view, Point p) {
    FigurePoint* centre = f.points;
    if (!centre) return nullptr;
    const Point c = screenOf(*centre, view);
    FigurePoint* winner = handleBoxContains(c, p) ? centre : nullptr;
    if (FigurePoint* radius = centre->next) {
        const int r = pointRadius(f);
        if (handleBoxContains({c.x + r, c.y + r}, p)) winner = radius;
    }
    return winner;
}

// Bitmap: corner 1, corner 3, then the outline from vertex 5 on; the first wins.
FigurePoint* bitmapHandle(const Figure& f, const ViewTransform& view, Point p) {
    for (int corner : {0, 2})
        if (FigurePoint* v = f.vertex(corner); v && handleBoxContains(screenOf(*v, view), p)) return v;
    for (FigurePoint* v = f.vertex(4); v; v = v->next)
        if (handleBoxContains(screenOf(*v, view), p)) return v;
    return nullptr;
}

}  // namespace

bool handleBoxContains(Point v, Point p) {
    const long long dx = (long long)p.x - v.x;
    const long long dy = (long long)p.y - v.y;
    return dx >= -3 && dx < 3 && dy >= -3 && dy < 3;
}

int pointRadius(const Figure& f) {
    const FigurePoint* radius = f.points ? f.points->next : nullptr;
    return radius && radius->x > 1 ? radius->x : 1;
}

bool segmentBandContains(Point a, Point b, Point p, double halfWidth) {
    const double abx = double(b.x) - a.x, aby = double(b.y) - a.y;
    const double apx = double(p.x) - a.x, apy = double(p.y) - a.y;
    const double lengthSquared = abx * abx + aby * aby;
    double t = lengthSquared > 0 ? (apx * abx + apy * aby) / lengthSquared : 0;
    t = std::clamp(t, 0.0, 1.0);
    const double ex = apx - t * abx, ey = apy - t * aby;
    return ex * ex + ey * ey <= halfWidth * halfWidth;
}

FigurePoint* handleAt(const Figure& f, const ViewTransform& view, Point p) {
    if (!f.selected) return nullptr;
    switch (f.type) {
    case Polyline: return polylineHandle(f, view, p);
    case Line: return lastHandleOf(f, 2, view, p);
    case Triangle: return lastHandleOf(f, 3, view, p);
    case Quadrilateral:
    case Circle: return lastHandleOf(f, 4, view, p);
    case PointFigure: return pointFigureHandle(f, view, p);
    case Bitmap: return bitmapHandle(f, view, p);
    default: return nullptr;
    }
}

bool hitRegionContains(const Figure& f, const ViewTransform& view, Point p) {
    switch (f.type) {
    case Polyline: return pathContains(f, f.points, view, p);
    case Line: return outlineBandContains(f.points, 2, view, p);
    case Triangle: return interiorContains(f.points, 3, view, p);
    case Quadrilateral:
    case Circle: return interiorContains(f.points, 4, view, p);  // a circle: its whole box
    case PointFigure: return discContains(f, view, p);
    case Bitmap: return pathContains(f, f.vertex(4), view, p);
    default: return false;
    }
}

}  // namespace hittest
