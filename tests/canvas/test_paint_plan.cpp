// What a frame paints, decided from plain facts: whole after anything that
// spoils the kept window, else the damaged areas, through the below layer
// while a drag is steady, and less what fills hide where that spares most of
// the window; after a pan by whole pixels, the kept window moved and what the
// move cannot carry.
#include <algorithm>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include <QRegion>

#include "MouseFixture.h"
#include "canvas/PaintPlan.h"

namespace {

const QRect kWindow{0, 0, 400, 300};

std::vector<QRect> sorted(std::vector<QRect> areas) {
    std::sort(areas.begin(), areas.end(), [](const QRect& a, const QRect& b) {
        return std::tuple(a.top(), a.left(), a.bottom(), a.right()) <
               std::tuple(b.top(), b.left(), b.bottom(), b.right());
    });
    return areas;
}

// A reach that lands on exactly r of the window at the plain view: its
// margin is one pixel beyond the box of its vertices.
CFigureIndex::DamagedReach damageOn(const QRect& r) {
    CFigureIndex::DamagedReach d;
    d.reach = {true, r.left() + 1, r.top() + 1, r.right() - 1, r.bottom() - 1, 0, 0};
    return d;
}

struct Facts {
    PaintInput in;
    CFigureIndex::Damage damage;
    std::vector<QRect> unhidden;  // what the occlusion walk would leave
    bool walked = false;
    std::vector<QRect> uneven;             // where figures lie that a pan does not carry exactly
    std::vector<QRect> reaching;           // where figures lie that reach onto the texture
    std::optional<QRegion> askedReaching;  // where the plan looked for them

