// Picking with the select tool: hit regions per kind, handles, the topmost
// figure, the growing selection and the rubber band.
#include "CanvasBuilder.h"
#include "MouseFixture.h"

namespace {

// Pointer positions and vertices share one set of numbers here: setup makes one pixel one world
// unit, so a press at {150, 101} lies one unit below a line drawn at y = 100. Setup also switches
// drawing on, since picking is refused without it, and the canvas starts with the select tool, so
// no test has to choose it.
class SelectTest : public MouseFixture {
protected:
    void SetUp() override {
        pixelsAreWorldUnits();
        enableDrawing();
    }
    // Lets one test run many cases on the same canvas. The current figure and the grabbed vertex
    // point into figures of the drawing, so both are set to null before the figures go; otherwise
    // the canvas would still refer to figures that are no longer in the drawing.
    void clearDrawing() {
        CCanvasBuilder(canvas).currentFigure() = nullptr;
        CCanvasBuilder(canvas).grabbedVertex() = nullptr;
        CCanvasBuilder(canvas).drawing().clearFigures();
    }
};

// One figure and one press: hit tells whether the press must select the figure. The meaning of
// vertices depends on type; a point, for instance, holds its centre first and then its radius as
// the x of a second vertex.
struct HitCase {
    const char* what;
    int type;
    std::vector<Point> vertices;
    int fill;
    Point press;
    bool hit;
};

const std::vector<Point> kSquarePath{{100, 100}, {200, 100}, {200, 200}, {100, 200}};
// The vertices follow the strokes of a five-pointed star, so the edges cross and the middle is
// enclosed twice. That middle counts as a hole when filled, while the tips, enclosed once, count
// as inside.
const std::vector<Point> kPentagram{{300, 200}, {359, 381}, {205, 269}, {395, 269}, {241, 381}};
// The first four vertices are the frame, the remaining three a triangular outline inside it. Only
// the outline can be picked: {110, 110} is inside the frame but misses, and {200, 281} hits
// because it is one pixel below the outline's bottom edge at y = 280.
const std::vector<Point> kBitmap{{100, 100}, {300, 100}, {300, 300}, {100, 300}, {200, 120}, {120, 280}, {280, 280}};

// A line is hit up to one pixel away: at y = 100, presses at 99 and 101 hit, 98 and 102 miss. A
// circle is picked by its box, so {103, 103} hits although it is about 66 from the centre of a
// disc of radius 50. A point is picked by its disc: with radius 10, {305, 305} is about 7 away and
// hits, {308, 308} about 11 away and misses. An unfilled polyline has no closing edge, so {100,
// 150} misses.
const HitCase kHits[] = {
    {"on a line", Line, {{100, 100}, {200, 100}}, kNoFill, {150, 100}, true},
    {"one pixel beside a line", Line, {{100, 100}, {200, 100}}, kNoFill, {150, 101}, true},
    {"one pixel above a line", Line, {{100, 100}, {200, 100}}, kNoFill, {150, 99}, true},
    {"two pixels beside a line", Line, {{100, 100}, {200, 100}}, kNoFill, {150, 102}, false},
    {"two pixels above a line", Line, {{100, 100}, {200, 100}}, 0xFF, {150, 98}, false},
    {"on a slanted line", Line, {{100, 100}, {200, 200}}, kNoFill, {150, 151}, true},
    {"inside the box of a slanted line", Line, {{100, 100}, {200, 200}}, kNoFill, {150, 170}, false},
    {"circle box outside the disc", Circle, kSquarePath, kNoFill, {103, 103}, true},
    {"beside a circle box", Circle, kSquarePath, kNoFill, {203, 150}, false},
    {"inside an unfilled triangle", Triangle, {{150, 100}, {100, 200}, {200, 200}}, kNoFill, {150, 180}, true},
    {"beside a triangle's slope", Triangle, {{150, 100}, {100, 200}, {200, 200}}, kNoFill, {110, 110}, false},
    {"on a triangle's edge", Triangle, {{150, 100}, {100, 200}, {200, 200}}, kNoFill, {150, 200}, true},
    {"inside an unfilled quadrilateral", Quadrilateral, kSquarePath, kNoFill, {150, 150}, true},
    {"inside an unfilled polyline", Polyline, kSquarePath, kNoFill, {150, 150}, false},
    {"near an unfilled polyline", Polyline, kSquarePath, kNoFill, {150, 101}, true},
    {"at the open end of a polyline", Polyline, kSquarePath, kNoFill, {100, 150}, false},
    {"inside a filled polyline", Polyline, kSquarePath, 0xFF, {150, 150}, true},
    {"in the hole of a filled pentagram", Polyline, kPentagram, 0xFF, {300, 300}, false},
    {"in a tip of a filled pentagram", Polyline, kPentagram, 0xFF, {300, 220}, true},
    {"inside a point's disc", PointFigure, {{300, 300}, {10, 0}}, 0xFF, {305, 305}, true},
    {"outside a point's disc", PointFigure, {{300, 300}, {10, 0}}, 0xFF, {308, 308}, false},
    {"centre of a point of radius 0", PointFigure, {{300, 300}, {0, 0}}, 0xFF, {300, 300}, true},
    {"bitmap frame, away from the outline", Bitmap, kBitmap, kNoFill, {110, 110}, false},
    {"on an unfilled bitmap outline", Bitmap, kBitmap, kNoFill, {200, 281}, true},
    {"inside an unfilled bitmap outline", Bitmap, kBitmap, kNoFill, {200, 200}, false},
    {"inside a filled bitmap outline", Bitmap, kBitmap, 0xFF, {200, 200}, true},
};

TEST_F(SelectTest, HitRegionPerKind) {
    for (const HitCase& c : kHits) {
        SCOPED_TRACE(c.what);
        clearDrawing();
        Figure* f = CCanvasBuilder(canvas).drawing().makeFigure();
        f->type = c.type;
        f->fillColor = c.fill;
        for (Point v : c.vertices) CCanvasBuilder(canvas).appendVertex(f, v.x, v.y);
        CCanvasBuilder(canvas).drawing().appendFigure(f);
        // On a miss, the release ends a rubber band whose corners coincide. That band selects
        // nothing, so the result depends on the press alone.
        click(c.press);
        EXPECT_EQ(canvas.currentFigure(), c.hit ? f : nullptr);
        EXPECT_EQ(f->selected, c.hit ? 1 : 0);
    }
}

// The figure added later lies on top. {150, 150} is inside both, and only the upper one may be
// selected.
TEST_F(SelectTest, TopmostFigureWins) {
    Figure* below = add(Quadrilateral, {{0, 0}, {200, 0}, {200, 200}, {0, 200}});
    Figure* above = add(Circle, {{100, 100}, {300, 100}, {300, 300}, {100, 300}});
    click({150, 150});
    EXPECT_EQ(canvas.currentFigure(), above);
    EXPECT_EQ(above->selected, 1);
    EXPECT_EQ(below->selected, 0);
}

TEST_F(SelectTest, ClicksBuildUpASelectionAndEmptyCanvasClearsIt) {
    Figure* a = add(Quadrilateral, {{0, 0}, {100, 0}, {100, 100}, {0, 100}});
    Figure* b = add(Quadrilateral, {{300, 0}, {400, 0}, {400, 100}, {300, 100}});
    click({50, 50});
    click({350, 50});
    EXPECT_EQ(selectedFigures(), (std::vector<Figure*>{a, b}));
    EXPECT_EQ(canvas.currentFigure(), b);
    // Counted after the two selecting clicks, so that only the repaint caused by clearing the
    // selection can satisfy the last check.
    const int repaints = host.repaints;
    click({600, 600});
    EXPECT_TRUE(selectedFigures().empty());
    EXPECT_EQ(canvas.currentFigure(), nullptr);
    EXPECT_EQ(canvas.grabbedVertex(), nullptr);
    EXPECT_GT(host.repaints, repaints);
}

TEST_F(SelectTest, DisabledDrawingNeitherSelectsNorClears) {
    Figure* a = add(Quadrilateral, {{0, 0}, {100, 0}, {100, 100}, {0, 100}}, kNoFill, 1);
    Figure* b = add(Quadrilateral, {{300, 0}, {400, 0}, {400, 100}, {300, 100}});
    CCanvasBuilder(canvas).currentFigure() = a;
    // Setup switched drawing on, so this switches it off. With drawing on, the first click would
    // select b and the second would clear the selection.
    canvas.toggleDrawing();
    click({350, 50});
    click({600, 600});
    EXPECT_EQ(a->selected, 1);
    EXPECT_EQ(b->selected, 0);
    EXPECT_EQ(canvas.currentFigure(), a);
}

TEST_F(SelectTest, HandleOfASelectedFigureWinsOverABodyOnTop) {
    // Only this figure is selected, so only it has handles. The press at {101, 98} is within the
    // handle box of its vertex {100, 100} and also inside the body of the figure above; handles
    // are looked for before bodies.
    Figure* below = add(Triangle, {{100, 100}, {50, 200}, {150, 200}}, kNoFill, 1);
    Figure* above = add(Quadrilateral, {{0, 0}, {300, 0}, {300, 300}, {0, 300}});
    const int repaints = host.repaints;
    press({101, 98});
    EXPECT_EQ(canvas.grabbedVertex(), below->points);
    EXPECT_EQ(canvas.currentFigure(), below);
    EXPECT_EQ(above->selected, 0);
    EXPECT_EQ(host.repaints, repaints);  // nothing changed to show
}

// The handle boxes around {100, 100} and {101, 101} both contain the press. Among handles the
// earlier figure wins, the reverse of the rule for bodies, and being the current figure beforehand
// gives no preference.
TEST_F(SelectTest, OfTwoSelectedFiguresWithAHandleThereTheEarlierWins) {
    Figure* first = add(Line, {{100, 100}, {200, 200}}, kNoFill, 1);
    Figure* second = add(Line, {{101, 101}, {0, 300}}, kNoFill, 1);
    CCanvasBuilder(canvas).currentFigure() = second;
    press({100, 100});
    EXPECT_EQ(canvas.grabbedVertex(), first->points);
    EXPECT_EQ(canvas.currentFigure(), first);  // a handle press makes its figure current
}

// The box is half open: it runs from 3 below the vertex coordinate to 2 above it. Around 100 that
// is 97 to 102, so 96 and 103 are outside.
TEST_F(SelectTest, HandleBoxIsSixBySixAroundTheVertex) {
    Figure* f = add(Line, {{100, 100}, {200, 200}}, kNoFill, 1);
    const std::pair<Point, bool> cases[] = {
        {{97, 97}, true}, {{102, 102}, true}, {{103, 100}, false}, {{100, 103}, false}, {{96, 100}, false},
    };
    for (auto [p, grabbed] : cases) {
        SCOPED_TRACE(testing::Message() << p);
        press(p);
        EXPECT_EQ(canvas.grabbedVertex(), grabbed ? f->points : nullptr);
        release(p);
        // A press that misses clears the selection, and an unselected figure has no handles.
        // Without selecting it again, the cases after the first miss would fail for the wrong
        // reason.
        CCanvasBuilder(canvas).drawing().setSelected(f, 1);
    }
}

// Two handles under the press: polylines and bitmaps take the first in test
// order, the other kinds the last.
TEST_F(SelectTest, FirstOrLastHandleWinsByKind) {
    struct Case {
        int type;
        std::vector<Point> vertices;
        int winner;  // index of the winning vertex
    };
    // The press at {101, 101} lies in at least two handle boxes in each case. The circle has all
    // four corners under it and takes index 3; the bitmap has vertices 0, 2 and 4 under it and
    // takes 0.
    const Case cases[] = {
        {Polyline, {{100, 100}, {102, 102}, {300, 300}}, 0},
        {Line, {{100, 100}, {102, 102}}, 1},
        {Triangle, {{100, 100}, {102, 102}, {300, 300}}, 1},
        {Quadrilateral, {{100, 100}, {300, 100}, {300, 300}, {102, 102}}, 3},
        {Circle, {{100, 100}, {102, 100}, {102, 102}, {100, 102}}, 3},
        {PointFigure, {{99, 99}, {2, 0}}, 1},  // the radius handle at (101, 101)
        {Bitmap, {{100, 100}, {300, 100}, {102, 102}, {100, 300}, {101, 101}, {0, 0}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        clearDrawing();
        Figure* f = CCanvasBuilder(canvas).drawing().makeFigure();
        f->type = c.type;
        // Needed for the press to find handles at all, since a figure that is not selected offers
        // none.
        CCanvasBuilder(canvas).drawing().setSelected(f, 1);
        for (Point v : c.vertices) CCanvasBuilder(canvas).appendVertex(f, v.x, v.y);
        CCanvasBuilder(canvas).drawing().appendFigure(f);
        press({101, 101});
        EXPECT_EQ(canvas.grabbedVertex(), f->vertex(c.winner));
        release({101, 101});
    }
}

TEST_F(SelectTest, UnselectedFiguresHaveNoHandles) {
    Figure* f = add(Polyline, {{100, 100}, {200, 100}});
    press({100, 100});
    EXPECT_EQ(canvas.grabbedVertex(), nullptr);
    EXPECT_EQ(canvas.currentFigure(), f);  // the band around the outline
}

// The band replaces the old selection: partly and outside start selected and lose it. The drag
// runs from the top right to the bottom left, so the corners must be put in order first. A point
// counts by its centre alone: bigPoint reaches to 350, past the band's edge at 300, and is still
// taken. The last figure taken becomes current.
TEST_F(SelectTest, RubberBandSelectsExactlyTheFiguresWhollyInside) {
    Figure* inside = add(Triangle, {{150, 100}, {100, 200}, {200, 200}}, kNoFill, 1);
    Figure* partly = add(Line, {{150, 150}, {500, 150}}, kNoFill, 1);
    Figure* bigPoint = add(PointFigure, {{250, 250}, {100, 0}});
    Figure* outside = add(Quadrilateral, {{600, 600}, {700, 600}, {700, 700}, {600, 700}}, kNoFill, 1);
    dragFromTo({300, 90}, {90, 300});
    EXPECT_EQ(selectedFigures(), (std::vector<Figure*>{inside, bigPoint}));
    EXPECT_EQ(canvas.currentFigure(), bigPoint);
    EXPECT_EQ(partly->selected, 0);
    EXPECT_EQ(outside->selected, 0);
}

TEST_F(SelectTest, RubberBandExcludesItsRightAndBottomEdges) {
    Figure* f = add(Line, {{100, 100}, {200, 200}});
    // The line's end at x = 200 falls on the band's right edge and so counts as outside. One pixel
    // more, as in the next drag, takes the line in.
    dragFromTo({50, 50}, {200, 250});
    EXPECT_EQ(f->selected, 0);
    dragFromTo({50, 50}, {201, 201});
    EXPECT_EQ(f->selected, 1);
    EXPECT_EQ(canvas.currentFigure(), f);
}

TEST_F(SelectTest, ZeroAreaRubberBandSelectsNothing) {
    add(Line, {{100, 100}, {100, 100}});
    // The press is ten pixels above the line, whose two ends coincide, so it misses the body and
    // leaves a band with both corners at {100, 90}.
    click({100, 90});
    EXPECT_TRUE(selectedFigures().empty());
    EXPECT_EQ(canvas.currentFigure(), nullptr);
}

// While the button is down, the press point and the last point are the band's two opposite
// corners. There is no release, so the band is still open when they are read.
TEST_F(SelectTest, RubberBandPreviewFollowsThePointer) {
    add(Line, {{500, 500}, {600, 600}});
    press({10, 10});
    move({80, 60});
    EXPECT_EQ(canvas.pressPoint(), (Point{10, 10}));
    EXPECT_EQ(canvas.lastPoint(), (Point{80, 60}));
}

}  // namespace
