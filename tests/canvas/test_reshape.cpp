// Dragging the selection and single vertices, the rules that keep figures in
// shape, the merge of a vertex into its neighbour and vertex insertion.
#include <optional>

#include "CanvasBuilder.h"
#include "MouseFixture.h"
#include "canvas/HitTest.h"

namespace {

class ReshapeTest : public MouseFixture {
protected:
    void SetUp() override {
        // Screen and world coordinates are then the same numbers, so tests can press at a figure's
        // world position. Tests that change the zoom or the origin afterwards convert for
        // themselves.
        pixelsAreWorldUnits();
        enableDrawing();
    }
    // Selects f, presses on the handle of vertex index (at its screen position
    // unless `at` says otherwise), drags to `to` and releases there.
    void dragVertex(Figure* f, int index, Point to, std::optional<Point> at = std::nullopt) {
        // The figure is selected first so that its handles can be grabbed. Indexes count from 0,
        // while test names and case labels count vertices from 1: "vertex 3" is index 2.
        CCanvasBuilder(canvas).drawing().setSelected(f, 1);
        FigurePoint* v = f->vertex(index);
        press(at ? *at : canvas.view().worldToScreen({v->x, v->y}));
        // A failed ASSERT leaves only this helper, not the calling test, which then goes on to its
        // own checks with the figure undragged.
        ASSERT_EQ(canvas.grabbedVertex(), v);
        move(to);
        release(to);
    }
};

// Figures move in the order they were added. The drag asks for -70: the first figure takes all of
// it, the second stops at x 0 after 20, and that shortened delta of -20 is what the third one
// gets.
TEST_F(ReshapeTest, ClampedDeltaCarriesOnToLaterFiguresOnly) {
    Figure* before = add(Quadrilateral, {{500, 500}, {600, 500}, {600, 600}, {500, 600}}, kNoFill, 1);
    Figure* edge = add(Quadrilateral, {{20, 300}, {120, 300}, {120, 400}, {20, 400}}, kNoFill, 1);
    Figure* after = add(Triangle, {{700, 100}, {650, 200}, {750, 200}}, kNoFill, 1);
    press({70, 350});  // inside the middle figure, away from its handles
    ASSERT_EQ(canvas.currentFigure(), edge);
    move({0, 350});  // 70 to the left, of which the middle figure can go only 20
    release({0, 350});
    EXPECT_EQ(vertices(before), (std::vector<Point>{{430, 500}, {530, 500}, {530, 600}, {430, 600}}));
    EXPECT_EQ(vertices(edge), (std::vector<Point>{{0, 300}, {100, 300}, {100, 400}, {0, 400}}));
    EXPECT_EQ(vertices(after), (std::vector<Point>{{680, 100}, {630, 200}, {730, 200}}));
    EXPECT_EQ(canvas.document().modified(), 1);
}

// So many figures that they move in stretches side by side: each stretch
// starts from the delta the edges before it left, cut again here and there
// along the way, as one figure after another would move.
TEST_F(ReshapeTest, ClampedDeltaCarriesOnAcrossAVeryLargeSelection) {
    Figure* pressed = add(Quadrilateral, {{250, 250}, {350, 250}, {350, 350}, {250, 350}}, kNoFill, 1);
    struct Cut {
        int from;   // the figure near the left edge, and those after it
        Point at;   // its first vertex
        int moved;  // how far they move to the left
    };
    // The drag asks for 50 to the left. Figures 5000, 17000 and 29000 start at x 30, 20 and 10, so
    // each shortens the delta further for itself and for those after it. The first entry only
    // stands for the uncut start; its point is not used.
    const Cut cuts[] = {{0, {}, 50}, {5000, {30, 400}, 30}, {17000, {20, 400}, 20}, {29000, {10, 400}, 10}};
    std::vector<Figure*> lines;
    std::vector<Point> firsts;
    for (int i = 0; i < 40000; ++i) {
        // A grid from x 400 to 895 and y 100 to 499, far enough from the left edge that none of
        // these figures shortens the delta, and clear of the press at (300, 300).
        Point a{400 + i % 100 * 5, 100 + i / 100};
        for (const Cut& c : cuts)
            if (i == c.from && i > 0) a = c.at;
        // Every seventh figure is a point figure, so both kinds occur along the whole list. The
        // three figures that cut the delta are lines, as none of their indexes is divisible by 7.
        lines.push_back(i % 7 ? add(Line, {a, {a.x + 5, a.y + 5}}, kNoFill, 1)
                              : add(PointFigure, {a, {3, 0}}, kNoFill, 1));
        firsts.push_back(a);
    }
    press({300, 300});
    ASSERT_EQ(canvas.currentFigure(), pressed);
    move({250, 300});
    release({250, 300});
    EXPECT_EQ(vertices(pressed).front(), (Point{200, 250}));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        int moved = 0;
        // The cuts are in ascending order, so the last one that starts at or before i decides.
        for (const Cut& c : cuts)
            if (int(i) >= c.from) moved = c.moved;
        const Point a = firsts[i];
        // A point figure's second vertex is its radius, which stays.
        const Point second = lines[i]->type == PointFigure ? Point{3, 0} : Point{a.x + 5 - moved, a.y + 5};
        // ASSERT rather than EXPECT: one wrong delta would otherwise be reported for thousands of
        // figures.
        ASSERT_EQ(vertices(lines[i]), (std::vector<Point>{{a.x - moved, a.y}, second})) << "figure " << i;
    }
}

