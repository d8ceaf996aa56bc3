// Text, kept as small pictures once drawn, and picture copies.
#include "render/Surface.h"

#include <cmath>
#include <cstdint>
#include <unordered_map>

#include <QFontMetricsF>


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
