// Painting the window. The window's picture is kept from paint to paint, so an
// event that changed a few figures repaints only where they were and are.
#include <algorithm>
#include <bitset>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "canvas/ChildView.h"
#include "canvas/SteadyChange.h"
#include "render/CoverMask.h"

namespace {

// The look holds the background picture by its address, which a new picture
// takes over: a paint keeps the picture's key to know it again.
qint64 backgroundKey(const SheetLook& s) { return s.backgroundPicture ? s.backgroundPicture->cacheKey() : 0; }

bool sameLook(const SheetLook& a, const SheetLook& b) {
    return a.canvasWidth == b.canvasWidth && a.canvasHeight == b.canvasHeight &&
           a.backgroundColor == b.backgroundColor && a.showGrid == b.showGrid &&
           a.showBackgroundPicture == b.showBackgroundPicture && a.backgroundPicture == b.backgroundPicture &&
           a.title == b.title;
}

// Each area painted costs a query and a surface besides its pixels: two areas
// become their bounding box when that adds no more pixels than this.
constexpr long long kAreaCost = 32 * 32;
// Past this many damaged boxes, joining them costs more than it saves.
constexpr std::size_t kMostBoxesJoined = 1024;

long long pixelsOf(const QRect& r) { return static_cast<long long>(r.width()) * r.height(); }

bool worthJoining(const QRect& a, const QRect& b) {
    return pixelsOf(a | b) <= pixelsOf(a) + pixelsOf(b) + kAreaCost;
}

// The damaged rectangles, joined where one box is cheaper to paint than two;
// when they are very many or add up to more than the window, their bounding
// box alone.
std::vector<QRect> areasToPaint(const std::vector<QRect>& damaged, const QRect& window) {
    long long total = 0;
    QRect bounding;
    for (const QRect& r : damaged) {
        total += pixelsOf(r);
        bounding |= r;
    }
    if (total >= pixelsOf(window) || damaged.size() > kMostBoxesJoined) return {bounding};
    std::vector<QRect> areas;
    for (QRect r : damaged) {
        if (r.isEmpty()) continue;
        for (std::size_t i = 0; i < areas.size();) {
            if (!worthJoining(areas[i], r)) {
                ++i;
                continue;
            }
            r |= areas[i];
            areas[i] = areas.back();
            areas.pop_back();
            i = 0;  // the grown box may now join one it passed
        }
        areas.push_back(r);
    }
    return areas;
}

// The changed figures a walk down the stack waits for, with their damaged
// rectangles. Most figures the walk meets are not among them, which a filter
// of their addresses tells at once.
class WaitingFigures {
public:
    void add(const Figure* f, const QRect& r) {
        filter_.set(bitOf(f));
        rects_[f].push_back(r);
    }
    bool empty() const { return rects_.empty(); }
    // The rectangles of f, taken from the waiting ones; empty if f is not waiting.
    std::vector<QRect> take(const Figure* f) {
        if (!filter_.test(bitOf(f))) return {};
        const auto found = rects_.find(f);
        if (found == rects_.end()) return {};
        std::vector<QRect> rects = std::move(found->second);
        rects_.erase(found);
        return rects;
    }
    void takeAllInto(std::vector<QRect>& out) {
        for (auto& [figure, rects] : rects_) out.insert(out.end(), rects.begin(), rects.end());
        rects_.clear();
    }

private:
    static constexpr int kFilterBits = 1 << 14;
    static std::size_t bitOf(const Figure* f) {
        return std::size_t((reinterpret_cast<std::uintptr_t>(f) >> 4) * 0x9E3779B97F4A7C15ull >> 50);
    }
    std::bitset<kFilterBits> filter_;
    std::unordered_map<const Figure*, std::vector<QRect>> rects_;
};

// The damaged rectangles less what figures that did not change hide: where the
// fills of unchanged figures above a changed one cover its old or new place,
// the window shows those fills and what lies on them, as it did. Walked from
// the top of the stack down, gathering those fills, until every changed
// figure still in its place has been met; each of its rectangles shrinks to
// the part the fills above leave open. Once what is left open adds up to the
// window, the walk stops: the window is painted whole anyway. While the
// change is steady, the fills above its stretch are known from an earlier
// round and the walk goes over the stretch alone.
std::vector<QRect> unhiddenDamage(const CFigureIndex::Damage& damage, CDrawMap& drawing, const QRect& window,
                                  CSteadyChange* steady) {
    std::vector<QRect> open;
    WaitingFigures waiting;
    QRect bounding;
    for (const CFigureIndex::DamagedReach& d : damage.reaches) {
        const QRect r = onWindow(d.reach, drawing.view(), window);
        if (r.isEmpty()) continue;
        if (d.inPlace) waiting.add(d.inPlace, r);
        else open.push_back(r);
        bounding |= r;
    }
    if (waiting.empty()) return open;
    std::optional<CCoverMask> own;
    CCoverMask& covered = steady ? steady->coverAbove(drawing, window) : own.emplace(bounding);
    const StackSpan walked = steady ? StackSpan{steady->lowest(), steady->highest()->next} : StackSpan{};
    const std::vector<Figure*> figures = drawing.figuresMeeting(
        PixelRect{bounding.left(), bounding.top(), bounding.right() + 1, bounding.bottom() + 1}, walked);
    long long openPixels = 0;
    constexpr std::size_t kAhead = 8;  // figures lie all over memory: each is asked for early
    for (std::size_t i = figures.size(); i-- > 0 && !waiting.empty() && openPixels < pixelsOf(window);) {
        if (i >= kAhead) __builtin_prefetch(figures[i - kAhead]);
        if (i >= kAhead / 2) __builtin_prefetch(figures[i - kAhead / 2]->points);
        const Figure& f = *figures[i];
        const std::vector<QRect> rects = waiting.take(&f);
        if (rects.empty()) covered.cover(paintedOverBy(f, drawing));
        for (const QRect& r : rects)
            if (const QRect left = covered.uncoveredIn(r); !left.isEmpty()) {
                open.push_back(left);
                openPixels += pixelsOf(left);
            }
    }
    waiting.takeAllInto(open);
    return open;
}

// Where fills hide fewer of the window's figures than this, a walk down the
// stack for changes they hide costs more than it saves.
constexpr double kHiddenShareWorthAWalk = 0.1;

// Areas that make up most of the window are painted quicker as the whole
// window, straight onto it, than through the kept pictures.
bool mostOf(const std::vector<QRect>& areas, const QRect& window) {
    long long total = 0;
    for (const QRect& r : areas) total += pixelsOf(r.intersected(window));
    return 2 * total >= pixelsOf(window);
}

}  // namespace