TEST_F(ReshapeTest, SelectionStopsAtEveryEdgeOfTheSheet) {
    CCanvasBuilder(canvas).sheetWidth(1000);
    CCanvasBuilder(canvas).sheetHeight(800);
    struct Case {
        Point to;
        std::vector<Point> expected;
    };
    // The line spans 100 to 200 both ways and is pressed in its middle. To the right the drag asks
    // for 840 but only 800 are left, so it ends at 900 to 1000. Downwards 640 is cut to 600, and
    // towards the corner -140 is cut to -100 on both axes.
    const Case cases[] = {
        {{990, 150}, {{900, 100}, {1000, 200}}},  // right
        {{150, 790}, {{100, 700}, {200, 800}}},   // bottom
        {{10, 10}, {{0, 0}, {100, 100}}},         // left and top
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.to);
        CCanvasBuilder(canvas).drawing().clearFigures();
        // Reset along with the figures, so that the check after the press shows that this press
        // picked the new line.
        CCanvasBuilder(canvas).currentFigure() = nullptr;
        Figure* f = add(Line, {{100, 100}, {200, 200}}, kNoFill, 1);
        press({150, 150});
        ASSERT_EQ(canvas.currentFigure(), f);
        move(c.to);
        release(c.to);
        EXPECT_EQ(vertices(f), c.expected);
    }
}

TEST_F(ReshapeTest, DragStepsMoveByTheIncrement) {
    Figure* f = add(Line, {{100, 100}, {200, 200}}, kNoFill, 1);
    press({150, 150});
    // The steps are (10, 0), (10, 5) and (0, 20), together (20, 25). Were each step measured from
    // the press point instead, they would add up to (50, 30).
    for (Point p : {Point{160, 150}, Point{170, 155}, Point{170, 175}}) move(p);
    release({170, 175});
    EXPECT_EQ(vertices(f), (std::vector<Point>{{120, 125}, {220, 225}}));
    // The release clears the press point; an x of -1 stands for no press.
    EXPECT_EQ(canvas.pressPoint().x, -1);
}

TEST_F(ReshapeTest, PointFigureMovesItsCentreOnly) {
    Figure* p = add(PointFigure, {{300, 300}, {10, 0}}, kNoFill, 1);
    // Inside the radius of 10 but away from the radius handle, which lies at centre plus radius on
    // both axes, here (310, 310). The drag by (40, -20) therefore moves the whole point.
    press({305, 295});
    move({345, 275});
    release({345, 275});
    EXPECT_EQ(vertices(p), (std::vector<Point>{{340, 280}, {10, 0}}));
}

