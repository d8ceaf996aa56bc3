// Editor state: defaults, the background picture at start, tool commands and
// their enable rules, the drawing switch, pointer tracking and the pointer shape.
#include <QDir>
#include <QImage>

#include "CanvasBuilder.h"
#include "MouseFixture.h"
#include "WorkingFolder.h"
#include "model/Texts.h"

namespace {

using StateTest = MouseFixture;

// Fixes the state of a newly built canvas, on which other tests rely without setting it up: select
// tool, drawing off, zoom 1 and an origin of {0, 0}.
TEST(StateStart, DefaultsAndMissingBackgroundPicture) {
    // Has to exist before the canvas does, because the canvas looks for its background picture in
    // the current directory while it is being built. The folder is empty, so the picture is
    // missing here.
    WorkingFolder dir;
    ASSERT_TRUE(dir.isValid());
    ScriptedHost host;
    CChildView canvas(host);
    EXPECT_TRUE(canvas.document().drawing().isEmpty());
    EXPECT_EQ(canvas.currentFigure(), nullptr);
    EXPECT_TRUE(canvas.copiedFigures().empty());
    EXPECT_FALSE(canvas.hasCopiedFigure());
    EXPECT_EQ(canvas.grabbedVertex(), nullptr);
    EXPECT_EQ(canvas.backgroundColor(), 0x808000);
    EXPECT_EQ(canvas.currentLineColor(), 0);
    EXPECT_EQ(canvas.currentFillColor(), 0xFFFFFF);
    EXPECT_EQ(canvas.currentTextColor(), 0);
    EXPECT_EQ(canvas.currentLineWidth(), 1);
    EXPECT_EQ(canvas.currentTextSize(), 15);
    EXPECT_EQ(canvas.tool(), ToolKind::select);
    // An x of -1 means that no gesture is under way; resetting a gesture brings back this same
    // value.
    EXPECT_EQ(canvas.pressPoint(), (Point{-1, 0}));
    EXPECT_EQ(canvas.lastPoint(), (Point{0, 0}));
    EXPECT_TRUE(canvas.polylinePoints().empty());
    EXPECT_EQ(canvas.document().sheet().width, 101900);
    EXPECT_EQ(canvas.document().sheet().height, 66800);
    EXPECT_EQ(canvas.document().sheet().title, texts::kDefaultTitle);
    EXPECT_EQ(canvas.document().filePath(), "");
    EXPECT_EQ(canvas.showGrid(), 0);
    EXPECT_EQ(canvas.showBackgroundPicture(), 0);
    EXPECT_EQ(canvas.drawingEnabled(), 0);
    EXPECT_EQ(canvas.pointerOutside(), 0);
    EXPECT_EQ(canvas.exportPending(), 0);
    EXPECT_EQ(canvas.document().modified(), 0);
    EXPECT_EQ(canvas.view().zoomPercent, 1);
    EXPECT_EQ(canvas.view().worldOrigin, (Point{0, 0}));

    EXPECT_TRUE(canvas.backgroundPicture().isNull());
    // The missing picture is reported once, during construction.
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].caption, QString::fromUtf8("提示"));
    EXPECT_EQ(host.messages[0].text, QString::fromUtf8("无“背景图.bmp”文件"));
    EXPECT_EQ(host.messages[0].icon, MessageIcon::information);  // an optional file
}

TEST(StateStart, LoadsBackgroundPictureFromCurrentDirectory) {
    WorkingFolder dir;
    ASSERT_TRUE(dir.isValid());
    // An unusual size, so that the check at the end recognises this very picture. It must be saved
    // before the canvas is built.
    QImage picture(37, 21, QImage::Format_RGB32);
    picture.fill(0x123456);
    ASSERT_TRUE(picture.save(dir.filePath(QString::fromUtf8("背景图.bmp")), "BMP"));
    ScriptedHost host;
    CChildView canvas(host);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(canvas.backgroundPicture().size(), QSize(37, 21));
}

// A file that is there but cannot be decoded leads to the same message as no file at all, and the
// canvas starts without a picture.
TEST(StateStart, UnreadableBackgroundPictureIsReportedAsMissing) {
    WorkingFolder dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.filePath(QString::fromUtf8("背景图.bmp")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();
    ScriptedHost host;
    CChildView canvas(host);
    EXPECT_TRUE(canvas.backgroundPicture().isNull());
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, QString::fromUtf8("无“背景图.bmp”文件"));
}

// What choosing a tool does besides setting it. A reset gesture has its press point at {-1, 0} and
// its last point at {0, 0}; enabledWithoutDrawing marks the tools that stay available while
// drawing is switched off.
struct ToolCase {
    ToolKind code;
    bool resetsGesture;
    bool repaints;
    bool enabledWithoutDrawing;
};