    Facts() {
        const PaintedWindow painted{7, 100, {0, 0}, SheetLook{}, 0, QRect()};
        in.last = painted;
        in.now = painted;
        in.window = kWindow;
        in.updateRect = kWindow;
        in.view.zoomPercent = 100;
    }
    void damaged(std::initializer_list<QRect> rects) {
        for (const QRect& r : rects) damage.add(damageOn(r));
    }
    void steadyDrag(bool belowLayerKept) { in.steady = {true, true, belowLayerKept}; }
    // The view's origin moved from one world point to another.
    void panned(Point from, Point to) {
        in.last->origin = from;
        in.now.origin = to;
        in.view.worldOrigin = to;
    }
    // A pan of 5 pixels to the left with the sheet all over the window.
    void pannedOverTheSheet() { panned({100, 100}, {105, 100}); }
    PaintPlan plan() {
        in.damage = &damage;
        in.unhiddenDamage = [this] {
            walked = true;
            return unhidden;
        };
        in.unevenlyMoved = [this](QPoint) { return uneven; };
        in.reachingInto = [this](const std::vector<QRect>& rects) {
            askedReaching = QRegion();
            for (const QRect& r : rects) *askedReaching |= r;
            return reaching;
        };
        return planPaint(in);
    }
};

enum class Paint { whole, areas, areasOnBelowLayer };

struct PlanCase {
    std::string name;
    std::function<void(Facts&)> change;
    Paint paint;
    std::vector<QRect> areas;  // when not whole, in any order
    bool forgetLayers = false;
    bool walks = false;  // the plan asks what fills leave open
    bool remembered = true;
    QPoint scroll = {};    // how far the kept picture moves first
    QRegion texture = {};  // what shows the texture alone
    QRect carried = {};    // where the pixels the move carries land
};

void PrintTo(const PlanCase& c, std::ostream* os) { *os << c.name; }

const QRect kMost{0, 0, 400, 200};
const QRect kSmall{10, 10, 20, 20};

// clang-format off: one case to a few lines reads as a table
const PlanCase kCases[] = {
    {"FirstPaint", [](Facts& f) { f.in.last.reset(); }, Paint::whole, {}, true},
    {"FirstPaintOfPartOfTheWindow",
     [](Facts& f) {
         f.in.last.reset();
         f.in.updateRect = {0, 0, 50, 50};
     },
     Paint::whole,
     {},
     true,
     false,
     false},
    {"ZoomChanged", [](Facts& f) { f.in.now.zoom = 200; }, Paint::whole, {}, true},
    {"Panned",
     [](Facts& f) {
         f.in.now.origin = {5, 0};
     },
     Paint::whole,
     {},
     true},
    // The sheet's corner crosses the window's left edge, where pixels round
    // the other way: it does not move by the same 5 pixels.
    {"PannedAcrossTheSheetsCorner",
     [](Facts& f) {
         f.panned({-5, 0}, {5, 0});
     },
     Paint::whole,
     {},
     true},
    {"PannedOverTheSheet",
     [](Facts& f) { f.pannedOverTheSheet(); },
     Paint::areas,
     {{395, 0, 5, 300}},
     true,
     false,
     true,
     {-5, 0},
     {},
     {0, 0, 395, 300}},
    // The texture around the sheet lies still on the window: it is painted
    // again where the sheet's corner left it, with the strip brought in.
    {"PannedBesideTheSheetsCorner",
     [](Facts& f) {
         f.panned({-20, -10}, {-25, -10});
     },
     Paint::areas,
     {{0, 0, 25, 300}, {5, 0, 395, 10}},
     true,
     false,
     true,
     {5, 0},
     {},
     {25, 10, 375, 290}},
    // A sheet smaller than the window: around it the texture, lying still,
    // and over its edges, the figures on it that reach there, and the title
    // are painted again; beyond them the texture alone, except where a
    // figure reaches farther.
    {"PannedAroundASmallSheet",
     [](Facts& f) {
         f.in.last->sheet.canvasWidth = f.in.now.sheet.canvasWidth = 200;
         f.in.last->sheet.canvasHeight = f.in.now.sheet.canvasHeight = 100;
         f.panned({-100, -100}, {-95, -100});
         f.in.title = {95, 50, 200, 50};
         f.reaching = {{10, 10, 20, 20}};
     },
     Paint::areas,
     {{395, 0, 5, 300},
      {95, 50, 200, 34},
      {31, 84, 328, 16},
      {31, 100, 64, 100},
      {295, 100, 64, 100},
      {31, 200, 328, 16},
      {10, 10, 20, 20}},
     true,
     false,
     true,
     {-5, 0},
     QRegion(0, 0, 395, 300) - QRegion(31, 84, 328, 132) - QRegion(95, 50, 200, 50),
     {95, 100, 200, 100}},
    {"PannedWithFiguresThatRoundOtherwise",
     [](Facts& f) {
         f.pannedOverTheSheet();
         f.uneven = {{100, 100, 20, 20}, {300, 290, 200, 50}};
     },
     Paint::areas,
     {{395, 0, 5, 300}, {100, 100, 20, 20}, {300, 290, 100, 10}},
     true,
     false,
     true,
     {-5, 0},
     {},
     {0, 0, 395, 300}},
    {"PannedWhereFiguresThatRoundOtherwiseCoverMost",
     [](Facts& f) {
         f.pannedOverTheSheet();
         f.uneven = {kMost};
     },
     Paint::whole,
     {},
     true},
    // On a denser picture the pan moves it by its own pixels.
    {"PannedOnADenserPicture",
     [](Facts& f) {
         f.in.last->scale = f.in.now.scale = f.in.view.deviceScale = 2;
         f.pannedOverTheSheet();
     },
     Paint::areas,
     {{390, 0, 10, 300}},
     true,
     false,
     true,
     {-10, 0},
     {},
     {0, 0, 390, 300}},
    // A scale that is no whole number of sixteenths does not scale exactly.
    {"PannedOnAPictureOfAnUnevenScale",
     [](Facts& f) {
         f.in.last->scale = f.in.now.scale = f.in.view.deviceScale = 1.1;
         f.pannedOverTheSheet();
     },
     Paint::whole,
     {},
     true},
    {"PannedFartherThanHalfTheWindow",
     [](Facts& f) {
         f.panned({100, 100}, {350, 100});
     },
     Paint::whole,
     {},
     true},
    {"PannedByAFractionOfAPixel",
     [](Facts& f) {
         f.in.last->zoom = f.in.now.zoom = f.in.view.zoomPercent = 7;
         f.panned({1000, 1000}, {1010, 1000});
     },
     Paint::whole,
     {},
     true},
    {"PannedWhileTheDrawingChanged",
     [](Facts& f) {
         f.pannedOverTheSheet();
         f.damaged({kSmall});
     },
     Paint::whole,
     {},
     true},
    {"PannedWithAPreview",
     [](Facts& f) {
         f.pannedOverTheSheet();
         f.in.now.preview = kSmall;
     },
     Paint::whole,
     {},
     true},
    {"PannedWhenOnlyPartOfTheWindowIsAskedFor",
     [](Facts& f) {
         f.pannedOverTheSheet();
         f.in.updateRect = kSmall;
     },
     Paint::whole,
     {},
     true,
     false,
     false},
    {"WindowResizedOrRepaintedElsewhere", [](Facts& f) { f.in.now.pictureKey = 8; }, Paint::whole, {}, true},
    {"TitleChanged", [](Facts& f) { f.in.now.sheet.title = "t"; }, Paint::whole, {}, true},
    {"EverythingDamaged", [](Facts& f) { f.damage.everything = true; }, Paint::whole, {}, true},
    {"NothingChanged", [](Facts&) {}, Paint::areas, {}},
    {"SmallDamage", [](Facts& f) { f.damaged({kSmall}); }, Paint::areas, {kSmall}},
    {"NearDamageJoined",
     [](Facts& f) {
         f.damaged({{0, 0, 10, 10}, {12, 0, 10, 10}});
     },
     Paint::areas,
     {{0, 0, 22, 10}}},
    {"FarDamageApart",
     [](Facts& f) {
         f.damaged({{0, 0, 10, 10}, {300, 200, 10, 10}});
     },
     Paint::areas,
     {{0, 0, 10, 10}, {300, 200, 10, 10}}},
    {"PreviewMoved",
     [](Facts& f) {
         f.in.last->preview = {0, 0, 10, 10};
         f.in.now.preview = {200, 100, 10, 10};
     },
     Paint::areas,
     {{0, 0, 10, 10}, {200, 100, 10, 10}}},
    {"DamageOverMostOfTheWindow", [](Facts& f) { f.damaged({kMost}); }, Paint::whole, {}},
    {"DamageOverMostOfTheWindowHiddenUnderFills",
     [](Facts& f) {
         f.damaged({kMost});
         f.in.hiddenShare = 0.5;
         f.unhidden = {kSmall};
     },
     Paint::areas,
     {kSmall},
     false,
     true},
    {"AChangeWhollyHiddenUnderFills",
     [](Facts& f) {
         f.damaged({kMost});
         f.in.hiddenShare = 0.5;
     },
     Paint::areas,
     {},
     false,
     true},
    {"FewFiguresHiddenNoWalk",
     [](Facts& f) {
         f.damaged({kMost});
         f.in.hiddenShare = 0.05;
         f.unhidden = {kSmall};
     },
     Paint::whole,
     {}},
    {"SmallDamageHiddenShareHighNoWalk",
     [](Facts& f) {
         f.damaged({kSmall});
         f.in.hiddenShare = 0.5;
     },
     Paint::areas,
     {kSmall}},
    {"SteadyDragFirstStepsOnTheSheetLayer",
     [](Facts& f) {
         f.damaged({kSmall});
         f.steadyDrag(false);
     },
     Paint::areas,
     {kSmall}},
    {"SteadyDragOverMostMakesTheBelowLayer",
     [](Facts& f) {
         f.damaged({kMost});
         f.steadyDrag(false);
     },
     Paint::areasOnBelowLayer,
     {kWindow}},
    {"SteadyDragOnTheKeptBelowLayer",
     [](Facts& f) {
         f.damaged({kSmall});
         f.steadyDrag(true);
     },
     Paint::areasOnBelowLayer,
     {kSmall}},
    {"SteadyDragOfTheBottomFigures",
     [](Facts& f) {
         f.damaged({kMost});
         f.in.steady = {true, false, false};
     },
     Paint::whole,
     {}},
};
// clang-format on

class PaintPlanCase : public ::testing::TestWithParam<PlanCase> {};

TEST_P(PaintPlanCase, PaintsWhatChanged) {
    const PlanCase& c = GetParam();
    Facts facts;
    c.change(facts);
    const PaintPlan plan = facts.plan();
    EXPECT_EQ(plan.whole, c.paint == Paint::whole);
    EXPECT_EQ(plan.fromBelowLayer, c.paint == Paint::areasOnBelowLayer);
    if (!plan.whole) {
        EXPECT_EQ(sorted(plan.areas), sorted(c.areas));
    }
    EXPECT_EQ(plan.forgetLayers, c.forgetLayers);
    EXPECT_EQ(plan.forgetBelowLayer, !facts.in.steady.steady) << "the below layer lasts while the drag is steady";
    EXPECT_EQ(facts.walked, c.walks);
    EXPECT_EQ(plan.rememberWindow, c.remembered);
    EXPECT_EQ(plan.scroll, c.scroll);
    EXPECT_EQ(plan.carried, c.carried);
    QRegion texture;
    for (const QRect& r : plan.texture) texture |= r;
    EXPECT_EQ(texture, c.texture);
    if (!c.scroll.isNull()) {
        EXPECT_EQ(facts.askedReaching, c.texture) << "figures are looked for on the texture";
    }
}

INSTANTIATE_TEST_SUITE_P(Frames, PaintPlanCase, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return info.param.name; });

