// Lines and circles: narrow pens walked pixel by pixel, wide ones stroked.
#include "render/Surface.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>
#include <utility>

#include "render/SurfaceCaches.h"
#include "render/SurfaceLimits.h"

using namespace surface_detail;

namespace {

// Liang-Barsky: the part of segment a-b inside r, or nothing.
std::optional<QLineF> clipSegment(QPointF a, QPointF b, const QRectF& r) {
    double t0 = 0, t1 = 1;
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x() - r.left(), r.right() - a.x(), a.y() - r.top(), r.bottom() - a.y()};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0) return std::nullopt;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0) t0 = std::max(t0, t);
        else t1 = std::min(t1, t);
        if (t0 > t1) return std::nullopt;
    }
    return QLineF(a.x() + t0 * dx, a.y() + t0 * dy, a.x() + t1 * dx, a.y() + t1 * dy);
}

// The circle's vertices about (cx, cy), appended to points.
void appendCircle(std::vector<QPointF>& points, double cx, double cy, double r, SurfaceCaches& caches) {
    const std::vector<QPointF>& ring = caches.circleOffsets(r);
    points.reserve(points.size() + ring.size());
    for (const QPointF& p : ring) points.emplace_back(cx + p.x(), cy - p.y());
}

std::vector<QPointF> circlePolygon(double cx, double cy, double r, SurfaceCaches& caches) {
    std::vector<QPointF> points;
    appendCircle(points, cx, cy, r, caches);
    return points;
}

}  // namespace

// ---- lines ----

void CSurface::moveTo(Point p) {
    if (recording_) {
        startSubpath(QPointF(p.x, p.y));
    } else {
        flush();
    }
    current_ = p;
}

void CSurface::lineTo(Point p) {
    if (recording_) {
        if (usedSubpaths_ == 0) startSubpath(QPointF(current_.x, current_.y));
        subpaths_[usedSubpaths_ - 1].emplace_back(p.x, p.y);
    } else {
        strokeSegment(current_, p);
    }
    current_ = p;
}

std::optional<QLineF> CSurface::clipToGuard(Point a, Point b) const {
    const QPointF da(double(a.x) - origin_.x(), double(a.y) - origin_.y());
    const QPointF db(double(b.x) - origin_.x(), double(b.y) - origin_.y());
    return clipSegment(da, db, guardRect());
}

void CSurface::strokeSegment(Point a, Point b) {
    if (pen_.null || !painter()) return;
    if (pen_.width > kMaxNibWidth || clipping_) {
        strokeWideSegment(a, b);
        return;
    }
    if (!widePolyline_.empty()) flush();
    plotLine(static_cast<long long>(a.x) - origin_.x(), static_cast<long long>(a.y) - origin_.y(),
             static_cast<long long>(b.x) - origin_.x(), static_cast<long long>(b.y) - origin_.y());
}

// Wide pens have round ends and joins, so a run of lines is one polyline: the
// same pixels as its segments one by one, stroked in one go.
void CSurface::strokeWideSegment(Point a, Point b) {
    const QPointF da(double(a.x) - origin_.x(), double(a.y) - origin_.y());
    const QPointF db(double(b.x) - origin_.x(), double(b.y) - origin_.y());
    const QRectF guard = guardRect();
    if (guard.contains(da) && guard.contains(db)) {
        if (widePolyline_.empty()) widePolyline_.push_back(da);
        widePolyline_.push_back(db);
        return;
    }
    flush();
    if (auto line = clipToGuard(a, b)) {
        applyPen();
        painter_->drawLine(*line);
    }
}

void CSurface::drawWidePolyline() {
    if (widePolyline_.size() >= 2 && painter_) {
        applyPen();
        painter_->drawPolyline(widePolyline_.data(), int(widePolyline_.size()));
    }
    widePolyline_.clear();
}

