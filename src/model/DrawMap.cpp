#include "model/DrawMap.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <new>
#include <vector>

#include "model/Parallel.h"
#include "model/Pool.h"

// Figures and vertices come from pools: a drawing of a hundred thousand figures
// holds about half a million vertices, and one heap block each would cost more
// in bookkeeping than the vertices themselves.
class CFigureAllocator {
public:
    CObjectPool<Figure> figures;
    CObjectPool<FigurePoint> points;
};

CDrawMap::CDrawMap(ViewTransform& view) : view_(view), allocator_(std::make_unique<CFigureAllocator>()) {
    formatVersion = 1;
}

CDrawMap::~CDrawMap() {
    // The owner normally empties the list first; whatever is left goes with the pools.
    clearFigures();
}

Figure* CDrawMap::makeFigure() { return allocator_->figures.make(); }

void CDrawMap::expectToMake(std::size_t figures, std::size_t points) {
    static_assert(kNotKnown == CObjectPool<Figure>::kNotKnown && kNotKnown == CObjectPool<FigurePoint>::kNotKnown);
    allocator_->figures.expect(figures);
    allocator_->points.expect(points);
}

FigurePoint* CDrawMap::makePoint(int x, int y) {
    FigurePoint* p = allocator_->points.make();
    p->x = x;
    p->y = y;
    return p;
}

void CDrawMap::freePoint(FigurePoint* point) {
    if (!point) return;
    if (tail_.point == point) tail_ = {};
    allocator_->points.release(point);
}

void CDrawMap::appendFigure(Figure* f) {
    f->next = nullptr;
    f->prev = lastFigure;
    if (lastFigure) lastFigure->next = f;
    if (!firstFigure) firstFigure = f;
    lastFigure = f;
    index_.linkedAtTop(f, f->prev);
    if (f->selected) joinSelection(f);
}

void CDrawMap::unlinkFigure(Figure* f) {
    index_.unlinked(f);
    leaveSelection(f);
    if (Figure* p = f->prev) {
        p->next = f->next;
        if (f->next) f->next->prev = p;
        else lastFigure = p;
    } else {
        firstFigure = f->next;
        if (firstFigure) firstFigure->prev = nullptr;
        else lastFigure = nullptr;
    }
    f->next = nullptr;
    f->prev = nullptr;
}

void CDrawMap::freeFigure(Figure* f) {
    if (!f) return;
    // Walk the chain itself rather than pointCount steps: a chain that has lost
    // count of itself is still freed whole.
    if (tail_.figure == f) tail_ = {};
    leaveSelection(f);
    FigurePoint* p = f->points;
    while (p) {
        FigurePoint* next = p->next;
        allocator_->points.release(p);
        p = next;
    }
    allocator_->figures.release(f);
}

// Joins the neighbours of f to each other; the list ends are the caller's business.
static void joinNeighbours(Figure* f) {
    if (f->prev) f->prev->next = f->next;
    if (f->next) f->next->prev = f->prev;
}

void CDrawMap::moveToBottom(Figure* f) {
    if (f == firstFigure) return;
    if (f == lastFigure) lastFigure = f->prev;
    joinNeighbours(f);
    f->next = firstFigure;
    firstFigure->prev = f;
    f->prev = nullptr;
    firstFigure = f;
    index_.linkedAtBottom(f, f->next);
}

void CDrawMap::moveToTop(Figure* f) {
    if (f == lastFigure) return;
    if (f == firstFigure) firstFigure = f->next;
    joinNeighbours(f);
    f->next = nullptr;
    f->prev = lastFigure;
    lastFigure->next = f;
    lastFigure = f;
    index_.linkedAtTop(f, f->prev);
}

void CDrawMap::linkFigureAfter(Figure* below, Figure* f) {
    Figure* above = below ? below->next : firstFigure;
    f->prev = below;
    f->next = above;
    if (below) below->next = f;
    else firstFigure = f;
    if (above) above->prev = f;
    else lastFigure = f;
    index_.linkedBetween(f, below, above);
    if (f->selected) joinSelection(f);
}

void CDrawMap::exchangeContents(CDrawMap& other) {
    using std::swap;
    swap(firstFigure, other.firstFigure);
    swap(lastFigure, other.lastFigure);
    swap(allocator_, other.allocator_);
    swap(canvasWidth, other.canvasWidth);
    swap(canvasHeight, other.canvasHeight);
    swap(title, other.title);
    swap(dataSetName, other.dataSetName);
    swap(loadReport_, other.loadReport_);
    swap(tail_, other.tail_);
    swap(selection_, other.selection_);
    index_.exchangeWith(other.index_);
}

void CDrawMap::clearFigures() {
    index_.rebuildLater();
    selection_.clear();
    while (Figure* f = firstFigure) {
        firstFigure = f->next;
        freeFigure(f);
    }
    lastFigure = nullptr;
}

void CDrawMap::joinSelection(Figure* f) {
    if (inSelection(f)) return;
    f->selectionSlot = std::uint32_t(selection_.size());
    selection_.push_back(f);
}