// The radius is held in pixels, not world units, so the same drag must change it by the same
// amount at each zoom.
TEST_F(ReshapeTest, RadiusHandleFollowsTheHorizontalPixelsAtEveryZoom) {
    for (int zoom : {1, 100, 350}) {
        SCOPED_TRACE(zoom);
        CCanvasBuilder(canvas).drawing().clearFigures();
        CCanvasBuilder(canvas).view().zoomPercent = zoom;
        Figure* p = add(PointFigure, {{10000, 10000}, {8, 0}});
        const Point c = canvas.view().worldToScreen({10000, 10000});
        // The second vertex holds the radius and no position, so the handle's place is passed
        // explicitly: 8 pixels right of and below the centre. Dragging it 10 right and 3 down
        // gives 8 + 10 = 18; the 3 pixels down do not count.
        dragVertex(p, 1, {c.x + 8 + 10, c.y + 8 + 3}, Point{c.x + 8, c.y + 8});
        EXPECT_EQ(p->vertex(1)->x, 18);
        EXPECT_EQ(vertices(p)[0], (Point{10000, 10000}));
    }
}

// A radius dragged to nothing stays one pixel, so the point is still drawn and
// can still be picked.
TEST_F(ReshapeTest, RadiusNeverFallsBelowOnePixel) {
    Figure* p = add(PointFigure, {{300, 300}, {8, 0}});
    // 58 pixels to the left would take the radius from 8 to -50; it stops at 1.
    dragVertex(p, 1, {250, 308}, Point{308, 308});
    EXPECT_EQ(p->vertex(1)->x, 1);
    click({600, 600});  // clears the selection
    ASSERT_EQ(canvas.currentFigure(), nullptr);
    click({300, 300});
    EXPECT_EQ(canvas.currentFigure(), p);
    EXPECT_EQ(p->selected, 1);
}

// Dragging index 2 by (60, 40) moves that corner to (260, 240), gives index 1 the new x and index
// 3 the new y, and leaves index 0 in place. Dragging one of the other three corners changes
// nothing.
TEST_F(ReshapeTest, OnlyVertexThreeResizesACircleAndItStaysABox) {
    const std::vector<Point> box{{100, 100}, {200, 100}, {200, 200}, {100, 200}};
    struct Case {
        int index;
        std::vector<Point> expected;
    };
    const Case cases[] = {
        {2, {{100, 100}, {260, 100}, {260, 240}, {100, 240}}},
        {0, box},
        {1, box},
        {3, box},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        CCanvasBuilder(canvas).drawing().clearFigures();
        Figure* f = add(Circle, {box[0], box[1], box[2], box[3]});
        const Point v = vertices(f)[c.index];
        dragVertex(f, c.index, {v.x + 60, v.y + 40});
        EXPECT_EQ(vertices(f), c.expected);
    }
}

TEST_F(ReshapeTest, VertexRulesOfQuadrilateralsAndBitmaps) {
    struct Case {
        const char* what;
        int type;
        int lineWidth;
        int index;
        std::vector<Point> expected;
    };
    // The first four points are the frame, the last three the outline inside it. A quadrilateral
    // case uses only the first four.
    const std::vector<Point> frame{{100, 100}, {200, 100}, {200, 200}, {100, 200}, {150, 120}, {120, 180}, {180, 180}};
    // clang-format off
    const Case cases[] = {
        {"picture quadrilateral, vertex 3", Quadrilateral, 0, 2,
         {{100, 100}, {260, 100}, {260, 240}, {100, 240}}},
        {"outlined quadrilateral, vertex 3", Quadrilateral, 1, 2,
         {{100, 100}, {200, 100}, {260, 240}, {100, 200}}},
        {"bitmap, vertex 1 carries the frame", Bitmap, 1, 0,
         {{160, 140}, {260, 140}, {260, 240}, {160, 240}, {150, 120}, {120, 180}, {180, 180}}},
        {"bitmap, vertex 3 resizes the frame", Bitmap, 1, 2,
         {{100, 100}, {260, 100}, {260, 240}, {100, 240}, {150, 120}, {120, 180}, {180, 180}}},
        {"bitmap, an outline vertex", Bitmap, 1, 5,
         {{100, 100}, {200, 100}, {200, 200}, {100, 200}, {150, 120}, {180, 220}, {180, 180}}},
    };
    // clang-format on
    for (const Case& c : cases) {
        // Each case drags its vertex by (60, 40). With line width 0 a quadrilateral keeps its
        // rectangular shape, as a bitmap's frame does; with line width 1 only the dragged corner
        // moves. A bitmap's outline vertices stay where they are while its frame is moved or
        // resized.
        SCOPED_TRACE(c.what);
        CCanvasBuilder(canvas).drawing().clearFigures();
        Figure* f = add(c.type, {});
        const int count = c.type == Bitmap ? 7 : 4;
        for (int i = 0; i < count; ++i)
            CCanvasBuilder(canvas).drawing().appendPoint(
                f, CCanvasBuilder(canvas).drawing().makePoint(frame[i].x, frame[i].y));
        // Set before the drag, because the line width decides which rule applies to a
        // quadrilateral.
        f->lineWidth = c.lineWidth;
        const Point v = frame[c.index];
        dragVertex(f, c.index, {v.x + 60, v.y + 40});
        EXPECT_EQ(vertices(f), c.expected);
    }
}