ToolPreview CChildView::toolPreview() const {
    ToolPreview preview;
    preview.tool = tool;
    preview.pressPoint = pressPoint;
    preview.lastPoint = lastPoint;
    preview.polylinePoints = polylinePoints;
    preview.hasCurrentFigure = currentFigure != nullptr;
    preview.zoomPercent = view.zoomPercent;
    return preview;
}

// What changed since the last paint, on a window kept from it: the preview's
// old and new extents and the damaged reaches, less what unchanged fills hide
// where that may save repainting the window.
std::vector<QRect> CChildView::areasChanged(const CFigureIndex::Damage& damage, const ToolPreview& preview,
                                            const QRect& window, bool steady) {
    const std::vector<QRect> previews{painted_->preview, toolPreviewExtent(preview)};
    std::vector<QRect> damaged = previews;
    for (const auto& d : damage.reaches) damaged.push_back(onWindow(d.reach, view, window));
    const std::vector<QRect> areas = areasToPaint(damaged, window);
    if (!mostOf(areas, window) || renderer.hiddenShare() < kHiddenShareWorthAWalk) return areas;
    damaged = previews;
    for (const QRect& r : unhiddenDamage(damage, drawing, window, steady ? &steadyChange_ : nullptr))
        damaged.push_back(r);
    return areasToPaint(damaged, window);
}

void CChildView::onPaint(QImage& window, const QRect& updateRect) {
    const ToolPreview preview = toolPreview();
    const SheetLook look = sheetLook();
    const CFigureIndex::Damage damage = drawing.takeDamage();
    const bool kept = painted_ && painted_->pictureKey == window.cacheKey() && painted_->zoom == view.zoomPercent &&
                      painted_->origin == view.worldOrigin && sameLook(painted_->sheet, look) &&
                      painted_->backgroundKey == backgroundKey(look) && !damage.everything;
    if (!kept) areaPictures_.forget();
    const bool steady = steadyChange_.follow(damage, kept, drawing);
    if (!steady) areaPictures_.forgetBelowChanging();
    const std::vector<QRect> areas = kept ? areasChanged(damage, preview, window.rect(), steady) : std::vector<QRect>{};
    const bool most = mostOf(areas, window.rect());
    // While a steady change leaves figures below it, the window is painted
    // again on a kept picture of them, with only the figures from the stretch
    // up. The picture is made in a round that paints the window whole anyway,
    // so that making it never holds up a step.
    const Figure* lowest = steadyChange_.lowest();
    const bool below = steady && lowest != drawing.firstFigure && (most || areaPictures_.changingFrom == lowest);
    const Figure* changingFrom = below ? lowest : nullptr;
    if (kept && (changingFrom || !most))
        paintWindowAreas(window, areaPictures_, most ? std::vector{window.rect()} : areas, look, preview, drawing,
                         renderer, changingFrom);
    else
        paintWindow(window, updateRect, look, preview, drawing, renderer);
    const bool whole = kept || updateRect.contains(window.rect());
    painted_.reset();
    if (whole) painted_ = PaintedWindow{window.cacheKey(), view.zoomPercent, view.worldOrigin, look,
                                        backgroundKey(look), toolPreviewExtent(preview)};
    if (const QString notice = renderer.takePictureNotice(); !notice.isEmpty()) host.setStatusText(notice);
    exportIfPending();
}

void CChildView::paintAfresh(QImage& window) {
    paintWindow(window, window.rect(), sheetLook(), toolPreview(), drawing, renderer);
}