QImage filled(int w, int h, QRgb c) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(c);
    return image;
}

TEST(PaintDifference, NamesTheFirstDifferingPixelAndBothColours) {
    const QImage whole = filled(8, 6, 0xFF112233);
    EXPECT_EQ(paintDifference(whole, whole), QString());
    QImage shown = whole;
    shown.setPixel(5, 4, 0xFFFF0000);
    shown.setPixel(3, 2, 0xFF00FF00);
    EXPECT_EQ(paintDifference(shown, whole),
              "VEMO_CHECK_PAINT: window pixel (3, 2) is #00ff00 where a whole paint gives #112233");
    EXPECT_EQ(paintDifference(filled(8, 5, 0xFF112233), whole),
              "VEMO_CHECK_PAINT: the window is 8x5, a whole paint 8x6");
}

class PaintCheck : public MouseFixture {};

// A kept window that is not as the last frame left it, though its picture
// says it is: the frame keeps the wrong pixel, and the check stops there.
TEST_F(PaintCheck, StopsAtTheFirstPixelAFrameLeftWrong) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    pixelsAreWorldUnits();
    QImage window(120, 80, QImage::Format_RGB32);
    canvas.onPaint(window, window.rect());
    const QRgb shown = window.pixel(5, 3);
    // Written past the picture's key, so that the next frame keeps the window.
    const_cast<QRgb*>(reinterpret_cast<const QRgb*>(window.constScanLine(3)))[5] = ~shown | 0xFF000000;
    auto smallChange = [&] {
        add(Quadrilateral, {{80, 40}, {90, 40}, {90, 50}, {80, 50}}, 0xFF);
        canvas.onPaint(window, window.rect());
    };
    EXPECT_DEATH(
        {
            qputenv("VEMO_CHECK_PAINT", "1");
            smallChange();
        },
        "VEMO_CHECK_PAINT: window pixel \\(5, 3\\) is #[0-9a-f]+ where a whole paint gives #[0-9a-f]+");
    smallChange();
    EXPECT_NE(window.pixel(5, 3), shown) << "without the check the frame keeps the pixel";
}

// A wheel notch moves the kept picture 12 pixels down: a pixel that the
// last frame left wrong moves with it, and everything else is as a whole
// paint gives it.
TEST_F(PaintCheck, AWheelNotchMovesTheKeptPictureWithTheSheet) {
    pixelsAreWorldUnits();
    add(Quadrilateral, {{20, 20}, {60, 20}, {60, 50}, {20, 50}}, 0xFF);
    QImage window(120, 80, QImage::Format_RGB32), whole(120, 80, QImage::Format_RGB32);
    canvas.onPaint(window, window.rect());
    const QRgb wrong = ~window.pixel(5, 30) | 0xFF000000;
    // Written past the picture's key, so that the next frame keeps the window.
    const_cast<QRgb*>(reinterpret_cast<const QRgb*>(window.constScanLine(30)))[5] = wrong;
    canvas.onMouseWheel(120, {60, 40});
    ASSERT_EQ(canvas.view().worldOrigin, (Point{0, -12}));
    canvas.onPaint(window, window.rect());
    canvas.paintAfresh(whole);
    EXPECT_EQ(window.pixel(5, 42), wrong);
    whole.setPixel(5, 42, wrong);
    EXPECT_EQ(window, whole);
}

}  // namespace