// The drop asks for 850 to the right, but the frame's right side at 200 can go only 800 to reach
// the sheet's edge at 1000. The whole frame is held back, so it keeps its size, while the move of
// 30 down is made in full.
TEST_F(ReshapeTest, BitmapFrameCarriedByVertexOneStaysOnTheSheet) {
    CCanvasBuilder(canvas).sheetWidth(1000);
    Figure* f = add(Bitmap, {{100, 100}, {200, 100}, {200, 200}, {100, 200}, {150, 120}, {120, 180}, {180, 180}});
    dragVertex(f, 0, {950, 130});
    EXPECT_EQ(vertices(f), (std::vector<Point>{
                               {900, 130}, {1000, 130}, {1000, 230}, {900, 230}, {150, 120}, {120, 180}, {180, 180}}));
}

// A press off the sheet picks nothing; the drag that follows it onto the sheet
// must not reshape the figure whose handle an earlier press grabbed.
TEST_F(ReshapeTest, PressOffTheSheetForgetsTheGrabbedVertex) {
    CCanvasBuilder(canvas).view().worldOrigin = {-100, 0};  // the sheet starts at pixel 100
    Figure* f = add(Line, {{100, 100}, {200, 100}}, kNoFill, 1);
    // World (100, 100) is at pixel 200 here, so this grabs the line's first vertex. The later
    // press at pixel 50 is world -50, left of the sheet.
    press({200, 100});
    ASSERT_EQ(canvas.grabbedVertex(), f->points);
    release({200, 100});
    press({50, 100});
    EXPECT_EQ(canvas.grabbedVertex(), nullptr);
    move({260, 100});
    release({260, 100});
    const std::vector<Point> v = vertices(f);
    // Only the length is compared: it changes if the drag moves one end alone, whatever happens to
    // the line as a whole.
    EXPECT_EQ(v[1].x - v[0].x, 100);
}

TEST_F(ReshapeTest, VertexIsClampedToTheSheet) {
    CCanvasBuilder(canvas).sheetWidth(1000);
    Figure* f = add(Line, {{900, 100}, {950, 150}}, kNoFill, 1);
    press({948, 150});  // two pixels left of the vertex, inside its handle
    ASSERT_EQ(canvas.grabbedVertex(), f->vertex(1));
    // The drag is 52 to the right, which would put the vertex at 1002 because the press was 2
    // short of it. It stops at the sheet's edge, 1000.
    move({1000, 150});
    EXPECT_EQ(vertices(f)[1], (Point{1000, 150}));
}

// At zoom 100 a pixel is a world unit, so a drop within 4 pixels merges.
TEST_F(ReshapeTest, VertexDroppedOnItsNeighbourMergesIntoIt) {
    Figure* f = add(Polyline, {{100, 100}, {200, 100}, {300, 200}});
    // 4 pixels off the last vertex on both axes, just within reach. The neighbour keeps its own
    // position, (300, 200), and the dragged vertex goes.
    dragVertex(f, 1, {296, 204});
    EXPECT_EQ(vertices(f), (std::vector<Point>{{100, 100}, {300, 200}}));
    EXPECT_EQ(f->pointCount, 2);
    EXPECT_EQ(canvas.document().drawing().checkInvariants(), "");
}

