// The surface's state: pictures and painters, pens, brushes and fonts.
#include "render/Surface.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include <QFontMetricsF>

#include "render/SurfaceCaches.h"
#include "render/SurfaceLimits.h"

using namespace surface_detail;

namespace {

// The face is compared in lower case, so "aRIAL" finds the Arial list, and an unknown face gets
// the last one. Qt tries the families in order, so the later ones supply characters that the
// earlier ones lack.
QStringList familiesFor(const std::string& face) {
    QString f = QString::fromStdString(face).toLower();
    if (f == "arial") return {"Liberation Sans", "Arial", "Noto Sans CJK SC", "AR PL UKai CN"};
    if (f == QStringLiteral("楷体") || f == "kaiti" || f == "simkai")
        return {"AR PL UKai CN", "KaiTi", "Noto Serif CJK SC", "Noto Sans CJK SC"};
    return {"Liberation Sans", "DejaVu Sans", "Noto Sans CJK SC"};
}

}  // namespace

QFont qtFontFor(const CFont& font, SurfaceCaches& caches) {
    QFont q;
    q.setFamilies(familiesFor(font.face));
    q.setWeight(static_cast<QFont::Weight>(std::clamp(font.weight, 100, 900)));
    q.setUnderline(font.underline);
    q.setItalic(false);
    q.setStyleHint(QFont::SansSerif);
    const int height = std::clamp(font.height, 1, kMaxFontHeight);
    // A CFont's height is that of the whole cell, while Qt's pixel size is that of the em, so the
    // height is divided by the face's ratio: at 1.25, a height of 20 gives 16 pixels. The families
    // must be set before this, because cellPerEm looks the ratio up by them. The outer max stops a
    // tiny height from rounding to 0, which Qt does not accept.
    q.setPixelSize(std::max(1, static_cast<int>(std::lround(height / caches.cellPerEm(q)))));
    return q;
}

// ---------------------------------------------------------------------------

CSurface::CSurface() = default;

CSurface::CSurface(SurfaceCaches& caches) : caches_(&caches) {}

// The picture stays the caller's and must outlive the surface, whose destructor may still draw
// gathered lines into it.
CSurface::CSurface(QImage& picture, QPoint origin, SurfaceCaches* caches)
    : picture_(&picture), origin_(origin), caches_(caches) {}

CSurface::CSurface(QRect shown, SurfaceCaches* caches)
    : origin_(shown.topLeft()), shownElsewhere_(shown), caches_(caches) {}

// No value means unbounded, as for a path-only surface, which has neither a picture nor a
// rectangle shown elsewhere.
std::optional<QRect> CSurface::shownRect() const {
    if (picture_) return QRect(origin_, picture_->size());
    return shownElsewhere_;
}

// Caches handed to the constructor are used as they are; otherwise the first call makes a set that
// lives as long as the surface.
SurfaceCaches& CSurface::caches() {
    if (!caches_) {
        ownCaches_ = std::make_unique<SurfaceCaches>();
        caches_ = ownCaches_.get();
    }
    return *caches_;
}

std::optional<QRect> CSurface::renewedRect() const {
    const std::optional<QRect> shown = shownRect();
    if (!shown || renewedArea_.isNull()) return shown;
    return shown->intersected(renewedArea_);
}

CSurface::Area CSurface::visibleArea() const {
    if (limit_) return *limit_;
    const std::optional<QRect> shown = renewedRect();
    // A quarter of the range leaves room to subtract one edge from another, or add a margin,
    // without overflowing 64 bits.
    if (!shown) return Area{LLONG_MIN / 4, LLONG_MIN / 4, LLONG_MAX / 4, LLONG_MAX / 4};
    // Half the pen reaches past the line's centre, and 2 more pixels are added for rounding: pens
    // of width 0 and 1 both get a margin of 2. The far edges subtract 1 because an Area includes
    // its last pixel.
    const long long margin = std::min(std::max(pen_.width, 1), kMaxPenWidth) / 2 + 2;
    return Area{shown->left() - margin, shown->top() - margin,
                static_cast<long long>(shown->left()) + shown->width() - 1 + margin,
                static_cast<long long>(shown->top()) + shown->height() - 1 + margin};
}

