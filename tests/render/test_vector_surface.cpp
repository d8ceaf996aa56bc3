// The vector surface covers the pixels the picture surface sets: painted onto
// a picture as a viewer would paint it, antialiased, the two agree pixel for
// pixel where edges run along pixel edges, and nearly so at the edges of
// curves, diagonals and glyphs.
#include <cstdlib>

#include <QPainter>

#include "RenderFixture.h"
#include "WorkingFolder.h"
#include "render/VectorSurface.h"

namespace {

class VectorSurfaceTest : public RenderFixture {
protected:
    // The drawing through each surface onto a white 300 x 200 picture.
    QImage throughPictureSurface() { return paint(kWidth, kHeight); }
    QImage throughVectorSurface() {
        QImage picture(kWidth, kHeight, QImage::Format_RGB32);
        picture.fill(Qt::white);
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing, true);
        CVectorSurface surface(painter, QRect(0, 0, kWidth, kHeight), &renderer.caches(), true);
        renderer.drawAll(drawing, surface);
        return picture;
    }

    // The share of pixels whose channels differ by at most tolerance.
    static double sameShare(const QImage& a, const QImage& b, int tolerance = 0) {
        long long same = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
                same += std::abs(qRed(p) - qRed(q)) <= tolerance && std::abs(qGreen(p) - qGreen(q)) <= tolerance &&
                        std::abs(qBlue(p) - qBlue(q)) <= tolerance;
            }
        return double(same) / (double(a.width()) * a.height());
    }

    static constexpr int kWidth = 300, kHeight = 200;
};

}  // namespace

TEST_F(VectorSurfaceTest, StraightLinesRectanglesAndFillsCoverTheSamePixels) {
    add(Line, {{10, 10}, {110, 10}});
    add(Line, {{110, 14}, {111, 14}});  // a single pixel
    add(Line, {{10, 20}, {10, 90}});
    add(Line, {{30, 30}, {130, 30}})->lineWidth = 3;
    add(Line, {{30, 40}, {130, 40}})->lineWidth = 4;
    add(Quadrilateral, {{150, 10}, {290, 10}, {290, 90}, {150, 90}}, texts::kUnnamed, 0x00FFFF)->selected = 1;
    add(Polyline, {{20, 110}, {140, 110}, {140, 190}, {20, 190}}, texts::kUnnamed, 0xFF00FF);
    const QImage picture = throughPictureSurface(), vector = throughVectorSurface();
    EXPECT_EQ(sameShare(picture, vector), 1.0);
}

TEST_F(VectorSurfaceTest, CurvesDiagonalsPicturesAndLabelsAgreeAlmostEverywhere) {
    WorkingFolder folder;
    ASSERT_TRUE(folder.isValid());
    QImage tile(5, 4, QImage::Format_RGB32);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) tile.setPixel(x, y, qRgb(x * 60, y * 80, 128));
    ASSERT_TRUE(tile.save(QStringLiteral("tile.bmp"), "BMP"));
    add(Line, {{10, 10}, {140, 80}})->lineWidth = 2;
    add(Line, {{10, 90}, {140, 20}})->lineWidth = 12;
    add(Triangle, {{150, 10}, {290, 30}, {200, 95}}, texts::kUnnamed, 0x00FF00);
    add(Circle, {{10, 100}, {110, 100}, {110, 190}, {10, 190}}, "Hall", 0xFF8080, 15);
    add(PointFigure, {{150, 150}, {20, 0}}, "P", 0x0000FF, 12);
    add(Bitmap, {{190, 110}, {290, 110}, {290, 190}, {190, 190}, {190, 110}, {290, 150}, {230, 190}}, "tile.bmp");
    add(Quadrilateral, {{120, 100}, {180, 100}, {180, 130}, {120, 130}}, "tile.bmp");
    add(Line, {{150, 100}, {150, 180}})->textSize = 1;  // with its arrow head
    const double same = sameShare(throughPictureSurface(), throughVectorSurface(), 32);
    EXPECT_GE(same, 0.97) << same;
}
