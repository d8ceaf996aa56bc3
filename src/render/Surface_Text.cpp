// Text, kept as small pictures once drawn, and picture copies.
#include "render/Surface.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <QFontMetricsF>

#include "render/SurfaceCaches.h"

namespace {

using KeptText = SurfaceCaches::KeptText;

// Room on both sides of a kept line for glyphs that reach beyond their advance.
int keptPad(const QFontMetricsF& metrics) { return int(std::ceil(metrics.height() / 4)); }

// Whether a line of this width is small enough to keep as a picture.
bool fitsKeptPicture(const QFontMetricsF& metrics, double width) {
    return (width + 2 * keptPad(metrics)) * std::ceil(metrics.height()) <= SurfaceCaches::kMaxPixelsOfKeptText;
}

// The label line drawn into a small transparent picture, or with a null
// picture when it is too large to keep.
KeptText drawnText(const QFont& font, const QFontMetricsF& metrics, QRgb colour, const QString& text, double width) {
    KeptText made;
    made.width = width;
    if (!fitsKeptPicture(metrics, made.width)) return made;
    const int pad = keptPad(metrics);
    made.picture = QImage(int(std::ceil(made.width)) + 2 * pad, int(std::ceil(metrics.height())),
                          QImage::Format_ARGB32_Premultiplied);
    if (made.picture.isNull()) return made;
    made.picture.fill(Qt::transparent);
    made.picture.setOffset(QPoint(-pad, 0));
    QPainter p(&made.picture);
    p.setFont(font);
    p.setPen(QColor::fromRgb(colour));
    p.drawText(QPointF(pad, metrics.ascent()), text);
    return made;
}

// Lines at least this long are measured and placed by their characters'
// steps where these serve: laying them out whole costs far more.
constexpr qsizetype kSteppedLineLength = 256;

}  // namespace

// Limits the painter to a label's rectangle once a line first reaches beyond
// it, and gives back the clip the painter had when it goes.
class CSurface::RectClip {
public:
    RectClip(QPainter& painter, const QRectF& rect, bool painterClips)
        : painter_(painter), rect_(rect), painterClips_(painterClips) {}
    ~RectClip() {
        if (!set_) return;
        if (painterClips_) painter_.restore();
        else painter_.setClipping(false);
    }
    RectClip(const RectClip&) = delete;
    RectClip& operator=(const RectClip&) = delete;

    void apply() {
        if (set_) return;
        if (painterClips_) painter_.save();
        painter_.setClipRect(rect_, painterClips_ ? Qt::IntersectClip : Qt::ReplaceClip);
        set_ = true;
    }

private:
    QPainter& painter_;
    const QRectF rect_;
    const bool painterClips_;
    bool set_ = false;
};

// ---- text ----

const SurfaceCaches::KeptText& CSurface::keptText(SurfaceCaches::KeptTextTable& table, QRgb colour,
                                                  const QString& line) {
    auto [kept, made] = table.try_emplace(line);
    if (!made) return kept->second;
    SurfaceCaches::AsciiSteps* stepped = steps(line);
    std::vector<double> marks;
    const double width = stepped ? stepped->width(*fontMetrics_, line, &marks) : fontMetrics_->horizontalAdvance(line);
    kept->second = drawnText(*qtFont_, *fontMetrics_, colour, line, width);
    if (kept->second.picture.isNull()) kept->second.marks = std::move(marks);
    caches().noteKeptText(kept->second);
    return kept->second;
}

bool CSurface::labelAreaMeets(int left, int top, int right, int bottom) const {
    return renewedArea_.isNull() || (left <= renewedArea_.right() && right > renewedArea_.left() &&
                                     top <= renewedArea_.bottom() && bottom > renewedArea_.top());
}