namespace {

// The square a narrow pen sets about each pixel of a line's walk.
struct Nib {
    explicit Nib(int penWidth) : size(std::max(1, penWidth)), before((size - 1) / 2), after(size / 2) {}
    // The square reaches before pixels up and left of the walk's pixel, after down and right.
    const int size, before, after;
};

// A line as its walk sees it: the major axis, along which every step
// advances, and the minor one, across which the error term calls for steps.
struct LineWalk {
    LineWalk(long long x1, long long y1, long long x2, long long y2) {
        const long long dx = x2 - x1, dy = y2 - y1;
        majorX = std::llabs(dy) < std::llabs(dx);
        major = majorX ? std::llabs(dx) : std::llabs(dy);
        minor = majorX ? std::llabs(dy) : std::llabs(dx);
        stepMajor = (majorX ? dx : dy) < 0 ? -1 : 1;
        stepMinor = (majorX ? dy : dx) < 0 ? -1 : 1;
    }
    bool majorX;
    long long major, minor;
    int stepMajor, stepMinor;
};

// The walk of a line known to lie in the picture: a pointer to its pixel.
struct PixelCursor {
    QRgb* pixel;
    qsizetype alongStep, acrossStep;
    void stepAlong() { pixel += alongStep; }
    void stepAcrossIf(bool step) { pixel += acrossStep & -qsizetype(step); }
    bool pastPicture() const { return false; }
};

// The positions along an axis at which the nib set about the walk's pixel
// touches the picture. Reaching after pixels down or right, it touches it
// from after pixels before the picture; reaching before pixels up or left,
// up to before pixels past it. The two differ for even widths.
struct NibReach {
    NibReach(const Nib& nib, long long axisSize) : first(-nib.after), last(axisSize - 1 + nib.before) {}
    long long first, last;
};

// The walk of a line crossing the picture's edge, in picture coordinates:
// once past the picture along the major axis, nothing more can show.
struct CoordinateCursor {
    long long along, across;
    int alongStep, acrossStep;
    NibReach reach;  // along the major axis
    void stepAlong() { along += alongStep; }
    void stepAcrossIf(bool step) { across += acrossStep & -int(step); }
    bool pastPicture() const { return alongStep > 0 ? along > reach.last : along < reach.first; }
};

// The work picture's line walk over count pixels: each pixel plotted, then a
// step along, and a step across whenever the error term calls for one. The
// steps across of a slanting line follow no pattern a branch could predict,
// so they are taken by arithmetic.
template <class Cursor, class Plot>
inline void walkLine(Cursor at, long long count, long long minor, long long major, long long error, Plot plot) {
    for (long long i = 0; i < count; ++i) {
        plot(at);
        const bool across = error >= 0;
        at.stepAcrossIf(across);
        error += 2 * minor - (2 * major & -static_cast<long long>(across));
        at.stepAlong();
        if (at.pastPicture()) return;
    }
}

// The picture's pixels, as the painter holds them.
struct Raster {
    uchar* bits;
    qsizetype stride;
    long long width, height;
};

// The pixels of bounds as a raster of their own: a walk gives the same
// pixels wherever its raster begins, so lines are walked only where they count.
Raster rasterOf(uchar* bits, qsizetype stride, const QRect& bounds) {
    return {bits + bounds.top() * stride + bounds.left() * qsizetype(sizeof(QRgb)), stride, bounds.width(),
            bounds.height()};
}

void walkInsidePicture(const Raster& picture, const LineWalk& walk, long long x1, long long y1, const Nib& nib,
                       QRgb colour) {
    const qsizetype row = picture.stride / qsizetype(sizeof(QRgb));
    const PixelCursor start{reinterpret_cast<QRgb*>(picture.bits + y1 * picture.stride) + x1,
                            walk.majorX ? walk.stepMajor : walk.stepMajor * row,
                            walk.majorX ? walk.stepMinor * row : walk.stepMinor};
    const long long error = 2 * walk.minor - walk.major;
    auto walkWith = [&](auto plot) { walkLine(start, walk.major, walk.minor, walk.major, error, plot); };
    switch (nib.size) {
    case 1: walkWith([&](const PixelCursor& at) { *at.pixel = colour; }); break;
    case 2:
        walkWith([&](const PixelCursor& at) {
            QRgb* p = at.pixel;
            p[0] = p[1] = colour;
            p[row] = p[row + 1] = colour;
        });
        break;
    default:
        walkWith([&, size = nib.size, before = nib.before](const PixelCursor& at) {
            QRgb* corner = at.pixel - before * row - before;
            for (int yy = 0; yy < size; ++yy, corner += row)
                for (int xx = 0; xx < size; ++xx) corner[xx] = colour;
        });
        break;
    }
}

// The walk of a line one column across, as walkInsidePicture walks it: the
// error term steps across once, after the first (m - 1) / 2 of its m pixels.
inline void walkOneColumnInsidePicture(const Raster& picture, long long x1, long long y1, long long dx, long long dy,
                                       const Nib& nib, QRgb colour) {
    const qsizetype row = picture.stride / qsizetype(sizeof(QRgb));
    const long long m = std::llabs(dy);
    const qsizetype down = dy < 0 ? -row : row;
    QRgb* at = reinterpret_cast<QRgb*>(picture.bits + y1 * picture.stride) + x1;
    const long long firstPart = m == 0 ? 1 : (m - 1) / 2 + 1;
    if (nib.size == 1) {
        for (long long i = 0; i < firstPart; ++i, at += down) *at = colour;
        at += dx;
        for (long long i = firstPart; i < m; ++i, at += down) *at = colour;
        return;
    }
    for (long long i = 0; i < firstPart; ++i, at += down) at[0] = at[1] = at[row] = at[row + 1] = colour;
    at += dx;
    for (long long i = firstPart; i < m; ++i, at += down) at[0] = at[1] = at[row] = at[row + 1] = colour;
}

// A level or upright line: the walk never steps across, so the nib's squares
// join into one rectangle, from the first pixel to the one before the end.
void walkStraightInsidePicture(const Raster& picture, long long x1, long long y1, long long x2, long long y2,
                               const Nib& nib, QRgb colour) {
    const long long lastX = x2 > x1 ? x2 - 1 : x2 < x1 ? x2 + 1 : x1;
    const long long lastY = y2 > y1 ? y2 - 1 : y2 < y1 ? y2 + 1 : y1;
    const long long left = std::min(x1, lastX) - nib.before, right = std::max(x1, lastX) + nib.after;
    const long long top = std::min(y1, lastY) - nib.before, bottom = std::max(y1, lastY) + nib.after;
    for (long long y = top; y <= bottom; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(picture.bits + y * picture.stride);
        if (right - left < 4)  // an upright line: a pixel or two, not worth a fill's setting up
            for (long long x = left; x <= right; ++x) row[x] = colour;
        else std::fill(row + left, row + right + 1, colour);
    }
}

// A run of lines in picture coordinates from (x, y) through count points,
// at(i) giving the i-th: each walked as plotLine walks it, when all of them
// stay inside the picture; false, with nothing drawn, when one does not.
template <class PointAt>
bool walkRunInsidePicture(const Raster& picture, const Nib& nib, QRgb colour, long long x, long long y,
                          std::size_t count, PointAt at) {
    long long left = x, right = x, top = y, bottom = y;
    for (std::size_t i = 0; i < count; ++i) {
        const auto [px, py] = at(i);
        left = std::min(left, px), right = std::max(right, px), top = std::min(top, py), bottom = std::max(bottom, py);
    }
    if (left - nib.before < 0 || top - nib.before < 0 || right + nib.after >= picture.width ||
        bottom + nib.after >= picture.height)
        return false;
    for (std::size_t i = 0; i < count; ++i) {
        const auto [nx, ny] = at(i);
        if (nib.size <= 2 && (nx - x == 1 || nx - x == -1))
            walkOneColumnInsidePicture(picture, x, y, nx - x, ny - y, nib, colour);
        else if ((nx == x) != (ny == y)) walkStraightInsidePicture(picture, x, y, nx, ny, nib, colour);
        else walkInsidePicture(picture, LineWalk(x, y, nx, ny), x, y, nib, colour);
        x = nx, y = ny;
    }
    return true;
}

// Where the walk of a line from outside the picture first touches it: the
// steps before that along the major axis, taken in one go, with the steps
// across they make and the error term they leave.
struct Approach {
    long long steps, across, error;
};

Approach approachPicture(const LineWalk& walk, long long majorStart, const NibReach& reach) {
    long long steps = 0;
    if (walk.stepMajor > 0 && majorStart < reach.first) steps = reach.first - majorStart;
    if (walk.stepMajor < 0 && majorStart > reach.last) steps = majorStart - reach.last;
    steps = std::min(steps, walk.major);
    // After k steps the walk has stepped across floor((2 minor k + major) / (2 major)) times.
    const long long major = walk.major, minor = walk.minor;
    const long long across =
        major == 0 ? 0 : static_cast<long long>((__int128(2) * minor * steps + major) / (__int128(2) * major));
    // Each product may pass 64 bits; their difference is the small error term.
    const long long error = static_cast<long long>(__int128(2) * minor - major + __int128(2) * minor * steps -
                                                   __int128(2) * major * across);
    return {steps, across, error};
}

void walkAcrossEdge(const Raster& picture, const LineWalk& walk, long long x1, long long y1, const Nib& nib,
                    QRgb colour) {
    const long long w = picture.width, h = picture.height;
    const long long majorStart = walk.majorX ? x1 : y1, minorStart = walk.majorX ? y1 : x1;
    const NibReach reach(nib, walk.majorX ? w : h);
    const Approach skipped = approachPicture(walk, majorStart, reach);
    const CoordinateCursor start{majorStart + walk.stepMajor * skipped.steps,
                                 minorStart + walk.stepMinor * skipped.across, walk.stepMajor, walk.stepMinor, reach};
    // The nib's square, cut to the picture.
    auto plot = [&](long long x, long long y) {
        const long long x0 = std::max<long long>(0, x - nib.before), xe = std::min(w - 1, x + nib.after);
        const long long y0 = std::max<long long>(0, y - nib.before), ye = std::min(h - 1, y + nib.after);
        for (long long yy = y0; yy <= ye; ++yy) {
            QRgb* row = reinterpret_cast<QRgb*>(picture.bits + yy * picture.stride);
            for (long long xx = x0; xx <= xe; ++xx) row[xx] = colour;
        }
    };
    walkLine(start, walk.major - skipped.steps, walk.minor, walk.major, skipped.error, [&](const CoordinateCursor& at) {
        if (walk.majorX) plot(at.along, at.across);
        else plot(at.across, at.along);
    });
}

}  // namespace