// The limit is a copy taken now, so a later renewOnly on target does not reach this surface. Once
// set, it takes precedence in visibleArea over the surface's own rectangle and pen. The margin is
// a fixed 2 pixels: a target showing columns 0 to 99 gives -2 to 101.
void CSurface::limitToVisibleAreaOf(const CSurface& target) {
    const std::optional<QRect> shown = target.renewedRect();
    if (!shown) {
        limit_.reset();
        return;
    }
    limit_ = Area{shown->left() - 2ll, shown->top() - 2ll, static_cast<long long>(shown->left()) + shown->width() + 1,
                  static_cast<long long>(shown->top()) + shown->height() + 1};
}

CSurface::~CSurface() {
    // Wide lines still gathered need the painter, so they are drawn before it is ended.
    flush();
    if (painter_) painter_->end();
}

QPainter* CSurface::makePainter() {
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
    // A new painter has Qt's default pen and brush, so the selected ones must be handed over again
    // by applyPen and applyBrush.
    penApplied_ = brushApplied_ = false;
    return painter_.get();
}

QRect CSurface::bounds() const {
    return shownRect().value_or(QRect(QPoint(INT_MIN / 2, INT_MIN / 2), QPoint(INT_MAX / 2, INT_MAX / 2)));
}

QPoint CSurface::toDevice(Point p) const {
    return QPoint(saturate(static_cast<long long>(p.x) - origin_.x()),
                  saturate(static_cast<long long>(p.y) - origin_.y()));
}

// In device coordinates, with the picture's corner at (0, 0). It reads picture_ unchecked, so this
// and deviceRect are only for surfaces with a picture.
QRectF CSurface::guardRect() const {
    return QRectF(-kGuardMargin, -kGuardMargin, picture_->width() + 2.0 * kGuardMargin,
                  picture_->height() + 2.0 * kGuardMargin);
}

QRectF CSurface::deviceRect(long long left, long long top, long long right, long long bottom) const {
    // Clamped to the guard band: edges far outside the picture stay outside it.
    const QRectF guard = guardRect();
    // The origin is subtracted in 64 bits before the conversion to double. A rectangle wholly to
    // one side has both its edges clamped to the same guard edge and so ends up with no width.
    auto cx = [&](long long v) { return std::clamp<double>(double(v - origin_.x()), guard.left(), guard.right()); };
    auto cy = [&](long long v) { return std::clamp<double>(double(v - origin_.y()), guard.top(), guard.bottom()); };
    return QRectF(QPointF(cx(left), cy(top)), QPointF(cx(right), cy(bottom)));
}

// Selecting a pen only marks it as not applied; the painter receives it here, when a drawing call
// needs it, so pens selected and replaced without drawing cost nothing.
void CSurface::applyPen() {
    if (penApplied_ || !painter_) return;
    QPen q;
    if (pen_.null) {
        q = QPen(Qt::NoPen);
    } else if (pen_.width <= 1) {
        // A Qt pen of width 0 is cosmetic: one pixel wide whatever the transformation.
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
    const CPen previous = pen_;
    if (!(pen == previous)) {
        // The gathered lines belong to the old pen and must be drawn before pen_ changes.
        // Selecting an equal pen skips this, so a run of wide lines can go on through it.
        flush();
        pen_ = pen;
        penApplied_ = false;
    }
    return previous;
}

CBrush CSurface::selectBrush(const CBrush& brush) {
    CBrush previous = brush_;
    if (!(brush == brush_)) brushApplied_ = false;
    brush_ = brush;
    return previous;
}

// No Qt font is made here; currentQtFont notices the change when text next needs one.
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

const QFont& CSurface::currentQtFont() {
    // Labels of one size follow each other; making the Qt font is the costly part.
    if (!qtFont_ || !(qtFontFor_ == font_)) {
        qtFont_ = std::make_unique<QFont>(qtFontFor(font_, caches()));
        qtFontKey_ = qtFont_->key();
        fontMetrics_ = std::make_unique<QFontMetricsF>(*qtFont_);
        fontHeight_ = fontMetrics_->height();
        fontAscent_ = fontMetrics_->ascent();
        qtFontFor_ = font_;
    }
    return *qtFont_;
}