void CSurface::drawTextInRect(int left, int top, int right, int bottom, const QString& text) {
    flush();
    if (right <= left || bottom <= top || text.isEmpty() || !painter()) return;
    QRectF clip = deviceRect(left, top, right, bottom).intersected(QRectF(0, 0, picture_->width(), picture_->height()));
    if (!renewedArea_.isNull()) clip = clip.intersected(QRectF(renewedArea_.translated(-origin_)));
    if (clip.isEmpty()) return;
    currentQtFont();
    const QRgb colour = rgbOf(textColor_);
    RectClip clipToRect(*painter_, clip, clipping_);
    const double height = fontHeight_;
    const long long lineHeight = static_cast<long long>(std::ceil(height));
    bool penSet = false;
    long long lineTop = top;
    // A line's place does not depend on its text: lines above the clip are
    // passed over unread, and those below it are never reached.
    for (qsizetype start = 0; start <= text.size() && lineTop - origin_.y() <= clip.bottom(); lineTop += lineHeight) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0) end = text.size();
        const QStringView line = QStringView(text).mid(start, end - start);
        start = end + 1;
        const double y = double(lineTop - origin_.y());
        if (y >= clip.bottom() || y + height <= clip.top()) continue;
        penSet |= drawLabelLine(text, line, left, right, y, clip, colour, clipToRect);
    }
    if (penSet) penApplied_ = brushApplied_ = false;
}

SurfaceCaches::AsciiSteps* CSurface::steps(QStringView line) {
    using Steps = SurfaceCaches::AsciiSteps;
    if (line.size() < kSteppedLineLength || !Steps::holds(line, *qtFont_)) return nullptr;
    Steps& steps = caches().asciiSteps(qtFontKey_);
    return steps.agreeWithLayout(*fontMetrics_) ? &steps : nullptr;
}

bool CSurface::drawLabelLine(const QString& text, QStringView line, int left, int right, double y, const QRectF& clip,
                             QRgb colour, RectClip& clipToRect) {
    // Names hold a line break only rarely: most labels are their one line.
    const QString whole = line.size() == text.size() ? text : line.toString();
    const KeptText& laidOut = keptText(caches().keptTexts(qtFontKey_, colour), colour, whole);
    const long long width = static_cast<long long>(std::ceil(laidOut.width));
    const long long x = left + (static_cast<long long>(right) - left - width) / 2;
    const QRectF box(double(x - origin_.x()), y, double(width), fontHeight_);
    if (!box.intersects(clip)) return false;
    if (laidOut.picture.isNull()) {
        clipToRect.apply();
        if (laidOut.marks.empty()) drawTextDirectly(box, colour, whole);
        else drawTextNear(box, clip, colour, whole, laidOut.marks);
        return true;
    }
    // The clip costs more than the copy: it is set only when the picture
    // reaches beyond the rectangle or the white box needs it.
    const QPointF at = box.topLeft() + laidOut.picture.offset();
    if (opaqueText_ || !clip.contains(QRectF(at, QSizeF(laidOut.picture.size())))) clipToRect.apply();
    if (opaqueText_) painter_->fillRect(box, Qt::white);
    painter_->drawImage(at, laidOut.picture);
    return false;
}

void CSurface::drawTextNear(const QRectF& box, const QRectF& clip, QRgb colour, QStringView line,
                            const std::vector<double>& marks) {
    const QFontMetricsF& metrics = *fontMetrics_;
    SurfaceCaches::AsciiSteps& steps = caches().asciiSteps(qtFontKey_);
    if (opaqueText_) painter_->fillRect(box, Qt::white);
    painter_->setFont(*qtFont_);
    painter_->setPen(QColor::fromRgb(colour));
    // Glyphs reach beyond their advances by far less than a line's height.
    const double margin = 2 * fontHeight_, from = clip.left() - margin, to = clip.right() + margin;
    const auto mark = std::upper_bound(marks.begin() + 1, marks.end(), from - box.left()) - 1;
    qsizetype i = (mark - marks.begin()) * steps.kMarkEvery;
    double at = box.left() + *mark;
    for (double step; i < line.size() && at + (step = steps.step(metrics, line, i)) <= from; ++i) at += step;
    // The layout shapes each run of the line apart, and so are they drawn here.
    const double baseline = box.top() + fontAscent_;
    while (i < line.size() && at < to) {
        const qsizetype runEnd = std::min(line.size(), (i / steps.kRunLength + 1) * steps.kRunLength);
        qsizetype end = i;
        double endAt = at;
        for (; end < runEnd && endAt < to; ++end) endAt += steps.step(metrics, line, end);
        painter_->drawText(QPointF(at, baseline), line.mid(i, end - i).toString());
        i = end;
        at = endAt;
    }
}