// Select, pan and the two zoom tools leave the gesture alone, and only the zoom tools repaint.
// Measure is the one tool that resets the gesture and yet works without drawing. A new tool needs
// a row here to be covered by both tests that walk this table.
const ToolCase kTools[] = {
    {.code = ToolKind::select, .resetsGesture = false, .repaints = false, .enabledWithoutDrawing = false},
    {.code = ToolKind::polyline, .resetsGesture = true, .repaints = false, .enabledWithoutDrawing = false},
    {.code = ToolKind::line, .resetsGesture = true, .repaints = false, .enabledWithoutDrawing = false},
    {.code = ToolKind::triangle, .resetsGesture = true, .repaints = false, .enabledWithoutDrawing = false},
    {.code = ToolKind::quadrilateral, .resetsGesture = true, .repaints = false, .enabledWithoutDrawing = false},
    {.code = ToolKind::circle, .resetsGesture = true, .repaints = false, .enabledWithoutDrawing = false},
    {.code = ToolKind::point, .resetsGesture = true, .repaints = false, .enabledWithoutDrawing = false},
    {.code = ToolKind::bitmap, .resetsGesture = true, .repaints = false, .enabledWithoutDrawing = false},
    {.code = ToolKind::pan, .resetsGesture = false, .repaints = false, .enabledWithoutDrawing = true},
    {.code = ToolKind::zoomIn, .resetsGesture = false, .repaints = true, .enabledWithoutDrawing = true},
    {.code = ToolKind::zoomOut, .resetsGesture = false, .repaints = true, .enabledWithoutDrawing = true},
    {.code = ToolKind::measure, .resetsGesture = true, .repaints = false, .enabledWithoutDrawing = true},
};

TEST_F(StateTest, ToolCommandsSetTheToolAndResetTheGestureWhereTheyShould) {
    enableDrawing();
    Figure* f = add(Line, {{0, 0}, {100, 100}}, kNoFill, 1);
    for (const ToolCase& c : kTools) {
        SCOPED_TRACE(int(c.code));
        CCanvasBuilder(canvas).currentFigure() = f;
        // Planted values that differ from the reset ones, so that a reset and a gesture left alone
        // can be told apart.
        CCanvasBuilder(canvas).pressPoint() = {7, 8};
        CCanvasBuilder(canvas).lastPoint() = {9, 10};
        // Clears the modified mark left by the set-up or an earlier round; otherwise the check for
        // an unmodified document could not pass.
        CCanvasBuilder(canvas).saved();
        const int repaints = host.repaints;
        canvas.chooseTool(c.code);
        EXPECT_EQ(canvas.tool(), c.code);
        EXPECT_EQ(canvas.pressPoint(), (c.resetsGesture ? Point{-1, 0} : Point{7, 8}));
        EXPECT_EQ(canvas.lastPoint(), (c.resetsGesture ? Point{0, 0} : Point{9, 10}));
        EXPECT_EQ(host.repaints - repaints, c.repaints ? 1 : 0);
        EXPECT_EQ(canvas.document().modified(), 0);  // a tool is no change of the drawing
        EXPECT_EQ(canvas.currentFigure(), f);
        EXPECT_EQ(f->selected, 1);
    }
}

TEST_F(StateTest, EnableRulesFollowTheDrawingSwitch) {
    // Off comes first because enableDrawing() is not undone between the rounds.
    for (int drawing : {0, 1}) {
        if (drawing) enableDrawing();
        for (const ToolCase& c : kTools) {
            SCOPED_TRACE(int(c.code));
            EXPECT_EQ(canvas.toolCommandEnabled(c.code), drawing == 1 || c.enabledWithoutDrawing);
        }
    }
}

// Drawing is off at the start, so the line tool is refused and the previous tool stays. Measure is
// accepted in the same state, which shows that the refusal depends on the tool.
TEST_F(StateTest, DisabledToolCommandDoesNothing) {
    canvas.chooseTool(ToolKind::line);
    EXPECT_EQ(canvas.tool(), ToolKind::select);
    canvas.chooseTool(ToolKind::measure);
    EXPECT_EQ(canvas.tool(), ToolKind::measure);
}

TEST_F(StateTest, PolylineCommandStartsAnEmptyPolyline) {
    enableDrawing();
    CCanvasBuilder(canvas).polylinePoints() = {{1, 1}, {2, 2}, {3, 3}};
    canvas.chooseTool(ToolKind::polyline);
    // A fresh polyline is not an empty list: it holds a single point at {0, 0}. The three points
    // left over from before must be gone.
    EXPECT_EQ(canvas.polylinePoints(), (std::vector<Point>{{0, 0}}));
}

