// Dragging with the select tool: the whole selection, or one grabbed vertex
// with the rules that keep each kind of figure in shape; and the double click
// that inserts a vertex.
#include <algorithm>
#include <climits>
#include <cstdlib>

#include "canvas/ChildView.h"
#include "canvas/HitTest.h"
#include "model/Parallel.h"

namespace {

struct Delta {
    long long dx = 0;
    long long dy = 0;
};

// Cuts the delta so that the vertices from first on (at most limit of them)
// stay inside 0 .. width, 0 .. height: first against the low edges, then the high.
void clampDelta(Delta& d, const FigurePoint* first, int limit, int width, int height) {
    int n = 0;
    for (const FigurePoint* v = first; v && n < limit; v = v->next, ++n) {
        if (v->x + d.dx < 0) d.dx = -(long long)v->x;
        if (v->y + d.dy < 0) d.dy = -(long long)v->y;
    }
    n = 0;
    for (const FigurePoint* v = first; v && n < limit; v = v->next, ++n) {
        if (v->x + d.dx > width) d.dx = width - (long long)v->x;
        if (v->y + d.dy > height) d.dy = height - (long long)v->y;
    }
}

// What clampDelta makes of any delta for the same vertices: each axis
// brought up to its low end, then down to its high end.
struct Cut {
    long long lowX = LLONG_MIN, highX = LLONG_MAX;
    long long lowY = LLONG_MIN, highY = LLONG_MAX;

    static Cut of(const FigurePoint* first, int limit, int width, int height) {
        Cut c;
        int n = 0;
        for (const FigurePoint* v = first; v && n < limit; v = v->next, ++n) {
            c.lowX = std::max(c.lowX, -(long long)v->x);
            c.lowY = std::max(c.lowY, -(long long)v->y);
            c.highX = std::min(c.highX, width - (long long)v->x);
            c.highY = std::min(c.highY, height - (long long)v->y);
        }
        return c;
    }
    // This cut and then next, as one.
    Cut then(const Cut& next) const {
        return {std::max(lowX, next.lowX), std::min(std::max(highX, next.lowX), next.highX), std::max(lowY, next.lowY),
                std::min(std::max(highY, next.lowY), next.highY)};
    }
    Delta cut(Delta d) const { return {std::min(std::max(d.dx, lowX), highX), std::min(std::max(d.dy, lowY), highY)}; }
};

void shift(FigurePoint* first, int limit, Delta d) {
    int n = 0;
    for (FigurePoint* v = first; v && n < limit; v = v->next, ++n) {
        v->x = saturate(v->x + d.dx);
        v->y = saturate(v->y + d.dy);
    }
}

int indexOf(const Figure& f, const FigurePoint* v) {
    int i = 0;
    for (const FigurePoint* p = f.points; p; p = p->next, ++i)
        if (p == v) return i;
    return -1;
}

// Vertex 3 sets the opposite corner of an axis-parallel box whose vertex 1 stays.
void keepRectangle(Figure& f) {
    FigurePoint* v1 = f.vertex(0);
    FigurePoint* v2 = f.vertex(1);
    FigurePoint* v3 = f.vertex(2);
    FigurePoint* v4 = f.vertex(3);
    if (!v4) return;
    v2->x = v3->x;
    v4->y = v3->y;
    v4->x = v1->x;
    v2->y = v1->y;
}

// Vertex 1 of a bitmap carries its frame with it; the outline stays put. Near
// the edge the whole frame is held back, so that no corner leaves the sheet.
void carryBitmapFrame(Figure& f, int width, int height) {
    FigurePoint* v1 = f.vertex(0);
    FigurePoint* v4 = f.vertex(3);
    if (!v4) return;
    const long long a = (long long)v4->x - v1->x;
    const long long b = (long long)v1->next->y - v1->y;
    for (FigurePoint* v = v1->next; v && v != v4->next; v = v->next) {
        v->x = saturate(v->x - a);
        v->y = saturate(v->y - b);
    }
    Delta back;
    clampDelta(back, v1, 4, width, height);
    shift(v1, 4, back);
}

bool close(const FigurePoint* v, Point n) {
    return std::llabs((long long)v->x - n.x) < 5 && std::llabs((long long)v->y - n.y) < 5;
}

// Whether the vertex at index may be merged into its neighbour at index
// neighbour: no kind loses a vertex it needs. A line keeps 2, a triangle 3 and
// a quadrilateral 4; a bitmap keeps its 4 frame corners and merges only
// outline vertices into each other; a polyline may go down to one vertex.
bool mayMerge(const Figure& f, int index, int neighbour) {
    switch (f.type) {
    case Polyline: return true;
    case Line: return f.pointCount > 2;
    case Triangle: return f.pointCount > 3;
    case Quadrilateral: return f.pointCount > 4;
    case Bitmap: return index >= 4 && neighbour >= 4;
    default: return false;
    }
}

// A vertex dropped onto its neighbour (within 4 world units each way) is
// removed, and the drag goes on with the neighbour, which is returned; at most
// one merge per move. Without a merge v is returned.
FigurePoint* mergeIntoNeighbour(CDrawMap& drawing, Figure& f, FigurePoint* v, int index, Point n) {
    FigurePoint* survivor = nullptr;
    if (v->prev && close(v->prev, n) && mayMerge(f, index, index - 1)) survivor = v->prev;
    else if (v->next && close(v->next, n) && mayMerge(f, index, index + 1)) survivor = v->next;
    if (!survivor) return v;
    drawing.unlinkAndFreePoint(&f, v);
    return survivor;
}

int clampToRange(long long v, int high) { return (int)std::clamp(v, 0LL, (long long)high); }

void place(FigurePoint* v, Point n) {
    v->x = n.x;
    v->y = n.y;
}

// The radius of a point follows the horizontal pointer movement in pixels, but
// stays one pixel at least, so that the point is still drawn and can be picked.
void growRadius(FigurePoint* radius, int pixels) { radius->x = saturate(std::max(1LL, (long long)radius->x + pixels)); }

// Polylines, lines, triangles, quadrilaterals and bitmaps: the vertex goes to
// n, may merge into a neighbour, and then picture quadrilaterals and bitmap
// frames are kept in shape. Returns the vertex the drag goes on with.
FigurePoint* moveChainVertex(CDrawMap& drawing, Figure& f, FigurePoint* v, int index, Point n, int width, int height) {
    place(v, n);
    FigurePoint* grabbed = mergeIntoNeighbour(drawing, f, v, index, n);
    const int at = grabbed == v ? index : indexOf(f, grabbed);
    const bool pictureQuadrilateral = f.type == Quadrilateral && f.lineWidth == 0;
    if ((pictureQuadrilateral || f.type == Bitmap) && at == 2) keepRectangle(f);
    if (f.type == Bitmap && at == 0) carryBitmapFrame(f, width, height);
    return grabbed;
}

}  // namespace