void CSurface::drawTextDirectly(const QRectF& box, QRgb colour, const QString& line) {
    if (opaqueText_) painter_->fillRect(box, Qt::white);
    painter_->setFont(*qtFont_);
    painter_->setPen(QColor::fromRgb(colour));
    painter_->drawText(QPointF(box.left(), box.top() + fontAscent_), line);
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

namespace {

// The source index of each of count pixels from first on, of a picture of
// size pixels stretched over length pixels from start: the pixel whose span
// holds the pixel's centre. Whole numbers of the window only, so a pixel's
// source never depends on which part of the picture is being painted.
std::vector<int> stretchIndices(long long start, long long length, long long first, int count, int size) {
    std::vector<int> indices(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) indices[i] = int(((first + i - start) * 2 + 1) * size / (2 * length));
    return indices;
}

}  // namespace

void CSurface::stretchCopy(int x, int y, int w, int h, const QImage& picture) {
    flush();
    if (w <= 0 || h <= 0 || picture.isNull() || !painter()) return;
    // Only the part that shows is scaled, so a picture stretched over millions of
    // pixels at a high zoom costs no more than the window.
    const long long left = std::max<long long>(x, origin_.x()), top = std::max<long long>(y, origin_.y());
    const long long right = std::min<long long>(static_cast<long long>(x) + w, origin_.x() + 1ll * width_);
    const long long bottom = std::min<long long>(static_cast<long long>(y) + h, origin_.y() + 1ll * height_);
    if (left >= right || top >= bottom) return;
    const QImage source =
        picture.depth() == 32 ? picture : picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const std::vector<int> columns = stretchIndices(x, w, left, int(right - left), source.width());
    const std::vector<int> rows = stretchIndices(y, h, top, int(bottom - top), source.height());
    // An opaque picture goes straight into the pixels unless a clip limits it;
    // any other is composed by the painter from the part that shows.
    const bool direct = !clipping_ && source.format() == QImage::Format_RGB32;
    const int dx = int(left - origin_.x()), dy = int(top - origin_.y());
    QImage shown = direct ? QImage() : QImage(int(right - left), int(bottom - top), source.format());
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const QRgb* from = reinterpret_cast<const QRgb*>(source.constScanLine(rows[r]));
        QRgb* to = direct ? reinterpret_cast<QRgb*>(bits_ + (dy + qsizetype(r)) * stride_) + dx
                          : reinterpret_cast<QRgb*>(shown.scanLine(int(r)));
        for (std::size_t c = 0; c < columns.size(); ++c) to[c] = from[columns[c]];
    }
    if (!direct) painter_->drawImage(QPointF(dx, dy), shown);
}

bool CSurface::stretchCopyInside(const CRegion&, int, int, int, int, const QImage&) { return false; }

COLORREF CSurface::pixel(Point p) {
    if (!picture_) return -1;
    flush();
    const long long x = static_cast<long long>(p.x) - origin_.x(), y = static_cast<long long>(p.y) - origin_.y();
    if (x < 0 || y < 0 || x >= picture_->width() || y >= picture_->height()) return -1;
    return colorRefOf(picture_->pixel(int(x), int(y)));
}
