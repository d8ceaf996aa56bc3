// Long labels are laid out only as far as their rectangle shows them; the
// pixels are those of every line laid out whole.
#include <cmath>
#include <random>

#include <gtest/gtest.h>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include "render/Surface.h"
#include "render/SurfaceCaches.h"

namespace {

// Compares two renderings of the same text pixel by pixel: one drawn through CSurface, the other
// by a plain QPainter that lays out each visible line in full and serves as the reference. Both
// start from the same filled background and take the same rectangle, origin and font height, so
// their images must be equal. The cases choose rectangles that put a line's start, its end or the
// join of two layout runs inside a small picture. A second test compares the widths summed by
// AsciiSteps with those QFontMetricsF measures, without drawing.
constexpr QRgb kBackground = 0xFF40C0A0;
constexpr COLORREF kTextColour = 0x2050E0;

struct Rect {
    int left, top, right, bottom;
};

// A line of printable ASCII, with kerned pairs where the layout's runs of
// 4096 characters meet.
QString asciiLine(int length, unsigned seed) {
    std::mt19937 random(seed);
    // The range leaves out control characters, so a generated line never contains the newline at
    // which the reference splits its text.
    std::uniform_int_distribution<int> printable(0x20, 0x7E);
    QString line;
    for (int i = 0; i < length; ++i) line += QChar(char16_t(printable(random)));
    // Puts A last in one run and V first in the next. A line of exactly 4096 characters stays as
    // generated, since index 4096 must exist for the pair to fit.
    for (int end : {4096, 8192})
        if (end < length) line[end - 1] = u'A', line[end] = u'V';
    return line;
}

// A line mixing Chinese and Latin, which is laid out whole.
QString mixedLine(int length) {
    QString line;
    // Two Chinese characters follow each Latin letter: a, U+4E01, U+4E02, d and so on.
    for (int i = 0; i < length; ++i) line += i % 3 ? QChar(char16_t(0x4E00 + i % 500)) : QChar(char16_t('a' + i % 26));
    return line;
}

QImage background(QSize size) {
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(kBackground);
    return picture;
}

QImage drawnBySurface(QSize size, QPoint origin, int fontHeight, bool opaque, Rect r, const QString& text) {
    QImage picture = background(size);
    CSurface s(picture, origin);
    s.selectFont(CFont{"aRIAL", fontHeight});
    s.setOpaqueText(opaque);
    s.setTextColor(kTextColour);
    s.drawTextInRect(r.left, r.top, r.right, r.bottom, text);
    return picture;
}

// Every line laid out whole, centred in the rectangle from its top and
// clipped to it, as the painter draws text too large to keep.
QImage laidOutWhole(QSize size, QPoint origin, int fontHeight, bool opaque, Rect r, const QString& text) {
    QImage picture = background(size);
    SurfaceCaches caches;
    const QFont font = qtFontFor(CFont{"aRIAL", fontHeight}, caches);
    const QFontMetricsF metrics(font);
    QPainter p(&picture);
    // Window coordinates become picture coordinates by subtracting the origin. With origin
    // (100000, -50), a rectangle from 99000 to 101500 across and -40 to 0 down becomes -1000 to
    // 1500 and 10 to 50, then is cut to the picture's 0 to 320 across.
    const QRectF clip =
        QRectF(QPointF(r.left - origin.x(), r.top - origin.y()), QPointF(r.right - origin.x(), r.bottom - origin.y()))
            .intersected(QRectF(QPointF(0, 0), QSizeF(size)));
    p.setClipRect(clip);
    p.setFont(font);
    p.setPen(colorOf(kTextColour));
    long long top = r.top;
    for (const QString& line : text.split(u'\n')) {
        const long long width = static_cast<long long>(std::ceil(metrics.horizontalAdvance(line)));
        // A line wider than its rectangle starts left of it. For 150 to 159 and a width of 1000,
        // (9 - 1000) / 2 truncates to -495, so x is -345; rounding down instead would shift the
        // pixels by one.
        const long long x = r.left + (static_cast<long long>(r.right) - r.left - width) / 2;
        const QRectF box(double(x - origin.x()), double(top - origin.y()), double(width), metrics.height());
        if (box.intersects(clip)) {
            if (opaque) p.fillRect(box, Qt::white);
            p.drawText(QPointF(box.left(), box.top() + metrics.ascent()), line);
        }
        // Skipped lines advance the top too, or the lines below them would move up. Rounding the
        // height up keeps each top on a whole pixel.
        top += static_cast<long long>(std::ceil(metrics.height()));
    }
    return picture;
}

double advance(int fontHeight, const QString& text) {
    SurfaceCaches caches;
    return QFontMetricsF(qtFontFor(CFont{"aRIAL", fontHeight}, caches)).horizontalAdvance(text);
}

// A rectangle from top to bottom, 2 * room wider than the line, which then
// starts at x.
Rect placingLineAt(int x, int room, int fontHeight, const QString& line, int top, int bottom) {
    // Rounded up as in laidOutWhole, so that centring leaves exactly room on each side.
    const int width = int(std::ceil(advance(fontHeight, line)));
    return Rect{x - room, top, x + width + room, bottom};
}

}  // namespace

