// The view gestures: zoom tools, wheel, pan and measure, and the zoom limit.
#include <cstdlib>

#include "CanvasBuilder.h"
#include "MouseFixture.h"

namespace {

class ViewTest : public MouseFixture {
protected:
    // The zoom moves by factor only when the drawing has a figure.
    void addAFigure() { add(Line, {{0, 0}, {1000, 1000}}); }
};

TEST_F(ViewTest, ZoomInSequenceFromOne) {
    addAFigure();
    canvas.chooseTool(ToolKind::zoomIn);
    // The values fit a step of a tenth, rounded to the nearest whole with halves going up, and of
    // at least 1: 14 becomes 15 (15.4), 15 becomes 17 (16.5), and 2 becomes 3. Each click starts
    // from the rounded result of the one before, so one wrong rounding shifts the rest of the
    // list.
    const std::vector<int> expected{2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 17, 19, 21, 23, 25, 28};
    std::vector<int> zooms;
    for (size_t i = 0; i < expected.size(); ++i) {
        click({400, 300});
        zooms.push_back(canvas.view().zoomPercent);
    }
    EXPECT_EQ(zooms, expected);
}

TEST_F(ViewTest, ZoomInOnAnEmptyDrawingAddsOne) {
    canvas.chooseTool(ToolKind::zoomIn);
    // Started at 20 because a step of a tenth would give 22 there, so the expected 21 tells the
    // two rules apart.
    CCanvasBuilder(canvas).view().zoomPercent = 20;
    for (int expected : {21, 22, 23}) {
        click({400, 300});
        EXPECT_EQ(canvas.view().zoomPercent, expected);
    }
}

TEST_F(ViewTest, ZoomOutSteps) {
    addAFigure();
    canvas.chooseTool(ToolKind::zoomOut);
    // About a tenth comes off, 100 to 90 and 15 to 13, and 1 is the floor. At the floor the click
    // must leave the origin alone too, or the picture would shift without any zoom.
    const std::pair<int, int> cases[] = {{2, 1}, {1, 1}, {15, 13}, {10, 9}, {100, 90}};
    for (auto [from, to] : cases) {
        SCOPED_TRACE(from);
        CCanvasBuilder(canvas).view().zoomPercent = from;
        CCanvasBuilder(canvas).view().worldOrigin = {1234, 567};
        click({400, 300});
        EXPECT_EQ(canvas.view().zoomPercent, to);
        if (from == 1) {
            EXPECT_EQ(canvas.view().worldOrigin, (Point{1234, 567}));
        }
    }
}

TEST_F(ViewTest, ZoomKeepsTheWorldPointUnderThePointer) {
    addAFigure();
    const Point c{400, 300};
    for (ToolKind code : {ToolKind::zoomIn, ToolKind::zoomOut}) {
        canvas.chooseTool(code);
        for (int zoom : {3, 15, 40, 250}) {
            SCOPED_TRACE(testing::Message() << int(code) << " at " << zoom);
            CCanvasBuilder(canvas).view().zoomPercent = zoom;
            CCanvasBuilder(canvas).view().worldOrigin = {5000, 7000};
            const Point before = canvas.view().screenToWorld(c);
            click(c);
            // Without a change of zoom the comparison below would hold trivially.
            ASSERT_NE(canvas.view().zoomPercent, zoom);
            const Point after = canvas.view().screenToWorld(c);
            // Positions are whole numbers, so the point may drift by about a pixel's worth of
            // world units: at zoom 4 that is 100 / 4 + 1 = 26, at 275 it is 0 + 1 = 1.
            const int pixel = 100 / canvas.view().zoomPercent + 1;  // world units in a pixel
            EXPECT_LE(std::abs(after.x - before.x), pixel);
            EXPECT_LE(std::abs(after.y - before.y), pixel);
        }
    }
}

TEST_F(ViewTest, ZoomToolsAndWheelStopAtTheLimit) {
    addAFigure();
    const int limit = ViewTransform::kMaxZoomPercent;
    for (ToolKind code : {ToolKind::zoomIn, ToolKind::zoomOut}) {
        canvas.chooseTool(code);
        // One below the limit a single step would overshoot and has to be cut to the limit; at the
        // limit itself further steps must change nothing.
        for (int start : {limit - 1, limit - 300, limit}) {
            SCOPED_TRACE(testing::Message() << int(code) << " from " << start);
            CCanvasBuilder(canvas).view().zoomPercent = start;
            for (int i = 0; i < 4; ++i) {
                // A click with the zoom-out tool would shrink the view, so with that tool the
                // wheel alone drives the zoom up; a positive delta zooms in with either tool.
                if (code == ToolKind::zoomIn) click({400, 300});
                canvas.onMouseWheel(120, {400, 300});
            }
            EXPECT_EQ(canvas.view().zoomPercent, limit);
        }
    }
}

// On a sheet so large that the model's limit would overflow 32-bit screen
// positions, the gestures stop where the whole sheet is still at most 2^30
// pixels across.
TEST_F(ViewTest, LargeSheetLowersTheZoomLimit) {
    addAFigure();
    CCanvasBuilder(canvas).sheetWidth(1'900'000'000);
    CCanvasBuilder(canvas).sheetHeight(100);
    // 2^30 is 1073741824. At zoom 56 the sheet is 1064000000 pixels wide and fits; at 57 it would
    // be 1083000000 and does not. The products are taken in long long because 1.9 billion times
    // the zoom does not fit in 32 bits.
    const long long budget = 1LL << 30;
    for (ToolKind code : {ToolKind::zoomIn, ToolKind::zoomOut}) {
        canvas.chooseTool(code);
        CCanvasBuilder(canvas).view().zoomPercent = 30;
        for (int i = 0; i < 30; ++i) {
            if (code == ToolKind::zoomIn) click({400, 300});
            canvas.onMouseWheel(120, {400, 300});
        }
        const long long zoom = canvas.view().zoomPercent;
        EXPECT_LE(1'900'000'000LL * zoom / 100, budget);
        // One percent more must break the budget, which shows that the gestures do not stop
        // earlier than they have to.
        EXPECT_GT(1'900'000'000LL * (zoom + 1) / 100, budget);
    }
    // With the origin at 0 the sheet's right edge lies as many pixels out as the sheet is wide,
    // the largest position the budget has to bound.
    CCanvasBuilder(canvas).view().worldOrigin = {0, 0};
    EXPECT_LE(canvas.view().worldToScreen({canvas.document().sheet().width, 0}).x, budget);
}

TEST_F(ViewTest, WheelScrollsAboutTwelvePixelsPerNotch) {
    for (int zoom : {1, 3, 7, 100, 1200}) {
        SCOPED_TRACE(zoom);
        CCanvasBuilder(canvas).view().zoomPercent = zoom;
        CCanvasBuilder(canvas).view().worldOrigin = {0, 0};
        canvas.onMouseWheel(120, {10, 10});
        // Twelve pixels are 12 * 100 / zoom world units, cut to a whole number: 171 at zoom 7 and
        // 1 at zoom 1200. A positive delta lowers the origin, even below 0. The two notches back
        // then move it by 342 at zoom 7, to 171.
        EXPECT_EQ(canvas.view().worldOrigin.y, -(1200 / zoom));
        canvas.onMouseWheel(-240, {10, 10});
        EXPECT_EQ(canvas.view().worldOrigin.y, -(1200 / zoom) + 2400 / zoom);
        EXPECT_EQ(canvas.view().zoomPercent, zoom);
    }
}

TEST_F(ViewTest, WheelZoomsWithEitherZoomTool) {
    addAFigure();
    // The sign of the delta, not the tool, sets the direction: 120 enlarges with the zoom-out tool
    // as well. At low zooms the wheel takes larger steps than a click, 2 to 4 and 4 to 9, while 10
    // goes to 11 as by a click. A delta of 0 counts as zooming out.
    struct Case {
        ToolKind tool;
        int delta;
        int from;
        int to;
    };
    // clang-format off
    const Case cases[] = {
        {ToolKind::zoomOut, 120, 1, 2}, {ToolKind::zoomOut, 120, 2, 4}, {ToolKind::zoomIn, 120, 4, 9},
        {ToolKind::zoomIn, 120, 10, 11}, {ToolKind::zoomIn, -120, 15, 13}, {ToolKind::zoomIn, 0, 2, 1},
        {ToolKind::zoomOut, -120, 1, 1},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.tool) << " " << c.delta << " from " << c.from);
        canvas.chooseTool(c.tool);
        CCanvasBuilder(canvas).view().zoomPercent = c.from;
        canvas.onMouseWheel(c.delta, {300, 200});
        EXPECT_EQ(canvas.view().zoomPercent, c.to);
    }
}

TEST_F(ViewTest, WheelOnAnEmptyDrawingStepsByOne) {
    canvas.chooseTool(ToolKind::zoomIn);
    // With a figure in the drawing the wheel would take 4 to 9, so 5 shows the rule for an empty
    // drawing.
    CCanvasBuilder(canvas).view().zoomPercent = 4;
    canvas.onMouseWheel(120, {300, 200});
    EXPECT_EQ(canvas.view().zoomPercent, 5);
}

TEST_F(ViewTest, PanMovesTheViewAtTheRelease) {
    canvas.chooseTool(ToolKind::pan);
    press({100, 100});
    move({200, 100});
    // The move alone leaves the view where it was; the release applies the whole distance. The 100
    // pixels to the right become 10000 world units, and the origin goes down by them so that the
    // picture follows the pointer.
    EXPECT_EQ(canvas.view().worldOrigin, (Point{0, 0}));
    release({200, 100});
    EXPECT_EQ(canvas.view().worldOrigin, (Point{-10000, 0}));
}

TEST_F(ViewTest, PanEndingOutsideTheSheetDoesNotMove) {
    CCanvasBuilder(canvas).view().worldOrigin = {0, 0};
    canvas.chooseTool(ToolKind::pan);
    press({100, 100});
    // The release lies left of the sheet's edge at x = 0, so the drag is dropped. Applied, its 150
    // pixels to the left would have moved the origin to 15000.
    release({-50, 100});
    EXPECT_EQ(canvas.view().worldOrigin, (Point{0, 0}));
}

TEST_F(ViewTest, MeasureFollowsThePointerWithoutDrawingEnabled) {
    CCanvasBuilder(canvas).view().zoomPercent = 2;
    canvas.chooseTool(ToolKind::measure);
    EXPECT_EQ(canvas.pressPoint(), (Point{-1, 0}));
    move({320, 200});
    EXPECT_EQ(canvas.lastPoint(), (Point{0, 0}));  // no press yet
    press({100, 200});
    // Counted after the press, so that the move which follows must account for exactly one
    // repaint.
    const int repaints = host.repaints;
    move({400, 160});
    EXPECT_EQ(canvas.lastPoint(), (Point{400, 160}));
    // Pixels times 100 / zoom are world units, and hundreds of those are simply pixels / zoom: 300
    // / 2 = 150 across and -40 / 2 = -20 down, negative because the pointer went up.
    EXPECT_EQ(host.repaints, repaints + 1);
    // the painted text: the separation in hundreds of world units
    EXPECT_EQ((canvas.lastPoint().x - canvas.pressPoint().x) / canvas.view().zoomPercent, 150);
    EXPECT_EQ((canvas.lastPoint().y - canvas.pressPoint().y) / canvas.view().zoomPercent, -20);
    canvas.onLeftButtonUp({400, 160});
    // The release forgets the press and asks for no repaint of its own: the count stays where the
    // move left it.
    EXPECT_EQ(canvas.pressPoint().x, -1);
    EXPECT_EQ(host.repaints, repaints + 1);
}

// Fitting at the deepest zoom comes back in one command; the view is the
// model's fitting view of the sheet, or of the selected figures' box, in the
// window the host reports, under the sheet's zoom limit.
TEST_F(ViewTest, FitCommandsShowTheSheetOrTheSelectionInTheWindow) {
    add(Line, {{100, 200}, {900, 400}}, kNoFill, 1);
    add(Quadrilateral, {{3000, 300}, {3400, 300}, {3400, 700}, {3000, 700}}, kNoFill, 1);
    add(Line, {{50000, 50000}, {60000, 60000}});  // not selected
    // The current figure is a single one, yet the box expected below, 100,200 to 3400,700, joins
    // both selected figures. The unselected line would stretch it to 60000.
    CCanvasBuilder(canvas).currentFigure() = canvas.document().drawing().firstFigure;
    struct Case {
        void (CChildView::*command)();
        int sheetWidth, sheetHeight;
        WorldBox box;
        int zoomLimit;
    };
    const Case cases[] = {
        {&CChildView::zoomToSheet, 101900, 66800, {0, 0, 101900, 66800}, ViewTransform::kMaxZoomPercent},
        {&CChildView::zoomToSheet, 1'900'000'000, 100, {0, 0, 1'900'000'000, 100}, 56},
        {&CChildView::zoomToSelection, 101900, 66800, {100, 200, 3400, 700}, ViewTransform::kMaxZoomPercent},
    };
    for (QSize window : {QSize(800, 600), QSize(3, 2), QSize(20000, 12000)}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << window.width() << "x" << window.height() << " sheet " << c.sheetWidth);
            host.windowSize = window;
            CCanvasBuilder(canvas).sheetWidth(c.sheetWidth);
            CCanvasBuilder(canvas).sheetHeight(c.sheetHeight);
            // Every case starts at the deepest zoom and a far origin, so a command that did
            // nothing, or moved just one step, could not pass on what the case before it left
            // behind.
            CCanvasBuilder(canvas).view().zoomPercent = ViewTransform::kMaxZoomPercent;
            CCanvasBuilder(canvas).view().worldOrigin = {40000, 40000};
            (canvas.*c.command)();
            const ViewTransform expected = fittingView(c.box, window.width(), window.height(), c.zoomLimit);
            EXPECT_EQ(canvas.view().zoomPercent, expected.zoomPercent);
            EXPECT_EQ(canvas.view().worldOrigin, expected.worldOrigin);
        }
    }
    // Nothing is shown yet: the view stays.
    host.windowSize = QSize();
    // A default QSize is invalid, with a width and height of -1, so there is no window to fit
    // into. The odd zoom of 77 makes any refitting visible.
    CCanvasBuilder(canvas).view().zoomPercent = 77;
    canvas.zoomToSheet();
    EXPECT_EQ(canvas.view().zoomPercent, 77);
}

