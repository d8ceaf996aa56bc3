// Painting the window. The window's picture is kept from paint to paint, so an
// event that changed a few figures repaints only where they were and are.
#include <algorithm>
#include <bitset>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <vector>

#include "canvas/ChildView.h"
#include "canvas/PaintPlan.h"
#include "canvas/SteadyChange.h"
#include "render/CoverMask.h"

namespace {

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

[[maybe_unused]] bool inZRange(const Figure* f, const CSteadyChange& steady, CDrawMap& drawing) {
    return !drawing.isBelow(f, steady.lowest()) && !drawing.isBelow(steady.highest(), f);
}

// The damaged rectangles less what figures that did not change hide: where the
// fills of unchanged figures above a changed one cover its old or new place,
// the window shows those fills and what lies on them, as it did. Walked from
// the top of the stack down, gathering those fills, until every changed
// figure still in its place has been met; each of its rectangles shrinks to
// the part the fills above leave open. Once what is left open adds up to the
// window, the walk stops: the window is painted whole anyway. Nor does it
// start where the damage of figures out of place, such as the joined marks of
// very many, adds up to the window by itself. While the change is steady, the
// fills above its z-range are known from an earlier frame and the walk goes
// over the z-range alone.
std::vector<QRect> unhiddenDamage(const CFigureIndex::Damage& damage, CDrawMap& drawing, const QRect& window,
                                  CSteadyChange* steady) {
    std::vector<QRect> open;
    WaitingFigures waiting;
    QRect bounding;
    long long openPixels = 0;
    for (const CFigureIndex::DamagedReach& d : damage.reaches) {
        const QRect r = onWindow(d.reach, drawing.view(), window);
        if (r.isEmpty()) continue;
        // A figure the index still finds in place has not been taken out, and
        // while the change is steady it lies in the z-range: the fills
        // gathered above it are of figures that did not change.
        Q_ASSERT(!d.inPlace || stillLinked(d.inPlace, drawing));
        Q_ASSERT(!d.inPlace || !steady || inZRange(d.inPlace, *steady, drawing));
        if (d.inPlace) {
            waiting.add(d.inPlace, r);
        } else {
            open.push_back(r);
            openPixels += pixelsOf(r);
        }
        bounding |= r;
    }
    if (openPixels >= pixelsOf(window)) waiting.takeAllInto(open);
    if (waiting.empty()) return open;
    std::optional<CCoverMask> own;
    CCoverMask& covered = steady ? steady->coverAbove(drawing, window) : own.emplace(bounding);
    const StackSpan walked = steady ? StackSpan{steady->lowest(), steady->highest()->next} : StackSpan{};
    const std::vector<Figure*> figures = drawing.figuresMeeting(
        PixelRect{bounding.left(), bounding.top(), bounding.right() + 1, bounding.bottom() + 1}, walked);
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

// Where the figures lie, on the window, whose reach meets any of the strips
// of window pixels, found in the index.
std::vector<QRect> reachesMeeting(CDrawMap& drawing, const QRect& window, const std::vector<PixelRect>& strips) {
    std::vector<QRect> rects;
    std::vector<FigureReach> reaches;
    for (const PixelRect& strip : strips) {
        const std::vector<Figure*> met = drawing.figuresMeeting(strip, {}, &reaches);
        if (reaches.size() != met.size()) {  // the whole drawing met it
            reaches.clear();
            for (const Figure* f : met) reaches.push_back(reachOf(*f));
        }
        for (const FigureReach& reach : reaches)
            if (reach.hasVertices)  // a figure without one draws nothing
                if (const QRect r = onWindow(reach, drawing.view(), window); !r.isEmpty()) rects.push_back(r);
    }
    return rects;
}

// Where the figures lie whose vertices may not have moved on the window by
// exactly by: worldToScreen rounds half up by truncating toward zero, which
// rounds differently on either side of the window's top and left edges, and
// it stops at the ends of the 32-bit range. A vertex that crossed one of
// those places between the last view and this one lies, at this one, within
// |by| + 1 pixels of it; the figures whose reach meets those strips are
// found in the index.
std::vector<QRect> unevenlyMoved(CDrawMap& drawing, const QRect& window, QPoint by) {
    std::vector<PixelRect> strips;
    auto across = [&](int moved, auto stripAt) {
        if (moved == 0) return;
        const int m = std::abs(moved) + 2;
        stripAt(-m, m);
        stripAt(INT_MIN, INT_MIN + m);
        stripAt(INT_MAX - m, INT_MAX);
    };
    across(by.x(), [&](int from, int to) { strips.push_back({from, INT_MIN, to, INT_MAX}); });
    across(by.y(), [&](int from, int to) { strips.push_back({INT_MIN, from, INT_MAX, to}); });
    return reachesMeeting(drawing, window, strips);
}

// Where the figures lie, on the window, whose reach meets any of the rectangles.
std::vector<QRect> reachingInto(CDrawMap& drawing, const QRect& window, const std::vector<QRect>& rects) {
    std::vector<PixelRect> strips;
    for (const QRect& r : rects) strips.push_back({r.left(), r.top(), r.left() + r.width(), r.top() + r.height()});
    return reachesMeeting(drawing, window, strips);
}

// The texture alone over these areas of the window, each painted on a
// picture of its own pixels of the window, as a whole paint lays it there.
void paintTexture(QImage& window, const std::vector<QRect>& areas, const SheetLook& look, CDrawMap& drawing,
                  CFigureRenderer& renderer) {
    CanvasLayers texture;
    texture.sheet = texture.figures = texture.title = false;
    const qsizetype stride = window.bytesPerLine();
    for (const QRect& r : areas) {
        QImage part(window.bits() + r.top() * stride + r.left() * qsizetype(sizeof(QRgb)), r.width(), r.height(),
                    stride, window.format());
        CSurface surface(part, r.topLeft(), &renderer.caches());
        paintCanvas(surface, look, drawing, renderer, texture);
    }
}

// Moves the picture's pixels by by, those that land in to; the rest keep
// what they held.
void scrollPicture(QImage& picture, QPoint by, const QRect& to) {
    if (to.isEmpty()) return;
    Q_ASSERT(picture.rect().contains(to) && picture.rect().contains(to.translated(-by)));
    uchar* bits = picture.bits();
    const qsizetype stride = picture.bytesPerLine(), pixel = sizeof(QRgb);
    const std::size_t length = std::size_t(to.width()) * pixel;
    auto moveRow = [&](int y) {
        std::memmove(bits + y * stride + to.left() * pixel, bits + (y - by.y()) * stride + (to.left() - by.x()) * pixel,
                     length);
    };
    // Rows move down from the bottom up, and up from the top down, so that
    // none is overwritten before it moved.
    if (by.y() > 0)
        for (int y = to.bottom(); y >= to.top(); --y) moveRow(y);
    else
        for (int y = to.top(); y <= to.bottom(); ++y) moveRow(y);
}

// Asked at every frame, which costs far less than a frame, so that a test
// can turn it on.
bool paintCheckOn() { return qEnvironmentVariableIntValue("VEMO_CHECK_PAINT") == 1; }

// The frame just painted against the same frame painted whole (see
// paintDifference). The whole paint renews the share of hidden figures the
// next plan weighs, as any whole paint does.
void checkAgainstWholePaint(const QImage& window, const SheetLook& look, const ToolPreview& preview, CDrawMap& drawing,
                            CFigureRenderer& renderer) {
    QImage whole(window.size(), QImage::Format_RGB32);
    paintWindow(whole, whole.rect(), look, preview, drawing, renderer);
    if (const QString difference = paintDifference(window, whole); !difference.isEmpty())
        qFatal("%s", qPrintable(difference));
}

// A picture denser than the window's points (a high-density screen's) is
// painted at the view scaled to it; everything else sees window points.
// Meanwhile the picture says it is of pixels, so that the painters on it
// draw in its pixels as the surface does, rather than scale what they draw.
class PictureScale {
public:
    PictureScale(ViewTransform& view, QImage& picture)
        : view_(view), picture_(picture), ratio_(picture.devicePixelRatio()) {
        view_.deviceScale = ratio_;
        picture_.setDevicePixelRatio(1.0);
    }
    ~PictureScale() { end(); }
    void end() {
        view_.deviceScale = 1.0;
        picture_.setDevicePixelRatio(ratio_);
    }
    PictureScale(const PictureScale&) = delete;
    PictureScale& operator=(const PictureScale&) = delete;

private:
    ViewTransform& view_;
    QImage& picture_;
    const qreal ratio_;
};

}  // namespace

void CChildView::onPaint(QImage& window, const QRect& updateRect) {
    PictureScale scale(view_, window);
    const ToolPreview preview = toolPreview();
    const CFigureIndex::Damage damage = drawing.takeDamage();
    const SheetLook look = sheetLook();
    const QRect previewExtent = onPicture(toolPreviewExtent(preview), view_.deviceScale);
    PaintedWindow now{window.cacheKey(),     view_.zoomPercent, view_.worldOrigin, look,
                      backgroundKeyOf(look), previewExtent,     view_.deviceScale};
    const bool steady = steadyChange_.follow(damage, windowKept(painted_, now, damage.everything), drawing);
    const Figure* lowest = steadyChange_.lowest();
    const PaintPlan plan = planPaint({
        .last = painted_,
        .now = now,
        .window = window.rect(),
        .updateRect = updateRect,
        .damage = &damage,
        .view = view_,
        .steady = {steady, lowest != drawing.firstFigure, areaPictures_.changingFrom == lowest},
        .hiddenShare = renderer_.hiddenShare(),
        .unhiddenDamage =
            [&] { return unhiddenDamage(damage, drawing, window.rect(), steady ? &steadyChange_ : nullptr); },
        .unevenlyMoved = [&](QPoint by) { return unevenlyMoved(drawing, window.rect(), by); },
        .title = titleArea(look, drawing),
        .reachingInto = [&](const std::vector<QRect>& rects) { return reachingInto(drawing, window.rect(), rects); },
    });
    if (plan.forgetLayers) areaPictures_.forget();
    else if (plan.forgetBelowLayer) areaPictures_.forgetBelowChanging();
    if (!plan.scroll.isNull()) scrollPicture(window, plan.scroll, plan.carried);
    paintTexture(window, plan.texture, now.sheet, drawing, renderer_);
    if (plan.whole) paintWindow(window, updateRect, now.sheet, preview, drawing, renderer_);
    else
        paintWindowAreas(window, areaPictures_, plan.areas, now.sheet, preview, drawing, renderer_,
                         plan.fromBelowLayer ? lowest : nullptr, !plan.scroll.isNull());
    if (plan.rememberWindow && paintCheckOn()) checkAgainstWholePaint(window, now.sheet, preview, drawing, renderer_);
    painted_.reset();
    if (plan.rememberWindow) {
        now.pictureKey = window.cacheKey();
        painted_ = std::move(now);
    }
    scale.end();  // the export paints its own picture
    if (const QString notice = renderer_.takePictureNotice(); !notice.isEmpty()) host.setStatusText(notice);
    exportIfPending();
}

void CChildView::paintAfresh(QImage& window) {
    const PictureScale scale(view_, window);
    paintWindow(window, window.rect(), sheetLook(), toolPreview(), drawing, renderer_);
}
