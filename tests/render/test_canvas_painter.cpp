/*
 * Checks how the sheet, its grid, title, background and figures are painted. Some tests run
 * paintCanvas on a recording surface and look for runs of calls written as text; others paint a
 * window or an export picture and probe its pixels. Both ways share the fixture's sheet, drawing
 * and view, and the expected coordinates follow from the zoom and origin a test sets before it
 * paints.
 */
#include <gtest/gtest.h>

#include "RenderFixture.h"
#include "render/CanvasPainter.h"

namespace {

using Calls = std::vector<std::string>;

// The x of every vertical grid line: a move to (x, top) followed by a line to (x, bottom).
std::vector<int> verticalLines(const Calls& calls, int top, int bottom) {
    std::vector<int> xs;
    // Written as i + 1 < size so that an empty list gives no rounds; size - 1 would wrap round to
    // a huge unsigned number.
    for (std::size_t i = 0; i + 1 < calls.size(); ++i) {
        int x, y, x2, y2;
        if (std::sscanf(calls[i].c_str(), "moveTo %d,%d", &x, &y) == 2 && y == top &&
            std::sscanf(calls[i + 1].c_str(), "lineTo %d,%d", &x2, &y2) == 2 && x2 == x && y2 == bottom)
            xs.push_back(x);
    }
    return xs;
}

// The base class builds drawing over view, so a test changes zoom or origin by writing to view,
// even between two paints.
class CanvasPainterTest : public RenderFixture {
protected:
    CanvasPainterTest() {
        // At 1 percent 100 world units make one pixel, which brings the default sheet to 1019 by
        // 668 pixels, small enough to fit whole on the 1100 by 750 recording surface.
        view.zoomPercent = 1;
        sheet.title = texts::kDefaultTitle;
    }

    Calls recordCanvas(int w = 1100, int h = 750) {
        CRecordingSurface s(w, h);
        paintCanvas(s, sheet, drawing, renderer);
        return s.calls;
    }

    SheetLook sheet;
};

}  // namespace

TEST_F(CanvasPainterTest, TheDefaultSheetHasItsFrameAndAGridTenPixelsApart) {
    sheet.showGrid = true;
    const Calls calls = recordCanvas();
    EXPECT_TRUE(containsRun(calls, {"moveTo 0,0", "lineTo 1018,0", "lineTo 1018,667", "lineTo 0,667", "lineTo 0,0"}));
    const std::vector<int> xs = verticalLines(calls, 0, 668);
    // Lines at 0, 10, ... 1010 make 102; the next, at 1020, would lie past the sheet's 1019
    // pixels.
    ASSERT_EQ(xs.size(), 102u);
    EXPECT_EQ(xs.front(), 0);
    EXPECT_EQ(xs[1], 10);
    EXPECT_EQ(xs.back(), 1010);
    int horizontal = 0;
    for (std::size_t i = 0; i + 1 < calls.size(); ++i) {
        int x, y, x2, y2;
        // Only a line ending at x 1019 counts. The frame's top edge also starts at x 0 but ends at
        // 1018, so it stays out of the sum; the 67 lines lie at y 0 to 660.
        horizontal += std::sscanf(calls[i].c_str(), "moveTo %d,%d", &x, &y) == 2 && x == 0 &&
                      std::sscanf(calls[i + 1].c_str(), "lineTo %d,%d", &x2, &y2) == 2 && x2 == 1019 && y2 == y;
    }
    EXPECT_EQ(horizontal, 67);
}

TEST_F(CanvasPainterTest, GridStepDependsOnTheSheetWidth) {
    sheet.showGrid = true;
    struct Case {
        int width;
        std::size_t lines;
        int last;
    };
    // A width of 10000 is 100 pixels here. 101 lines ending at x 100 are one pixel apart and 11
    // are ten apart, so the step goes from 100 to 1000 world units as soon as the width passes
    // 10000.
    for (const Case& c : std::vector<Case>{{10000, 101, 100}, {10001, 11, 100}}) {
        sheet.canvasWidth = c.width;
        const std::vector<int> xs = verticalLines(recordCanvas(), 0, 668);
        ASSERT_EQ(xs.size(), c.lines) << c.width;
        EXPECT_EQ(xs.back(), c.last) << c.width;
    }
}

