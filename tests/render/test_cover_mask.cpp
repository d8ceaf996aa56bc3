// What a fill paints over, and the mask that gathers it: the two things a
// paint relies on to leave out figures nothing of which can show.
#include <array>
#include <random>
#include <vector>

#include <gtest/gtest.h>
#include <QImage>

#include "RenderFixture.h"
#include "render/CoverMask.h"

namespace {

// The mask against a plain grid of flags: random covers, some reaching past
// the area, and random questions, over areas that end inside a word or on its edge.
TEST(CoverMask, AnswersAsAGridOfPixelsDoes) {
    std::mt19937 rng(11);
    auto uniform = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); };
    for (int round = 0; round < 60; ++round) {
        const QRect area(uniform(-70, 70), uniform(-20, 20), uniform(1, 200), uniform(1, 40));
        CCoverMask mask(area);
        std::vector<char> covered(std::size_t(area.width() * area.height()), 0);
        auto isCovered = [&](int x, int y) {
            return area.contains(x, y) && covered[std::size_t((y - area.top()) * area.width() + x - area.left())];
        };
        auto randomRect = [&] {
            return QRect(area.left() + uniform(-20, area.width()), area.top() + uniform(-5, area.height()),
                         uniform(1, 90), uniform(1, 12));
        };
        for (int step = 0; step < 40; ++step) {
            const QRect c = randomRect();
            mask.cover(c);
            for (int y = c.top(); y <= c.bottom(); ++y)
                for (int x = c.left(); x <= c.right(); ++x)
                    if (area.contains(x, y))
                        covered[std::size_t((y - area.top()) * area.width() + x - area.left())] = 1;
            for (int q = 0; q < 5; ++q) {
                const QRect r = q == 0 ? area : randomRect();
                QRect open;
                for (int y = r.top(); y <= r.bottom(); ++y)
                    for (int x = r.left(); x <= r.right(); ++x)
                        if (!isCovered(x, y)) open |= QRect(x, y, 1, 1);
                ASSERT_EQ(mask.uncoveredIn(r), open) << "round " << round << ", step " << step;
                ASSERT_EQ(mask.hides(r), open.isEmpty()) << "round " << round << ", step " << step;
                if (q == 0) {
                    ASSERT_EQ(mask.full(), open.isEmpty()) << "round " << round << ", step " << step;
                }
            }
        }
    }
}

class PaintedOver : public RenderFixture {
protected:
    std::mt19937 rng{3};
    int uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); }

    // f alone on a picture showing the window from origin, on a ground of colour.
    QImage paintedOn(QRgb ground, QPoint origin) {
        QImage picture(160, 120, QImage::Format_RGB32);
        picture.fill(ground);
        CSurface surface(picture, origin);
        renderer.drawAll(drawing, surface);
        return picture;
    }
};

// Filled rectangles, ellipses and points of every size, pen and label, at
// views that put them across the picture's edges: inside what paintedOverBy
// tells, the pixels are the same on any ground.
TEST_F(PaintedOver, IsTheSameWhateverLayBelow) {
    int rectangles = 0;
    for (int round = 0; round < 400; ++round) {
        drawing.clearFigures();
        view.zoomPercent = std::array{25, 100, 100, 330}[std::size_t(uniform(0, 3))];
        view.worldOrigin = {uniform(-300, 300), uniform(-300, 300)};
        const int kind = std::array{Quadrilateral, Circle, PointFigure}[std::size_t(uniform(0, 2))];
        const Point a{uniform(-200, 500), uniform(-200, 500)};
        const Point c{a.x + uniform(-300, 300), a.y + uniform(-300, 300)};
        Figure* f = kind == PointFigure ? add(kind, {a, {uniform(0, 70), 0}})
                    : uniform(0, 1)     ? add(kind, {a, {c.x, a.y}, c, {a.x, c.y}})
                                        : add(kind, {a, {a.x, c.y}, c, {c.x, a.y}});
        f->lineWidth = uniform(0, 9);
        f->fillColor = 0x00AA33;
        f->name = uniform(0, 1) ? "label" : texts::kUnnamed;
        f->selected = uniform(0, 3) == 0;
        drawing.figureChanged(f);
        const QRect over = paintedOverBy(*f, drawing);
        const QPoint origin(uniform(-100, 100), uniform(-100, 100));
        const QImage onBlack = paintedOn(qRgb(0, 0, 0), origin), onWhite = paintedOn(qRgb(255, 255, 255), origin);
        const QRect shown = over.translated(-origin).intersected(onBlack.rect());
        for (int y = shown.top(); y <= shown.bottom(); ++y)
            for (int x = shown.left(); x <= shown.right(); ++x)
                ASSERT_EQ(onBlack.pixel(x, y), onWhite.pixel(x, y)) << "round " << round << " at " << x << ", " << y;
        if (kind == Quadrilateral && !shown.isEmpty()) ++rectangles;
    }
    EXPECT_GT(rectangles, 10);  // the rounds did put fills on the picture
}

TEST_F(PaintedOver, IsNothingForFiguresWithoutAFillOrOfOtherShapes) {
    Figure* hollow = add(Quadrilateral, {{10, 10}, {90, 10}, {90, 90}, {10, 90}}, texts::kUnnamed, kNoFill);
    Figure* slanted = add(Quadrilateral, {{10, 10}, {90, 20}, {90, 90}, {10, 90}});
    Figure* triangle = add(Triangle, {{10, 10}, {90, 10}, {50, 90}});
    Figure* tiny = add(PointFigure, {{50, 50}, {4, 0}});
    for (const Figure* f : {hollow, slanted, triangle, tiny}) EXPECT_TRUE(paintedOverBy(*f, drawing).isEmpty());
    Figure* upright = add(Quadrilateral, {{10, 10}, {90, 10}, {90, 90}, {10, 90}});
    EXPECT_EQ(paintedOverBy(*upright, drawing), QRect(QPoint(10, 10), QPoint(89, 89)));
}

// A paint of a whole picture leaves out what lies wholly under a fill, the
// window showing the whole drawing or only part of it.
TEST_F(PaintedOver, FiguresWhollyUnderAFillAreLeftOut) {
    for (const bool partOfTheDrawing : {false, true}) {
        SCOPED_TRACE(partOfTheDrawing ? "part of the drawing" : "the whole drawing");
        drawing.clearFigures();
        for (int i = 0; i < 20; ++i) add(Line, {{30, 30 + i}, {60, 50}}, texts::kUnnamed, kNoFill);
        add(Line, {{40, 40}, {150, 40}}, texts::kUnnamed, kNoFill);  // out beyond the cover
        if (partOfTheDrawing) add(Quadrilateral, {{5000, 5000}, {5010, 5000}, {5010, 5010}, {5000, 5010}});
        add(Quadrilateral, {{10, 10}, {100, 10}, {100, 100}, {10, 100}}, texts::kUnnamed);
        paintedOn(qRgb(0, 0, 0), QPoint(0, 0));
        EXPECT_DOUBLE_EQ(renderer.hiddenShare(), 20.0 / 22);  // of the figures near the picture
    }
}

}  // namespace
