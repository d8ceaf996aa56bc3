// Figures at the very edge of the coordinate range, as a damaged or hostile
// file can hold them: drawing them never wraps around onto the visible picture.
#include <climits>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QImage>

#include "model/DrawMap.h"
#include "model/Texts.h"
#include "render/FigureRenderer.h"
#include "render/Surface.h"

namespace {

// Draws one figure with corners at or near INT_MIN or INT_MAX onto a white 120 by 90 image and
// checks the pixels. The fixture holds the view, the drawing and the renderer, and add() turns an
// ExtremeCase into a figure of that drawing. The parameterised test compares the image with a copy
// made before drawing; the plain test takes a line that does cross the image and has to show.
constexpr int kMin = INT_MIN;
constexpr int kMax = INT_MAX;

struct ExtremeCase {
    const char* what;
    int type;
    std::vector<Point> vertices;  // world units; the view is pixel for unit
    int textSize;
};

void PrintTo(const ExtremeCase& c, std::ostream* os) { *os << c.what; }

class ExtremeDrawing : public ::testing::Test {
protected:
    ExtremeDrawing() { view.zoomPercent = 100; }
    ~ExtremeDrawing() override { drawing.clearFigures(); }

    void add(const ExtremeCase& c) {
        Figure* f = drawing.makeFigure();
        f->type = c.type;
        f->name = "label";
        // The low byte is red: the diagonal test expects this value as qRgb(0xFF, 0, 0).
        f->lineColor = 0x0000FF;
        f->fillColor = 0x00FF00;
        f->lineWidth = 3;
        f->textSize = c.textSize;
        f->selected = 1;
        for (Point p : c.vertices) drawing.appendPoint(f, drawing.makePoint(p.x, p.y));
        drawing.appendFigure(f);
    }

    // Has to stand before drawing, whose initialiser takes it: members are built in the order of
    // their declaration.
    ViewTransform view;
    CDrawMap drawing{view};
    CFigureRenderer renderer;
};

class ExtremeFigures : public ExtremeDrawing, public ::testing::WithParamInterface<ExtremeCase> {};

TEST_F(ExtremeDrawing, ALineAcrossTheWholeRangeShowsItsDiagonal) {
    // kMax - kMin is 4294967295, more than an int holds, so plain int differences can't give the
    // slope.
    add({"diagonal", Line, {{kMin, kMin}, {kMax, kMax}}, 0});
    drawing.firstFigure->lineWidth = 1;
    drawing.setSelected(drawing.firstFigure, 0);
    drawing.firstFigure->name = texts::kUnnamed;
    QImage picture(120, 90, QImage::Format_RGB32);
    picture.fill(Qt::white);
    CSurface surface(picture);
    renderer.drawAll(drawing, surface);
    for (int i = 0; i < 90; ++i) {
        EXPECT_EQ(picture.pixel(i, i), qRgb(0xFF, 0, 0)) << i;
        // White beside the line rules out a flooded image; i + 20 ends at 109, inside the width of
        // 120.
        EXPECT_EQ(picture.pixel(i + 20, i), qRgb(0xFF, 0xFF, 0xFF)) << i;
    }
}

TEST_P(ExtremeFigures, LeaveTheVisiblePictureUntouched) {
    add(GetParam());
    QImage picture(120, 90, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QImage untouched = picture.copy();
    CSurface surface(picture);
    renderer.drawAll(drawing, surface);
    EXPECT_TRUE(picture == untouched) << GetParam().what;
}

// These figures lie outside the image, but a wrapped sum could stretch one across it: kMax + 30 in
// 32 bits becomes kMin + 29.
INSTANTIATE_TEST_SUITE_P(
    AtTheEdgeOfTheRange, ExtremeFigures,
    ::testing::Values(
        ExtremeCase{"point above everything, label inside its circle", PointFigure, {{50, kMin}, {10, 0}}, 9},
        ExtremeCase{"point below everything, label taller than its circle", PointFigure, {{50, kMax}, {2, 0}}, 45},
        ExtremeCase{"point below everything, label inside its circle", PointFigure, {{50, kMax}, {30, 0}}, 10},
        ExtremeCase{"polyline along the top edge", Polyline, {{kMin, kMin}, {kMax, kMin}, {kMax, kMin + 1}}, 12},
        ExtremeCase{"line with arrow below everything", Line, {{kMin, kMax}, {kMax, kMax}}, 20},
        ExtremeCase{"triangle far left", Triangle, {{kMin, 0}, {kMin + 10, 80}, {kMin, 80}}, 15},
        ExtremeCase{
            "quadrilateral far right", Quadrilateral, {{kMax - 10, 0}, {kMax, 0}, {kMax, 80}, {kMax - 10, 80}}, 15},
        ExtremeCase{"circle far below", Circle, {{0, kMax - 10}, {100, kMax - 10}, {100, kMax}, {0, kMax}}, 15},
        ExtremeCase{"bitmap frame far above", Bitmap, {{0, kMin}, {100, kMin}, {100, kMin + 10}, {0, kMin + 10}}, 0}));

}  // namespace
