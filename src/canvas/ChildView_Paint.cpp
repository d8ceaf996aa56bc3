// Painting the window. The window's picture is kept from paint to paint, so an
// event that changed a few figures repaints only where they were and are.
#include <algorithm>
#include <vector>

#include "canvas/ChildView.h"

namespace {

bool sameLook(const SheetLook& a, const SheetLook& b) {
    auto pictureKey = [](const SheetLook& s) { return s.backgroundPicture ? s.backgroundPicture->cacheKey() : 0; };
    return a.canvasWidth == b.canvasWidth && a.canvasHeight == b.canvasHeight &&
           a.backgroundColor == b.backgroundColor && a.showGrid == b.showGrid &&
           a.showBackgroundPicture == b.showBackgroundPicture && a.backgroundPicture == b.backgroundPicture &&
           pictureKey(a) == pictureKey(b) && a.title == b.title;
}

// Where a figure of this reach can paint on the window.
QRect onWindow(const FigureReach& reach, const ViewTransform& view, const QRect& window) {
    if (!reach.hasVertices) return window;
    const Point a = view.worldToScreen({reach.left, reach.top});
    const Point b = view.worldToScreen({reach.right, reach.bottom});
    auto inside = [](long long v, int low, int high) { return int(std::clamp<long long>(v, low, high)); };
    const long long p = reach.pixels + 1, q = p + reach.across;
    const int left = inside(a.x - q, window.left() - 1, window.right() + 1);
    const int top = inside(a.y - p, window.top() - 1, window.bottom() + 1);
    const int right = inside(b.x + q, window.left() - 1, window.right() + 1);
    const int bottom = inside(b.y + p, window.top() - 1, window.bottom() + 1);
    return QRect(QPoint(left, top), QPoint(right, bottom)).intersected(window);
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

void CChildView::onPaint(QImage& window, const QRect& updateRect) {
    const ToolPreview preview = toolPreview();
    const SheetLook look = sheetLook();
    const CFigureIndex::Damage damage = drawing.takeDamage();
    const bool kept = painted_ && painted_->pictureKey == window.cacheKey() && painted_->zoom == view.zoomPercent &&
                      painted_->origin == view.worldOrigin && sameLook(painted_->sheet, look) && !damage.everything;
    if (!kept) areaPictures_.forget();
    std::vector<QRect> areas;
    if (kept) {
        std::vector<QRect> damaged{painted_->preview, toolPreviewExtent(preview)};
        for (const FigureReach& reach : damage.reaches) damaged.push_back(onWindow(reach, view, window.rect()));
        areas = areasToPaint(damaged, window.rect());
    }
    if (kept && !mostOf(areas, window.rect()))
        paintWindowAreas(window, areaPictures_, areas, look, preview, drawing, renderer);
    else
        paintWindow(window, updateRect, look, preview, drawing, renderer);
    const bool whole = kept || updateRect.contains(window.rect());
    painted_.reset();
    if (whole) painted_ = PaintedWindow{window.cacheKey(), view.zoomPercent, view.worldOrigin, look,
                                        toolPreviewExtent(preview)};
    if (const QString notice = renderer.takePictureNotice(); !notice.isEmpty()) host.setStatusText(notice);
    exportIfPending();
}

void CChildView::paintAfresh(QImage& window) {
    paintWindow(window, window.rect(), sheetLook(), toolPreview(), drawing, renderer);
}
