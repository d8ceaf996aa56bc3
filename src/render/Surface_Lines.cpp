// Lines and circles: narrow pens walked pixel by pixel, wide ones stroked.
#include "render/Surface.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>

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

void CSurface::flush() {
    if (widePolyline_.size() >= 2 && painter_) {
        applyPen();
        painter_->drawPolyline(widePolyline_.data(), int(widePolyline_.size()));
    }
    widePolyline_.clear();
}

namespace {

// The line walk over pixels known to lie in the picture: major steps along,
// a step across whenever the error term calls for one; set marks each pixel.
template <class Set>
inline void walkInside(QRgb* pixel, long long major, long long minor, long long error, qsizetype alongStep,
                       qsizetype acrossStep, Set set) {
    for (long long i = 0; i < major; ++i) {
        set(pixel);
        if (error >= 0) {
            pixel += acrossStep;
            error += 2 * minor - 2 * major;
        } else {
            error += 2 * minor;
        }
        pixel += alongStep;
    }
}

}  // namespace

// Lines of narrow pens are walked here rather than by QPainter, whose lines
// leave out the pixel at their lower right end whichever way they run: a line
// always starts with its first pixel and stops before its end pixel, as the
// program's figures and arrow heads expect. The walk is the work picture's
// line walk; a pen wider than one pixel sets a square of its width about each
// pixel of the walk.
void CSurface::plotLine(long long x1, long long y1, long long x2, long long y2) {
    const QRgb colour = rgbOf(pen_.color);
    const long long w = width_, h = height_;
    const qsizetype stride = stride_;
    const int nib = std::max(1, pen_.width);
    const int before = (nib - 1) / 2, after = nib / 2;
    // A line wholly beside the picture leaves no pixel in it.
    if (std::max(x1, x2) + after < 0 || std::max(y1, y2) + after < 0 || std::min(x1, x2) - before >= w ||
        std::min(y1, y2) - before >= h)
        return;
    // Segments well inside the picture, the usual case, need no pixel checks.
    const bool inside = std::min(x1, x2) - before >= 0 && std::min(y1, y2) - before >= 0 &&
                        std::max(x1, x2) + after < w && std::max(y1, y2) + after < h;
    auto plot = [&](long long x, long long y) {
        long long x0 = x - before, xe = x + after, y0 = y - before, ye = y + after;
        if (!inside) {
            x0 = std::max<long long>(0, x0), xe = std::min(w - 1, xe);
            y0 = std::max<long long>(0, y0), ye = std::min(h - 1, ye);
        }
        for (long long yy = y0; yy <= ye; ++yy) {
            QRgb* row = reinterpret_cast<QRgb*>(bits_ + yy * stride);
            for (long long xx = x0; xx <= xe; ++xx) row[xx] = colour;
        }
    };
    const long long dx = x2 - x1, dy = y2 - y1;
    const bool majorX = std::llabs(dy) < std::llabs(dx);
    const long long major = majorX ? std::llabs(dx) : std::llabs(dy);
    const long long minor = majorX ? std::llabs(dy) : std::llabs(dx);
    const int stepMajor = (majorX ? dx : dy) < 0 ? -1 : 1, stepMinor = (majorX ? dy : dx) < 0 ? -1 : 1;
    if (inside) {
        // The common case: the same walk, stepping a pixel pointer.
        const qsizetype row = stride / qsizetype(sizeof(QRgb));
        const qsizetype alongStep = majorX ? stepMajor : stepMajor * row;
        const qsizetype acrossStep = majorX ? stepMinor * row : stepMinor;
        QRgb* pixel = reinterpret_cast<QRgb*>(bits_ + y1 * stride) + x1;
        const long long error = 2 * minor - major;
        switch (nib) {
        case 1: walkInside(pixel, major, minor, error, alongStep, acrossStep, [&](QRgb* p) { *p = colour; }); break;
        case 2:
            walkInside(pixel, major, minor, error, alongStep, acrossStep, [&](QRgb* p) {
                p[0] = p[1] = colour;
                p[row] = p[row + 1] = colour;
            });
            break;
        default:
            walkInside(pixel, major, minor, error, alongStep, acrossStep, [&](QRgb* p) {
                QRgb* corner = p - before * row - before;
                for (int yy = 0; yy < nib; ++yy, corner += row)
                    for (int xx = 0; xx < nib; ++xx) corner[xx] = colour;
            });
            break;
        }
        return;
    }
    const long long majorStart = majorX ? x1 : y1, minorStart = majorX ? y1 : x1;
    const long long majorSize = majorX ? w : h;
    // Steps before the walk reaches the picture along its major axis are
    // skipped in one go: after k steps the minor coordinate has advanced
    // floor((2 minor k + major) / (2 major)) times.
    long long skip = 0;
    if (stepMajor > 0 && majorStart < -before) skip = -before - majorStart;
    if (stepMajor < 0 && majorStart >= majorSize + after) skip = majorStart - (majorSize + after - 1);
    skip = std::min(skip, major);
    const long long advanced =
        major == 0 ? 0 : static_cast<long long>((__int128(2) * minor * skip + major) / (__int128(2) * major));
    long long along = majorStart + stepMajor * skip, across = minorStart + stepMinor * advanced;
    // Each product may pass 64 bits; their difference is the small error term.
    long long error = static_cast<long long>(__int128(2) * minor - major + __int128(2) * minor * skip -
                                             __int128(2) * major * advanced);
    for (long long i = skip; i < major; ++i) {
        if (majorX) plot(along, across);
        else plot(across, along);
        if (error >= 0) {
            across += stepMinor;
            error += 2 * minor - 2 * major;
        } else {
            error += 2 * minor;
        }
        along += stepMajor;
        // Once past the picture along the major axis, nothing more can show.
        if (stepMajor > 0 ? along >= majorSize + after : along < -before) break;
    }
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
        std::vector<QPointF>& ring = circlePoints_;
        ring.clear();
        appendCircle(ring, cx, cy, r, caches());
        int x = int(std::lround(ring[0].x())), y = int(std::lround(ring[0].y()));
        for (std::size_t i = 1; i < ring.size(); ++i) {
            const int nx = int(std::lround(ring[i].x())), ny = int(std::lround(ring[i].y()));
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