// Lines of narrow pens are walked here rather than by QPainter, whose lines
// leave out the pixel at their lower right end whichever way they run: a line
// always starts with its first pixel and stops before its end pixel, as the
// program's figures and arrow heads expect. The walk is the work picture's
// line walk; a pen wider than one pixel sets a square of its width about each
// pixel of the walk.
void CSurface::plotLine(long long x1, long long y1, long long x2, long long y2) {
    const QRect bounds = renewedBounds();
    if (bounds.isEmpty()) return;
    x1 -= bounds.left(), x2 -= bounds.left(), y1 -= bounds.top(), y2 -= bounds.top();
    const Nib nib(pen_.width);
    const long long w = bounds.width(), h = bounds.height();
    // A line wholly beside the picture leaves no pixel in it.
    if (std::max(x1, x2) + nib.after < 0 || std::max(y1, y2) + nib.after < 0 || std::min(x1, x2) - nib.before >= w ||
        std::min(y1, y2) - nib.before >= h)
        return;
    // Segments well inside the picture, the usual case, need no pixel checks.
    const bool inside = std::min(x1, x2) - nib.before >= 0 && std::min(y1, y2) - nib.before >= 0 &&
                        std::max(x1, x2) + nib.after < w && std::max(y1, y2) + nib.after < h;
    const Raster picture = rasterOf(bits_, stride_, bounds);
    const LineWalk walk(x1, y1, x2, y2);
    const QRgb colour = rgbOf(pen_.color);
    if (inside && walk.major > 0 && walk.minor == 0) walkStraightInsidePicture(picture, x1, y1, x2, y2, nib, colour);
    else if (inside) walkInsidePicture(picture, walk, x1, y1, nib, colour);
    else walkAcrossEdge(picture, walk, x1, y1, nib, colour);
}

