#include "render/Surface.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <map>
#include <numbers>

#include <QFontMetricsF>
#include <QPainterPathStroker>
#include <unordered_map>

namespace {

// Drawing reaches this far beyond the picture before it is clipped away; more
// than half of the widest pen, so that clipping never shows.
constexpr int kGuardMargin = 4096 + 64;
constexpr int kMaxPenWidth = 4096;
constexpr int kMaxFontHeight = 2000;
// Pens up to this width draw with a square nib walked along the line; wider
// ones are stroked by QPainter with round ends and joins.
constexpr int kMaxNibWidth = 8;
// Circles beyond this radius are drawn as clipped polygons: the rasteriser's
// own curve flattening is too coarse for them.
constexpr int kLargeRadius = 1 << 14;

int saturate(long long v) {
    return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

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

// The vertices of a circle about the origin fine enough that no chord strays
// half a pixel, counter-clockwise from angle 0 on the screen (y down): the
// point (x, y) stands for (cx + x, cy - y).
std::vector<QPointF> circleOffsets(double r) {
    const int n = static_cast<int>(std::clamp(std::numbers::pi * std::sqrt(2 * r) + 8, 16.0, 400000.0));
    std::vector<QPointF> points;
    points.reserve(n + 1);
    for (int i = 0; i <= n; ++i) {
        const double a = 2 * std::numbers::pi * i / n;
        points.emplace_back(r * std::cos(a), r * std::sin(a));
    }
    return points;
}

// The same for the radii of points and small circles, which recur: kept.
const std::vector<QPointF>& keptCircleOffsets(double r, std::vector<QPointF>& scratch) {
    constexpr double kKeptRadius = 512;
    if (!(r <= kKeptRadius) || r != std::floor(r)) return scratch = circleOffsets(r);
    thread_local std::vector<std::vector<QPointF>> kept(static_cast<std::size_t>(kKeptRadius) + 1);
    std::vector<QPointF>& ring = kept[static_cast<std::size_t>(r)];
    if (ring.empty()) ring = circleOffsets(r);
    return ring;
}

// The circle's vertices about (cx, cy), appended to points.
void appendCircle(std::vector<QPointF>& points, double cx, double cy, double r) {
    std::vector<QPointF> scratch;
    const std::vector<QPointF>& ring = keptCircleOffsets(r, scratch);
    points.reserve(points.size() + ring.size());
    for (const QPointF& p : ring) points.emplace_back(cx + p.x(), cy - p.y());
}

std::vector<QPointF> circlePolygon(double cx, double cy, double r) {
    std::vector<QPointF> points;
    appendCircle(points, cx, cy, r);
    return points;
}

QStringList familiesFor(const std::string& face) {
    QString f = QString::fromStdString(face).toLower();
    if (f == "arial") return {"Liberation Sans", "Arial", "Noto Sans CJK SC", "AR PL UKai CN"};
    if (f == QStringLiteral("楷体") || f == "kaiti" || f == "simkai")
        return {"AR PL UKai CN", "KaiTi", "Noto Serif CJK SC", "Noto Sans CJK SC"};
    return {"Liberation Sans", "DejaVu Sans", "Noto Sans CJK SC"};
}

// Windows heights count the whole cell (ascent + descent); Qt sizes count the em.
double cellPerEm(const QFont& font) {
    thread_local std::map<QString, double> ratios;
    const QString key = font.families().join(',');
    auto found = ratios.find(key);
    if (found != ratios.end()) return found->second;
    QFont probe = font;
    probe.setPixelSize(256);
    QFontMetricsF metrics(probe);
    double ratio = metrics.height() > 0 ? metrics.height() / 256.0 : 1.0;
    ratios.emplace(key, ratio);
    return ratio;
}

}  // namespace

QColor colorOf(COLORREF c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

COLORREF colorRefOf(QRgb rgb) { return qRed(rgb) | (qGreen(rgb) << 8) | (qBlue(rgb) << 16); }

namespace {

// Labels are drawn once per font, colour and text into a small transparent
// picture that later paints copy: every paint shows the same names.
constexpr double kMaxKeptTextPixels = 1 << 16;

struct RenderedText {
    QImage picture;  // premultiplied ARGB; offset() places it against the line's left end
    double width = 0;
};

}  // namespace

// The kept texts of one font and colour.
struct CSurface::KeptTextTable {
    std::unordered_map<QString, RenderedText> texts;
};

namespace {

// Every kept text, by font and colour. Bounded by the pixels kept (some 32 MB)
// and the number of texts: past either, all are let go and the generation
// moves on, so that surfaces holding on to one font's texts look them up again.
struct KeptTexts {
    std::unordered_map<QString, CSurface::KeptTextTable> byFontAndColour;
    double pixels = 0;
    std::size_t entries = 0;
    std::uint64_t generation = 0;
};

KeptTexts& keptTexts() {
    thread_local KeptTexts kept;
    return kept;
}

void boundKeptTexts() {
    KeptTexts& kept = keptTexts();
    if (kept.entries > 50000 || kept.pixels > 8e6) {
        kept.byFontAndColour.clear();
        kept.entries = 0;
        kept.pixels = 0;
        ++kept.generation;
    }
}

CSurface::KeptTextTable& keptTextsOf(const QString& fontKey, QRgb colour) {
    return keptTexts().byFontAndColour[fontKey + QChar(0x1F) + QString::number(colour, 16)];
}

const RenderedText& renderedText(CSurface::KeptTextTable& table, const QFont& font, const QFontMetricsF& metrics,
                                 QRgb colour, const QString& text) {
    auto& cache = table.texts;
    auto found = cache.find(text);
    if (found != cache.end()) return found->second;
    RenderedText made;
    made.width = metrics.horizontalAdvance(text);
    // Room on both sides for glyphs that reach beyond their advance.
    const int pad = int(std::ceil(metrics.height() / 4));
    const double pixels = (made.width + 2 * pad) * std::ceil(metrics.height());
    // Huge labels are not kept: they are drawn directly (a null picture).
    if (pixels <= kMaxKeptTextPixels)
        made.picture = QImage(int(std::ceil(made.width)) + 2 * pad, int(std::ceil(metrics.height())),
                              QImage::Format_ARGB32_Premultiplied);
    if (!made.picture.isNull()) {
        made.picture.fill(Qt::transparent);
        made.picture.setOffset(QPoint(-pad, 0));
        QPainter p(&made.picture);
        p.setFont(font);
        p.setPen(QColor::fromRgb(colour));
        p.drawText(QPointF(pad, metrics.ascent()), text);
    }
    ++keptTexts().entries;
    keptTexts().pixels += double(made.picture.width()) * made.picture.height();
    return cache.emplace(text, std::move(made)).first->second;
}

}  // namespace

QFont qtFontFor(const CFont& font) {
    QFont q;
    q.setFamilies(familiesFor(font.face));
    q.setWeight(static_cast<QFont::Weight>(std::clamp(font.weight, 100, 900)));
    q.setUnderline(font.underline);
    q.setItalic(false);
    q.setStyleHint(QFont::SansSerif);
    const int height = std::clamp(font.height, 1, kMaxFontHeight);
    q.setPixelSize(std::max(1, static_cast<int>(std::lround(height / cellPerEm(q)))));
    return q;
}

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

// ---------------------------------------------------------------------------

CSurface::CSurface() = default;

CSurface::CSurface(QImage& picture, QPoint origin)
    : picture_(&picture), origin_(origin) {}

CSurface::Area CSurface::visibleArea() const {
    if (limit_) return *limit_;
    if (!picture_) return Area{LLONG_MIN / 4, LLONG_MIN / 4, LLONG_MAX / 4, LLONG_MAX / 4};
    const long long margin = std::min(std::max(pen_.width, 1), kMaxPenWidth) / 2 + 2;
    return Area{origin_.x() - margin, origin_.y() - margin,
                static_cast<long long>(origin_.x()) + picture_->width() - 1 + margin,
                static_cast<long long>(origin_.y()) + picture_->height() - 1 + margin};
}

void CSurface::limitToVisibleAreaOf(const CSurface& target) {
    if (!target.picture_) return;
    limit_ = Area{target.origin_.x() - 2ll, target.origin_.y() - 2ll,
                  static_cast<long long>(target.origin_.x()) + target.picture_->width() + 1,
                  static_cast<long long>(target.origin_.y()) + target.picture_->height() + 1};
}

CSurface::~CSurface() {
    flush();
    if (painter_) painter_->end();
}

QPainter* CSurface::painter() {
    if (painter_) return painter_.get();
    if (!picture_ || picture_->isNull()) return nullptr;
    painter_ = std::make_unique<QPainter>(picture_);
    painter_->setRenderHint(QPainter::Antialiasing, false);
    painter_->setRenderHint(QPainter::SmoothPixmapTransform, false);
    // The painter has made the picture's pixels its own; lines go there too.
    bits_ = picture_->bits();
    width_ = picture_->width();
    height_ = picture_->height();
    stride_ = picture_->bytesPerLine();
    clipping_ = false;
    penApplied_ = brushApplied_ = false;
    return painter_.get();
}

QRect CSurface::bounds() const {
    if (!picture_) return QRect(QPoint(INT_MIN / 2, INT_MIN / 2), QPoint(INT_MAX / 2, INT_MAX / 2));
    return QRect(origin_, picture_->size());
}

QPoint CSurface::toDevice(Point p) const {
    return QPoint(saturate(static_cast<long long>(p.x) - origin_.x()),
                  saturate(static_cast<long long>(p.y) - origin_.y()));
}

QRectF CSurface::deviceRect(long long left, long long top, long long right, long long bottom) const {
    // Clamped to the guard band: edges far outside the picture stay outside it.
    const double w = picture_ ? picture_->width() : 0, h = picture_ ? picture_->height() : 0;
    auto cx = [&](long long v) { return std::clamp<double>(double(v - origin_.x()), -kGuardMargin, w + kGuardMargin); };
    auto cy = [&](long long v) { return std::clamp<double>(double(v - origin_.y()), -kGuardMargin, h + kGuardMargin); };
    return QRectF(QPointF(cx(left), cy(top)), QPointF(cx(right), cy(bottom)));
}

void CSurface::applyPen() {
    if (penApplied_ || !painter_) return;
    QPen q;
    if (pen_.null) {
        q = QPen(Qt::NoPen);
    } else if (pen_.width <= 1) {
        q = QPen(colorOf(pen_.color), 0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    } else {
        q = QPen(colorOf(pen_.color), std::min(pen_.width, kMaxPenWidth), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    }
    painter_->setPen(q);
    penApplied_ = true;
}

void CSurface::applyBrush() {
    if (brushApplied_ || !painter_) return;
    painter_->setBrush(brush_.null ? QBrush(Qt::NoBrush) : QBrush(colorOf(brush_.color)));
    brushApplied_ = true;
}

// ---- selection ----

CPen CSurface::selectPen(const CPen& pen) {
    if (!(pen == pen_)) flush();
    CPen previous = pen_;
    if (!(pen == pen_)) penApplied_ = false;
    pen_ = pen;
    return previous;
}

CBrush CSurface::selectBrush(const CBrush& brush) {
    CBrush previous = brush_;
    if (!(brush == brush_)) brushApplied_ = false;
    brush_ = brush;
    return previous;
}

CFont CSurface::selectFont(const CFont& font) {
    CFont previous = font_;
    font_ = font;
    return previous;
}

COLORREF CSurface::setTextColor(COLORREF color) {
    COLORREF previous = textColor_;
    textColor_ = color;
    return previous;
}

bool CSurface::setOpaqueText(bool opaque) {
    bool previous = opaqueText_;
    opaqueText_ = opaque;
    return previous;
}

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
    const double w = picture_->width(), h = picture_->height();
    const QRectF guard(-kGuardMargin, -kGuardMargin, w + 2.0 * kGuardMargin, h + 2.0 * kGuardMargin);
    const QPointF da(double(a.x) - origin_.x(), double(a.y) - origin_.y());
    const QPointF db(double(b.x) - origin_.x(), double(b.y) - origin_.y());
    return clipSegment(da, db, guard);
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
    const QRectF guard(-kGuardMargin, -kGuardMargin, picture_->width() + 2.0 * kGuardMargin,
                       picture_->height() + 2.0 * kGuardMargin);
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
    const QRgb colour = 0xFF000000u | (pen_.color & 0xFF) << 16 | (pen_.color & 0xFF00) | (pen_.color >> 16 & 0xFF);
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

// ---- shapes ----

void CSurface::rectangle(int left, int top, int right, int bottom) {
    flush();
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    if (right - static_cast<long long>(left) < 1 || bottom - static_cast<long long>(top) < 1) return;
    if (!painter()) return;
    const QRectF r = deviceRect(left, top, right, bottom);
    if (!brush_.null) painter_->fillRect(r, colorOf(brush_.color));
    if (!pen_.null) {
        applyPen();
        painter_->setBrush(Qt::NoBrush);
        brushApplied_ = false;
        painter_->drawRect(QRectF(r.left(), r.top(), r.width() - 1, r.height() - 1));
    }
}

void CSurface::ellipse(int left, int top, int right, int bottom) {
    flush();
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    if (!painter()) return;
    const double x = double(left) - origin_.x(), y = double(top) - origin_.y();
    const double w = double(right) - left - 1, h = double(bottom) - top - 1;
    if (w < 0 || h < 0 || w > 2 * kLargeRadius || h > 2 * kLargeRadius) return;
    if (!QRectF(x, y, w + 1, h + 1).intersects(QRectF(0, 0, picture_->width(), picture_->height()))) return;
    applyPen();
    applyBrush();
    painter_->drawEllipse(QRectF(x, y, w, h));
}

void CSurface::fullCircle(Point centre, int radius) {
    lineTo(Point{saturate(static_cast<long long>(centre.x) + radius), centre.y});
    const double r = std::abs(double(radius));
    if (recording_) {
        // Recorded as a fine polygon: regions of curves cost the rasteriser
        // far more, and look the same at this size.
        appendCircle(subpaths_[usedSubpaths_ - 1], centre.x, centre.y, r);
        return;
    }
    flush();
    if (pen_.null || !painter() || r == 0) return;
    const double cx = double(centre.x) - origin_.x(), cy = double(centre.y) - origin_.y();
    const double reach = r + kGuardMargin;
    if (cx + reach < 0 || cy + reach < 0 || cx - reach > width_ || cy - reach > height_) return;
    if (pen_.width > 1 && pen_.width <= kMaxNibWidth && r <= kLargeRadius) {
        thread_local std::vector<QPointF> ring;
        ring.clear();
        appendCircle(ring, cx, cy, r);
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
    const QRectF guard(-kGuardMargin, -kGuardMargin, picture_->width() + 2.0 * kGuardMargin,
                       picture_->height() + 2.0 * kGuardMargin);
    const std::vector<QPointF> ring = circlePolygon(cx, cy, r);
    for (std::size_t i = 1; i < ring.size(); ++i) {
        if (auto line = clipSegment(ring[i - 1], ring[i], guard)) painter_->drawLine(*line);
    }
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
        fillPolygons(*region.polygons(), region.polygons()->size(), colorOf(brush.color).rgb());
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
    long long i = static_cast<long long>(t);  // toward zero
    if (double(i) < t) ++i;
    return i;
}

}  // namespace

// Even-odd scanline fill of pixels whose centres lie inside, straight into the
// picture: the rows shown, and in each the spans between pairs of crossings.
void CSurface::fillPolygons(const Polygons& polygons, std::size_t count, QRgb colour) {
    const int w = width_, h = height_;
    const double ox = origin_.x(), oy = origin_.y();
    double top = std::numeric_limits<double>::infinity(), bottom = -top;
    for (std::size_t k = 0; k < count; ++k)
        for (const QPointF& p : polygons[k]) top = std::min(top, p.y() - oy), bottom = std::max(bottom, p.y() - oy);
    // Rows whose centre y + 0.5 lies in [top, bottom).
    const long long firstRow = std::max<long long>(0, firstCentreAtOrAfter(top));
    const long long lastRow = std::min<long long>(h - 1, firstCentreAtOrAfter(bottom) - 1);
    if (!(top <= bottom) || firstRow > lastRow) return;
    const std::size_t rows = static_cast<std::size_t>(lastRow - firstRow + 1);

    // The edges with the rows each crosses, and how many crossings each row has.
    edges_.clear();
    rowStart_.assign(rows + 1, 0);
    for (std::size_t k = 0; k < count; ++k) {
        const std::vector<QPointF>& polygon = polygons[k];
        const std::size_t n = polygon.size();
        if (n < 3) continue;
        for (std::size_t i = 0; i < n; ++i) {
            const QPointF& a = polygon[i];
            const QPointF& b = i + 1 < n ? polygon[i + 1] : polygon[0];
            const double ax = a.x() - ox, ay = a.y() - oy;
            const double bx = b.x() - ox, by = b.y() - oy;
            if (ay == by) continue;
            const double lo = std::min(ay, by), hi = std::max(ay, by);
            const long long from = std::max<long long>(firstRow, firstCentreAtOrAfter(lo));
            const long long to = std::min<long long>(lastRow, firstCentreAtOrAfter(hi) - 1);
            if (from > to) continue;
            edges_.push_back(FillEdge{ax, ay, (bx - ax) / (by - ay), int(from - firstRow), int(to - firstRow)});
            ++rowStart_[from - firstRow];
            --rowStart_[to - firstRow + 1];
        }
    }
    // From changes of the number of crossings to each row's start.
    long long crossing = 0, total = 0;
    for (std::size_t r = 0; r < rows; ++r) {
        crossing += rowStart_[r];
        rowStart_[r] = total;
        total += crossing;
    }
    crossings_.resize(static_cast<std::size_t>(total));
    // Each row's start advances as its crossings are written: afterwards row r
    // runs from rowStart_[r - 1] (0 for the first) to rowStart_[r].
    for (const FillEdge& e : edges_) {
        for (int r = e.from; r <= e.to; ++r) {
            const long long y = firstRow + r;
            crossings_[static_cast<std::size_t>(rowStart_[r]++)] = e.ax + (y + 0.5 - e.ay) * e.slope;
        }
    }
    const qsizetype stride = stride_;
    long long start = 0;
    for (std::size_t r = 0; r < rows; ++r) {
        double* xs = crossings_.data() + start;
        const long long n = rowStart_[r] - start;
        start = rowStart_[r];
        if (n < 2) continue;
        if (n == 2) {
            if (xs[1] < xs[0]) std::swap(xs[0], xs[1]);
        } else if (n <= 16) {
            // A handful of crossings, the usual case: insertion sort.
            for (long long i = 1; i < n; ++i) {
                const double v = xs[i];
                long long j = i;
                for (; j > 0 && v < xs[j - 1]; --j) xs[j] = xs[j - 1];
                xs[j] = v;
            }
        } else {
            std::sort(xs, xs + n);
        }
        QRgb* row = reinterpret_cast<QRgb*>(bits_ + (firstRow + static_cast<long long>(r)) * stride);
        for (long long k = 0; k + 1 < n; k += 2) {
            const long long from = std::max<long long>(0, firstCentreAtOrAfter(xs[k]));
            const long long to = std::min<long long>(w - 1, firstCentreAtOrAfter(xs[k + 1]) - 1);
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
    fillPolygons(paths.subpaths_, paths.usedSubpaths_, colorOf(brush.color).rgb());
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

// ---- text ----

void CSurface::drawTextInRect(int left, int top, int right, int bottom, const QString& text) {
    flush();
    if (right <= left || bottom <= top || text.isEmpty() || !painter()) return;
    const QRectF clip = deviceRect(left, top, right, bottom)
                            .intersected(QRectF(0, 0, picture_->width(), picture_->height()));
    if (clip.isEmpty()) return;
    const QFont& qfont = currentQtFont();
    const QFontMetricsF& metrics = *fontMetrics_;
    const QRgb colour = colorOf(textColor_).rgb();
    // Labels follow each other in one font and colour: their kept texts are
    // looked up once.
    boundKeptTexts();
    if (!keptTable_ || keptTableColour_ != colour || keptTableGeneration_ != keptTexts().generation) {
        keptTable_ = &keptTextsOf(qtFontKey_, colour);
        keptTableColour_ = colour;
        keptTableGeneration_ = keptTexts().generation;
    }
    // Names hold a line break only rarely; most labels are one line.
    const bool severalLines = text.contains(QLatin1Char('\n'));
    const QStringList lines = severalLines ? text.split(QLatin1Char('\n')) : QStringList();
    const qsizetype count = severalLines ? lines.size() : 1;
    // The painter clips to the rectangle only when a line reaches beyond it.
    const bool clipped = clipping_;
    bool clipSet = false, penSet = false;
    auto clipToRect = [&] {
        if (clipSet) return;
        if (clipped) painter_->save();
        painter_->setClipRect(clip, clipped ? Qt::IntersectClip : Qt::ReplaceClip);
        clipSet = true;
    };
    long long lineTop = top;
    for (qsizetype i = 0; i < count; ++i) {
        const QString& line = severalLines ? lines[i] : text;
        if (lineTop - origin_.y() > clip.bottom()) break;
        const RenderedText& laidOut = renderedText(*keptTable_, qfont, metrics, colour, line);
        const long long width = static_cast<long long>(std::ceil(laidOut.width));
        const long long x = left + (static_cast<long long>(right) - left - width) / 2;
        const QRectF box(double(x - origin_.x()), double(lineTop - origin_.y()), double(width), metrics.height());
        if (box.intersects(clip)) {
            if (laidOut.picture.isNull()) {
                clipToRect();
                if (opaqueText_) painter_->fillRect(box, Qt::white);
                painter_->setFont(qfont);
                painter_->setPen(QColor::fromRgb(colour));
                penSet = true;
                painter_->drawText(QPointF(box.left(), box.top() + metrics.ascent()), line);
            } else {
                const QPointF at = box.topLeft() + laidOut.picture.offset();
                if (opaqueText_ || !clip.contains(QRectF(at, QSizeF(laidOut.picture.size())))) clipToRect();
                if (opaqueText_) painter_->fillRect(box, Qt::white);
                painter_->drawImage(at, laidOut.picture);
            }
        }
        lineTop += static_cast<long long>(std::ceil(metrics.height()));
    }
    if (clipSet) {
        if (clipped) painter_->restore();
        else painter_->setClipping(false);
    }
    if (penSet) penApplied_ = brushApplied_ = false;
}

void CSurface::textOut(Point p, const QString& text) {
    flush();
    if (text.isEmpty() || !painter()) return;
    const QFont& qfont = currentQtFont();
    const QFontMetricsF& metrics = *fontMetrics_;
    const QPointF at(double(p.x) - origin_.x(), double(p.y) - origin_.y());
    const QRectF box(at, QSizeF(metrics.horizontalAdvance(text), metrics.height()));
    if (!box.intersects(QRectF(0, 0, picture_->width(), picture_->height()))) return;
    painter_->save();
    painter_->setFont(qfont);
    if (opaqueText_) painter_->fillRect(box, Qt::white);
    painter_->setPen(colorOf(textColor_));
    painter_->drawText(QPointF(at.x(), at.y() + metrics.ascent()), text);
    painter_->restore();
    penApplied_ = brushApplied_ = false;
}

const QFont& CSurface::currentQtFont() {
    // Labels of one size follow each other; making the Qt font is the costly part.
    if (!qtFont_ || !(qtFontFor_ == font_)) {
        qtFont_ = std::make_unique<QFont>(qtFontFor(font_));
        qtFontKey_ = qtFont_->key();
        keptTable_ = nullptr;
        fontMetrics_ = std::make_unique<QFontMetricsF>(*qtFont_);
        qtFontFor_ = font_;
    }
    return *qtFont_;
}

// ---- pictures ----

void CSurface::blockCopy(int x, int y, const QImage& picture) {
    flush();
    if (picture.isNull() || !painter()) return;
    const QPoint at = toDevice(Point{x, y});
    if (!QRect(at, picture.size()).intersects(QRect(QPoint(0, 0), picture_->size()))) return;
    painter_->save();
    painter_->setCompositionMode(QPainter::CompositionMode_Source);
    painter_->drawImage(at, picture);
    painter_->restore();
}

void CSurface::stretchCopy(int x, int y, int w, int h, const QImage& picture) {
    flush();
    if (w <= 0 || h <= 0 || picture.isNull() || !painter()) return;
    // Only the part that shows is scaled, so a picture stretched over millions of
    // pixels at a high zoom costs no more than the window.
    const QRectF target(double(x) - origin_.x(), double(y) - origin_.y(), double(w), double(h));
    const QRectF shown = target.intersected(QRectF(0, 0, picture_->width(), picture_->height()));
    if (shown.isEmpty()) return;
    const double sx = picture.width() / target.width(), sy = picture.height() / target.height();
    const QRectF source((shown.left() - target.left()) * sx, (shown.top() - target.top()) * sy,
                        shown.width() * sx, shown.height() * sy);
    painter_->drawImage(shown, picture, source);
}

COLORREF CSurface::pixel(Point p) {
    if (!picture_) return -1;
    flush();
    const long long x = static_cast<long long>(p.x) - origin_.x(), y = static_cast<long long>(p.y) - origin_.y();
    if (x < 0 || y < 0 || x >= picture_->width() || y >= picture_->height()) return -1;
    return colorRefOf(picture_->pixel(int(x), int(y)));
}

// ---------------------------------------------------------------------------

namespace {

std::string pointText(Point p) { return std::to_string(p.x) + "," + std::to_string(p.y); }

std::string rectText(int l, int t, int r, int b) {
    return std::to_string(l) + "," + std::to_string(t) + "," + std::to_string(r) + "," + std::to_string(b);
}

std::string hex(COLORREF c) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%06x", static_cast<unsigned>(c) & 0xFFFFFFFFu);
    return buffer;
}

std::string brushText(const CBrush& b) { return b.null ? "null" : hex(b.color); }

}  // namespace

CRecordingSurface::CRecordingSurface(int width, int height)
    : RecordingPicture{QImage(width, height, QImage::Format_RGB32)}, CSurface(image) {
    image.fill(Qt::white);
}

std::vector<std::string> CRecordingSurface::callsStartingWith(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& c : calls)
        if (c.rfind(prefix, 0) == 0) out.push_back(c);
    return out;
}

void CRecordingSurface::note(std::string text) { calls.push_back(std::move(text)); }

CPen CRecordingSurface::selectPen(const CPen& pen) {
    note("pen " + std::to_string(pen.width) + " " + (pen.null ? "null" : hex(pen.color)));
    return CSurface::selectPen(pen);
}
CBrush CRecordingSurface::selectBrush(const CBrush& brush) {
    note("brush " + brushText(brush));
    return CSurface::selectBrush(brush);
}
CFont CRecordingSurface::selectFont(const CFont& font) {
    note("font " + font.face + " " + std::to_string(font.height) + (font.underline ? " underline" : ""));
    return CSurface::selectFont(font);
}
COLORREF CRecordingSurface::setTextColor(COLORREF color) {
    note("textColor " + hex(color));
    return CSurface::setTextColor(color);
}
bool CRecordingSurface::setOpaqueText(bool opaque) {
    note(opaque ? "textBackground opaque" : "textBackground transparent");
    return CSurface::setOpaqueText(opaque);
}
void CRecordingSurface::moveTo(Point p) {
    note("moveTo " + pointText(p));
    CSurface::moveTo(p);
}
void CRecordingSurface::lineTo(Point p) {
    note("lineTo " + pointText(p));
    CSurface::lineTo(p);
}
void CRecordingSurface::rectangle(int l, int t, int r, int b) {
    note("rectangle " + rectText(l, t, r, b));
    CSurface::rectangle(l, t, r, b);
}
void CRecordingSurface::ellipse(int l, int t, int r, int b) {
    note("ellipse " + rectText(l, t, r, b));
    CSurface::ellipse(l, t, r, b);
}
void CRecordingSurface::fullCircle(Point c, int radius) {
    note("circle " + pointText(c) + " " + std::to_string(radius));
    CSurface::fullCircle(c, radius);
}
void CRecordingSurface::fillRect(int l, int t, int r, int b, const CBrush& brush) {
    note("fillRect " + rectText(l, t, r, b) + " " + brushText(brush));
    CSurface::fillRect(l, t, r, b, brush);
}
void CRecordingSurface::beginPath() {
    note("beginPath");
    CSurface::beginPath();
}
void CRecordingSurface::endPath() {
    note("endPath");
    CSurface::endPath();
}
void CRecordingSurface::widenPath() {
    note("widenPath");
    CSurface::widenPath();
}
CRegion CRecordingSurface::regionFromPath() {
    note("region");
    return CSurface::regionFromPath();
}
void CRecordingSurface::fillRegion(const CRegion& region, const CBrush& brush) {
    note("fillRegion " + brushText(brush));
    CSurface::fillRegion(region, brush);
}
void CRecordingSurface::fillPathOf(CSurface& paths, const CBrush& brush) {
    note("fillRegion " + brushText(brush));
    CSurface::fillPathOf(paths, brush);
}
void CRecordingSurface::setClipRegion(const CRegion* region) {
    note(region ? "clip region" : "clip none");
    CSurface::setClipRegion(region);
}
void CRecordingSurface::drawTextInRect(int l, int t, int r, int b, const QString& text) {
    note("text " + rectText(l, t, r, b) + " " + text.toStdString());
    CSurface::drawTextInRect(l, t, r, b, text);
}
void CRecordingSurface::textOut(Point p, const QString& text) {
    note("textOut " + pointText(p) + " " + text.toStdString());
    CSurface::textOut(p, text);
}
void CRecordingSurface::blockCopy(int x, int y, const QImage& picture) {
    note("blockCopy " + pointText(Point{x, y}) + " " + std::to_string(picture.width()) + "x" +
         std::to_string(picture.height()));
    CSurface::blockCopy(x, y, picture);
}
void CRecordingSurface::stretchCopy(int x, int y, int w, int h, const QImage& picture) {
    note("stretchCopy " + rectText(x, y, w, h) + " from " + std::to_string(picture.width()) + "x" +
         std::to_string(picture.height()));
    CSurface::stretchCopy(x, y, w, h, picture);
}
