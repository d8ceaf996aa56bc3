// Deciding what a frame paints. Nothing here paints or asks the drawing:
// the same facts give the same plan.
#include "canvas/PaintPlan.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include <QRegion>

#include "render/FigureRenderer.h"

namespace {

bool sameLook(const SheetLook& a, const SheetLook& b) {
    return a.canvasWidth == b.canvasWidth && a.canvasHeight == b.canvasHeight &&
           a.backgroundColor == b.backgroundColor && a.showGrid == b.showGrid &&
           a.showBackgroundPicture == b.showBackgroundPicture && a.backgroundPicture == b.backgroundPicture &&
           a.title == b.title;
}

bool worthJoining(const QRect& a, const QRect& b) { return pixelsOf(a | b) <= pixelsOf(a) + pixelsOf(b) + kAreaCost; }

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

// The index joins the marks of very many figures only where they are joined
// here anyway.
static_assert(CFigureIndex::kMostMarksApart >= kMostBoxesJoined);

// Where very many damaged reaches paint, as one box: their reaches joined
// into one, which holds each of them on the window. Their bounding box is
// all that areasToPaint would make of them.
QRect joinedOnWindow(const CFigureIndex::DamageExtent& damaged, const ViewTransform& view, const QRect& window) {
    if (damaged.everywhere) return window;
    return damaged.joined.hasVertices ? onWindow(damaged.joined, view, window) : QRect();
}

// Areas that make up most of the window are painted quicker as the whole
// window, straight onto it, than through the kept layers.
bool mostOf(const std::vector<QRect>& areas, const QRect& window) {
    long long total = 0;
    for (const QRect& r : areas) total += pixelsOf(r.intersected(window));
    return 2 * total >= pixelsOf(window);
}

// What changed on a kept window: the preview's old and new extents and the
// damage, less what unchanged fills hide where that may spare painting most
// of the window.
std::vector<QRect> changedAreas(const PaintInput& in) {
    const std::vector<QRect> previews{in.last->preview, in.now.preview};
    std::vector<QRect> damaged = previews;
    if (in.damage->reaches.size() > kMostBoxesJoined)
        damaged.push_back(joinedOnWindow(in.damage->extent, in.view, in.window));
    else
        for (const CFigureIndex::DamagedReach& d : in.damage->reaches)
            damaged.push_back(onWindow(d.reach, in.view, in.window));
    const std::vector<QRect> areas = areasToPaint(damaged, in.window);
    if (!mostOf(areas, in.window) || in.hiddenShare < kHiddenShareWorthAWalk) return areas;
    damaged = previews;
    for (const QRect& r : in.unhiddenDamage()) damaged.push_back(r);
    return areasToPaint(damaged, in.window);
}

ViewTransform viewOf(const PaintedWindow& w) {
    ViewTransform view;
    view.zoomPercent = w.zoom;
    view.worldOrigin = w.origin;
    view.deviceScale = w.scale;
    return view;
}

// A denser picture's scale in sixteenths, when it is a whole number of them
// (as 1.25, 1.5 or 2 are) and no more than kMostSixteenths: then the view's
// scaling is exact and its pixels move by whole ones as the window's do.
constexpr long long kMostSixteenths = 16 * 16;
std::optional<long long> sixteenthsOf(double scale) {
    const double sixteenths = scale * 16;
    if (!(sixteenths >= 1 && sixteenths <= kMostSixteenths) || sixteenths != std::trunc(sixteenths))
        return std::nullopt;
    return static_cast<long long>(sixteenths);
}

// The picture pixels one axis moved by, when whole: the origin's move times
// the zoom and the scale over 100, as worldToScreen scales it.
std::optional<int> wholePixels(int originBefore, int originNow, int zoom, long long sixteenths) {
    const long long moved = (static_cast<long long>(originBefore) - originNow) * std::max(1, zoom) * sixteenths;
    if (moved % 1600 != 0 || moved / 1600 < INT_MIN || moved / 1600 > INT_MAX) return std::nullopt;
    return static_cast<int>(moved / 1600);
}

// The sheet's corners, which place its ground, frame, picture and grid.
bool sheetMovedBy(QPoint by, const PaintedWindow& last, const PaintedWindow& now) {
    for (const Point corner : {Point{0, 0}, Point{now.sheet.canvasWidth, now.sheet.canvasHeight}}) {
        const Point before = viewOf(last).worldToScreen(corner), after = viewOf(now).worldToScreen(corner);
        if (static_cast<long long>(before.x) + by.x() != after.x ||
            static_cast<long long>(before.y) + by.y() != after.y)
            return false;
    }
    return true;
}

// The part of the window the sheet covers at the view, from its top-left
// corner up to, not including, its bottom-right one.
QRect sheetOn(const QRect& window, const ViewTransform& view, const SheetLook& sheet) {
    const Point k0 = view.worldToScreen({0, 0}), k1 = view.worldToScreen({sheet.canvasWidth, sheet.canvasHeight});
    auto within = [](long long v, int low, int high) { return static_cast<int>(std::clamp<long long>(v, low, high)); };
    const int left = within(k0.x, window.left(), window.right() + 1);
    const int right = within(k1.x, window.left(), window.right() + 1);
    const int top = within(k0.y, window.top(), window.bottom() + 1);
    const int bottom = within(k1.y, window.top(), window.bottom() + 1);
    if (right <= left || bottom <= top) return {};
    return {left, top, right - left, bottom - top};
}

std::vector<QRect> rectsOf(const QRegion& region) { return {region.begin(), region.end()}; }

// A pan by whole pixels that changed nothing else: the kept picture moves
// with the sheet. Painted again are the strips it brings in; the texture
// around the sheet, which lies still on the window, with the title above the
// sheet that stands on it and the figures that reach over the sheet's edges;
// and the figures whose pixels the move does not carry exactly. None when
// that is not this frame, or when the strips and those figures make up most
// of the window, which is painted whole quicker.
std::optional<PaintPlan> scrollPlan(const PaintInput& in) {
    if (!in.last || in.last->pictureKey != in.now.pictureKey || in.last->zoom != in.now.zoom ||
        !sameLook(in.last->sheet, in.now.sheet) || in.last->backgroundKey != in.now.backgroundKey)
        return std::nullopt;
    if (in.damage->everything || !in.damage->reaches.empty() || !in.last->preview.isNull() ||
        !in.now.preview.isNull() || !in.updateRect.contains(in.window))
        return std::nullopt;
    // Offsets are worked out in the picture's pixels.
    const std::optional<long long> sixteenths = sixteenthsOf(in.now.scale);
    if (!sixteenths || in.last->scale != in.now.scale) return std::nullopt;
    const std::optional<int> x = wholePixels(in.last->origin.x, in.now.origin.x, in.now.zoom, *sixteenths);
    const std::optional<int> y = wholePixels(in.last->origin.y, in.now.origin.y, in.now.zoom, *sixteenths);
    if (!x || !y) return std::nullopt;
    const QPoint by(*x, *y);
    const QRect kept = in.window & in.window.translated(by);
    if (kept.isEmpty() || !sheetMovedBy(by, *in.last, in.now)) return std::nullopt;
    std::vector<QRect> areas = rectsOf(QRegion(in.window).subtracted(kept));
    if (mostOf(areas, in.window)) return std::nullopt;
    for (const QRect& r : in.unevenlyMoved(by)) areas.push_back(r & in.window);
    if (mostOf(areas, in.window)) return std::nullopt;
    const QRect sheet = sheetOn(in.window, in.view, in.now.sheet);
    const QRegion rim =
        sheet.isEmpty() ? QRegion() : QRegion(sheet.adjusted(-kRimAcross, -kRimDown, kRimAcross, kRimDown));
    const QRegion painted = (rim.subtracted(sheet) | in.title) & kept;
    const std::vector<QRect> texture = rectsOf(QRegion(kept).subtracted(rim).subtracted(in.title));
    for (const QRect& r : painted) areas.push_back(r);
    for (const QRect& r : in.reachingInto(texture)) areas.push_back(r & in.window);
    if (mostOf(areas, in.window)) return std::nullopt;
    PaintPlan plan;
    plan.whole = false;
    plan.scroll = by;
    plan.carried = kept & sheet;  // around the sheet, everything is painted again
    plan.areas = areasToPaint(areas, in.window);
    plan.texture = texture;
    plan.forgetLayers = true;  // the sheet layer is made again at this view
    plan.forgetBelowLayer = true;
    plan.rememberWindow = true;
    return plan;
}

}  // namespace