// Runs of short lines (an ellipse's one column each) cost more in reaching
// the walk than in their few pixels: a run that stays inside the picture is
// walked here in one go, each line as plotLine walks it.
void CSurface::polylineTo(const Point* points, std::size_t count) {
    if (count == 0) return;
    if (recording_) {
        if (usedSubpaths_ == 0) startSubpath(QPointF(current_.x, current_.y));
        std::vector<QPointF>& subpath = subpaths_[usedSubpaths_ - 1];
        subpath.reserve(subpath.size() + count);
        for (std::size_t i = 0; i < count; ++i) subpath.emplace_back(points[i].x, points[i].y);
        current_ = points[count - 1];
        return;
    }
    if (!pen_.null && pen_.width <= kMaxNibWidth && painter() && !clipping_) {
        if (!widePolyline_.empty()) flush();
        const QRect bounds = renewedBounds();
        const long long ox = origin_.x() + bounds.left(), oy = origin_.y() + bounds.top();
        auto at = [&](std::size_t i) { return std::pair<long long, long long>(points[i].x - ox, points[i].y - oy); };
        if (walkRunInsidePicture(rasterOf(bits_, stride_, bounds), Nib(pen_.width), rgbOf(pen_.color), current_.x - ox,
                                 current_.y - oy, count, at)) {
            current_ = points[count - 1];
            return;
        }
    }
    for (std::size_t i = 0; i < count; ++i) lineTo(points[i]);
}