// Ctrl+= and Ctrl+- take the zoom tools' step about the window's centre.
TEST_F(ViewTest, ZoomStepsAreTheToolsStepsAboutTheWindowCentre) {
    addAFigure();
    host.windowSize = QSize(1000, 700);
    const Point centre{500, 350};
    for (ToolKind code : {ToolKind::zoomIn, ToolKind::zoomOut}) {
        // 1 and the maximum are the ends where zooming out or in has nowhere to go; the command
        // must stand still there just as the tool does.
        for (int zoom : {1, 15, 250, ViewTransform::kMaxZoomPercent}) {
            SCOPED_TRACE(testing::Message() << int(code) << " at " << zoom);
            CCanvasBuilder(canvas).view().zoomPercent = zoom;
            CCanvasBuilder(canvas).view().worldOrigin = {5000, 7000};
            canvas.chooseTool(code);
            click(centre);
            // Kept as a copy, since the view is set back to the same start before the command
            // runs.
            const ViewTransform byTool = canvas.view();
            CCanvasBuilder(canvas).view().zoomPercent = zoom;
            CCanvasBuilder(canvas).view().worldOrigin = {5000, 7000};
            // Another tool is chosen so that the step cannot depend on a zoom tool being active.
            canvas.chooseTool(ToolKind::select);
            if (code == ToolKind::zoomIn) canvas.zoomInStep();
            else canvas.zoomOutStep();
            EXPECT_EQ(canvas.view().zoomPercent, byTool.zoomPercent);
            EXPECT_EQ(canvas.view().worldOrigin, byTool.worldOrigin);
        }
    }
}

}  // namespace