// Nothing sets showGrid here, so this also holds a new SheetLook to having its grid off.
TEST_F(CanvasPainterTest, NoGridWhenItIsOff) { EXPECT_TRUE(verticalLines(recordCanvas(), 0, 668).empty()); }

TEST_F(CanvasPainterTest, TheTitleBandLiesRightAboveTheSheet) {
    view.worldOrigin = {0, -4999};
    Calls calls = recordCanvas();
    EXPECT_TRUE(containsRun(calls, {"font 楷体 40 underline", "textBackground transparent", "textColor 00ffff",
                                    "text 0,0,1019,50 示意图"}));
    view.zoomPercent = 3;
    view.worldOrigin = {0, 0};
    calls = recordCanvas();
    // The width grows with the zoom, 3 * 1019 = 3057, while the band stays about 50 pixels high.
    // The space ending the prefix makes the bottom exactly 0.
    EXPECT_EQ(count(calls, "text 0,-49,3057,0 "), 1);
}

TEST_F(CanvasPainterTest, TheBackgroundPictureReplacesTheFrameOnlyWhenThereIsOne) {
    // The flag alone, with no picture set, must still give the plain frame.
    sheet.showBackgroundPicture = true;
    Calls calls = recordCanvas();
    EXPECT_TRUE(containsRun(calls, {"moveTo 0,0", "lineTo 1018,0"}));
    EXPECT_EQ(count(calls, "stretchCopy"), 0);

    QImage picture(10, 10, QImage::Format_RGB32);
    picture.fill(Qt::red);
    // The sheet holds a bare pointer, so picture has to outlive the paint that follows.
    sheet.backgroundPicture = &picture;
    calls = recordCanvas();
    EXPECT_TRUE(containsRun(calls, {"rectangle 0,0,1019,668", "stretchCopy 0,0,1019,668 from 10x10"}));
    EXPECT_FALSE(containsRun(calls, {"moveTo 0,0", "lineTo 1018,0"}));
}

TEST_F(CanvasPainterTest, TheWindowShowsTextureAroundTheSheetAndTheBackgroundOnIt) {
    view.worldOrigin = {-5000, -5000};  // the sheet starts 50 pixels in
    // With the origin at -5000 the figure covers pixels 150 to 250 both ways, round the probe at
    // (200, 200).
    add(Quadrilateral, {{10000, 10000}, {20000, 10000}, {20000, 20000}, {10000, 20000}}, texts::kUnnamed, 0x0000FF);
    QImage window(1200, 800, QImage::Format_RGB32);
    window.fill(Qt::black);
    paintWindow(window, window.rect(), sheet, ToolPreview{}, drawing, renderer);
    const QImage& texture = canvasTexture();
    // The probes lie left of, right of and below the sheet, which spans 50 to about 1069 across
    // and 50 to about 718 down. The texture repeats from the window's corner, hence the
    // remainders.
    for (QPoint p : {QPoint(10, 10), QPoint(1150, 300), QPoint(600, 790)})
        EXPECT_EQ(window.pixel(p), texture.pixel(p.x() % texture.width(), p.y() % texture.height())) << p.x();
    EXPECT_EQ(window.pixel(60, 60), qRgb(0, 0x80, 0x80));  // background 0x808000
    EXPECT_EQ(window.pixel(200, 200), qRgb(255, 0, 0));    // the figure
    EXPECT_EQ(window.pixel(50, 300), qRgb(0, 0, 0));       // the frame
}

