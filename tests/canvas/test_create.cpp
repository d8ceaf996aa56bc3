// The seven drawing tools: the vertices each gesture makes, fallback sizes,
// attributes of new figures and the unsaved-changes flag.
#include <algorithm>

#include <QImage>

#include "CanvasBuilder.h"
#include "MouseFixture.h"
#include "RecordingSurface.h"
#include "model/Texts.h"
#include "render/CanvasPainter.h"
#include "render/Surface.h"

namespace {

// Plays mouse gestures on a canvas and checks what they leave in the drawing: which figure is
// made, with which vertices and attributes, and whether the document counts as modified. The drag
// and click tools make their figure at the release, while the polyline collects clicks and is made
// by the right button. Drawing is switched on before each test, because with it off the same
// gestures make nothing. Gestures are in pixels and vertices in world units, so the expected
// numbers depend on the zoom in force when the figure is made.
class CreateTest : public MouseFixture {
protected:
    void SetUp() override { enableDrawing(); }
};

// A line whose end shares the x or y of the press, and a quadrilateral without width, fall back to
// 50 pixels, which is 5000 units. A drag of 0 by 60 pixels therefore gives 5000 by 5000, not 0 by
// 6000.
struct CreateCase {
    const char* what;
    ToolKind tool;
    Point press;
    Point release;  // equal to press for a click
    // Order counts. Corners start at the press and go along x first, even when the drag runs left.
    // A point holds its centre, then a size in x: 30 pixels to the left give 30 / 2 = 15 and a
    // centre at 10000 + 15 * 100 = 11500 on both axes, while 6 pixels would give 3 and are raised
    // to 5. The triangle and the bitmap ignore the release and lie around the press.
    std::vector<Point> vertices;
};

// At zoom 1 one pixel is 100 world units.
// clang-format off
const CreateCase kCreated[] = {
    {"line click", ToolKind::line, {100, 100}, {100, 100}, {{10000, 10000}, {15000, 10000}}},
    {"line ending level", ToolKind::line, {100, 100}, {180, 100}, {{10000, 10000}, {15000, 10000}}},
    {"line ending plumb", ToolKind::line, {100, 100}, {100, 180}, {{10000, 10000}, {15000, 10000}}},
    {"slanted line", ToolKind::line, {100, 100}, {150, 130}, {{10000, 10000}, {15000, 13000}}},
    {"quadrilateral click", ToolKind::quadrilateral, {100, 100}, {100, 100},
     {{10000, 10000}, {15000, 10000}, {15000, 15000}, {10000, 15000}}},
    {"quadrilateral of zero width", ToolKind::quadrilateral, {100, 100}, {100, 160},
     {{10000, 10000}, {15000, 10000}, {15000, 15000}, {10000, 15000}}},
    {"quadrilateral dragged left and down", ToolKind::quadrilateral, {100, 100}, {60, 130},
     {{10000, 10000}, {6000, 10000}, {6000, 13000}, {10000, 13000}}},
    {"circle click", ToolKind::circle, {100, 100}, {100, 100},
     {{10000, 10000}, {15000, 10000}, {15000, 15000}, {10000, 15000}}},
    {"circle dragged", ToolKind::circle, {100, 100}, {130, 80},
     {{10000, 10000}, {13000, 10000}, {13000, 8000}, {10000, 8000}}},
    {"point click", ToolKind::point, {100, 100}, {100, 100}, {{10500, 10500}, {5, 0}}},
    {"point dragged left", ToolKind::point, {100, 100}, {70, 110}, {{11500, 11500}, {15, 0}}},
    {"point of a small drag", ToolKind::point, {100, 100}, {106, 140}, {{10500, 10500}, {5, 0}}},
    {"triangle", ToolKind::triangle, {100, 100}, {140, 150}, {{10000, 5000}, {5000, 15000}, {15000, 15000}}},
    {"bitmap", ToolKind::bitmap, {100, 100}, {140, 150},
     {{5000, 5000}, {15000, 5000}, {15000, 15000}, {5000, 15000},
      {10000, 6000}, {6000, 14000}, {14000, 14000}}},
};
// clang-format on

TEST_F(CreateTest, EachToolMakesItsFigure) {
    for (const CreateCase& c : kCreated) {
        SCOPED_TRACE(c.what);
        canvas.chooseTool(c.tool);
        // Figures of earlier rows stay in the drawing, so the count is compared with the one
        // before the gesture.
        const int before = canvas.document().drawing().figureCount();
        dragFromTo(c.press, c.release);
        ASSERT_EQ(canvas.document().drawing().figureCount(), before + 1);
        Figure* f = canvas.document().drawing().lastFigure;
        // The tool's number doubles as the figure's type, so the two enumerations must keep
        // matching values.
        EXPECT_EQ(f->type, int(c.tool));
        EXPECT_EQ(vertices(f), c.vertices);
        EXPECT_EQ(f->pointCount, static_cast<int>(c.vertices.size()));
        // An x of -1 means that no press is pending; the release has to restore it.
        EXPECT_EQ(canvas.pressPoint().x, -1);
        EXPECT_EQ(canvas.document().drawing().checkInvariants(), "");
    }
}

// The fixed shape is measured in pixels: at 100 percent a pixel is one unit, so the triangle spans
// 50 to 150 where zoom 1 gives 5000 to 15000.
TEST_F(CreateTest, ClickToolsScaleWithTheZoom) {
    CCanvasBuilder(canvas).view().zoomPercent = 100;
    canvas.chooseTool(ToolKind::triangle);
    click({100, 100});
    EXPECT_EQ(vertices(canvas.document().drawing().lastFigure), (std::vector<Point>{{100, 50}, {50, 150}, {150, 150}}));
}

TEST_F(CreateTest, NewFigureTakesTheCurrentAttributesAndGoesOnTop) {
    Figure* earlier = add(Quadrilateral, {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, kNoFill, 1);
    CCanvasBuilder(canvas).currentLineColor() = 0x0000FF;
    CCanvasBuilder(canvas).currentFillColor() = 0x00FF00;
    CCanvasBuilder(canvas).currentTextColor() = 0xFF0000;
    CCanvasBuilder(canvas).currentLineWidth() = 3;
    CCanvasBuilder(canvas).currentTextSize() = 22;
    struct Case {
        ToolKind tool;
        const char* name;
        int textSize;
    };
    // The line is expected to have text size 0 although the current size is 22, and the bitmap
    // gets a name of its own.
    for (Case c : {Case{ToolKind::quadrilateral, texts::kUnnamed, 22}, Case{ToolKind::line, texts::kUnnamed, 0},
                   Case{ToolKind::bitmap, texts::kDemoPictureName, 22}}) {
        SCOPED_TRACE(int(c.tool));
        canvas.chooseTool(c.tool);
        const int repaints = host.repaints;
        click({300, 300});
        Figure* f = canvas.document().drawing().lastFigure;
        EXPECT_EQ(f->name, c.name);
        EXPECT_EQ(f->textSize, c.textSize);
        EXPECT_EQ(f->lineColor, 0x0000FF);
        EXPECT_EQ(f->fillColor, 0x00FF00);
        EXPECT_EQ(f->textColor, 0xFF0000);
        EXPECT_EQ(f->lineWidth, 3);
        EXPECT_EQ(f->selected, 1);
        EXPECT_EQ(canvas.currentFigure(), f);
        EXPECT_GT(host.repaints, repaints);
    }
    // New figures are appended at the end of the list, which is the top, so the first one is still
    // the earlier figure.
    EXPECT_EQ(canvas.document().drawing().firstFigure, earlier);
    EXPECT_EQ(earlier->selected, 1);
}

TEST_F(CreateTest, TheFigureMadeAtTheReleaseMarksTheDrawingModifiedOnlyWhileDrawingIsEnabled) {
    canvas.chooseTool(ToolKind::quadrilateral);
    press({100, 100});
    move({120, 130});
    EXPECT_EQ(canvas.lastPoint(), (Point{120, 130}));
    EXPECT_EQ(canvas.document().modified(), 0);  // nothing is made yet
    release({120, 130});
    EXPECT_EQ(canvas.document().modified(), 1);

    // With the flag cleared, a 1 at the end could only come from the gestures below.
    CCanvasBuilder(canvas).saved();
    canvas.toggleDrawing();
    for (ToolKind tool : {ToolKind::line, ToolKind::triangle, ToolKind::bitmap, ToolKind::point}) {
        canvas.setTool(tool);
        dragFromTo({100, 100}, {150, 130});
    }
    EXPECT_EQ(canvas.document().modified(), 0);
    // The one figure is the quadrilateral made while drawing was enabled.
    EXPECT_EQ(canvas.document().drawing().figureCount(), 1);
}

// Out there the pointer shows "not allowed"; a figure made from such a press
// could never be selected again.
TEST_F(CreateTest, APressOutsideTheSheetMakesNothing) {
    for (ToolKind tool : {ToolKind::line, ToolKind::quadrilateral, ToolKind::circle, ToolKind::point,
                          ToolKind::triangle, ToolKind::bitmap}) {
        SCOPED_TRACE(int(tool));
        canvas.chooseTool(tool);
        // The press alone decides: a release on the sheet does not make up for it.
        press({-20, 50});
        move({40, 50});  // back onto the sheet
        release({40, 50});
        EXPECT_TRUE(canvas.document().drawing().isEmpty());
        EXPECT_EQ(canvas.document().modified(), 0);
    }
    // The polyline is tried apart because the right button finishes it. Had the outside click left
    // a vertex, a polyline of one vertex would appear.
    canvas.chooseTool(ToolKind::polyline);
    click({-20, 50});
    canvas.onRightButtonDown({40, 50});
    EXPECT_TRUE(canvas.document().drawing().isEmpty());
}

TEST_F(CreateTest, ThePolylinePreviewStartsAtThePressWhenThePointerNeverCrossedTheSheet) {
    canvas.chooseTool(ToolKind::polyline);
    press({1100, 300});  // on the texture right of the sheet, which ends at x = 1019
    // The first entry is the pointer's position and not a clicked vertex; a press sets it even
    // outside the sheet.
    EXPECT_EQ(canvas.polylinePoints(), (std::vector<Point>{{1100, 300}}));
    QImage window(1200, 700, QImage::Format_RGB32);
    canvas.onPaint(window, window.rect());
    // The midpoint between (0, 0) and (1100, 300) is (550, 150), so a red line from the corner
    // would cross this pixel.
    EXPECT_NE(window.pixel(550, 150), qRgb(255, 0, 0));  // no line from the sheet's corner
}

// In every direction of the drag.
TEST_F(CreateTest, ThePointPreviewIsThePointTheReleaseMakes) {
    pixelsAreWorldUnits();
    canvas.chooseTool(ToolKind::point);
    // Right by 60, left by 40, a drag of 3 pixels that is too short for its own size, and a plain
    // click.
    for (Point to : {Point{160, 100}, Point{60, 130}, Point{103, 40}, Point{100, 100}}) {
        SCOPED_TRACE(to);
        CCanvasBuilder(canvas).drawing().clearFigures();
        // The figures are removed behind the canvas's back, so its pointer to the current one is
        // reset by hand.
        CCanvasBuilder(canvas).currentFigure() = nullptr;
        press({100, 100});
        move(to);
        CRecordingSurface previewSurface(300, 300);
        // The preview has to be recorded before the release, which ends the gesture.
        paintToolPreview(previewSurface, canvas.toolPreview());  // as the paint takes it from the canvas
        release(to);
        CRecordingSurface figureSurface(300, 300);
        CCanvasBuilder(canvas).renderer().drawAll(canvas.document().drawing(), figureSurface);

        const std::vector<std::string> shown = previewSurface.callsStartingWith("circle");
        ASSERT_EQ(shown.size(), 1u);
        const std::vector<std::string> made = figureSurface.callsStartingWith("circle");
        // The drawn figure may have further circles, so the preview's single one is looked for
        // among them.
        EXPECT_NE(std::find(made.begin(), made.end(), shown[0]), made.end()) << shown[0];
    }
}

TEST_F(CreateTest, PolylineIsBuiltClickByClickAndFinishedByTheRightButton) {
    canvas.chooseTool(ToolKind::polyline);
    move({50, 50});
    EXPECT_EQ(canvas.polylinePoints(), (std::vector<Point>{{50, 50}}));
    click({10, 10});
    click({20, 30});
    move({70, 80});
    // A move replaces only the first entry; the clicked vertices follow it in click order.
    EXPECT_EQ(canvas.polylinePoints(), (std::vector<Point>{{70, 80}, {10, 10}, {20, 30}}));
    EXPECT_EQ(canvas.lastPoint(), (Point{70, 80}));
    EXPECT_TRUE(canvas.document().drawing().isEmpty());

    // Vertices are kept in pixels until the end: at zoom 2 a pixel is 50 units, so (20, 30)
    // becomes (1000, 1500). The pointer's own entry is dropped.
    CCanvasBuilder(canvas).view().zoomPercent = 2;  // clicked points stay where they were on the screen
    canvas.onRightButtonDown({70, 80});
    ASSERT_EQ(canvas.document().drawing().figureCount(), 1);
    Figure* f = canvas.document().drawing().lastFigure;
    EXPECT_EQ(f->type, Polyline);
    EXPECT_EQ(vertices(f), (std::vector<Point>{{500, 500}, {1000, 1500}}));
    EXPECT_EQ(f->pointCount, 2);
    EXPECT_EQ(canvas.currentFigure(), f);
    EXPECT_EQ(canvas.tool(), ToolKind::select);
}

TEST_F(CreateTest, PolylineOfOneClickHasOneVertex) {
    canvas.chooseTool(ToolKind::polyline);
    click({10, 10});
    canvas.onRightButtonDown({10, 10});
    ASSERT_EQ(canvas.document().drawing().figureCount(), 1);
    EXPECT_EQ(vertices(canvas.document().drawing().lastFigure), (std::vector<Point>{{1000, 1000}}));
}

// The pointer's entry alone is no vertex, yet the right button still returns to the select tool.
TEST_F(CreateTest, RightButtonWithoutClickedVertexMakesNothing) {
    canvas.chooseTool(ToolKind::polyline);
    move({40, 40});
    canvas.onRightButtonDown({40, 40});
    EXPECT_TRUE(canvas.document().drawing().isEmpty());
    EXPECT_EQ(canvas.tool(), ToolKind::select);
}

}  // namespace