TEST_F(StateTest, DrawingSwitchFlipsAndEndsTheGestureButKeepsTheTool) {
    enableDrawing();
    canvas.chooseTool(ToolKind::quadrilateral);
    // Drawing starts switched on, so the first toggle gives 0 and the second 1. The press point is
    // planted anew each round, since the gesture must end in both directions.
    for (int expected : {0, 1}) {
        CCanvasBuilder(canvas).pressPoint() = {20, 30};
        const int repaints = host.repaints;
        canvas.toggleDrawing();
        EXPECT_EQ(canvas.drawingEnabled(), expected);
        EXPECT_EQ(canvas.pressPoint().x, -1);
        EXPECT_EQ(canvas.tool(), ToolKind::quadrilateral);
        EXPECT_EQ(host.repaints, repaints + 1);
    }
}

TEST_F(StateTest, PointerTrackingShowsTheClampedWorldPosition) {
    struct Case {
        Point pointer;
        const char* status;
        int outside;
    };
    // At zoom 1 a pixel is 100 world units, and each coordinate is clamped by itself: {5000, 20}
    // would be x = 500000 and is shown as 101900, while y stays 2000. The last case lies exactly
    // on the far corner, 101900 by 66800, and still counts as inside.
    const Case cases[] = {
        {{10, 20}, "x=1000 y=2000 放大倍数=1", 0},
        {{5000, 20}, "x=101900 y=2000 放大倍数=1", 1},
        {{-3, 700}, "x=0 y=66800 放大倍数=1", 1},
        {{1019, 668}, "x=101900 y=66800 放大倍数=1", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        move(c.pointer);
        EXPECT_EQ(host.statusText, QString::fromUtf8(c.status));
        EXPECT_EQ(canvas.pointerOutside(), c.outside);
    }
    CCanvasBuilder(canvas).view().zoomPercent = 7;
    // At zoom 7 a pixel covers 100 / 7 units, so 70 pixels come to 1000.
    move({70, 0});
    EXPECT_EQ(host.statusText, QString::fromUtf8("x=1000 y=0 放大倍数=7"));
}

// Beyond the sheet a drawing drag keeps its last inside position, while the
// measure line, which runs outside as well, is held at the edge.
TEST_F(StateTest, DragsStopAtTheEdgeOfTheSheet) {
    enableDrawing();
    canvas.chooseTool(ToolKind::line);
    press({100, 100});
    move({1010, 100});
    // The whole position is ignored, not just the x that went too far: y stays 100 although the
    // pointer moved to 300.
    move({5000, 300});
    EXPECT_EQ(canvas.lastPoint(), (Point{1010, 100}));
    // Ends the line gesture before the next tool is chosen, so that the measuring starts without a
    // button held down.
    release({5000, 300});

    canvas.chooseTool(ToolKind::measure);
    press({100, 100});
    move({5000, 300});
    // Only x is beyond the sheet, so only x is held, at pixel 1019 for a width of 101900; y
    // follows the pointer to 300.
    EXPECT_EQ(canvas.lastPoint(), (Point{1019, 300}));
}

TEST_F(StateTest, PointerShapePerToolAndTheNoPointerOutside) {
    enableDrawing();
    // clang-format off
    const std::pair<ToolKind, CursorShape> shapes[] = {
        {ToolKind::select, CursorShape::arrow},          {ToolKind::polyline, CursorShape::pencil},
        {ToolKind::line, CursorShape::linePencil},       {ToolKind::triangle, CursorShape::trianglePencil},
        {ToolKind::quadrilateral, CursorShape::rectanglePencil},
        {ToolKind::circle, CursorShape::circlePencil},   {ToolKind::point, CursorShape::pin},
        {ToolKind::bitmap, CursorShape::arrow},          {ToolKind::pan, CursorShape::hand},
        {ToolKind::zoomIn, CursorShape::zoomIn},         {ToolKind::zoomOut, CursorShape::zoomOut},
        {ToolKind::measure, CursorShape::ruler},
    };
    // clang-format on
    for (auto [code, shape] : shapes) {
        SCOPED_TRACE(int(code));
        canvas.chooseTool(code);
        // The shape depends on the tool and on where the pointer was last seen. The round before
        // ended outside, so without this move the tool's own shape would not be shown.
        move({10, 10});
        EXPECT_EQ(canvas.cursorShape(), shape);
        // Left of the sheet the forbidden shape replaces the shape of each tool.
        move({-10, 10});
        EXPECT_EQ(canvas.cursorShape(), CursorShape::forbidden);
    }
}

// A drawing tool starts no gesture out there, so its release makes no figure.
TEST_F(StateTest, PressOutsideTheSheetDoesNothingThere) {
    enableDrawing();
    // Gives the checks something to go wrong with: the count must stay at 1, and the select tool
    // has a figure near the press that it must not pick.
    add(Quadrilateral, {{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}});
    for (ToolKind code : {ToolKind::zoomIn, ToolKind::triangle, ToolKind::select}) {
        SCOPED_TRACE(int(code));
        canvas.chooseTool(code);
        move({-5, 5});
        // Taken after the tool is chosen, because choosing a zoom tool repaints by itself.
        const int repaints = host.repaints;
        canvas.onLeftButtonDown({-5, 5});
        // With a drawing tool the y is stored but x is held at -1, the mark for no gesture, so the
        // release has nothing to finish. The other tools keep the true press point.
        EXPECT_EQ(canvas.pressPoint(), (isDrawingTool(code) ? Point{-1, 5} : Point{-5, 5}));
        EXPECT_EQ(canvas.lastPoint(), (Point{-5, 5}));
        EXPECT_EQ(canvas.view().zoomPercent, 1);
        EXPECT_EQ(canvas.document().drawing().figureCount(), 1);
        EXPECT_EQ(canvas.currentFigure(), nullptr);
        EXPECT_EQ(host.repaints, repaints);
        // Ends this round's press before the next tool is tried.
        canvas.onLeftButtonUp({-5, 5});
    }
}

// The second release of a double click comes without a press of its own; it
// must not make a figure from the finished gesture or pan the view.
TEST_F(StateTest, ReleaseWithoutPressDoesNothing) {
    enableDrawing();
    for (ToolKind code : {ToolKind::line, ToolKind::quadrilateral, ToolKind::circle, ToolKind::point, ToolKind::pan}) {
        SCOPED_TRACE(int(code));
        canvas.chooseTool(code);
        const int before = canvas.document().drawing().figureCount();
        const Point origin = canvas.view().worldOrigin;
        // A complete gesture: it makes one figure, or with the pan tool moves the view once.
        dragFromTo({100, 100}, {150, 130});
        canvas.onLeftButtonDoubleClick({150, 130});
        // Released 30 pixels right of and 40 below the end of the drag. Had the double click
        // reopened the gesture, this would add a second figure or move the view further.
        release({180, 170});
        EXPECT_EQ(canvas.document().drawing().figureCount(), before + (code == ToolKind::pan ? 0 : 1));
        if (code == ToolKind::pan) {
            // The drag went 50 pixels to the right, so the origin moves 5000 units to the left at
            // zoom 1. Any other value would mean that the late release had panned as well.
            EXPECT_EQ(canvas.view().worldOrigin.x, origin.x - 5000);
        }
        EXPECT_EQ(canvas.pressPoint().x, -1);
    }
}

TEST_F(StateTest, StartsWithSelectionAndDrawingDisabled) {
    // At zoom 1 this covers the first 100 by 100 pixels, so the click at {50, 50} is well inside.
    // It stays unselected only because drawing is off.
    add(Quadrilateral, {{0, 0}, {10000, 0}, {10000, 10000}, {0, 10000}});
    click({50, 50});
    EXPECT_EQ(canvas.currentFigure(), nullptr);
    EXPECT_EQ(canvas.document().drawing().firstFigure->selected, 0);
    EXPECT_FALSE(canvas.toolCommandEnabled(ToolKind::select));
    canvas.chooseTool(ToolKind::zoomIn);
    click({50, 50});
    // Zooming needs no drawing switch, so the same click now takes effect and raises the zoom from
    // 1 to 2.
    EXPECT_EQ(canvas.view().zoomPercent, 2);
}

TEST_F(StateTest, PaintingDrawsIntoTheWholeWindow) {
    QImage window(200, 150, QImage::Format_RGB32);
    // Magenta serves as a marker: a pixel that still has it after the paint was not drawn over.
    // The test therefore relies on the canvas itself painting nothing in this colour.
    window.fill(Qt::magenta);
    canvas.onPaint(window, window.rect());
    int untouched = 0;
    // Each comparison adds 1 for a pixel that kept the marker, so a single gap anywhere in the
    // window fails the test.
    for (int y = 0; y < window.height(); ++y)
        for (int x = 0; x < window.width(); ++x) untouched += window.pixel(x, y) == QColor(Qt::magenta).rgb();
    EXPECT_EQ(untouched, 0);
}

}  // namespace
