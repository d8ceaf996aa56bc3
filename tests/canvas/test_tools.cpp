// What each tool draws over the picture, as the paint takes it from the canvas.
#include <algorithm>

#include <gtest/gtest.h>

#include "CanvasBuilder.h"
#include "EditFixture.h"
#include "RecordingSurface.h"
#include "render/CanvasPainter.h"

namespace {

using Calls = std::vector<std::string>;

class ToolPreviewTest : public EditFixture {
protected:
    // Records the surface calls as text. The first is the selection of the preview pen and the
    // last its restoring, which the tests cut off before comparing.
    Calls recordPreview() {
        CRecordingSurface s(300, 300);
        paintToolPreview(s, canvas.toolPreview());
        return s.calls;
    }
    // The calls between the preview pen's selection and its restoring.
    Calls drawn() {
        // With fewer than two calls, begin() + 1 to end() - 1 would not be a valid range, so the
        // calls are returned uncut and show up in the failed comparison.
        const Calls calls = recordPreview();
        return calls.size() < 2 ? calls : Calls(calls.begin() + 1, calls.end() - 1);
    }
};

TEST_F(ToolPreviewTest, PreviewsFollowTheTool) {
    // A press with x = -1 means no press, and then nothing is drawn between the pen calls. For the
    // point tool a drag from x = 10 to 50 is 40 wide: radius 20, centre 20 right of and below the
    // press, at 30,30. Dragging left from 50 to 10 still puts the circle to the right, at 70,30. A
    // width of 2 gives radius 5 rather than 1, so very small circles are held to a minimum, and
    // the drag's height plays no part.
    struct Case {
        ToolKind tool;
        Point press, last;
        bool hasCurrent;
        Calls drawn;  // after the preview pen is selected
    };
    // clang-format off
    const std::vector<Case> cases = {
        {ToolKind::select, {10, 10}, {50, 40}, false,
         {"moveTo 10,10", "lineTo 10,40", "lineTo 50,40", "lineTo 50,10", "lineTo 10,10"}},
        {ToolKind::select, {10, 10}, {50, 40}, true, {}},
        {ToolKind::select, {-1, 0}, {50, 40}, false, {}},
        {ToolKind::line, {10, 10}, {50, 40}, false, {"moveTo 10,10", "lineTo 50,40"}},
        {ToolKind::line, {-1, 0}, {50, 40}, false, {}},
        {ToolKind::quadrilateral, {10, 10}, {50, 40}, true,
         {"moveTo 10,10", "lineTo 10,40", "lineTo 50,40", "lineTo 50,10", "lineTo 10,10"}},
        // the point: its bounding square's corner at the press, half the width as radius
        {ToolKind::point, {10, 10}, {50, 40}, false, {"moveTo 50,30", "circle 30,30 20", "lineTo 50,30"}},
        {ToolKind::point, {50, 10}, {10, 40}, false, {"moveTo 90,30", "circle 70,30 20", "lineTo 90,30"}},
        {ToolKind::point, {10, 10}, {12, 90}, false, {"moveTo 20,15", "circle 15,15 5", "lineTo 20,15"}},
        {ToolKind::triangle, {10, 10}, {50, 40}, false, {}},
        {ToolKind::bitmap, {10, 10}, {50, 40}, false, {}},
        {ToolKind::pan, {10, 10}, {50, 40}, false, {}},
    };
    // clang-format on
    Figure* current = addFigure(Line, {{0, 0}, {5, 5}});
    for (const Case& c : cases) {
        canvas.setTool(c.tool);
        // Press, last point and current figure are all set anew in each case, without mouse
        // events, so no case inherits the gesture of the one before.
        CCanvasBuilder(canvas).pressPoint() = c.press;
        CCanvasBuilder(canvas).lastPoint() = c.last;
        CCanvasBuilder(canvas).currentFigure() = c.hasCurrent ? current : nullptr;
        Calls calls = recordPreview();
        // Guards the front() and the trimmed range below, which need at least two calls.
        ASSERT_GE(calls.size(), 2u);
        EXPECT_EQ(calls.front(), "pen 2 0000ff") << int(c.tool);
        EXPECT_EQ(Calls(calls.begin() + 1, calls.end() - 1), c.drawn) << "tool " << int(c.tool);
    }
}

TEST_F(ToolPreviewTest, ThePolylinePreviewRunsThroughTheClickedPoints) {
    canvas.setTool(ToolKind::polyline);
    CCanvasBuilder(canvas).lastPoint() = {90, 90};
    CCanvasBuilder(canvas).polylinePoints() = {{80, 80}};
    EXPECT_EQ(drawn(), (Calls{"moveTo 80,80", "lineTo 90,90"}));
    // The list is not in path order. The expected path runs through entries 1 and 2, then entry 0,
    // then the pointer's last point, and the segment from entry 0 to the last point is drawn once
    // more by itself.
    CCanvasBuilder(canvas).polylinePoints() = {{80, 80}, {10, 10}, {20, 10}};
    EXPECT_EQ(drawn(), (Calls{"moveTo 10,10", "lineTo 10,10", "lineTo 20,10", "lineTo 80,80", "lineTo 90,90",
                              "moveTo 80,80", "lineTo 90,90"}));
}

TEST_F(ToolPreviewTest, TheMeasurePreviewShowsTheDistanceInHundredsOfWorldUnits) {
    struct Case {
        int zoom;
        std::string text;
    };
    // The line is 100 pixels long. At zoom 100 a pixel is one world unit, so that is 1 hundred; at
    // zoom 1 a pixel is 100 units, so it is 10000 units, or 100 hundreds. The text stands 10
    // pixels right of the line's end. A press at x = 0 is a real press, unlike -1.
    for (const Case& c : std::vector<Case>{{100, "textOut 110,20 x=1 y=0"}, {1, "textOut 110,20 x=100 y=0"}}) {
        canvas.setTool(ToolKind::measure);
        CCanvasBuilder(canvas).pressPoint() = {0, 20};
        CCanvasBuilder(canvas).lastPoint() = {100, 20};
        CCanvasBuilder(canvas).view().zoomPercent = c.zoom;
        const Calls calls = recordPreview();
        const Calls run{"moveTo 0,20", "lineTo 100,20", c.text};
        // The three calls must follow each other directly but may stand anywhere in the recording,
        // so other calls around them do not matter.
        EXPECT_NE(std::search(calls.begin(), calls.end(), run.begin(), run.end()), calls.end()) << c.zoom;
    }
}

}  // namespace