// The last figure of the list takes the place f leaves.
void CDrawMap::leaveSelection(Figure* f) {
    if (!inSelection(f)) return;
    Figure* last = selection_.back();
    selection_[f->selectionSlot] = last;
    last->selectionSlot = f->selectionSlot;
    selection_.pop_back();
}

namespace {

// A pass over this many selected figures goes in parts side by side. Each
// figure lies apart in memory: it is asked for this many figures ahead, so
// that the pass does not wait for one after another.
std::size_t selectionParts(std::size_t figures) { return partsFor(figures, 8 * 1024); }
constexpr std::size_t kAhead = 32;

}  // namespace

// The flags are cleared in the index's pass over the figures.
void CDrawMap::clearSelection() {
    index_.remarked(selection_, [&](std::size_t i) { selection_[i]->selected = 0; });
    selection_.clear();
}

// The figures that stay selected are marked for the while, so that neither
// the old selection nor the new one needs looking up in the other. The index
// hears of the figures that leave or join it all at once, and their flags and
// places in the selection are set in its pass over them. Very many figures
// are marked and taken in parts side by side; a figure listed twice may be
// met in two parts at once, so its flag is set as one step that tells what
// it held, and the part that finds it unselected alone lets it join.
void CDrawMap::selectOnly(const std::vector<Figure*>& figures) {
    constexpr int kStays = 2;
    auto flag = [](Figure* f) { return std::atomic_ref<int>(f->selected); };
    const std::size_t parts = selectionParts(figures.size());
    if (!selection_.empty())  // none stays of none
        inQuickStretches(figures.size(), parts, [&](std::size_t, std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i) {
                if (i + kAhead < end) __builtin_prefetch(figures[i + kAhead], 1);
                if (flag(figures[i]).load(std::memory_order_relaxed))
                    flag(figures[i]).store(kStays, std::memory_order_relaxed);
            }
        });
    std::vector<Figure*> remarked;
    std::size_t kept = 0;
    for (Figure* f : selection_) {
        if (f->selected == kStays) {
            f->selectionSlot = std::uint32_t(kept);
            selection_[kept++] = f;
        } else {
            remarked.push_back(f);  // leaves
        }
    }
    selection_.resize(kept);
    const std::size_t left = remarked.size();
    std::vector<std::vector<Figure*>> joining(parts);
    inQuickStretches(figures.size(), parts, [&](std::size_t part, std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {  // stays, listed twice, or joins
            if (i + kAhead < end) __builtin_prefetch(figures[i + kAhead], 1);
            if (flag(figures[i]).exchange(1, std::memory_order_relaxed) == 0) joining[part].push_back(figures[i]);
        }
    });
    for (const std::vector<Figure*>& join : joining) {
        selection_.insert(selection_.end(), join.begin(), join.end());
        remarked.insert(remarked.end(), join.begin(), join.end());
    }
    index_.remarked(remarked, [&](std::size_t i) {
        if (i < left) remarked[i]->selected = 0;
        else remarked[i]->selectionSlot = std::uint32_t(kept + i - left);
    });
}

// Very many are found in a walk of the list by their own mark, which looks
// up neither their places in the index nor those of the others.
std::vector<Figure*> CDrawMap::selectedFigures() const {
    if (!index_.isLargeShare(selection_.size()))
        return index_.inStackOrder(std::vector<Figure*>(selection_.begin(), selection_.end()));
    std::vector<Figure*> inOrder;
    inOrder.reserve(selection_.size());
    for (Figure* f = firstFigure; f; f = f->next)
        if (f->selected) inOrder.push_back(f);
    return inOrder;
}

void CDrawMap::copyFrom(const CDrawMap& source) {
    clearFigures();  // the index is then built afresh at its first query
    canvasWidth = source.canvasWidth;
    canvasHeight = source.canvasHeight;
    title = source.title;
    for (const Figure* from = source.firstFigure; from; from = from->next) {
        Figure* f = makeFigure();
        f->takeLookOf(*from);
        f->selected = from->selected;
        for (const FigurePoint* p = from->points; p; p = p->next) appendPoint(f, makePoint(p->x, p->y));
        f->pointCount = from->pointCount;
        appendFigure(f);
    }
}

int CDrawMap::figureCount() const {
    int count = 0;
    for (const Figure* f = firstFigure; f; f = f->next) ++count;
    return count;
}

// Chains are built by appending one vertex after another (creation, paste), so
// the last vertex appended is remembered; it is used only while it still is the
// tail of that figure's chain.
FigurePoint* CDrawMap::lastPointOf(Figure* f) const {
    FigurePoint* cached = tail_.point;
    if (tail_.figure == f && cached && cached->owner == f && !cached->next &&
        (cached->prev ? cached->prev->next == cached : f->points == cached))
        return cached;
    FigurePoint* last = f->points;
    while (last && last->next) last = last->next;
    return last;
}

void CDrawMap::appendPoint(Figure* f, FigurePoint* p) {
    insertPointAfter(f, lastPointOf(f), p);
    tail_ = {f, p};
}

