// Deciding what a frame paints. Nothing here paints or asks the drawing:
// the same facts give the same plan.
#include "canvas/PaintPlan.h"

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
    for (const CFigureIndex::DamagedReach& d : in.damage->reaches)
        damaged.push_back(onWindow(d.reach, in.view, in.window));
    const std::vector<QRect> areas = areasToPaint(damaged, in.window);
    if (!mostOf(areas, in.window) || in.hiddenShare < kHiddenShareWorthAWalk) return areas;
    damaged = previews;
    for (const QRect& r : in.unhiddenDamage()) damaged.push_back(r);
    return areasToPaint(damaged, in.window);
}

}  // namespace

qint64 backgroundKeyOf(const SheetLook& look) { return look.backgroundPicture ? look.backgroundPicture->cacheKey() : 0; }

bool windowKept(const std::optional<PaintedWindow>& last, const PaintedWindow& now, bool damageEverywhere) {
    return last && last->pictureKey == now.pictureKey && last->zoom == now.zoom && last->origin == now.origin &&
           sameLook(last->sheet, now.sheet) && last->backgroundKey == now.backgroundKey && !damageEverywhere;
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
    if (!kept) return plan;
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
