// Rectangles, ellipses, paths, regions and their fills.
#include "render/Surface.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include <QPainterPathStroker>

#include "render/SurfaceLimits.h"

using namespace surface_detail;

namespace {

QPainterPath pathOf(const Polygons& polygons, std::size_t count) {
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    for (std::size_t k = 0; k < count; ++k) {
        const std::vector<QPointF>& polygon = polygons[k];
        if (polygon.empty()) continue;
        path.moveTo(polygon.front());
        for (std::size_t i = 1; i < polygon.size(); ++i) path.lineTo(polygon[i]);
    }
    return path;
}

}  // namespace

bool CRegion::isEmpty() const {
    if (polygons()) {
        for (const std::vector<QPointF>& polygon : polygons_)
            if (polygon.size() >= 3) return false;
        return true;
    }
    return path_.isEmpty();
}

bool CRegion::contains(Point pixel) const {
    const QPointF centre(pixel.x + 0.5, pixel.y + 0.5);
    if (!polygons()) return path_.contains(centre);
    // Even-odd: count the outline edges a ray to the right crosses.
    bool inside = false;
    for (const std::vector<QPointF>& polygon : polygons_) {
        const std::size_t n = polygon.size();
        for (std::size_t i = 0; i < n; ++i) {
            const QPointF& a = polygon[i];
            const QPointF& b = polygon[(i + 1) % n];
            if ((a.y() > centre.y()) == (b.y() > centre.y())) continue;
            const double x = a.x() + (centre.y() - a.y()) * (b.x() - a.x()) / (b.y() - a.y());
            if (x > centre.x()) inside = !inside;
        }
    }
    return inside;
}

const QPainterPath& CRegion::path() const {
    if (!havePath_) {
        path_ = pathOf(polygons_, polygons_.size());
        havePath_ = true;
    }
    return path_;
}

// ---- shapes ----

void CSurface::rectangle(int left, int top, int right, int bottom) {
    flush();
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    if (right - static_cast<long long>(left) < 1 || bottom - static_cast<long long>(top) < 1) return;
    if (!painter() || rectangleIntoPixels(left, top, right, bottom)) return;
    const QRectF r = deviceRect(left, top, right, bottom);
    if (!brush_.null) painter_->fillRect(r, colorOf(brush_.color));
    if (!pen_.null) {
        applyPen();
        painter_->setBrush(Qt::NoBrush);
        brushApplied_ = false;
        painter_->drawRect(QRectF(r.left(), r.top(), r.width() - 1, r.height() - 1));
    }
}

namespace {

// The pixels of a short row, the same for each row of a kind.
constexpr long long kMaxRowPattern = 8;
using RowPattern = std::array<QRgb, kMaxRowPattern>;

}  // namespace

// A rectangle wholly inside a picture without a clip region, outlined by a
// one-pixel pen or none, is set straight into the pixels, each pixel once: the
// marks of a selection are hundreds of thousands of them. The pixels are those
// QPainter gives: the interior from left to right - 1 and the outline on the
// edge pixels of that; only those of the area renewed are worked on. (Cut by
// the picture's edge, QPainter's outline loses pixels of its own choosing.)
bool CSurface::rectangleIntoPixels(int left, int top, int right, int bottom) {
    if (clipping_ || (!pen_.null && pen_.width > 1)) return false;
    const long long x0 = static_cast<long long>(left) - origin_.x(), x1 = static_cast<long long>(right) - origin_.x();
    const long long y0 = static_cast<long long>(top) - origin_.y(), y1 = static_cast<long long>(bottom) - origin_.y();
    if (x0 < 0 || y0 < 0 || x1 > width_ || y1 > height_ || x1 - x0 < 2 || y1 - y0 < 2) return false;
    const QRect bounds = renewedBounds();
    // The columns from … to - 1 and the rows first … end - 1 are worked on.
    const long long from = std::max<long long>(x0, bounds.left()), to = std::min<long long>(x1, bounds.right() + 1ll);
    const long long first = std::max<long long>(y0, bounds.top()), end = std::min<long long>(y1, bounds.bottom() + 1ll);
    if (from >= to || first >= end) return true;
    const bool outlined = !pen_.null, filled = !brush_.null;
    const QRgb edge = rgbOf(pen_.color), inside = rgbOf(brush_.color);
    const bool leftEdge = outlined && x0 >= from, rightEdge = outlined && x1 - 1 < to;
    if (const long long width = to - from; filled && width >= 4 && width <= kMaxRowPattern) {
        // A mark's rows are a few pixels each: every row of one kind is the
        // same few pixels, copied in two overlapping runs of four.
        RowPattern edgeRow, middleRow;
        edgeRow.fill(edge);
        middleRow.fill(inside);
        if (leftEdge) middleRow[0] = edge;
        if (rightEdge) middleRow[std::size_t(width - 1)] = edge;
        const std::size_t tail = std::size_t(width - 4);
        for (long long y = first; y < end; ++y) {
            QRgb* row = reinterpret_cast<QRgb*>(bits_ + y * stride_) + from;
            const RowPattern& pattern = outlined && (y == y0 || y == y1 - 1) ? edgeRow : middleRow;
            std::memcpy(row, pattern.data(), 4 * sizeof(QRgb));
            std::memcpy(row + tail, pattern.data() + tail, 4 * sizeof(QRgb));
        }
        return true;
    }
    const long long insideFrom = outlined ? std::max(from, x0 + 1) : from;
    const long long insideTo = outlined ? std::min(to, x1 - 1) : to;
    for (long long y = first; y < end; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(bits_ + y * stride_);
        if (outlined && (y == y0 || y == y1 - 1)) {
            std::fill(row + from, row + to, edge);
            continue;
        }
        if (leftEdge) row[x0] = edge;
        if (filled && insideFrom < insideTo) std::fill(row + insideFrom, row + insideTo, inside);
        if (rightEdge) row[x1 - 1] = edge;
    }
    return true;
}