void CDrawMap::insertPointAfter(Figure* f, FigurePoint* after, FigurePoint* p) {
    p->owner = f;
    p->prev = after;
    if (after) {
        p->next = after->next;
        after->next = p;
    } else {
        p->next = f->points;
        f->points = p;
    }
    if (p->next) p->next->prev = p;
    ++f->pointCount;
    index_.changed(f);
}

void CDrawMap::unlinkAndFreePoint(Figure* f, FigurePoint* p) {
    if (p->prev) p->prev->next = p->next;
    else f->points = p->next;
    if (p->next) p->next->prev = p->prev;
    --f->pointCount;
    freePoint(p);
    index_.changed(f);
}

void CDrawMap::setVertices(Figure* f, const std::vector<Point>& vertices) {
    if (static_cast<std::size_t>(f->pointCount) == vertices.size()) {
        FigurePoint* p = f->points;
        for (Point v : vertices) {
            p->x = v.x;
            p->y = v.y;
            p = p->next;
        }
        index_.changed(f);
        return;
    }
    FigurePoint* first = nullptr;
    FigurePoint* last = nullptr;
    try {
        for (Point v : vertices) {
            FigurePoint* p = makePoint(v.x, v.y);
            p->owner = f;
            p->prev = last;
            (last ? last->next : first) = p;
            last = p;
        }
    } catch (...) {
        while (first) {
            FigurePoint* next = first->next;
            freePoint(first);
            first = next;
        }
        throw;
    }
    for (FigurePoint* p = f->points; p;) {
        FigurePoint* next = p->next;
        freePoint(p);
        p = next;
    }
    f->points = first;
    f->pointCount = static_cast<int>(vertices.size());
    index_.changed(f);
}

void CDrawMap::zoomAbout(float f, Point c) {
    if (isEmpty()) return;
    const Point before = view_.screenToWorld(c);
    // The factor's exact single-precision value, multiplied in double.
    int zoom = ViewTransform::roundHalfUp(static_cast<double>(view_.zoomPercent) * static_cast<double>(f));
    if (zoom < 2) return;  // never lowers the zoom to 1; the view is left as it was
    if (zoom > ViewTransform::kMaxZoomPercent) zoom = std::max(ViewTransform::kMaxZoomPercent, view_.zoomPercent);
    view_.zoomPercent = zoom;
    const Point after = view_.screenToWorld(c);
    view_.worldOrigin.x = saturate(static_cast<long long>(view_.worldOrigin.x) + before.x - after.x);
    view_.worldOrigin.y = saturate(static_cast<long long>(view_.worldOrigin.y) + before.y - after.y);
}

std::string CDrawMap::checkInvariants() const {
    if ((firstFigure == nullptr) != (lastFigure == nullptr)) return "only one end of the list is set";
    if (!firstFigure) return {};
    if (firstFigure->prev) return "the first figure has a previous figure";
    if (lastFigure->next) return "the last figure has a next figure";
    // The pool knows how many figures exist, which bounds any honest walk.
    const std::size_t limit = allocator_->figures.liveCount();
    std::size_t index = 0, selected = 0;
    for (const Figure* f = firstFigure; f; f = f->next, ++index) {
        const std::string at = "figure " + std::to_string(index) + ": ";
        if (index >= limit) return at + "the list runs in a cycle";
        if (f->next && f->next->prev != f) return at + "next figure's prev does not point back";
        if (!f->next && f != lastFigure) return at + "the walk ends before lastFigure";
        if (f->pointCount < 0) return at + "negative pointCount";
        int length = 0;
        const FigurePoint* prev = nullptr;
        for (const FigurePoint* p = f->points; p; p = p->next) {
            if (p->prev != prev) return at + "vertex prev links do not mirror next links";
            if (++length > f->pointCount) return at + "the chain is longer than pointCount";
            prev = p;
        }
        if (length != f->pointCount) return at + "the chain is shorter than pointCount";
        if (f->selected != 0 && f->selected != 1) return at + "selected is neither 0 nor 1";
        if (f->selected != int(inSelection(f)))
            return at + "its flag and the drawing's selection differ (set the flag through setSelected)";
        selected += std::size_t(f->selected);
    }
    if (selected != selection_.size()) return "the selection holds a figure that is not in the list";
    return {};
}

void CDrawMap::takeFiguresOf(CDrawMap& other, Figure* from) {
    other.index_.rebuildLater();
    while (other.firstFigure && other.firstFigure != from) {
        Figure* f = other.firstFigure;
        other.unlinkFigure(f);
        other.freeFigure(f);
    }
    allocator_->figures.absorb(other.allocator_->figures);
    allocator_->points.absorb(other.allocator_->points);
    if (!from) return;
    for (Figure* f : other.selection_) joinSelection(f);
    other.selection_.clear();
    other.tail_ = {};
    from->prev = lastFigure;
    if (lastFigure) lastFigure->next = from;
    else firstFigure = from;
    lastFigure = other.lastFigure;
    other.firstFigure = other.lastFigure = nullptr;
    if (index_.built())
        for (Figure* f = from; f; f = f->next) index_.linkedAtTop(f, f->prev);
}