void CChildView::dragStep(Point s) {
    if (pressPoint_.x == -1) return;
    if (grabbedVertex_) moveVertex(s);
    else moveSelection(s);
    host.requestRepaint();
}

// The delta cut at one figure's edge carries on to the selected figures after
// it, so that figures dragged together keep their places relative to the one
// that stopped. The selection is taken once, at the drag's first step: the
// steps after it move what that step records. Very many figures move in
// stretches side by side, each stretch starting from the delta the cuts of
// those before it leave.
void CChildView::moveSelection(Point s) {
    const Point from = view_.screenToWorld(pressPoint_);
    const Point to = view_.screenToWorld(s);
    if (!openDrag) beginDragStep("移动", selectedFigures());
    const int width = sheetWidth(), height = sheetHeight();
    auto limitOf = [](const Figure* f) { return f->type == PointFigure ? 1 : INT_MAX; };  // a point's radius stays
    const std::size_t parts = partsFor(dragged.size(), 8 * 1024);
    std::vector<Cut> cuts(parts);
    inQuickStretches(dragged.size(), parts, [&](std::size_t part, std::size_t begin, std::size_t end) {
        if (part + 1 == parts) return;  // no stretch starts after the last
        Cut cut;
        for (std::size_t i = begin; i < end; ++i)
            cut = cut.then(Cut::of(dragged[i]->points, limitOf(dragged[i]), width, height));
        cuts[part] = cut;
    });
    std::vector<Delta> starts{{(long long)to.x - from.x, (long long)to.y - from.y}};
    for (std::size_t part = 0; part + 1 < parts; ++part) starts.push_back(cuts[part].cut(starts.back()));
    inQuickStretches(dragged.size(), parts, [&](std::size_t part, std::size_t begin, std::size_t end) {
        Delta d = starts[part];
        for (std::size_t i = begin; i < end; ++i) {
            Figure* f = dragged[i];
            clampDelta(d, f->points, limitOf(f), width, height);
            shift(f->points, limitOf(f), d);
        }
    });
    drawing.figuresChanged(dragged);
    if (currentFigure_) pressPoint_ = s;
    else lastPoint_ = s;  // the rubber band's corner
}

void CChildView::moveVertex(Point s) {
    // the handle's own figure, which the handle press made current
    Figure& f = grabbedVertex_->owner ? *grabbedVertex_->owner : *currentFigure_;
    beginDragStep("移动顶点", {&f}, Drag::vertex);
    const Point from = view_.screenToWorld(pressPoint_);
    const Point to = view_.screenToWorld(s);
    const Point n{clampToRange((long long)grabbedVertex_->x + to.x - from.x, sheetWidth()),
                  clampToRange((long long)grabbedVertex_->y + to.y - from.y, sheetHeight())};
    const int index = indexOf(f, grabbedVertex_);
    switch (f.type) {
    case PointFigure:
        if (index == 0) place(grabbedVertex_, n);
        if (index == 1) growRadius(grabbedVertex_, s.x - pressPoint_.x);
        break;
    case Circle:
        if (index == 2) {
            place(grabbedVertex_, n);
            keepRectangle(f);
        }
        break;
    default: grabbedVertex_ = moveChainVertex(drawing, f, grabbedVertex_, index, n, sheetWidth(), sheetHeight());
    }
    drawing.figureChanged(&f);
    pressPoint_ = s;
}

// A double click near a segment of the current polyline, or of the current
// bitmap's outline, adds a vertex where the user clicked. The closing segment
// back to the first vertex is not offered.
bool CChildView::insertVertexAt(Point p) {
    Figure* f = currentFigure_;
    if (!f || (f->type != Polyline && f->type != Bitmap)) return false;
    FigurePoint* first = f->type == Polyline ? f->points : f->vertex(4);
    for (FigurePoint* a = first; a && a->next; a = a->next) {
        const Point sa = view_.worldToScreen({a->x, a->y});
        const Point sb = view_.worldToScreen({a->next->x, a->next->y});
        if (!hittest::segmentBandContains(sa, sb, p, hittest::kInsertBandHalfWidth)) continue;
        const Point w = view_.screenToWorld(p);
        editFigures(Edit::vertices, "插入顶点", {f},
                    [&] { drawing.insertPointAfter(f, a, drawing.makePoint(w.x, w.y)); });
        host.requestRepaint();
        return true;
    }
    return false;
}