// The merge happens during the move, not at the release, so the same drag can continue. The
// neighbour becomes the grabbed vertex and takes the next step of (20, 20) from its own position:
// (300, 200) becomes (320, 220), not the mouse position (316, 224).
TEST_F(ReshapeTest, DragGoesOnWithTheNeighbourAfterAMerge) {
    Figure* f = add(Polyline, {{100, 100}, {200, 100}, {300, 200}}, kNoFill, 1);
    press({200, 100});
    move({296, 204});
    ASSERT_EQ(f->pointCount, 2);
    EXPECT_EQ(canvas.grabbedVertex(), f->vertex(1));
    move({316, 224});
    release({316, 224});
    EXPECT_EQ(vertices(f), (std::vector<Point>{{100, 100}, {320, 220}}));
}

TEST_F(ReshapeTest, FirstVertexMergedIntoTheSecondLeavesTheSecondFirst) {
    Figure* f = add(Polyline, {{100, 100}, {200, 100}, {300, 200}});
    // Kept to show that the neighbour itself survives as the head of the list, with no
    // predecessor, rather than being replaced by a new vertex at the same place.
    FigurePoint* second = f->vertex(1);
    dragVertex(f, 0, {198, 103});
    EXPECT_EQ(f->points, second);
    EXPECT_EQ(second->prev, nullptr);
    EXPECT_EQ(vertices(f), (std::vector<Point>{{200, 100}, {300, 200}}));
}

TEST_F(ReshapeTest, AtZoomOneOnlyAnExactDropMerges) {
    CCanvasBuilder(canvas).view().zoomPercent = 1;
    // At zoom 1 a pixel covers 100 world units, so the neighbour at x 30000 is at pixel 300. Pixel
    // 301 is already 100 units away, and the vertex stays separate.
    for (auto [target, merged] : {std::pair{Point{300, 100}, true}, std::pair{Point{301, 100}, false}}) {
        CCanvasBuilder(canvas).drawing().clearFigures();
        Figure* f = add(Polyline, {{10000, 10000}, {20000, 10000}, {30000, 10000}});
        dragVertex(f, 1, target);
        EXPECT_EQ(f->pointCount, merged ? 2 : 3);
    }
}

