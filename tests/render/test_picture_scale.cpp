// The window's picture at a high-density screen's resolution: the same
// geometry in window points, more detail in its pixels.
#include <cstdlib>
#include <set>

#include <gtest/gtest.h>

#include "RenderFixture.h"
#include "render/CanvasPainter.h"

namespace {

constexpr int kWidth = 160, kHeight = 120;

class PictureScaleTest : public RenderFixture {
protected:
    PictureScaleTest() {
        view.zoomPercent = 10;            // grid lines ten points apart
        view.worldOrigin = {-200, -700};  // the sheet's corner and its title show
        sheet.canvasWidth = 1200;
        sheet.canvasHeight = 900;
    }

    // The window painted whole at scale pixels per window point, as the canvas
    // paints it for a picture of that device pixel ratio.
    QImage window(double scale, const ToolPreview& preview = {}) {
        const QSize points(kWidth, kHeight);
        QImage picture(points * scale, QImage::Format_RGB32);
        view.deviceScale = scale;
        paintWindow(picture, picture.rect(), sheet, preview, drawing, renderer);
        view.deviceScale = 1.0;
        return picture;
    }

    SheetLook sheet;
};

int channelGap(QRgb a, QRgb b) {
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

// The average of the 2 × 2 block of picture whose top-left pixel is (2x, 2y).
QRgb blockAverage(const QImage& picture, int x, int y) {
    int r = 0, g = 0, b = 0;
    for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
            const QRgb c = picture.pixel(2 * x + dx, 2 * y + dy);
            r += qRed(c);
            g += qGreen(c);
            b += qBlue(c);
        }
    return qRgb(r / 4, g / 4, b / 4);
}

// For each row of the picture, the first column from the left whose colour is
// not background, within columns [from, to); the distinct columns found.
std::set<int> leftEdges(const QImage& picture, QRgb background, int from, int to) {
    std::set<int> edges;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = from; x < to; ++x)
            if (channelGap(picture.pixel(x, y), background) > 96) {
                edges.insert(x);
                break;
            }
    return edges;
}

}  // namespace

// Texture, sheet, frame, a one-pixel grid, straight figures with their marks,
// at twice the pixels: each 2 × 2 block is the pixel of the ordinary picture.
// Lines of a pen two pixels wide may reach one pixel past their end, where
// the ordinary line stops; so a few blocks at line ends are half one colour.
TEST_F(PictureScaleTest, EveryBlockOfTwiceThePixelsIsTheOrdinaryPixel) {
    sheet.showGrid = true;
    add(Quadrilateral, {{400, 300}, {900, 300}, {900, 600}, {400, 600}}, texts::kUnnamed, 0x00C0FF);
    Figure* line = add(Line, {{300, 800}, {1100, 800}}, texts::kUnnamed, 0xFFFFFF, 1);  // with arrow heads
    drawing.setSelected(line, true);
    const QImage once = window(1), twice = window(2);
    ASSERT_EQ(twice.size(), once.size() * 2);
    int unlike = 0, worst = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const int gap = channelGap(blockAverage(twice, x, y), once.pixel(x, y));
            worst = std::max(worst, gap);
            unlike += gap > 2;
        }
    EXPECT_LE(unlike, kWidth * kHeight / 200) << "worst gap " << worst;
}

// A circle, a point and a label: at twice the pixels their outlines step at
// positions an enlarged ordinary picture never has, where it shows each step
// twice as long.
TEST_F(PictureScaleTest, CurvesAndTextHaveMoreDetailAtTwiceThePixels) {
    view.worldOrigin = {0, 0};
    add(Circle, {{100, 100}, {1000, 100}, {1000, 1000}, {100, 1000}}, texts::kUnnamed, 0x00FF00);
    add(Quadrilateral, {{1100, 100}, {1500, 100}, {1500, 1100}, {1100, 1100}}, "OSG", 0xFFFFFF, 60);
    const QRgb paper = qRgb(0xFF, 0xFF, 0xFF);
    struct Case {
        const char* what;
        int from, to;  // window points, inside the frame or the outline
        QRgb background;
    };
    const Case cases[] = {
        {"circle", 2, 100, rgbOf(sheet.backgroundColor)},
        {"label", 112, 150, paper},
    };
    const QImage once = window(1), twice = window(2);
    for (const Case& c : cases) {
        const std::size_t ordinary = leftEdges(once, c.background, c.from, c.to).size();
        const std::size_t dense = leftEdges(twice, c.background, 2 * c.from, 2 * c.to).size();
        EXPECT_GT(ordinary, 4u) << c.what;
        EXPECT_GE(dense * 2, ordinary * 3) << c.what << ": " << ordinary << " edges, " << dense << " at twice";
    }
}

// Sizes fixed in window points scale with the picture: the sheet's title,
// a label and a selected figure's marks take the same share of the window.
TEST_F(PictureScaleTest, FixedSizesKeepTheirShareOfTheWindow) {
    sheet.title = "Title";
    Figure* f = add(Quadrilateral, {{400, 300}, {900, 300}, {900, 600}, {400, 600}}, "ab", 0x00C0FF);
    drawing.setSelected(f, true);
    for (double scale : {1.25, 1.5, 2.0}) {
        const QImage once = window(1), dense = window(scale);
        ASSERT_EQ(dense.size(), QSize(kWidth, kHeight) * scale);
        // Scaled down to window points, the dense picture is the ordinary one
        // but for the edges its smoothing blurs.
        const QImage back = dense.scaled(once.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        int unlike = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) unlike += channelGap(back.pixel(x, y), once.pixel(x, y)) > 64;
        EXPECT_LE(unlike, kWidth * kHeight / 40) << "scale " << scale;
    }
}

// The preview is made of window points; at twice the pixels it lands on
// their blocks, its pen twice as wide.
TEST_F(PictureScaleTest, TheToolPreviewLandsOnTheBlocksOfItsWindowPoints) {
    const ToolPreview preview{[](CSurface& s) {
                                  s.moveTo({20, 30});
                                  s.lineTo({120, 30});
                              },
                              QRect(16, 26, 110, 8)};
    const QImage once = window(1, preview), twice = window(2, preview);
    const QRgb red = qRgb(0xFF, 0, 0);
    for (int y = 28; y < 34; ++y)
        for (int x = 40; x < 100; ++x)
            ASSERT_EQ(twice.pixel(2 * x, 2 * y) == red, once.pixel(x, y) == red) << x << ", " << y;
    EXPECT_EQ(onPicture(QRect(16, 26, 110, 8), 2), QRect(31, 51, 222, 18));
    EXPECT_EQ(onPicture(QRect(16, 26, 110, 8), 1), QRect(16, 26, 110, 8));
}