void CSurface::ellipse(int left, int top, int right, int bottom) {
    flush();
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    if (!painter()) return;
    const double x = double(left) - origin_.x(), y = double(top) - origin_.y();
    const double w = double(right) - left - 1, h = double(bottom) - top - 1;
    if (w < 0 || h < 0 || w > 2 * kLargeRadius || h > 2 * kLargeRadius) return;
    // The pen reaches half its width beyond the rectangle.
    const int reach = pen_.null ? 0 : std::min(std::max(pen_.width, 1), kMaxPenWidth) / 2 + 1;
    const QRectF reached(x - reach, y - reach, w + 1 + 2 * reach, h + 1 + 2 * reach);
    if (!reached.intersects(QRectF(0, 0, picture_->width(), picture_->height()))) return;
    applyPen();
    applyBrush();
    if (reached.width() * reached.height() > kMaxEllipsePieceArea) {
        painter_->drawEllipse(QRectF(x, y, w, h));
        return;
    }
    // QPainter's outline of an ellipse can differ by a pixel with where the
    // picture's origin lies; drawn on a picture of its own and copied at a
    // whole pixel, it is the same in every picture.
    QImage piece(reached.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    piece.fill(Qt::transparent);
    {
        QPainter own(&piece);
        own.setPen(painter_->pen());
        own.setBrush(painter_->brush());
        own.drawEllipse(QRectF(reach, reach, w, h));
    }
    painter_->drawImage(reached.topLeft(), piece);
}

void CSurface::fillRect(int left, int top, int right, int bottom, const CBrush& brush) {
    flush();
    if (brush.null || right <= left || bottom <= top || !painter()) return;
    painter_->fillRect(deviceRect(left, top, right, bottom), colorOf(brush.color));
}

// ---- paths and regions ----

void CSurface::beginPath() {
    flush();
    usedSubpaths_ = 0;
    widened_ = QPainterPath();
    isWidened_ = false;
    recording_ = true;
}

void CSurface::endPath() { recording_ = false; }

void CSurface::widenPath() {
    // Pixel (x, y) is the unit square at (x, y), and a one-pixel pen along a line
    // through integer points covers that line's pixels: so a line path is
    // stroked about the pixel centres. An outline made by an earlier widening
    // already lies in pixel squares. The stroke is a hair wider than the pen so
    // that an edge falling exactly on a row of pixel centres takes that row in.
    QPainterPathStroker stroker;
    stroker.setWidth(std::max(1, std::min(pen_.width, kMaxPenWidth)) + 0.01);
    stroker.setCapStyle(pen_.width <= 1 ? Qt::FlatCap : Qt::RoundCap);
    stroker.setJoinStyle(pen_.width <= 1 ? Qt::MiterJoin : Qt::RoundJoin);
    const QPainterPath source = isWidened_ ? widened_ : pathOf(subpaths_, usedSubpaths_).translated(0.5, 0.5);
    widened_ = stroker.createStroke(source);
    widened_.setFillRule(Qt::WindingFill);
    isWidened_ = true;
    usedSubpaths_ = 0;
}

CRegion CSurface::regionFromPath() {
    recording_ = false;
    CRegion region = isWidened_ ? CRegion(std::move(widened_))
                                : CRegion(Polygons(subpaths_.begin(), subpaths_.begin() + usedSubpaths_));
    usedSubpaths_ = 0;
    widened_ = QPainterPath();
    isWidened_ = false;
    return region;
}

void CSurface::fillRegion(const CRegion& region, const CBrush& brush) {
    flush();
    if (brush.null || region.isEmpty() || !painter()) return;
    if (region.polygons() && !clipping_) {
        fillPolygons(*region.polygons(), region.polygons()->size(), rgbOf(brush.color));
        return;
    }
    const QRectF box = region.path().boundingRect().translated(-origin_.x(), -origin_.y());
    if (!box.intersects(QRectF(0, 0, picture_->width() + 1, picture_->height() + 1))) return;
    if (origin_.isNull()) {
        painter_->fillPath(region.path(), colorOf(brush.color));
        return;
    }
    painter_->save();
    painter_->translate(-origin_.x(), -origin_.y());
    painter_->fillPath(region.path(), colorOf(brush.color));
    painter_->restore();
}

namespace {

// The first pixel index whose centre (index + 0.5) is at or after v.
inline long long firstCentreAtOrAfter(double v) {
    const double t = std::clamp(v - 0.5, -1e18, 1e18);
    const long long i = static_cast<long long>(t);  // toward zero
    // Without a branch: crossings fall anywhere in a pixel, so it would be mispredicted half the time.
    return i + static_cast<long long>(double(i) < t);
}

// A row's crossings in increasing order. A handful, the usual case, are
// sorted by insertion.
inline void sortCrossings(double* xs, long long n) {
    if (n == 2) {
        if (xs[1] < xs[0]) std::swap(xs[0], xs[1]);
    } else if (n <= 16) {
        for (long long i = 1; i < n; ++i) {
            const double v = xs[i];
            long long j = i;
            for (; j > 0 && v < xs[j - 1]; --j) xs[j] = xs[j - 1];
            xs[j] = v;
        }
    } else {
        std::sort(xs, xs + n);
    }
}

// The one polygon of at least three points among count, or null.
const std::vector<QPointF>* lonePolygon(const Polygons& polygons, std::size_t count) {
    const std::vector<QPointF>* lone = nullptr;
    for (std::size_t k = 0; k < count; ++k) {
        if (polygons[k].size() < 3) continue;
        if (lone) return nullptr;
        lone = &polygons[k];
    }
    return lone;
}

// Whether the outline goes down on one side and up on the other: then it
// crosses each row it spans exactly twice, once on each side (the rows an
// edge crosses are half open, so each side's edges cross a row once between
// them). Ellipses, circles, triangles and rectangles all do.
bool goesDownAndUpOnce(const std::vector<QPointF>& polygon) {
    int turns = 0, first = 0, last = 0;
    const std::size_t n = polygon.size();
    for (std::size_t i = 0; i < n; ++i) {
        const double dy = (i + 1 < n ? polygon[i + 1] : polygon[0]).y() - polygon[i].y();
        if (dy == 0) continue;
        const int direction = dy > 0 ? 1 : -1;
        if (first == 0) first = direction;
        else if (direction != last && ++turns > 2) return false;
        last = direction;
    }
    return turns + (last != first) <= 2;
}

// Whether the four corners go round a rectangle with level and upright sides.
bool isUprightRectangle(const std::vector<QPointF>& p) {
    if (p.size() != 4) return false;
    return (p[0].y() == p[1].y() && p[1].x() == p[2].x() && p[2].y() == p[3].y() && p[3].x() == p[0].x()) ||
           (p[0].x() == p[1].x() && p[1].y() == p[2].y() && p[2].x() == p[3].x() && p[3].y() == p[0].y());
}

}  // namespace

// Even-odd scanline fill of pixels whose centres lie inside, straight into the
// picture: the rows shown, and in each the spans between pairs of crossings.
void CSurface::fillPolygons(const Polygons& polygons, std::size_t count, QRgb colour) {
    const FillRows rows = rowsToFill(polygons, count);
    if (rows.first > rows.last) return;
    if (const std::vector<QPointF>* lone = lonePolygon(polygons, count); lone && goesDownAndUpOnce(*lone)) {
        if (isUprightRectangle(*lone)) fillUprightRectangle(*lone, rows, colour);
        else fillCrossedTwice(*lone, rows, colour);
        return;
    }
    collectEdges(polygons, count, rows);
    bucketCrossings(rows);
    fillRowSpans(rows, colour);
}

// An upright rectangle, the fill of most rooms: each row it crosses is
// crossed at its left and right sides, as fillCrossedTwice finds them.
void CSurface::fillUprightRectangle(const std::vector<QPointF>& corners, FillRows rows, QRgb colour) {
    const auto [low, high] = std::minmax({corners[0].x(), corners[1].x(), corners[2].x()});
    const double ox = origin_.x();
    const QRect bounds = renewedBounds();
    const long long from = std::max<long long>(bounds.left(), firstCentreAtOrAfter(low - ox));
    const long long to = std::min<long long>(bounds.right(), firstCentreAtOrAfter(high - ox) - 1);
    if (from > to) return;
    for (long long y = rows.first; y <= rows.last; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(bits_ + y * stride_);
        std::fill(row + from, row + to + 1, colour);
    }
}

// A polygon that crosses each row twice: its rows' pairs of crossings are
// their least and greatest, found without gathering and sorting them; every
// crossing is worked out as bucketCrossings does.
void CSurface::fillCrossedTwice(const std::vector<QPointF>& polygon, FillRows rows, QRgb colour) {
    constexpr double kNone = std::numeric_limits<double>::infinity();
    spans_.assign(rows.count(), Span{kNone, -kNone});
    const std::size_t n = polygon.size();
    for (std::size_t i = 0; i < n; ++i) {
        const std::optional<FillEdge> e = edgeAcrossRows(polygon[i], i + 1 < n ? polygon[i + 1] : polygon[0], rows);
        if (!e) continue;
        for (int r = e->from; r <= e->to; ++r) {
            const long long y = rows.first + r;
            const double x = e->ax + (y + 0.5 - e->ay) * e->slope;
            Span& span = spans_[static_cast<std::size_t>(r)];
            span.left = std::min(span.left, x);
            span.right = std::max(span.right, x);
        }
    }
    const QRect bounds = renewedBounds();
    const long long firstColumn = bounds.left(), lastColumn = bounds.right();
    for (std::size_t r = 0; r < spans_.size(); ++r) {
        const long long from = std::max<long long>(firstColumn, firstCentreAtOrAfter(spans_[r].left));
        const long long to = std::min<long long>(lastColumn, firstCentreAtOrAfter(spans_[r].right) - 1);
        QRgb* row = reinterpret_cast<QRgb*>(bits_ + (rows.first + static_cast<long long>(r)) * stride_);
        if (from <= to) std::fill(row + from, row + to + 1, colour);
    }
}

// The picture's rows whose centres (y + 0.5) lie between the polygons' top and bottom.
CSurface::FillRows CSurface::rowsToFill(const Polygons& polygons, std::size_t count) const {
    const double oy = origin_.y();
    double top = std::numeric_limits<double>::infinity(), bottom = -top;
    for (std::size_t k = 0; k < count; ++k)
        for (const QPointF& p : polygons[k]) top = std::min(top, p.y() - oy), bottom = std::max(bottom, p.y() - oy);
    if (!(top <= bottom)) return FillRows{0, -1};
    const QRect bounds = renewedBounds();
    return FillRows{std::max<long long>(bounds.top(), firstCentreAtOrAfter(top)),
                    std::min<long long>(bounds.bottom(), firstCentreAtOrAfter(bottom) - 1)};
}

// Worked out for every line drawn: plain compares, no call into Qt.
QRect CSurface::renewedBounds() const {
    if (renewedArea_.isNull()) return QRect(0, 0, width_, height_);
    const QPoint first = renewedArea_.topLeft() - origin_, last = renewedArea_.bottomRight() - origin_;
    return QRect(QPoint(std::max(0, first.x()), std::max(0, first.y())),
                 QPoint(std::min(width_ - 1, last.x()), std::min(height_ - 1, last.y())));
}

// Edge a-b on the picture with the rows to fill it crosses; none when it
// crosses none. Short edges of a fine outline often cross no row.
inline std::optional<CSurface::FillEdge> CSurface::edgeAcrossRows(const QPointF& a, const QPointF& b,
                                                                  FillRows rows) const {
    const double ax = a.x() - origin_.x(), ay = a.y() - origin_.y();
    const double bx = b.x() - origin_.x(), by = b.y() - origin_.y();
    if (ay == by) return std::nullopt;
    const double lo = std::min(ay, by), hi = std::max(ay, by);
    const long long from = std::max<long long>(rows.first, firstCentreAtOrAfter(lo));
    const long long to = std::min<long long>(rows.last, firstCentreAtOrAfter(hi) - 1);
    if (from > to) return std::nullopt;
    return FillEdge{ax, ay, (bx - ax) / (by - ay), int(from - rows.first), int(to - rows.first)};
}

// The edges that cross rows to fill, each with the rows it crosses; and in
// rowStart_, how the number of crossings changes from each row to the next.
void CSurface::collectEdges(const Polygons& polygons, std::size_t count, FillRows rows) {
    edges_.clear();
    rowStart_.assign(rows.count() + 1, 0);
    for (std::size_t k = 0; k < count; ++k) {
        const std::vector<QPointF>& polygon = polygons[k];
        const std::size_t n = polygon.size();
        if (n < 3) continue;
        for (std::size_t i = 0; i < n; ++i) {
            const std::optional<FillEdge> e = edgeAcrossRows(polygon[i], i + 1 < n ? polygon[i + 1] : polygon[0], rows);
            if (!e) continue;
            edges_.push_back(*e);
            ++rowStart_[e->from];
            --rowStart_[e->to + 1];
        }
    }
}

// Every edge's crossing of every row it crosses, all of a row's together and
// the rows in order: afterwards row r's run from rowStart_[r - 1] (0 for the
// first) to rowStart_[r].
void CSurface::bucketCrossings(FillRows rows) {
    const std::size_t rowCount = rows.count();
    // From changes of the number of crossings to each row's start.
    long long crossing = 0, total = 0;
    for (std::size_t r = 0; r < rowCount; ++r) {
        crossing += rowStart_[r];
        rowStart_[r] = total;
        total += crossing;
    }
    crossings_.resize(static_cast<std::size_t>(total));
    // Each row's start advances as its crossings are written.
    for (const FillEdge& e : edges_) {
        for (int r = e.from; r <= e.to; ++r) {
            const long long y = rows.first + r;
            crossings_[static_cast<std::size_t>(rowStart_[r]++)] = e.ax + (y + 0.5 - e.ay) * e.slope;
        }
    }
}

// Each row's pixels between pairs of its crossings, in order.
void CSurface::fillRowSpans(FillRows rows, QRgb colour) {
    const std::size_t rowCount = rows.count();
    const QRect bounds = renewedBounds();
    const long long firstColumn = bounds.left(), lastColumn = bounds.right();
    const qsizetype stride = stride_;
    long long start = 0;
    for (std::size_t r = 0; r < rowCount; ++r) {
        double* xs = crossings_.data() + start;
        const long long n = rowStart_[r] - start;
        start = rowStart_[r];
        if (n < 2) continue;
        sortCrossings(xs, n);
        QRgb* row = reinterpret_cast<QRgb*>(bits_ + (rows.first + static_cast<long long>(r)) * stride);
        for (long long k = 0; k + 1 < n; k += 2) {
            const long long from = std::max<long long>(firstColumn, firstCentreAtOrAfter(xs[k]));
            const long long to = std::min<long long>(lastColumn, firstCentreAtOrAfter(xs[k + 1]) - 1);
            if (from <= to) std::fill(row + from, row + to + 1, colour);
        }
    }
}

void CSurface::fillPathOf(CSurface& paths, const CBrush& brush) {
    flush();
    if (brush.null || !painter()) return;
    if (paths.isWidened_ || clipping_) {
        fillRegion(paths.regionFromPath(), brush);
        return;
    }
    fillPolygons(paths.subpaths_, paths.usedSubpaths_, rgbOf(brush.color));
    paths.usedSubpaths_ = 0;
}

std::vector<QPointF>& CSurface::startSubpath(QPointF p) {
    if (usedSubpaths_ == subpaths_.size()) subpaths_.emplace_back();
    std::vector<QPointF>& subpath = subpaths_[usedSubpaths_++];
    subpath.clear();
    subpath.push_back(p);
    return subpath;
}

void CSurface::setClipRegion(const CRegion* region) {
    flush();
    if (!painter()) return;
    if (!region) {
        painter_->setClipping(false);
        clipping_ = false;
        return;
    }
    painter_->setClipPath(region->path().translated(-origin_.x(), -origin_.y()));
    clipping_ = true;
}