TEST_F(CanvasPainterTest, TheExportPictureIsTheSheetAsTheWindowShowsIt) {
    sheet.showGrid = true;
    Figure* f = add(Circle, {{10000, 10000}, {30000, 10000}, {30000, 20000}, {10000, 20000}}, "AB", 0x00FFFF, 15);
    // A selected figure in the drawing makes the comparison cover the way selection is treated in
    // both pictures.
    f->selected = 1;
    add(Line, {{0, 30000}, {50000, 30000}}, texts::kUnnamed, 0, 1);
    QImage window(1100, 750, QImage::Format_RGB32);
    paintWindow(window, window.rect(), sheet, ToolPreview{}, drawing, renderer);
    QString problem;
    const QImage exported = renderSheetPicture(sheet, drawing, renderer, &problem);
    ASSERT_EQ(exported.size(), QSize(1019, 668));
    EXPECT_TRUE(problem.isEmpty());
    // The origin is (0, 0), so the sheet starts at the window's corner and a plain crop lines up
    // with the export.
    EXPECT_EQ(exported, window.copy(0, 0, 1019, 668));
}

TEST_F(CanvasPainterTest, AnExportBeyondTheBudgetIsRefusedWithAMessage) {
    view.zoomPercent = 10000;  // 10 million by 6.7 million pixels
    QString problem;
    EXPECT_TRUE(renderSheetPicture(sheet, drawing, renderer, &problem).isNull());
    EXPECT_TRUE(problem.contains(QStringLiteral("图片过大"))) << problem.toStdString();
}

TEST_F(CanvasPainterTest, AnEmptySheetGivesNoPictureAndNoMessage) {
    sheet.canvasWidth = 0;
    QString problem;
    // The result is null as for a picture that is too large; only the empty message tells the two
    // cases apart.
    EXPECT_TRUE(renderSheetPicture(sheet, drawing, renderer, &problem).isNull());
    EXPECT_TRUE(problem.isEmpty());
}

TEST_F(CanvasPainterTest, AtAHighZoomTheWindowStillShowsTheSheet) {
    view.zoomPercent = 10000;  // one world unit is 100 pixels
    view.worldOrigin = {50000, 30000};
    sheet.showGrid = true;
    QImage window(400, 300, QImage::Format_RGB32);
    paintWindow(window, window.rect(), sheet, ToolPreview{}, drawing, renderer);
    // Grid lines are 100000 pixels apart; the sheet edge rounds to -4999999, so one lies at x 1.
    EXPECT_EQ(window.pixel(1, 50), 0xFF000000u);
    EXPECT_EQ(window.pixel(50, 50), qRgb(0, 0x80, 0x80));

    // An ellipse two million pixels wide around the window, and a small one in it.
    add(Circle, {{40000, 20000}, {60000, 20000}, {60000, 40000}, {40000, 40000}}, "AB", 0x00FF00, 15);
    // Covers pixels 100 to 300 across and 100 to 200 down, centred on (200, 150). The probes at
    // (50, 50) and (390, 290) fall outside it and must show the large ellipse. Fill colours keep
    // red in the low byte, so 0xFF0000 is blue.
    add(Circle, {{50001, 30001}, {50003, 30001}, {50003, 30002}, {50001, 30002}}, texts::kUnnamed, 0xFF0000);
    paintWindow(window, window.rect(), sheet, ToolPreview{}, drawing, renderer);
    EXPECT_EQ(window.pixel(50, 50), qRgb(0, 255, 0));
    EXPECT_EQ(window.pixel(200, 150), qRgb(0, 0, 255));
    EXPECT_EQ(window.pixel(390, 290), qRgb(0, 255, 0));
}

// ---- tool previews ----

TEST_F(CanvasPainterTest, ThePreviewIsDrawnOnTheWindowAfterThePicture) {
    QImage window(300, 200, QImage::Format_RGB32);
    ToolPreview preview;
    // The callback chooses no pen, so the red expected below has to be in place on the surface
    // before it is called.
    preview.draw = [](CSurface& s) {
        s.moveTo(Point{20, 100});
        s.lineTo(Point{200, 100});
    };
    paintWindow(window, window.rect(), sheet, preview, drawing, renderer);
    EXPECT_EQ(window.pixel(100, 100), qRgb(255, 0, 0));
}
