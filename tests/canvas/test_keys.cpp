// The arrow keys nudge the selected figures and keep them on the sheet.
#include "CanvasBuilder.h"
#include "EditFixture.h"

namespace {

// The values add() builds a Figure from. The points become its vertices in the order given.
struct Shape {
    int type;
    // For a PointFigure the second pair is a size, not a place: a nudge takes {100, 100} to {200,
    // 200} and leaves {6, 6} as it was.
    std::vector<Point> points;
    int selected;
};

struct NudgeCase {
    const char* name;
    // Sets the length of a step, which the cases expect to be 100 / zoomPercent in whole units:
    // 100 at 1, 33 at 3, and 0 at 250, where no key moves anything.
    int zoomPercent;
    std::vector<int> keys;
    // Order matters beyond that: a figure already at the right edge cuts the step to 0 for those
    // after it, while those before it have taken their full 100.
    std::vector<Shape> before;  // the first one is current
    // One vertex list for each entry of before, in the same order; the test indexes both with the
    // same i, so the lengths must match.
    std::vector<std::vector<Point>> after;
};

// GoogleTest finds this by argument-dependent lookup and shows the case's name in place of the raw
// bytes of the struct.
void PrintTo(const NudgeCase& c, std::ostream* os) { *os << c.name; }

class NudgeTest : public EditFixture, public ::testing::WithParamInterface<NudgeCase> {
protected:
    Figure* add(const Shape& s) {
        Figure* f = CCanvasBuilder(canvas).drawing().makeFigure();
        f->type = s.type;
        for (Point v : s.points) CCanvasBuilder(canvas).appendVertex(f, v.x, v.y);
        f->pointCount = static_cast<int>(s.points.size());
        f->selected = s.selected;
        // Appending keeps the figures in the order of the case, which the cases about earlier and
        // later figures rely on.
        CCanvasBuilder(canvas).drawing().appendFigure(f);
        return f;
    }
};

// The sheet is 101900 × 66800 in every case.
TEST_P(NudgeTest, MovesSelectedFiguresWithinTheSheet) {
    const NudgeCase& c = GetParam();
    CCanvasBuilder(canvas).view().zoomPercent = c.zoomPercent;
    std::vector<Figure*> list;
    for (const Shape& s : c.before) list.push_back(add(s));
    // Without a current figure the keys are dropped, so every case needs at least one shape.
    CCanvasBuilder(canvas).currentFigure() = list.front();
    // Each press starts from where the last one ended. In UpAndDown, Up moves only 30, the room
    // above the first vertex; the first Down takes the 50 then left below, and the second finds
    // none.
    for (int key : c.keys) canvas.onKeyDown(key);

    for (std::size_t i = 0; i < list.size(); ++i) EXPECT_EQ(vertices(list[i]), c.after[i]) << "figure " << i;
    // A press repaints once even when nothing moves, as with keys 46 and 65 or a step of 0.
    EXPECT_EQ(host.repaints, static_cast<int>(c.keys.size()));
    // Compares only start and end, so a case whose moves cancel out would count as unmoved here.
    bool moved = false;
    for (std::size_t i = 0; i < list.size(); ++i) moved = moved || c.before[i].points != c.after[i];
    EXPECT_EQ(canvas.document().modified(), moved ? 1 : 0);
}

// Lets the cases state distances from the edges: a vertex at W - 150 takes steps of 100, 50 and 0
// and lands on W.
constexpr int W = 101900;
constexpr int H = 66800;

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Keys, NudgeTest,
    ::testing::Values(
        NudgeCase{"RightStepsHundredUntilTheEdge", 1, {vkRight, vkRight, vkRight},
                  {{Line, {{0, 0}, {W - 150, 10}}, 1}},
                  {{{150, 0}, {W, 10}}}},
        NudgeCase{"LeftStopsExactlyAtZero", 1, {vkLeft, vkLeft},
                  {{Triangle, {{50, 500}, {300, 500}, {200, 700}}, 1}},
                  {{{0, 500}, {250, 500}, {150, 700}}}},
        NudgeCase{"UpAndDown", 1, {vkUp, vkDown, vkDown},
                  {{Line, {{500, 30}, {600, H - 20}}, 1}},
                  {{{500, 50}, {600, H}}}},
        NudgeCase{"StepFollowsTheZoom", 3, {vkRight, vkDown},
                  {{Line, {{0, 0}, {10, 10}}, 1}},
                  {{{33, 33}, {43, 43}}}},
        NudgeCase{"NoStepAtZoom250", 250, {vkRight, vkLeft, vkDown},
                  {{Line, {{100, 100}, {200, 200}}, 1}},
                  {{{100, 100}, {200, 200}}}},
        NudgeCase{"PointFigureKeepsItsSize", 1, {vkRight, vkDown},
                  {{PointFigure, {{100, 100}, {6, 6}}, 1}},
                  {{{200, 200}, {6, 6}}}},
        NudgeCase{"UnselectedFiguresStay", 1, {vkRight},
                  {{Line, {{0, 0}, {10, 0}}, 1}, {Line, {{0, 5}, {10, 5}}, 0}},
                  {{{100, 0}, {110, 0}}, {{0, 5}, {10, 5}}}},
        NudgeCase{"LaterFigureAtTheEdgeOnlyItStops", 1, {vkRight},
                  {{Line, {{0, 0}, {10, 0}}, 1}, {Line, {{0, 5}, {W, 5}}, 1}},
                  {{{100, 0}, {110, 0}}, {{0, 5}, {W, 5}}}},
        NudgeCase{"EarlierFigureAtTheEdgeNarrowsTheStepForAll", 1, {vkRight},
                  {{Line, {{0, 5}, {W, 5}}, 1}, {Line, {{0, 0}, {10, 0}}, 1}},
                  {{{0, 5}, {W, 5}}, {{0, 0}, {10, 0}}}},
        NudgeCase{"BlockedLeftStopsTheWholePress", 1, {vkLeft},
                  {{Line, {{500, 0}, {600, 0}}, 1}, {Line, {{0, 5}, {10, 5}}, 1}, {Line, {{500, 9}, {600, 9}}, 1}},
                  {{{400, 0}, {500, 0}}, {{0, 5}, {10, 5}}, {{500, 9}, {600, 9}}}},
        NudgeCase{"RightPullsAFigureBeyondTheLeftEdgeToZero", 1, {vkRight},
                  {{Line, {{-250, 0}, {10, 0}}, 1}},
                  {{{0, 0}, {260, 0}}}},
        NudgeCase{"RightPullsAFigureBeyondTheRightEdgeBack", 1, {vkRight},
                  {{Line, {{W - 10, 0}, {W + 40, 0}}, 1}},
                  {{{W - 50, 0}, {W, 0}}}},
        NudgeCase{"OtherKeysMoveNothing", 1, {46, 65},
                  {{Line, {{100, 100}, {200, 200}}, 1}},
                  {{{100, 100}, {200, 200}}}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

class KeysTest : public EditFixture {};

// Unlike a press that merely has no room to move, a press refused here does not even repaint.
TEST_F(KeysTest, KeysNeedTheSelectToolACurrentFigureAndFigures) {
    Figure* f = addFigure(Line, {{100, 100}, {200, 200}}, 1);
    canvas.setTool(ToolKind::line);
    CCanvasBuilder(canvas).currentFigure() = f;
    canvas.onKeyDown(vkRight);
    // With the select tool back, the missing current figure alone must stop the next key.
    canvas.setTool(ToolKind::select);
    CCanvasBuilder(canvas).currentFigure() = nullptr;
    canvas.onKeyDown(vkRight);
    EXPECT_EQ(vertices(f), (std::vector<Point>{{100, 100}, {200, 200}}));
    EXPECT_EQ(host.repaints, 0);

    CCanvasBuilder(canvas).drawing().clearFigures();
    canvas.onKeyDown(vkRight);
    EXPECT_EQ(host.repaints, 0);
}

// Switching drawing off leaves nudging as it was: the figure still goes down by a full step of
// 100.
TEST_F(KeysTest, KeysIgnoreTheDrawingSwitch) {
    Figure* f = addFigure(Line, {{100, 100}, {200, 200}}, 1);
    CCanvasBuilder(canvas).currentFigure() = f;
    CCanvasBuilder(canvas).drawingEnabled() = 0;
    canvas.onKeyDown(vkDown);
    EXPECT_EQ(vertices(f), (std::vector<Point>{{100, 200}, {200, 300}}));
}

}  // namespace