TEST(LongLabels, ShowTheSamePixelsAsEveryLineLaidOutWhole) {
    const QString ascii = asciiLine(10240, 1), shorter = asciiLine(2000, 2), mixed = mixedLine(3000);
    const Rect start = placingLineAt(150, 1000, 9, ascii, 5, 60);
    // With x and room both 0, right is the line's width, so the line starts that far left of
    // column 150 and ends there.
    const Rect end = placingLineAt(150 - placingLineAt(0, 0, 27, ascii, 0, 0).right, 3, 27, ascii, 5, 60);
    // Shifts the line left by the width of its first 4096 characters, which brings the join to
    // about column 150.
    const Rect runsMeet = placingLineAt(150 - int(advance(13, ascii.left(4096))), 7, 13, ascii, 5, 60);
    struct Case {
        const char* what;
        int fontHeight;
        QPoint origin;
        Rect rect;
        QString text;
        bool opaque;
    };
    const QSize size(320, 120);
    // clang-format off
    const Case cases[] = {
        {"the middle of a line through a narrow rectangle", 15, {0, 0}, {150, 20, 159, 40}, ascii, false},
        {"a widened rectangle wider than the line", 15, {0, 0}, {-80000, 10, 80000, 100}, ascii, false},
        {"the line's start", 9, {0, 0}, start, ascii, false},
        {"the line's end", 27, {0, 0}, end, ascii, true},
        {"where two runs of the layout meet", 13, {0, 0}, runsMeet, ascii, false},
        {"a shorter line, on its white box", 40, {0, 0}, {0, 30, 320, 120}, shorter, true},
        {"a picture far from the window's origin", 15, {100000, -50}, {99000, -40, 101500, 0}, ascii, false},
        {"lines above and below the rectangle's part that shows", 15, {0, 0}, {0, -40, 320, 40},
         QStringLiteral("a\nb\n") + ascii + QLatin1Char('\n') + shorter + QStringLiteral("\nc\n") + ascii, false},
        {"Chinese among Latin", 15, {0, 0}, {100, 20, 200, 60}, mixed + QLatin1Char('\n') + ascii, false},
        {"a line of tabs and spaces", 15, {0, 0}, {100, 20, 200, 60}, QString(600, u'\t') + ascii, false},
    };
    // clang-format on
    for (const Case& c : cases) {
        const QImage expected = laidOutWhole(size, c.origin, c.fontHeight, c.opaque, c.rect, c.text);
        ASSERT_NE(expected, background(size)) << c.what;  // something shows
        EXPECT_EQ(drawnBySurface(size, c.origin, c.fontHeight, c.opaque, c.rect, c.text), expected) << c.what;
    }
}

TEST(LongLabels, StepsOfAsciiAddUpToTheLaidOutWidth) {
    std::mt19937 random(3);
    std::uniform_int_distribution<int> length(1, 40);
    SurfaceCaches caches;
    for (int height : {6, 13, 15, 24, 51}) {
        const QFont font = qtFontFor(CFont{"aRIAL", height}, caches);
        const QFontMetricsF metrics(font);
        SurfaceCaches::AsciiSteps steps;
        ASSERT_TRUE(steps.agreeWithLayout(metrics)) << height;
        for (int i = 0; i < 400; ++i) {
            const QString line = asciiLine(length(random), random());
            // The comparison is exact, with no tolerance for rounding in the summed steps.
            EXPECT_EQ(steps.width(metrics, line), metrics.horizontalAdvance(line))
                << height << " " << line.toStdString();
        }
        // 9000 characters make runs of 4096, 4096 and 808, so both planted pairs are measured; the
        // lines of up to 40 characters above never reach a join.
        const QString runs = asciiLine(9000, height);
        EXPECT_EQ(steps.width(metrics, runs), metrics.horizontalAdvance(runs)) << height;
    }
}