// Figures with a fixed number of vertices keep them all: the dropped vertex
// just lies next to its neighbour.
TEST_F(ReshapeTest, MergeNeverTakesAFigureBelowItsVertices) {
    // Each drop ends within 4 pixels of the vertex before or after the dragged one, where a
    // polyline's vertices would merge. In the last case the first outline vertex lands beside the
    // frame's last corner, its predecessor in the list.
    struct Case {
        const char* what;
        int type;
        std::vector<Point> vertices;
        int index;
        Point to;
    };
    // clang-format off
    const Case cases[] = {
        {"line", Line, {{100, 100}, {200, 100}}, 1, {102, 101}},
        {"triangle", Triangle, {{100, 100}, {200, 100}, {150, 200}}, 2, {199, 102}},
        {"quadrilateral", Quadrilateral, {{100, 100}, {200, 100}, {200, 200}, {100, 200}}, 3, {198, 202}},
        {"bitmap corner", Bitmap,
         {{100, 100}, {200, 100}, {200, 200}, {100, 200}, {150, 120}, {120, 180}, {180, 180}}, 2, {201, 102}},
        {"bitmap outline onto a corner", Bitmap,
         {{100, 100}, {200, 100}, {200, 200}, {100, 200}, {150, 120}, {120, 180}, {180, 180}}, 4, {101, 198}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CCanvasBuilder(canvas).drawing().clearFigures();
        Figure* f = add(c.type, {});
        for (Point v : c.vertices) CCanvasBuilder(canvas).appendVertex(f, v.x, v.y);
        dragVertex(f, c.index, c.to);
        EXPECT_EQ(f->pointCount, static_cast<int>(c.vertices.size()));
        EXPECT_EQ(vertices(f).size(), c.vertices.size());
        // Only the dragged vertex is compared, since a frame corner takes its neighbouring corners
        // along.
        EXPECT_EQ(vertices(f)[c.index], c.to);
    }
}

// The three outline vertices are not needed in full: index 5 dropped beside index 6 leaves six
// points, and the former index 6 moves up to index 5. The four frame corners cannot be merged away
// like this.
TEST_F(ReshapeTest, BitmapOutlineVerticesMergeWithEachOther) {
    Figure* f = add(Bitmap, {{100, 100}, {200, 100}, {200, 200}, {100, 200}, {150, 120}, {120, 180}, {180, 180}});
    dragVertex(f, 5, {178, 182});
    EXPECT_EQ(f->pointCount, 6);
    EXPECT_EQ(vertices(f)[5], (Point{180, 180}));
}

// One double click and its outcome; `current` says whether the figure is made the current one
// beforehand.
struct InsertCase {
    const char* what;
    int type;
    bool current;
    Point click;
    int insertedAt;  // index of the new vertex, -1 = none
};

// The polyline runs (100, 100), (200, 100), (200, 200), (100, 200). A click 3 off the first
// segment inserts, one 5 off does not, and the side from the last vertex back to the first is no
// segment. For the bitmap, (200, 201) is 1 below the outline segment between indexes 5 and 6, so
// the new vertex becomes index 6.
const InsertCase kInserts[] = {
    {"segment 2-3 of the current polyline", Polyline, true, {200, 151}, 2},
    {"segment 1-2 of the current polyline", Polyline, true, {150, 103}, 1},
    {"closing gap of the polyline", Polyline, true, {100, 150}, -1},
    {"beside the band", Polyline, true, {150, 105}, -1},
    {"polyline that is not current", Polyline, false, {200, 151}, -1},
    {"current triangle", Triangle, true, {150, 100}, -1},
    {"outline of the current bitmap", Bitmap, true, {200, 201}, 6},
    {"frame of the current bitmap", Bitmap, true, {150, 1}, -1},
};

TEST_F(ReshapeTest, DoubleClickInsertsOnlyOnTheCurrentPolylineOrBitmapOutline) {
    for (const InsertCase& c : kInserts) {
        SCOPED_TRACE(c.what);
        CCanvasBuilder(canvas).drawing().clearFigures();
        CCanvasBuilder(canvas).currentFigure() = nullptr;
        Figure* f = add(c.type, {});
        const std::vector<Point> path =
            c.type == Bitmap
                ? std::vector<Point>{{0, 0}, {300, 0}, {300, 300}, {0, 300}, {150, 100}, {100, 200}, {300, 200}}
                : std::vector<Point>{{100, 100}, {200, 100}, {200, 200}, {100, 200}};
        // The triangle takes the first three points of the polyline's path, so its click at (150,
        // 100) lies exactly on a side and still inserts nothing.
        const int count = c.type == Triangle ? 3 : static_cast<int>(path.size());
        for (int i = 0; i < count; ++i)
            CCanvasBuilder(canvas).drawing().appendPoint(
                f, CCanvasBuilder(canvas).drawing().makePoint(path[i].x, path[i].y));
        if (c.current) CCanvasBuilder(canvas).currentFigure() = f;
        // Building the figure must not count: from here the modified flag can only come from the
        // double click.
        CCanvasBuilder(canvas).saved();
        canvas.setTool(ToolKind::zoomIn);  // any tool
        canvas.onLeftButtonDoubleClick(c.click);
        EXPECT_EQ(f->pointCount, count + (c.insertedAt >= 0 ? 1 : 0));
        if (c.insertedAt >= 0) {
            // The new vertex lies where the click was, not on the nearest point of the segment.
            EXPECT_EQ(vertices(f)[c.insertedAt], c.click);
        }
        EXPECT_EQ(canvas.document().drawing().checkInvariants(), "");
        EXPECT_EQ(canvas.document().modified(), c.insertedAt >= 0 ? 1 : 0);
    }
}

// The wider band lets a double click insert a vertex slightly beside the line, where a pick would
// already miss.
TEST_F(ReshapeTest, InsertionBandIsWiderThanThePickBand) {
    EXPECT_GT(hittest::kInsertBandHalfWidth, hittest::kPickBandHalfWidth);
    Figure* f = add(Polyline, {{100, 100}, {200, 100}});
    CCanvasBuilder(canvas).currentFigure() = f;
    // SetUp enabled drawing, so this toggle turns it off.
    canvas.toggleDrawing();  // drawing disabled: still inserts
    canvas.onLeftButtonDoubleClick({150, 103});
    EXPECT_EQ(f->pointCount, 3);
}

}  // namespace
