// Undo and redo: every step restores the drawing byte for byte, selects what it
// touched, and the modified flag follows the saved state.
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>

#include "CanvasBuilder.h"
#include "EditFixture.h"
#include "MouseFixture.h"
#include "WorkingFolder.h"
#include "model/Gbk.h"

namespace {

// The drawing as a save would write it. The view is written too, and view
// changes are no steps, so it is written as one fixed view.
std::string serialised(CChildView& canvas) {
    const ViewTransform kept = canvas.view();
    CCanvasBuilder(canvas).view() = ViewTransform{};
    std::string text = canvas.document().snapshot();
    CCanvasBuilder(canvas).view() = kept;
    return text;
}

class HistoryTest : public MouseFixture {
protected:
    void SetUp() override {
        pixelsAreWorldUnits();
        enableDrawing();
    }
    std::string saved() { return serialised(canvas); }

    // Letters name figures: a, b, c the three made here, n the newest figure.
    Figure* a = add(Quadrilateral, {{100, 100}, {200, 100}, {200, 200}, {100, 200}}, 0xFF);
    Figure* b = add(Quadrilateral, {{300, 150}, {450, 150}, {450, 220}, {300, 220}}, 0xFF00);
    Figure* c = add(Polyline, {{100, 400}, {200, 400}, {300, 450}});