void CSurface::fullCircle(Point centre, int radius) {
    lineTo(Point{saturate(static_cast<long long>(centre.x) + radius), centre.y});
    const double r = std::abs(double(radius));
    if (recording_) {
        // Recorded as a fine polygon: regions of curves cost the rasteriser
        // far more, and look the same at this size.
        appendCircle(subpaths_[usedSubpaths_ - 1], centre.x, centre.y, r, caches());
        return;
    }
    flush();
    if (pen_.null || !painter() || r == 0) return;
    const double cx = double(centre.x) - origin_.x(), cy = double(centre.y) - origin_.y();
    const double reach = r + kGuardMargin;
    if (cx + reach < 0 || cy + reach < 0 || cx - reach > width_ || cy - reach > height_) return;
    if (pen_.width > 1 && pen_.width <= kMaxNibWidth && r <= kLargeRadius) {
        // The ring is rounded about its centre, a whole pixel: every pixel
        // is then the same wherever the picture's origin lies.
        std::vector<QPointF>& ring = circlePoints_;
        ring.clear();
        appendCircle(ring, 0, 0, r, caches());
        const int ox = int(cx), oy = int(cy);
        auto rounded = [](double v) { return int(std::floor(v + 0.5)); };
        int x = ox + rounded(ring[0].x()), y = oy + rounded(ring[0].y());
        auto at = [&](std::size_t i) {
            return std::pair<long long, long long>(ox + rounded(ring[i + 1].x()), oy + rounded(ring[i + 1].y()));
        };
        if (walkRunInsidePicture(Raster{bits_, stride_, width_, height_}, Nib(pen_.width), rgbOf(pen_.color), x, y,
                                 ring.size() - 1, at))
            return;
        for (std::size_t i = 1; i < ring.size(); ++i) {
            const int nx = ox + rounded(ring[i].x()), ny = oy + rounded(ring[i].y());
            plotLine(x, y, nx, ny);
            x = nx, y = ny;
        }
        return;
    }
    applyPen();
    if (r <= kLargeRadius) {
        painter_->setBrush(Qt::NoBrush);
        brushApplied_ = false;
        painter_->drawEllipse(QPointF(cx, cy), r, r);
        return;
    }
    const QRectF guard = guardRect();
    const std::vector<QPointF> ring = circlePolygon(cx, cy, r, caches());
    for (std::size_t i = 1; i < ring.size(); ++i) {
        if (auto line = clipSegment(ring[i - 1], ring[i], guard)) painter_->drawLine(*line);
    }
}
