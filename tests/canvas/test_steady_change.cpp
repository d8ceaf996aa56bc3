// What a paint may keep while a drag changes the same stretch of the stack
// round after round: only while nothing outside the stretch changes, and of
// the fills above the stretch only.
#include <functional>
#include <string>

#include "CanvasBuilder.h"
#include "MouseFixture.h"
#include "canvas/SteadyChange.h"

namespace {

// One CSteadyChange lives through a whole test, so the answer to each round depends on the rounds
// before it and their order matters.
class SteadyChangeTest : public MouseFixture {
protected:
    Figure* bottom = nullptr;
    Figure* low = nullptr;
    Figure* middle = nullptr;
    Figure* high = nullptr;
    Figure* top = nullptr;
    CSteadyChange steady;
    const QRect window{0, 0, 400, 300};

    // Five filled squares side by side, bottom to top; the stretch of a drag
    // runs from low to high.
    void SetUp() override {
        pixelsAreWorldUnits();
        // Holds the addresses of the members, so the loop can fill them by index in stacking
        // order. Square i spans x from 10 + 60 * i to 60 + 60 * i: middle (i = 2) runs from 130 to
        // 180. The gaps of 10 keep neighbours apart even after a few nudges of one unit, so what
        // covers one square does not touch the next.
        Figure** each[] = {&bottom, &low, &middle, &high, &top};
        for (int i = 0; i < 5; ++i)
            *each[i] = add(Quadrilateral, {{10 + 60 * i, 10}, {60 + 60 * i, 10}, {60 + 60 * i, 60}, {10 + 60 * i, 60}},
                           0x00FF00);
        canvas.document().drawing().takeDamage();  // everything, after the first look
    }

    // The points are edited in place, past the drawing, so figureChanged has to report the move
    // afterwards.
    void nudge(Figure* f) {
        for (FigurePoint* v = f->points; v; v = v->next) ++v->x;
        CCanvasBuilder(canvas).drawing().figureChanged(f);
    }

    // Each call takes the damage gathered so far, so everything that belongs to one round must
    // happen inside the one change callback.
    bool round(const std::function<void()>& change, bool windowKept = true) {
        change();
        return steady.follow(canvas.document().drawing().takeDamage(), windowKept, canvas.document().drawing());
    }

    // Changes the two ends and leaves middle alone, so the stretch also spans a figure that did
    // not change itself.
    void dragLowAndHigh() {
        nudge(low);
        nudge(high);
    }
};

TEST_F(SteadyChangeTest, TheSecondRoundWithinTheFirstRoundsStretchIsSteady) {
    EXPECT_FALSE(round([&] { dragLowAndHigh(); }));
    EXPECT_TRUE(round([&] { dragLowAndHigh(); }));
    EXPECT_EQ(steady.lowest(), low);
    EXPECT_EQ(steady.highest(), high);
    EXPECT_TRUE(round([&] { nudge(middle); })) << "between the ends, unchanged so far";
    EXPECT_TRUE(round([] {})) << "a round that changes nothing";
}

enum class Ending { belowChanges, aboveSelected, stretchRestacked, aboveTakenOut, addedOnTop, windowNotKept };

class SteadyChangeEnding : public SteadyChangeTest, public ::testing::WithParamInterface<Ending> {
protected:
    // Besides the drag's step in the same round.
    void change(Ending e) {
        switch (e) {
        case Ending::belowChanges: nudge(bottom); break;
        case Ending::aboveSelected: CCanvasBuilder(canvas).drawing().setSelected(top, 1); break;
        case Ending::stretchRestacked: CCanvasBuilder(canvas).drawing().moveToBottom(middle); break;
        case Ending::aboveTakenOut:
            // Unlinked from the stack before it is freed. From here on top no longer points at a
            // usable figure, so the test must not read it after this case.
            CCanvasBuilder(canvas).drawing().unlinkFigure(top);
            CCanvasBuilder(canvas).drawing().freeFigure(top);
            break;
        case Ending::addedOnTop: add(Quadrilateral, {{5, 5}, {9, 5}, {9, 9}, {5, 9}}); break;
        // Nothing changes in the drawing here; the case is made by the false that the test passes
        // to round as windowKept.
        case Ending::windowNotKept: break;
        }
    }
};

TEST_P(SteadyChangeEnding, AChangeOutsideTheStretchOrOfItsPlacesEndsIt) {
    // Both asserts are needed: only once a round has been steady does a false in the third one
    // show that the extra change ended it.
    ASSERT_FALSE(round([&] { dragLowAndHigh(); }));
    ASSERT_TRUE(round([&] { dragLowAndHigh(); }));
    EXPECT_FALSE(round(
        [&] {
            dragLowAndHigh();
            change(GetParam());
        },
        GetParam() != Ending::windowNotKept));
}

std::string nameOf(const ::testing::TestParamInfo<Ending>& info) {
    // Indexed by the enumerator's value, so the order must match Ending, and a new enumerator
    // needs its name here or the lookup runs past the array.
    const char* names[] = {"BelowChanges",  "AboveSelected", "StretchRestacked",
                           "AboveTakenOut", "AddedOnTop",    "WindowNotKept"};
    return names[int(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Changes, SteadyChangeEnding,
                         ::testing::Values(Ending::belowChanges, Ending::aboveSelected, Ending::stretchRestacked,
                                           Ending::aboveTakenOut, Ending::addedOnTop, Ending::windowNotKept),
                         nameOf);

TEST_F(SteadyChangeTest, TheCoverAboveHoldsTheFillsAboveTheStretchAlone) {
    round([&] { dragLowAndHigh(); });
    ASSERT_TRUE(round([&] { dragLowAndHigh(); }));
    const CCoverMask& above = steady.coverAbove(canvas.document().drawing(), window);
    EXPECT_TRUE(above.hides(paintedOverBy(*top, canvas.document().drawing())));
    // The uncovered part must equal the whole painted area. This asks more than that the figure is
    // not hidden: a mask covering just a corner of it would fail too.
    for (Figure* f : {bottom, low, middle, high})
        EXPECT_EQ(above.uncoveredIn(paintedOverBy(*f, canvas.document().drawing())),
                  paintedOverBy(*f, canvas.document().drawing()));
}

}  // namespace