    Figure* named(char letter) {
        switch (letter) {
        case 'a': return a;
        case 'b': return b;
        case 'c': return c;
        case 'n': return canvas.document().drawing().lastFigure;
        default: return nullptr;
        }
    }
    std::string selectionLetters() {
        std::string letters;
        for (Figure* f : figures()) {
            if (!f->selected) continue;
            letters += f == a ? 'a' : f == b ? 'b' : f == c ? 'c' : 'n';
        }
        return letters;
    }
    char currentLetter() {
        Figure* f = canvas.currentFigure();
        return !f ? '-' : f == a ? 'a' : f == b ? 'b' : f == c ? 'c' : 'n';
    }
};

// ---- one row per kind of step ----

class StepKindTest;

struct StepCase {
    const char* step;      // its name in the prompts
    const char* selected;  // before the command; the first is current
    std::function<void(StepKindTest&)> command;
    const char* selectedAfterUndo;
    char currentAfterUndo;
    const char* selectedAfterRedo;
    char currentAfterRedo;
};

class StepKindTest : public HistoryTest, public ::testing::WithParamInterface<StepCase> {
public:
    // The row's gestures, as a user makes them.
    void pressMoveRelease(Point from, Point to) { dragFromTo(from, to); }
    void createWith(ToolKind tool, Point from, Point to) {
        canvas.chooseTool(tool);
        dragFromTo(from, to);
    }
    void polyline() {
        canvas.chooseTool(ToolKind::polyline);
        click({600, 500});
        click({700, 520});
        canvas.onRightButtonDown({700, 520});
    }
    void select(const char* letters) {
        for (Figure* f : figures()) CCanvasBuilder(canvas).drawing().setSelected(f, 0);
        CCanvasBuilder(canvas).currentFigure() = letters[0] ? named(letters[0]) : nullptr;
        for (const char* l = letters; *l; ++l) CCanvasBuilder(canvas).drawing().setSelected(named(*l), 1);
    }
    ScriptedHost& scripted() { return host; }
    CChildView& view() { return canvas; }
    Figure* figure(char letter) { return named(letter); }
};

TEST_P(StepKindTest, UndoAndRedoRestoreTheDrawingAndSelectWhatTheStepTouched) {
    const StepCase& row = GetParam();
    select(row.selected);
    const std::string before = saved();
    row.command(*this);
    const std::string after = saved();
    ASSERT_NE(after, before) << "the command changed nothing";
    EXPECT_EQ(canvas.undoPrompt(), QStringLiteral("撤消：") + QString::fromUtf8(row.step));
    EXPECT_EQ(canvas.document().modified(), 1);

    canvas.undo();
    EXPECT_EQ(saved(), before);
    EXPECT_FALSE(canvas.canUndo()) << "the command made more than one step";
    EXPECT_EQ(canvas.redoPrompt(), QStringLiteral("重做：") + QString::fromUtf8(row.step));
    EXPECT_EQ(selectionLetters(), row.selectedAfterUndo);
    EXPECT_EQ(currentLetter(), row.currentAfterUndo);
    EXPECT_TRUE(referencesValid());
    EXPECT_EQ(canvas.document().modified(), 0);

    canvas.redo();
    EXPECT_EQ(saved(), after);
    EXPECT_FALSE(canvas.canRedo());
    EXPECT_EQ(selectionLetters(), row.selectedAfterRedo);
    EXPECT_EQ(currentLetter(), row.currentAfterRedo);
    EXPECT_TRUE(referencesValid());
    EXPECT_EQ(canvas.document().drawing().checkInvariants(), "");
    EXPECT_EQ(canvas.document().modified(), 1);
}

void copyThenPaste(StepKindTest& t) {
    t.view().copyCurrentFigure();
    t.view().pasteCopiedFigure();
}

// clang-format off
const StepCase kStepCases[] = {
    {"绘制三角形", "a", [](StepKindTest& t) { t.createWith(ToolKind::triangle, {600, 300}, {600, 300}); }, "", '-', "n", 'n'},
    {"绘制直线", "a", [](StepKindTest& t) { t.createWith(ToolKind::line, {600, 300}, {700, 340}); }, "", '-', "n", 'n'},
    {"绘制四边形", "", [](StepKindTest& t) { t.createWith(ToolKind::quadrilateral, {600, 300}, {700, 340}); }, "", '-', "n", 'n'},
    {"绘制圆形", "", [](StepKindTest& t) { t.createWith(ToolKind::circle, {600, 300}, {700, 340}); }, "", '-', "n", 'n'},
    {"绘制点", "", [](StepKindTest& t) { t.createWith(ToolKind::point, {600, 300}, {640, 300}); }, "", '-', "n", 'n'},
    {"绘制位图", "", [](StepKindTest& t) { t.createWith(ToolKind::bitmap, {600, 300}, {600, 300}); }, "", '-', "n", 'n'},
    {"绘制折线", "", [](StepKindTest& t) { t.polyline(); }, "", '-', "n", 'n'},
    {"移动", "ab", [](StepKindTest& t) { t.pressMoveRelease({150, 150}, {180, 190}); }, "ab", 'a', "ab", 'a'},
    {"移动顶点", "a", [](StepKindTest& t) { t.pressMoveRelease({200, 200}, {240, 260}); }, "a", 'a', "a", 'a'},
    {"移动顶点", "c", [](StepKindTest& t) { t.pressMoveRelease({200, 400}, {100, 400}); }, "c", 'c', "c", 'c'},
    {"插入顶点", "c", [](StepKindTest& t) { t.view().onLeftButtonDoubleClick({150, 401}); }, "c", 'c', "c", 'c'},
    {"微移", "ab",
     [](StepKindTest& t) {
         for (int key : {vkRight, vkRight, vkDown}) t.view().onKeyDown(key);
     },
     "ab", 'a', "ab", 'a'},
    {"粘贴", "a", copyThenPaste,
     "", '-', "n", 'n'},
    {"删除", "bc", [](StepKindTest& t) { t.view().deleteCurrentFigure(); }, "b", 'b', "", '-'},
    {"粘贴", "ac", copyThenPaste,
     "", '-', "nn", 'n'},
    {"剪切", "b", [](StepKindTest& t) { t.view().cutCurrentFigure(); }, "b", 'b', "", '-'},
    {"剪切", "bc", [](StepKindTest& t) { t.view().cutCurrentFigure(); }, "bc", 'b', "", '-'},
    {"置顶", "a", [](StepKindTest& t) { t.view().bringToTop(); }, "a", 'a', "a", 'a'},
    {"置底", "c", [](StepKindTest& t) { t.view().sendToBottom(); }, "c", 'c', "c", 'c'},
    {"第一点顶对齐", "ab", [](StepKindTest& t) { t.view().alignFirstPointsTop(); }, "ab", 'a', "ab", 'a'},
    {"第一点左对齐", "bac", [](StepKindTest& t) { t.view().alignFirstPointsLeft(); }, "abc", 'b', "abc", 'b'},
    {"四边形大小相同", "ab", [](StepKindTest& t) { t.view().makeQuadrilateralsSameSize(); }, "ab", 'a', "ab", 'a'},
    {"属性", "b",
     [](StepKindTest& t) {
         t.scripted().propertiesAnswers.push_back(PropertiesValues{QStringLiteral("大门"), 3, 12});
         t.view().editProperties();
     },
     "b", 'b', "b", 'b'},
    {"边线色", "ac",
     [](StepKindTest& t) {
         t.scripted().colorAnswers.push_back(0x123456);
         t.view().pickLineColor();
     },
     "ac", 'a', "ac", 'a'},
    {"填充色", "ab",
     [](StepKindTest& t) {
         t.scripted().colorAnswers.push_back(0x123456);
         t.view().pickFillColor();
     },
     "ab", 'a', "ab", 'a'},
    {"字符色", "b",
     [](StepKindTest& t) {
         t.scripted().colorAnswers.push_back(0x123456);
         t.view().pickTextColor();
     },
     "b", 'b', "b", 'b'},
    {"无填充", "ab", [](StepKindTest& t) { t.view().removeFill(); }, "a", 'a', "a", 'a'},
    // The sheet touches no figure: the selection stays as it was.
    {"设置", "b",
     [](StepKindTest& t) {
         t.scripted().settingsAnswers.push_back(SettingsValues{QStringLiteral("平面图"), 900, 600});
         t.view().editSettings();
     },
     "b", 'b', "b", 'b'},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Steps, StepKindTest, ::testing::ValuesIn(kStepCases),
                         [](const auto& info) { return "row" + std::to_string(info.index); });

// ---- merging and the end of a gesture ----

TEST_F(HistoryTest, NudgesMergeOnlyWhileNothingElseHappensBetween) {
    CCanvasBuilder(canvas).drawing().setSelected(a, 1);
    CCanvasBuilder(canvas).currentFigure() = a;
    const std::string start = saved();
    canvas.onKeyDown(vkRight);
    canvas.onKeyDown(vkRight);
    const std::string twice = saved();
    canvas.bringToTop();  // another change ends the run of nudges
    canvas.onKeyDown(vkLeft);
    canvas.undo();
    canvas.undo();
    EXPECT_EQ(saved(), twice);
    canvas.undo();
    EXPECT_EQ(saved(), start);
    EXPECT_FALSE(canvas.canUndo());

    // A nudge of another selection is a step of its own.
    canvas.onKeyDown(vkDown);
    CCanvasBuilder(canvas).drawing().setSelected(b, 1);
    canvas.onKeyDown(vkDown);
    canvas.undo();
    EXPECT_TRUE(canvas.canUndo());
}

// Whatever comes between two nudges of the same selection, other than more
// nudges, makes the second a step of its own: one undo takes back one nudge.
struct NudgeBreak {
    const char* name;
    std::function<void(CChildView&)> between;
};

void PrintTo(const NudgeBreak& b, std::ostream* os) { *os << b.name; }

class NudgeBreakTest : public HistoryTest, public ::testing::WithParamInterface<NudgeBreak> {};

TEST_P(NudgeBreakTest, TheNextNudgeIsAStepOfItsOwn) {
    CCanvasBuilder(canvas).drawing().setSelected(a, 1);
    CCanvasBuilder(canvas).currentFigure() = a;
    canvas.onKeyDown(vkRight);
    GetParam().between(canvas);
    const std::string beforeSecond = saved();
    canvas.onKeyDown(vkDown);
    ASSERT_NE(saved(), beforeSecond);
    canvas.undo();
    EXPECT_EQ(saved(), beforeSecond);
}

INSTANTIATE_TEST_SUITE_P(Between, NudgeBreakTest,
                         ::testing::Values(NudgeBreak{"AnUndoAndARedo",
                                                      [](CChildView& v) {
                                                          v.undo();
                                                          v.redo();
                                                      }},
                                           NudgeBreak{"AnotherStepUndone",
                                                      [](CChildView& v) {
                                                          v.bringToTop();
                                                          v.undo();
                                                      }},
                                           NudgeBreak{"AnotherStep", [](CChildView& v) { v.bringToTop(); }},
                                           NudgeBreak{
                                               "ASave",
                                               [](CChildView& v) {
                                                   const WorkingFolder folder;
                                                   CCanvasBuilder(v).filePath(
                                                       folder.filePath(QStringLiteral("plan.map")).toStdString());
                                                   v.fileSave();
                                                   ASSERT_EQ(v.document().modified(), 0);
                                               }}),
                         [](const auto& info) { return std::string(info.param.name); });

// Nudges stopped or narrowed at the sheet's edge, of a polyline and of a point
// whose second vertex is its radius: undone, every vertex is back; redone,
// every vertex is where the nudges left it.
TEST_F(HistoryTest, UndoAndRedoOfNudgesRestoreEveryVertex) {
    CCanvasBuilder(canvas).view().zoomPercent = 1;  // a nudge is 100 units
    Figure* point = add(PointFigure, {{500, 300}, {7, 9}});
    CCanvasBuilder(canvas).drawing().setSelected(c, 1);
    CCanvasBuilder(canvas).drawing().setSelected(point, 1);
    CCanvasBuilder(canvas).currentFigure() = c;
    const std::vector<Point> polylineBefore = vertices(c), pointBefore = vertices(point);
    const std::string start = saved();
    // The polyline reaches 0 at the first press and blocks the next two.
    for (int i = 0; i < 3; ++i) canvas.onKeyDown(vkLeft);
    canvas.onKeyDown(vkDown);
    EXPECT_EQ(vertices(c), (std::vector<Point>{{0, 500}, {100, 500}, {200, 550}}));
    EXPECT_EQ(vertices(point), (std::vector<Point>{{400, 400}, {7, 9}}));
    const std::string nudged = saved();
    canvas.undo();
    EXPECT_EQ(vertices(c), polylineBefore);
    EXPECT_EQ(vertices(point), pointBefore);
    EXPECT_EQ(saved(), start);
    EXPECT_FALSE(canvas.canUndo());
    canvas.redo();
    EXPECT_EQ(saved(), nudged);
}

TEST_F(HistoryTest, UndoDuringADragEndsItAndTakesBackWhatItMoved) {
    CCanvasBuilder(canvas).drawing().setSelected(a, 1);
    const std::string start = saved();
    press({150, 150});
    move({170, 170});
    move({190, 200});
    canvas.undo();
    EXPECT_EQ(saved(), start);
    EXPECT_EQ(canvas.pressPoint().x, -1);
    move({250, 250});  // the button is still down, but the drag is over
    release({250, 250});
    EXPECT_EQ(saved(), start);
    canvas.redo();
    EXPECT_EQ(vertices(a).front(), (Point{140, 150}));
}

// ---- drags of the selection ----

// A drag of the selected figures among the figures of HistoryTest (a and b
// selected, a pressed), on a sheet of 1000 x 800, with more figures selected
// beside them: undone, the drawing is back byte for byte and every vertex
// where it was; redone, as the drag left it.
struct SelectionDrag {
    const char* name;
    std::vector<std::vector<Point>> more;  // kind by count: 2 a point (centre, radius), 3 a polyline
    std::vector<Point> path;               // pointer positions after the press on a at (150, 150)
};

void PrintTo(const SelectionDrag& d, std::ostream* os) { *os << d.name; }

class SelectionDragTest : public HistoryTest, public ::testing::WithParamInterface<SelectionDrag> {};

TEST_P(SelectionDragTest, UndoPutsEveryVertexBackAndRedoMovesItAgain) {
    const SelectionDrag& d = GetParam();
    CCanvasBuilder(canvas).sheetWidth(1000).sheetHeight(800);
    CCanvasBuilder(canvas).drawing().setSelected(a, 1);
    CCanvasBuilder(canvas).drawing().setSelected(b, 1);
    for (const std::vector<Point>& v : d.more) {
        Figure* f = add(v.size() == 2 ? PointFigure : Polyline, {});
        for (Point p : v) CCanvasBuilder(canvas).appendVertex(f, p.x, p.y);
        CCanvasBuilder(canvas).drawing().setSelected(f, 1);
    }
    std::vector<std::vector<Point>> before;
    for (Figure* f : figures()) before.push_back(vertices(f));
    const std::string start = saved();
    press({150, 150});
    ASSERT_EQ(canvas.currentFigure(), a);
    for (Point p : d.path) move(p);
    release(d.path.back());
    const std::string moved = saved();
    ASSERT_NE(moved, start) << "the drag moved nothing";
    ASSERT_EQ(canvas.undoPrompt(), QStringLiteral("撤消：移动"));

    canvas.undo();
    EXPECT_EQ(saved(), start);
    std::vector<std::vector<Point>> undone;
    for (Figure* f : figures()) undone.push_back(vertices(f));
    EXPECT_EQ(undone, before);
    EXPECT_FALSE(canvas.canUndo());
    canvas.redo();
    EXPECT_EQ(saved(), moved);
    canvas.undo();
    EXPECT_EQ(saved(), start);
    EXPECT_EQ(canvas.document().drawing().checkInvariants(), "");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Drags, SelectionDragTest, ::testing::Values(
    SelectionDrag{"AllTheSameDistance", {{{600, 300}, {7, 9}}}, {{170, 160}, {210, 190}}},
    // A point's radius stays; its centre stops at the edge, which stops the
    // figures above it, while those below went on.
    SelectionDrag{"StoppedAtTheEdgeByAPoint", {{{980, 300}, {40, 0}}}, {{200, 150}, {260, 170}, {240, 175}}},
    SelectionDrag{"StartingOnTheEdges", {{{0, 0}, {1000, 800}, {500, 400}}}, {{120, 130}, {190, 175}}},
    // Off the sheet: pulled onto it at the first step.
    SelectionDrag{"PartlyOffTheSheet", {{{900, 500}, {1400, 900}, {-30, 600}}}, {{160, 150}}},
    // At the ends of the number range the pull saturates: no plain shift.
    SelectionDrag{"AcrossTheNumberRange", {{{-2147483000, 700}, {2147483000, 700}, {5, 9}}}, {{151, 150}, {140, 160}}},
    SelectionDrag{"APointAtTheNumberEnd", {{{2147483647, -2147483647}, {3, 0}}}, {{180, 150}}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// Very many figures are moved back and forth in stretches side by side: a
// drag by one distance for all, then one that the figures at the right edge
// stop part way, so that the stretches go different distances.
TEST_F(HistoryTest, DragsOfVeryManyFiguresComeBackExactly) {
    CCanvasBuilder(canvas).sheetWidth(1000).sheetHeight(800);
    CCanvasBuilder(canvas).drawing().setSelected(a, 1);
    for (int i = 0; i < 50000; ++i) {
        const int x = i % 1000 == 999 ? 990 : 300 + i % 600, y = 40 + i % 700;
        CCanvasBuilder(canvas).drawing().setSelected(add(Line, {{x, y}, {x + 10 - i % 20, y + 5}}), 1);
    }
    const std::string start = saved();
    dragFromTo({150, 150}, {130, 160});
    const std::string once = saved();
    dragFromTo({130, 160}, {160, 150});
    const std::string twice = saved();
    // Compared as a whole: a difference of texts this long is not worth printing.
    ASSERT_TRUE(once != start);
    ASSERT_TRUE(twice != once);
    canvas.undo();
    EXPECT_TRUE(saved() == once);
    canvas.undo();
    EXPECT_TRUE(saved() == start);
    canvas.redo();
    canvas.redo();
    EXPECT_TRUE(saved() == twice);
}

// What a drag keeps counts against the history's budget: a place for each
// figure moved, and the whole chains of figures it moved off the sheet.
TEST_F(HistoryTest, ADragCountsWhatItKeeps) {
    CCanvasBuilder(canvas).sheetWidth(1000).sheetHeight(800);
    CCanvasBuilder(canvas).drawing().setSelected(a, 1);
    constexpr int kFigures = 300, kOffSheet = 500;
    for (int i = 0; i < kFigures; ++i)
        CCanvasBuilder(canvas).drawing().setSelected(add(Line, {{600, 600}, {650, 650}}), 1);
    Figure* far = add(Polyline, {});
    for (int i = 0; i < kOffSheet; ++i) CCanvasBuilder(canvas).appendVertex(far, 1200 + i, 100);
    CCanvasBuilder(canvas).drawing().setSelected(far, 1);
    const std::size_t bytes = canvas.document().history().bytes();
    press({150, 150});
    move({120, 170});
    release({120, 170});
    ASSERT_TRUE(canvas.canUndo());
    EXPECT_GE(canvas.document().history().bytes() - bytes,
              (kFigures + 2) * sizeof(Figure*) + 2 * kOffSheet * sizeof(Point));
}

// Closing from the keyboard while the button still holds a drag: the move so
// far is a change, so the question comes and Cancel keeps the editor.
TEST_F(HistoryTest, ClosingDuringADragAsksAboutWhatItMoved) {
    CCanvasBuilder(canvas).drawing().setSelected(a, 1);
    press({150, 150});
    move({190, 200});
    host.yesNoCancelAnswers = {Answer::cancel};
    EXPECT_FALSE(canvas.confirmClose());
    EXPECT_EQ(host.questions.size(), 1u);
    EXPECT_EQ(canvas.document().modified(), 1);
    EXPECT_TRUE(canvas.canUndo());
}

// Undo with a polyline half made drops it and nothing else; the next click
// starts a new one, and the undo after that goes back a step as usual.
TEST_F(HistoryTest, UndoDropsTheUnfinishedPolylineFirst) {
    CCanvasBuilder(canvas).drawing().setSelected(b, 1);
    CCanvasBuilder(canvas).currentFigure() = b;
    canvas.deleteCurrentFigure();
    const std::string afterDelete = saved();
    canvas.chooseTool(ToolKind::polyline);
    click({600, 500});
    click({700, 520});
    EXPECT_TRUE(canvas.canUndo());
    EXPECT_EQ(canvas.undoPrompt(), QStringLiteral("撤消：折线"));
    canvas.undo();
    EXPECT_EQ(saved(), afterDelete);
    EXPECT_EQ(canvas.tool(), ToolKind::polyline);
    EXPECT_EQ(canvas.undoPrompt(), QStringLiteral("撤消：删除"));
    click({300, 300});
    canvas.onRightButtonDown({300, 300});
    ASSERT_EQ(canvas.document().drawing().figureCount(), 3);
    EXPECT_EQ(vertices(canvas.document().drawing().lastFigure).size(), 1u);  // the dropped clicks are not in it
    canvas.undo();
    canvas.undo();
    EXPECT_EQ(figures(), (std::vector<Figure*>{a, b, c}));
}

// With nothing in the history, the unfinished polyline alone enables undo.
TEST_F(HistoryTest, AnUnfinishedPolylineIsWhatUndoCanTakeBack) {
    canvas.chooseTool(ToolKind::polyline);
    EXPECT_FALSE(canvas.canUndo());
    click({600, 500});
    EXPECT_TRUE(canvas.canUndo());
    canvas.undo();
    EXPECT_FALSE(canvas.canUndo());
    EXPECT_EQ(canvas.document().drawing().figureCount(), 3);
}

TEST_F(HistoryTest, ANewStepAfterAnUndoDropsWhatCouldBeRedone) {
    CCanvasBuilder(canvas).drawing().setSelected(b, 1);
    CCanvasBuilder(canvas).currentFigure() = b;
    canvas.deleteCurrentFigure();  // b is kept by its step
    canvas.undo();
    CCanvasBuilder(canvas).currentFigure() = c;
    canvas.deleteCurrentFigure();
    EXPECT_FALSE(canvas.canRedo());
    EXPECT_EQ(canvas.document().drawing().figureCount(), 2);
    canvas.undo();
    EXPECT_EQ(figures(), (std::vector<Figure*>{a, b, c}));
}

// ---- the modified flag and the saved state ----

class SavedStateTest : public FolderFixture {
protected:
    void SetUp() override {
        FolderFixture::SetUp();
        f = addFigure(Quadrilateral, {{100, 100}, {200, 100}, {200, 200}, {100, 200}}, 1);
        addFigure(Line, {{0, 0}, {50, 50}});
        CCanvasBuilder(canvas).currentFigure() = f;
        CCanvasBuilder(canvas).filePath("plan.map");
    }
    Figure* f = nullptr;
};

TEST_F(SavedStateTest, ModifiedFollowsTheSavedStateThroughUndoAndRedo) {
    canvas.bringToTop();
    EXPECT_EQ(canvas.document().modified(), 1);
    canvas.fileSave();
    EXPECT_EQ(canvas.document().modified(), 0);
    canvas.removeFill();
    EXPECT_EQ(canvas.document().modified(), 1);
    canvas.undo();
    EXPECT_EQ(canvas.document().modified(), 0);  // back at the save
    canvas.undo();
    EXPECT_EQ(canvas.document().modified(), 1);  // past it
    canvas.redo();
    EXPECT_EQ(canvas.document().modified(), 0);
    EXPECT_TRUE(canvas.confirmClose());
    EXPECT_TRUE(host.questions.empty()) << "nothing to save at exit";
    canvas.redo();
    EXPECT_EQ(canvas.document().modified(), 1);

    // Undone past the save, a new step makes the saved state unreachable.
    canvas.undo();
    canvas.undo();
    canvas.bringToTop();
    EXPECT_EQ(canvas.document().modified(), 1)
        << "another change, as many steps from the start as the save, counts as saved";
    ASSERT_TRUE(canvas.canUndo());
    while (canvas.canUndo()) {
        canvas.undo();
        EXPECT_EQ(canvas.document().modified(), 1);
    }
}

// Old steps falling out of the budget leave the saved state where it was: a
// change made after the save still asks at closing, and its undo is as saved.
TEST_F(SavedStateTest, AChangeAfterTheSaveAsksAtClosingWhileOldStepsGo) {
    canvas.bringToTop();
    canvas.document().history().setBudget(3 * canvas.document().history().bytes());  // three steps of the same size
    canvas.sendToBottom();
    canvas.bringToTop();
    canvas.fileSave();
    ASSERT_EQ(canvas.document().modified(), 0);
    canvas.sendToBottom();
    ASSERT_EQ(canvas.document().history().size(), 3u) << "the oldest step stayed";
    EXPECT_EQ(canvas.document().modified(), 1);
    host.yesNoCancelAnswers = {Answer::cancel};
    EXPECT_FALSE(canvas.confirmClose());
    EXPECT_EQ(host.questions.size(), 1u);
    canvas.undo();
    EXPECT_EQ(canvas.document().modified(), 0);
}

TEST_F(SavedStateTest, AFailedSaveKeepsTheHistoryAndTheFlag) {
    canvas.bringToTop();
    CCanvasBuilder(canvas).filePath((std::filesystem::current_path() / "missing" / "plan.map").string());
    canvas.fileSave();
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(canvas.document().modified(), 1);
    EXPECT_TRUE(canvas.canUndo());
    canvas.undo();
    EXPECT_EQ(canvas.document().modified(), 0);  // the state of the last good save, the start
}

TEST_F(SavedStateTest, NewAndOpenStartAFreshHistory) {
    canvas.fileSave();
    canvas.bringToTop();
    canvas.undo();
    ASSERT_TRUE(canvas.canRedo());
    host.fileAnswers = {QString::fromStdString((std::filesystem::current_path() / "plan.map").string())};
    canvas.fileOpen();
    EXPECT_FALSE(canvas.canUndo());
    EXPECT_FALSE(canvas.canRedo());
    EXPECT_EQ(canvas.document().modified(), 0);

    CCanvasBuilder(canvas).currentFigure() = canvas.document().drawing().firstFigure;
    canvas.deleteCurrentFigure();
    host.yesNoCancelAnswers = {Answer::no};  // let the change go
    host.settingsAnswers = {SettingsValues{QStringLiteral("新图"), 1019, 668}};
    canvas.fileNew();
    ASSERT_TRUE(canvas.document().drawing().isEmpty());
    EXPECT_FALSE(canvas.canUndo());
    EXPECT_FALSE(canvas.canRedo());
    EXPECT_EQ(canvas.document().modified(), 0);
}

// Only a step marks the drawing unsaved: a gesture that leaves the figures and
// the sheet as they were asks no question at exit, and undoing a real change
// takes the mark away again.
class GestureTest;

struct GestureCase {
    const char* name;
    std::function<void(GestureTest&)> gesture;
    bool changesTheDrawing;
};

class GestureTest : public HistoryTest, public ::testing::WithParamInterface<GestureCase> {
public:
    void withTool(ToolKind tool) { canvas.chooseTool(tool); }
    void clickWith(ToolKind tool, Point p) {
        canvas.chooseTool(tool);
        click(p);
    }
    void dragWithoutRelease(ToolKind tool, Point from, Point to) {
        canvas.chooseTool(tool);
        press(from);
        move(to);
    }
    // OK in the settings with the title and extent they showed.
    void confirmSettingsAsShown() {
        host.settingsAnswers = {SettingsValues{QString::fromStdString(gbk::toUtf8(canvas.document().sheet().title)),
                                               canvas.document().sheet().width / kWorldUnitsPerDialogUnit,
                                               canvas.document().sheet().height / kWorldUnitsPerDialogUnit}};
        canvas.editSettings();
        ASSERT_EQ(host.settingsShown.size(), 1u);
        ASSERT_TRUE(host.settingsAnswers.empty());
    }
    // The current figure is not selected: the colour only goes to new figures.
    void pickLineColorWithNothingSelected(int color) {
        CCanvasBuilder(canvas).currentFigure() = a;
        host.colorAnswers = {color};
        canvas.pickLineColor();
        EXPECT_EQ(canvas.currentLineColor(), color);
    }
};

TEST_P(GestureTest, OnlyAChangeOfTheDrawingMarksItModified) {
    const GestureCase& row = GetParam();
    const std::string before = saved();
    row.gesture(*this);
    EXPECT_EQ(saved() != before, row.changesTheDrawing);
    EXPECT_EQ(canvas.document().modified(), row.changesTheDrawing ? 1 : 0);
    // A polyline half made is no step, though undo may drop it.
    EXPECT_EQ(canvas.document().history().toUndo() != nullptr, row.changesTheDrawing);
    if (row.changesTheDrawing) {
        canvas.undo();
        EXPECT_EQ(canvas.document().modified(), 0);
    }
    host.yesNoCancelAnswers = {Answer::no};
    EXPECT_TRUE(canvas.confirmClose());
    EXPECT_TRUE(host.questions.empty()) << "asked to save an unchanged drawing";
}

// clang-format off
const GestureCase kGestureCases[] = {
    {"ChoosingThePolylineTool", [](GestureTest& t) { t.withTool(ToolKind::polyline); }, false},
    {"APolylineClickNotYetFinished", [](GestureTest& t) { t.clickWith(ToolKind::polyline, {600, 500}); }, false},
    {"ARectangleDraggedButNotReleased",
     [](GestureTest& t) { t.dragWithoutRelease(ToolKind::quadrilateral, {600, 500}, {650, 540}); }, false},
    {"AClickOutsideTheSheet", [](GestureTest& t) { t.clickWith(ToolKind::triangle, {-20, 50}); }, false},
    {"AColourPickWithNothingSelected", [](GestureTest& t) { t.pickLineColorWithNothingSelected(0x123456); }, false},
    {"SettingsConfirmedAsShown", [](GestureTest& t) { t.confirmSettingsAsShown(); }, false},
    {"ATriangleClick", [](GestureTest& t) { t.clickWith(ToolKind::triangle, {600, 500}); }, true},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Gestures, GestureTest, ::testing::ValuesIn(kGestureCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the memory budget ----

TEST_F(HistoryTest, OldestStepsGoWhenTheBudgetIsReached) {
    canvas.document().history().setBudget(4096);
    for (int i = 0; i < 200; ++i) {
        CCanvasBuilder(canvas).currentFigure() = a;
        canvas.copyCurrentFigure();
        canvas.pasteCopiedFigure();
        canvas.deleteCurrentFigure();  // the copy is kept by its step and counts against the budget
    }
    EXPECT_LE(canvas.document().history().bytes(), 4096u);
    EXPECT_GT(canvas.document().history().size(), 1u);
    EXPECT_LT(canvas.document().history().size(), 200u);
    std::size_t undone = 0;
    while (canvas.canUndo()) {
        canvas.undo();
        ++undone;
    }
    EXPECT_EQ(undone, canvas.document().history().size());
    EXPECT_EQ(canvas.document().modified(), 1);  // the start fell out of reach
    EXPECT_EQ(canvas.document().drawing().checkInvariants(), "");
}

// The history alone, with steps of a known size that change nothing.
class SizedStep : public CStep {
public:
    explicit SizedStep(std::size_t bytes) : CStep("step", nullptr), bytes_(bytes) {}
    void undo(CDocument&) override {}
    void redo(CDocument&) override {}
    std::size_t bytes() const override { return bytes_; }
    void collectTouched(std::vector<Figure*>&) const override {}

private:
    std::size_t bytes_;
};

constexpr std::size_t kStepBytes = 100;

// Steps that add up to the budget exactly all stay; the newest stays even alone over it.
TEST(HistoryBudget, StepsUpToTheBudgetStay) {
    struct Case {
        std::size_t budget;
        std::size_t kept;
    };
    for (const Case c : {Case{3 * kStepBytes, 3}, Case{3 * kStepBytes - 1, 2}, Case{kStepBytes / 2, 1}}) {
        SCOPED_TRACE(c.budget);
        CHistory history(c.budget);
        for (int i = 0; i < 3; ++i) history.add(std::make_unique<SizedStep>(kStepBytes));
        EXPECT_EQ(history.size(), c.kept);
        EXPECT_EQ(history.bytes(), c.kept * kStepBytes);
        history.setBudget(3 * kStepBytes);
        EXPECT_EQ(history.size(), c.kept) << "the budget set again dropped a step";
    }
}

// The saved state as undo and redo reach it, while the oldest steps fall out of
// a budget of three steps and new steps replace undone ones. Each row is a run
// of '+' (a step), 'u' (undo), 'r' (redo) and 's' (save), and after each of
// them 'S' where the drawing is as saved, '.' where closing must ask.
struct SavedMarkCase {
    const char* name;
    const char* run;
    const char* saved;
};

void PrintTo(const SavedMarkCase& c, std::ostream* os) { *os << c.name; }

class SavedMarkTest : public ::testing::TestWithParam<SavedMarkCase> {};

TEST_P(SavedMarkTest, TheDrawingIsAsSavedExactlyAtTheSave) {
    const SavedMarkCase& c = GetParam();
    ASSERT_EQ(std::string(c.run).size(), std::string(c.saved).size());
    CHistory history(3 * kStepBytes);
    history.clear(false);  // an unsaved drawing
    std::string seen;
    for (const char* op = c.run; *op; ++op) {
        switch (*op) {
        case '+': history.add(std::make_unique<SizedStep>(kStepBytes)); break;
        case 'u':
            if (history.toUndo()) history.wentBack();
            break;
        case 'r':
            if (history.toRedo()) history.wentForward();
            break;
        case 's': history.markSaved(); break;
        }
        seen += history.atSavedState() ? 'S' : '.';
    }
    EXPECT_EQ(seen, c.saved) << c.run;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Runs, SavedMarkTest,
    ::testing::Values(SavedMarkCase{"UndoAndRedoAroundTheSave", "++suurr", "..S...S"},
                      SavedMarkCase{"SavedAtTheTopAndTheOldestFallsOut", "+++s+u", "...S.S"},
                      SavedMarkCase{"SavedAfterTheOldestFallsOutAndItFallsOut", "+s+++uuu", ".S.....S"},
                      SavedMarkCase{"SavedStateFallsOutOfReach", "s++++uuuu", "S........"},
                      SavedMarkCase{"ANewStepAfterUndoingPastTheSave", "++su+", "..S.."},
                      SavedMarkCase{"ANewStepAfterUndoingToTheStart", "+su+u", ".S..."},
                      SavedMarkCase{"SavedAfterAnUndoThenANewStep", "++us+u", "...S.S"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// ---- the property: random editing, then everything undone and redone ----

class RandomEditing : public HistoryTest {
protected:
    std::mt19937 random{20261230};

    int below(int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); }
    // Now and then beyond the sheet's left edge, where a press picks nothing.
    Point anywhere() { return {below(30) == 0 ? -30 : 20 + below(900), 20 + below(600)}; }
    Figure* anyFigure() {
        const auto list = figures();
        return list.empty() ? nullptr : list[below(static_cast<int>(list.size()))];
    }
    Point vertexOf(Figure* f) {
        FigurePoint* v = f->vertex(below(f->pointCount));
        if (f->type == PointFigure) v = f->points;
        return canvas.view().worldToScreen({v->x, v->y});
    }
    // A press somewhere on or near a figure, or anywhere.
    Point target() {
        Figure* f = anyFigure();
        if (!f || !f->points || below(4) == 0) return anywhere();
        return vertexOf(f);
    }

    void gesture() {
        const Point from = target();
        Point to = below(3) == 0 ? target() : Point{from.x + below(81) - 40, from.y + below(81) - 40};
        press(from);
        move({(from.x + to.x) / 2, (from.y + to.y) / 2});
        move(to);
        release(to);
    }
    // A vertex of the current figure dropped onto its neighbour, which may merge them.
    void merge() {
        Figure* f = canvas.currentFigure();
        if (!f || f->pointCount < 2 || f->type == PointFigure) return;
        const int k = 1 + below(f->pointCount - 1);
        const FigurePoint* v = f->vertex(k);
        const FigurePoint* w = v->prev;
        press(canvas.view().worldToScreen({v->x, v->y}));
        release(canvas.view().worldToScreen({w->x, w->y}));
    }
    // Commands while the button is still down.
    void interruptedDrag() {
        const Point from = target();
        press(from);
        move({from.x + 7, from.y + 5});
        switch (below(4)) {
        case 0: canvas.undo(); break;
        case 1: canvas.redo(); break;
        case 2: canvas.onKeyDown(vkUp); break;
        default: canvas.deleteCurrentFigure(); break;
        }
        move({from.x + 20, from.y - 9});
        release({from.x + 20, from.y - 9});
    }
    void create() {
        static const ToolKind tools[] = {ToolKind::polyline,      ToolKind::line,   ToolKind::triangle,
                                         ToolKind::quadrilateral, ToolKind::circle, ToolKind::point,
                                         ToolKind::bitmap};
        canvas.chooseTool(tools[below(7)]);
        if (canvas.tool() != ToolKind::polyline) {
            gesture();
        } else {
            for (int n = below(4); n >= 0; --n) click(anywhere());
            canvas.onRightButtonDown(anywhere());
        }
        canvas.chooseTool(ToolKind::select);
    }
    void insertVertex() {
        Figure* f = canvas.currentFigure();
        if (!f || f->pointCount < 2) return;
        const FigurePoint* p = f->type == Bitmap ? f->vertex(4) : f->points;
        if (!p || !p->next) return;
        const Point s = canvas.view().worldToScreen({(p->x + p->next->x) / 2, (p->y + p->next->y) / 2});
        canvas.onLeftButtonDoubleClick(s);
    }
    void dialogs(int which) {
        switch (which) {
        case 0:
            host.propertiesAnswers.push_back(
                PropertiesValues{QStringLiteral("名%1").arg(below(5)), below(4), below(30)});
            canvas.editProperties();
            break;
        case 1:
            host.settingsAnswers.push_back(
                SettingsValues{QStringLiteral("图%1").arg(below(3)), 900 + below(2) * 119, 600 + below(2) * 68});
            canvas.editSettings();
            pixelsAreWorldUnits();  // the dialog resets the view; that is no step
            break;
        default: {
            host.colorAnswers.push_back(below(4) * 0x404040);
            void (CChildView::*picks[])() = {&CChildView::pickLineColor, &CChildView::pickFillColor,
                                             &CChildView::pickTextColor};
            (canvas.*picks[below(3)])();
        }
        }
        host.propertiesAnswers.clear();
        host.settingsAnswers.clear();
        host.colorAnswers.clear();
    }

    void anyCommand() {
        switch (below(20)) {
        case 0:
        case 1: create(); break;
        case 2:
        case 3: gesture(); break;  // picks, drags, vertex drags, bands
        case 4: below(2) ? merge() : interruptedDrag(); break;
        case 5: insertVertex(); break;
        case 6:
            for (int n = below(3); n >= 0; --n) canvas.onKeyDown(vkLeft + below(4));
            break;
        case 7: canvas.copyCurrentFigure(); break;
        case 8: canvas.pasteCopiedFigure(); break;
        case 9: canvas.deleteCurrentFigure(); break;
        case 10: canvas.bringToTop(); break;
        case 11: canvas.sendToBottom(); break;
        case 12: below(2) ? canvas.alignFirstPointsTop() : canvas.alignFirstPointsLeft(); break;
        case 13: canvas.makeQuadrilateralsSameSize(); break;
        case 14: canvas.removeFill(); break;
        case 15: dialogs(below(4)); break;
        case 16:
        case 17: canvas.undo(); break;
        case 18: canvas.redo(); break;
        default: click(target()); break;  // selection only
        }
    }

    ::testing::AssertionResult consistent() {
        if (std::string broken = canvas.document().drawing().checkInvariants(); !broken.empty())
            return ::testing::AssertionFailure() << broken;
        for (Figure* f = canvas.document().drawing().firstFigure; f; f = f->next)
            if (!isKnownFigureType(f->type)) return ::testing::AssertionFailure() << "type " << f->type;
        return referencesValid();
    }
};

TEST_F(RandomEditing, EverythingUndoesToTheStartAndRedoesToTheEndByteForByte) {
    CCanvasBuilder(canvas).drawing().setSelected(c, 1);
    CCanvasBuilder(canvas).currentFigure() = c;
    const std::string start = saved();
    for (int i = 0; i < 2500; ++i) {
        anyCommand();
        ASSERT_TRUE(consistent()) << "after command " << i;
        if (i % 97 == 0 && canvas.canUndo()) {  // an undo and a redo leave every byte
            const std::string now = saved();
            canvas.undo();
            canvas.redo();
            ASSERT_EQ(saved(), now) << "after command " << i;
        }
    }
    while (canvas.canRedo()) canvas.redo();
    const std::string end = saved();
    ASSERT_GT(canvas.document().history().size(), 100u);
    while (canvas.canUndo()) {
        canvas.undo();
        ASSERT_TRUE(consistent());
    }
    EXPECT_EQ(saved(), start);
    EXPECT_EQ(canvas.document().modified(), 0);
    while (canvas.canRedo()) {
        canvas.redo();
        ASSERT_TRUE(consistent());
    }
    EXPECT_EQ(saved(), end);
}

}  // namespace
