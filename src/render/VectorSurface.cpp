#include "render/VectorSurface.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <QFontMetricsF>

#include "render/SurfaceLimits.h"
#include "render/XmlText.h"

using namespace surface_detail;

namespace {

// Pictures are embedded at the size they show, up to this many pixels;
// larger ones are embedded scaled down to it.
constexpr double kMaxEmbeddedPixels = 4096.0 * 4096.0;
// Beyond this many path elements gathered lines are drawn: one figure's
// lines stay together, a drawing's many do not pile up.
constexpr int kMaxGatheredElements = 4096;

}  // namespace

CVectorSurface::CVectorSurface(QPainter& painter, QRect shown, SurfaceCaches* caches, bool deviceClips)
    : CSurface(shown, caches), painter_(&painter), deviceClips_(deviceClips), joinLines_(false) {
    painter_->setRenderHint(QPainter::SmoothPixmapTransform, false);
    // Pictures keep their exact colours: a PDF would otherwise hold them as JPEG.
    painter_->setRenderHint(QPainter::LosslessImageRendering, true);
}

CVectorSurface::CVectorSurface(QRect shown, SurfaceCaches* caches)
    : CSurface(shown, caches), painter_(nullptr), deviceClips_(true), joinLines_(true) {}

CVectorSurface::~CVectorSurface() { strokeGathered(); }

// ---- pens ----