qint64 backgroundKeyOf(const SheetLook& look) {
    return look.backgroundPicture ? look.backgroundPicture->cacheKey() : 0;
}

bool windowKept(const std::optional<PaintedWindow>& last, const PaintedWindow& now, bool damageEverywhere) {
    return last && last->pictureKey == now.pictureKey && last->zoom == now.zoom && last->origin == now.origin &&
           last->scale == now.scale && sameLook(last->sheet, now.sheet) && last->backgroundKey == now.backgroundKey &&
           !damageEverywhere;
}

PaintPlan planPaint(const PaintInput& in) {
    PaintPlan plan;
    const bool kept = windowKept(in.last, in.now, in.damage->everything);
    // The steady change is followed on kept windows only: on any other, what
    // it knows of the figures around it was never painted.
    Q_ASSERT(kept || !in.steady.steady);
    plan.forgetLayers = !kept;
    plan.forgetBelowLayer = !in.steady.steady;
    plan.rememberWindow = kept || in.updateRect.contains(in.window);
    if (!kept) return scrollPlan(in).value_or(plan);
    std::vector<QRect> areas = changedAreas(in);
    const bool most = mostOf(areas, in.window);
    // While a steady change leaves figures below it, the window is painted
    // again on the below layer, with only the figures from the z-range up.
    // The layer is made in a frame that paints the window whole anyway, so
    // that making it never holds up a step.
    const SteadyFacts& s = in.steady;
    plan.fromBelowLayer = s.steady && s.figuresBelow && (most || s.belowLayerKept);
    if (most && !plan.fromBelowLayer) return plan;
    plan.whole = false;
    plan.areas = most ? std::vector{in.window} : std::move(areas);
    return plan;
}

QString paintDifference(const QImage& shown, const QImage& whole) {
    if (shown.size() != whole.size())
        return QStringLiteral("VEMO_CHECK_PAINT: the window is %1x%2, a whole paint %3x%4")
            .arg(shown.width())
            .arg(shown.height())
            .arg(whole.width())
            .arg(whole.height());
    const QImage a = shown.convertToFormat(QImage::Format_RGB32), b = whole.convertToFormat(QImage::Format_RGB32);
    auto colour = [](QRgb c) { return QStringLiteral("#%1").arg(c & 0xFFFFFF, 6, 16, QLatin1Char('0')); };
    for (int y = 0; y < a.height(); ++y) {
        const auto* rowA = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* rowB = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            if ((rowA[x] ^ rowB[x]) & 0xFFFFFF)
                return QStringLiteral("VEMO_CHECK_PAINT: window pixel (%1, %2) is %3 where a whole paint gives %4")
                    .arg(x)
                    .arg(y)
                    .arg(colour(rowA[x]), colour(rowB[x]));
    }
    return {};
}