// Pens up to the nib width are square nibs walked along the line in the
// picture, wider ones round strokes.
QPen CVectorSurface::linePen() const {
    const int width = std::clamp(pen().width, 1, kMaxPenWidth);
    if (width <= kMaxNibWidth) return QPen(colorOf(pen().color), width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    return QPen(colorOf(pen().color), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

double CVectorSurface::lineCentre() const {
    const int width = std::max(1, pen().width);
    if (width > kMaxNibWidth) return 0;
    return width % 2 ? 0.5 : 1.0;
}

// Rectangles and ellipses are drawn with the painter's own pens: one pixel on
// the pixels right and below the outline, or a wide one centred on it.
QPen CVectorSurface::shapePen() const {
    if (pen().null) return QPen(Qt::NoPen);
    if (pen().width <= 1) return QPen(colorOf(pen().color), 1, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
    return QPen(colorOf(pen().color), std::min(pen().width, kMaxPenWidth), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

double CVectorSurface::shapeCentre() const { return pen().width <= 1 ? 0.5 : 0; }

CPen CVectorSurface::selectPen(const CPen& newPen) {
    if (!(newPen == pen())) strokeGathered();
    return CSurface::selectPen(newPen);
}

void CVectorSurface::strokeGathered() {
    if (gathered_.isEmpty()) return;
    outStroke(gathered_, linePen());
    gathered_ = QPainterPath();
    joinable_ = false;
}

// ---- lines ----

// The line covers the pixels the picture's walk sets: its nib, a square as
// wide as the pen, from the first pixel to the one before the end. The ends
// are drawn out by half the nib, so a line of one pixel is a square too.
void CVectorSurface::lineTo(Point p) {
    const Point a = currentPosition();
    CSurface::lineTo(p);
    if (pen().null || a == p) return;
    const double dx = double(p.x) - a.x, dy = double(p.y) - a.y;
    const double c = lineCentre();
    QPointF from = device(a.x + c, a.y + c), to = device(p.x + c, p.y + c);
    if (c > 0) {
        const double major = std::max(std::abs(dx), std::abs(dy)), length = std::hypot(dx, dy);
        const QPointF along(dx / length, dy / length);
        const double half = std::max(1, pen().width) / 2.0;
        to -= QPointF(dx / major, dy / major) - along * half;
        from -= along * half;
    }
    if (joinLines_ && joinable_ && a == lastEnd_) {
        const QPointF turn = device(a.x + c, a.y + c);
        gathered_.setElementPositionAt(gathered_.elementCount() - 1, turn.x(), turn.y());
    } else {
        gathered_.moveTo(from);
    }
    gathered_.lineTo(to);
    lastEnd_ = p;
    joinable_ = true;
    if (gathered_.elementCount() > kMaxGatheredElements) strokeGathered();
}

void CVectorSurface::fullCircle(Point centre, int radius) {
    CSurface::fullCircle(centre, radius);  // the line to the circle's start
    const double r = std::abs(double(radius));
    if (pen().null || r == 0) return;
    const double c = lineCentre();
    gathered_.addEllipse(device(centre.x + c, centre.y + c), r, r);
    joinable_ = false;
    if (gathered_.elementCount() > kMaxGatheredElements) strokeGathered();
}

// ---- shapes ----

void CVectorSurface::rectangle(int left, int top, int right, int bottom) {
    strokeGathered();
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    const double w = double(right) - left, h = double(bottom) - top;
    if (w < 1 || h < 1) return;
    const QColor fill = colorOf(brush().color);
    const QPen outline = pen().width <= 1 ? QPen(colorOf(pen().color), 1) : shapePen();
    outRectangle(QRectF(device(left, top), QSizeF(w, h)), brush().null ? nullptr : &fill,
                 pen().null ? nullptr : &outline);
}

void CVectorSurface::ellipse(int left, int top, int right, int bottom) {
    strokeGathered();
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    const double w = double(right) - left - 1, h = double(bottom) - top - 1;
    if (w < 0 || h < 0 || w > 2 * kLargeRadius || h > 2 * kLargeRadius) return;
    const double c = shapeCentre();
    outEllipse(QRectF(device(left + c, top + c), QSizeF(w, h)), shapePen(),
               brush().null ? QBrush(Qt::NoBrush) : QBrush(colorOf(brush().color)));
}

void CVectorSurface::fillRect(int left, int top, int right, int bottom, const CBrush& fill) {
    strokeGathered();
    if (fill.null || right <= left || bottom <= top) return;
    outFillRect(QRectF(device(left, top), device(right, bottom)), colorOf(fill.color));
}

// ---- regions ----

void CVectorSurface::fillRegion(const CRegion& region, const CBrush& fill) {
    strokeGathered();
    if (fill.null || region.isEmpty()) return;
    outFillRegion(region, colorOf(fill.color));
}

void CVectorSurface::fillPathOf(CSurface& paths, const CBrush& fill) { fillRegion(paths.regionFromPath(), fill); }

void CVectorSurface::setClipRegion(const CRegion* region) {
    strokeGathered();
    outClip(region);
}

// ---- text ----

const QFont& CVectorSurface::qtFont() {
    if (!haveQtFont_ || !(qtFontFor_ == font())) {
        qtFont_ = qtFontFor(font(), caches());
        qtFontFor_ = font();
        haveQtFont_ = true;
    }
    return qtFont_;
}

// Laid out line by line as the picture surface lays labels out, so each line
// starts where its pixels start there.
void CVectorSurface::drawTextInRect(int left, int top, int right, int bottom, const QString& text) {
    strokeGathered();
    if (right <= left || bottom <= top || text.isEmpty()) return;
    const QRectF clip =
        QRectF(device(left, top), device(right, bottom)).intersected(QRectF(QPointF(0, 0), bounds().size()));
    if (clip.isEmpty()) return;
    const QFontMetricsF metrics(qtFont());
    const long long lineHeight = static_cast<long long>(std::ceil(metrics.height()));
    // Control characters show nothing, and a document could not hold them.
    const QStringList lines = xml_text::allowed(text).split(QLatin1Char('\n'));
    long long lineTop = top;
    for (qsizetype i = 0; i < lines.size() && lineTop - origin().y() <= clip.bottom(); ++i, lineTop += lineHeight) {
        const long long width = static_cast<long long>(std::ceil(metrics.horizontalAdvance(lines[i])));
        const long long x = left + (static_cast<long long>(right) - left - width) / 2;
        const QRectF box(device(double(x), double(lineTop)), QSizeF(double(width), metrics.height()));
        if (box.intersects(clip)) textLine(clip, box, metrics.ascent(), lines[i]);
    }
}

// One line of text as text, cut to the label's rectangle where it reaches beyond.
void CVectorSurface::textLine(const QRectF& clip, const QRectF& box, double ascent, const QString& line) {
    // The picture surface's glyphs sit on a whole pixel row.
    const QPointF baseline(box.left(), box.top() + std::round(ascent));
    outText(baseline, line, qtFont(), colorOf(textColor()), clip.contains(box) ? nullptr : &clip);
}

void CVectorSurface::textOut(Point p, const QString& shownText) {
    strokeGathered();
    const QString text = xml_text::allowed(shownText);
    if (text.isEmpty()) return;
    const QFontMetricsF metrics(qtFont());
    const QPointF at = device(p.x, p.y);
    if (opaqueText()) outFillRect(QRectF(at, QSizeF(metrics.horizontalAdvance(text), metrics.height())), Qt::white);
    outText(QPointF(at.x(), at.y() + metrics.ascent()), text, qtFont(), colorOf(textColor()), nullptr);
}

// ---- pictures ----

void CVectorSurface::blockCopy(int x, int y, const QImage& picture) {
    strokeGathered();
    if (!picture.isNull()) outImage(QRectF(device(x, y), QSizeF(picture.size())), picture);
}

void CVectorSurface::stretchCopy(int x, int y, int w, int h, const QImage& picture) {
    strokeGathered();
    if (w > 0 && h > 0) embedAsShown(QRectF(device(x, y), QSizeF(w, h)), picture, nullptr);
}

bool CVectorSurface::stretchCopyInside(const CRegion& outline, int x, int y, int w, int h, const QImage& picture) {
    strokeGathered();
    if (w > 0 && h > 0) embedAsShown(QRectF(device(x, y), QSizeF(w, h)), picture, &outline);
    return true;
}

// The picture stretched onto target (and cut by outline) is embedded as the
// picture surface shows it, pixel for pixel, for the part of target on the
// page: viewers would smooth a picture they stretch themselves, and not every
// device cuts. Beyond kMaxEmbeddedPixels the part is embedded scaled down.
void CVectorSurface::embedAsShown(const QRectF& target, const QImage& picture, const CRegion* outline) {
    const QRect shown = target.toAlignedRect().intersected(QRect(QPoint(0, 0), bounds().size()));
    if (shown.isEmpty() || picture.isNull()) return;
    const double area = double(shown.width()) * shown.height();
    const double scale = area > kMaxEmbeddedPixels ? std::sqrt(kMaxEmbeddedPixels / area) : 1.0;
    QImage part(std::max(1, int(std::ceil(shown.width() * scale))), std::max(1, int(std::ceil(shown.height() * scale))),
                outline ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (part.isNull()) return;
    part.fill(Qt::transparent);
    {
        QPainter p(&part);
        p.scale(scale, scale);
        p.translate(-shown.topLeft());
        if (outline) p.setClipPath(outline->path().translated(-origin()));
        p.drawImage(target, picture);
    }
    outImage(QRectF(shown), part);
}

// ---- for writers ----

int CVectorSurface::tracedCorners(const std::vector<QPointF>& corners, const QPainterPath& path, const QPen& pen,
                                  QPointF* shift) {
    const std::size_t n = corners.size();
    if (n < 3 || std::size_t(path.elementCount()) < n + 1 || !path.elementAt(0).isMoveTo() ||
        (std::size_t(path.elementCount()) > n + 1 && !path.elementAt(int(n) + 1).isMoveTo()))
        return 0;
    *shift = QPointF(path.elementAt(1)) - corners[1];
    if ((shift->x() != 0 && shift->x() != 0.5 && shift->x() != 1) || shift->y() != shift->x()) return 0;
    for (std::size_t i = 1; i <= n; ++i)
        if (!path.elementAt(int(i)).isLineTo()) return 0;
    for (std::size_t i = 1; i < n; ++i)
        if (QPointF(path.elementAt(int(i))) != corners[i] + *shift) return 0;
    const double reach = std::max(1, pen.width());
    const QPointF start = corners[0] + *shift, first = path.elementAt(0), last = path.elementAt(int(n));
    const bool closes = std::abs(first.x() - start.x()) + std::abs(first.y() - start.y()) <= reach &&
                        std::abs(last.x() - start.x()) + std::abs(last.y() - start.y()) <= reach;
    return closes ? int(n) + 1 : 0;
}

std::optional<QRectF> CVectorSurface::outlineMiddle(const QRectF& outer, const QPen& pen) {
    if (pen.width() > 1) return QRectF(outer.topLeft(), outer.size() - QSizeF(1, 1));
    if (outer.width() <= 2 || outer.height() <= 2) return std::nullopt;
    return outer.adjusted(0.5, 0.5, -0.5, -0.5);
}

std::optional<QRectF> CVectorSurface::middleToOutline(const QRectF& outer, const QColor* fill, const QPen* pen) {
    if (!pen) {
        if (fill) outFillRect(outer, *fill);
        return std::nullopt;
    }
    const std::optional<QRectF> middle = outlineMiddle(outer, *pen);
    if (!middle) outFillRect(outer, pen->color());  // all ring
    return middle;
}

bool CVectorSurface::cutByClip(const QRectF& box, const QRectF& clip) const {
    const QRectF page(QPointF(0, 0), bounds().size());
    constexpr double far = 1e9;
    const QRectF cut = clip.adjusted(clip.left() <= page.left() ? -far : 0, clip.top() <= page.top() ? -far : 0,
                                     clip.right() >= page.right() ? far : 0, clip.bottom() >= page.bottom() ? far : 0);
    return !cut.contains(box);
}

// ---- on a painter ----

void CVectorSurface::outStroke(const QPainterPath& path, const QPen& pen) { painter_->strokePath(path, pen); }

void CVectorSurface::outFillRect(const QRectF& rect, const QColor& colour) { painter_->fillRect(rect, colour); }

void CVectorSurface::outRectangle(const QRectF& outer, const QColor* fill, const QPen* pen) {
    if (fill) painter_->fillRect(outer, *fill);
    if (!pen) return;
    if (pen->width() <= 1) {
        // The ring of pixels along the edges, as a filled path: corners and all.
        QPainterPath ring;
        ring.setFillRule(Qt::OddEvenFill);
        ring.addRect(outer);
        if (outer.width() > 2 && outer.height() > 2) ring.addRect(outer.adjusted(1, 1, -1, -1));
        painter_->fillPath(ring, pen->color());
        return;
    }
    painter_->setPen(*pen);
    painter_->setBrush(Qt::NoBrush);
    painter_->drawRect(QRectF(outer.topLeft(), outer.size() - QSizeF(1, 1)));
}

void CVectorSurface::outEllipse(const QRectF& rect, const QPen& pen, const QBrush& brush) {
    painter_->setPen(pen);
    painter_->setBrush(brush);
    painter_->drawEllipse(rect);
}

void CVectorSurface::outFillRegion(const CRegion& region, const QColor& colour) {
    painter_->fillPath(region.path().translated(-origin()), colour);
}

void CVectorSurface::outClip(const CRegion* region) {
    if (region) painter_->setClipPath(region->path().translated(-origin()));
    else painter_->setClipping(false);
}

// A line reaching beyond its rectangle is clipped by a device that clips;
// elsewhere the part that shows is drawn as the glyphs' outlines cut to the
// rectangle, over the text itself made invisible, so that it can still be
// found and selected.
void CVectorSurface::outText(const QPointF& baseline, const QString& line, const QFont& font, const QColor& colour,
                             const QRectF* clip) {
    painter_->setFont(font);
    if (!clip) {
        painter_->setPen(colour);
        painter_->drawText(baseline, line);
        return;
    }
    if (deviceClips_) {
        painter_->save();
        painter_->setClipRect(*clip, painter_->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
        painter_->setPen(colour);
        painter_->drawText(baseline, line);
        painter_->restore();
        return;
    }
    QPainterPath glyphs;
    glyphs.addText(baseline, font, line);
    QPainterPath shown;
    shown.addRect(*clip);
    painter_->fillPath(glyphs.intersected(shown), colour);
    painter_->setPen(QColor(0, 0, 0, 0));
    painter_->drawText(baseline, line);
}

void CVectorSurface::outImage(const QRectF& target, const QImage& picture) {
    if (target.size() == QSizeF(picture.size())) painter_->drawImage(target.topLeft(), picture);
    else painter_->drawImage(target, picture);
}
