/*
 * Checks the mapping between world units and screen pixels, the zoom step about a point and the
 * view that fits a box into a window. A screen value is (world - origin) * zoom / 100, a world
 * value is screen * 100 / zoom + origin, and both are rounded by adding a half and truncating
 * toward zero. Many expected numbers of the later tests follow from that rounding.
 */
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include <gtest/gtest.h>

#include "model/DrawMap.h"

namespace {

constexpr int kIntMax = std::numeric_limits<int>::max();
constexpr int kIntMin = std::numeric_limits<int>::min();

// -2.0 + 0.5 is -1.5, which truncates to -1, so even whole negative values move up by one. Values
// outside the int range have to be clamped before the conversion, which C++ leaves undefined for
// them.
TEST(RoundHalfUp, TruncatesTowardZeroAfterAddingAHalf) {
    struct Case {
        double v;
        int expected;
    };
    for (Case c : {Case{1.5, 2}, Case{1.49, 1}, Case{0.0, 0}, Case{-0.5, 0}, Case{-0.7, 0}, Case{-2.0, -1},
                   Case{-2.7, -2}, Case{-2.5, -2}, Case{1e12, kIntMax}, Case{-1e12, kIntMin}}) {
        EXPECT_EQ(ViewTransform::roundHalfUp(c.v), c.expected) << c.v;
    }
}

// Serves both directions: one test feeds world and expects screen, the other the reverse. Rows
// need not hold both ways: at zoom 3, screen 2 gives world 67, while world 50 gives screen 2.
struct ConversionCase {
    int zoom;
    Point origin;
    Point world;
    Point screen;
};

TEST(ViewTransform, WorldToScreen) {
    const ConversionCase cases[] = {
        {1, {0, 0}, {101900, 66800}, {1019, 668}},
        {100, {0, 0}, {-200, 50}, {-199, 50}},  // the rounding shifts negative results
        {3, {0, 0}, {50, 50}, {2, 2}},
        {3, {0, 0}, {49, 49}, {1, 1}},
        {4, {10000, 0}, {12500, 0}, {100, 0}},
        {2, {-5000, 300}, {0, 0}, {100, -5}},
    };
    for (const ConversionCase& c : cases) {
        ViewTransform view;
        view.zoomPercent = c.zoom;
        view.worldOrigin = c.origin;
        EXPECT_EQ(view.worldToScreen(c.world), c.screen) << "zoom " << c.zoom << " world " << c.world.x;
    }
}

// The origin is added before rounding: -50 + 0.5 is -49.5 and gives -49, whereas rounding the
// offset 0 first would give -50.
TEST(ViewTransform, ScreenToWorld) {
    // clang-format off
    const ConversionCase cases[] = {
        {1, {0, 0}, {101900, 66800}, {1019, 668}},
        {4, {10000, 0}, {12500, 0}, {100, 0}},
        {3, {0, 0}, {67, -32}, {2, -1}},  // 66.67 -> 67; -33.33 + 0.5 truncates to -32
        {100, {-50, 7}, {-49, 7}, {0, 0}},  // -49.5 truncates toward zero
    };
    // clang-format on
    for (const ConversionCase& c : cases) {
        ViewTransform view;
        view.zoomPercent = c.zoom;
        view.worldOrigin = c.origin;
        EXPECT_EQ(view.screenToWorld(c.screen), c.world) << "zoom " << c.zoom << " screen " << c.screen.x;
    }
}

TEST(ViewTransform, ExtremeValuesSaturateInsteadOfWrapping) {
    ViewTransform view;
    view.zoomPercent = ViewTransform::kMaxZoomPercent;
    view.worldOrigin = {kIntMin, kIntMax};
    EXPECT_EQ(view.worldToScreen({kIntMax, kIntMin}), (Point{kIntMax, kIntMin}));
    view.zoomPercent = 1;
    view.worldOrigin = {kIntMax, kIntMin};
    EXPECT_EQ(view.screenToWorld({kIntMax, kIntMin}), (Point{kIntMax, kIntMin}));
    // The largest zoom keeps any sheet up to 20 million world units inside 32 bits.
    view.worldOrigin = {0, 0};
    view.zoomPercent = ViewTransform::kMaxZoomPercent;
    // Strictly less, since kIntMax itself would be the saturated result. Each percent of zoom adds
    // 200,000 pixels here, so the limit can be at most 10,737.
    EXPECT_LT(view.worldToScreen({20'000'000, 0}).x, kIntMax);
}

TEST(ViewTransform, ClampZoom) {
    EXPECT_EQ(ViewTransform::clampZoom(-5), 1);
    EXPECT_EQ(ViewTransform::clampZoom(0), 1);
    EXPECT_EQ(ViewTransform::clampZoom(37), 37);
    EXPECT_EQ(ViewTransform::clampZoom(kIntMax), ViewTransform::kMaxZoomPercent);
}

class ZoomAbout : public ::testing::Test {
protected:
    // zoomAbout does nothing on a drawing without figures, so one is added; it needs no points.
    ZoomAbout() {
        Figure* f = map.makeFigure();
        f->type = Line;
        map.appendFigure(f);
    }
    ~ZoomAbout() override { map.clearFigures(); }

    ViewTransform view;
    CDrawMap map{view};
};

TEST_F(ZoomAbout, NewZoomFromTheSinglePrecisionFactor) {
    struct Case {
        float factor;
        int zoom;
        int expected;
    };
    // Given as bit patterns, as the last bits decide a row: 15 times the second factor lies just
    // under 13.5, so adding a half and truncating gives 13. A product rounded to single precision
    // would be 13.5 and give 14.
    const float zoomIn = std::bit_cast<float>(std::uint32_t{0x3F8CCCCD});
    const float zoomOut = std::bit_cast<float>(std::uint32_t{0x3F666666});
    // clang-format off
    const Case cases[] = {
        {zoomIn, 4, 4},    // 4.9 truncates back to 4
        {zoomIn, 1, 1},    // 1.6 -> 1: never lowered, never raised to 1
        {zoomIn, 15, 17},  // 17.0
        {zoomOut, 15, 13},  // 13.4999998
        {zoomOut, 5, 4},
        {zoomOut, 2, 2},  // 2.3 -> 2
        {0.1f, 12, 12},   // 1.7 -> 1 would lower the zoom to 1
        {zoomIn, ViewTransform::kMaxZoomPercent, ViewTransform::kMaxZoomPercent},
    };
    // clang-format on
    for (const Case& c : cases) {
        view.zoomPercent = c.zoom;
        view.worldOrigin = {0, 0};
        map.zoomAbout(c.factor, {0, 0});
        EXPECT_EQ(view.zoomPercent, c.expected) << "factor " << c.factor << " at " << c.zoom;
    }
}

// Screen 500 at zoom 2 is 25000 units right of the origin, world 50000. The zoom becomes 2 * 1.5 +
// 0.5 = 3.5, so 3, where 500 pixels are 16666.67 units, and 50000 less that rounds to 33333.
TEST_F(ZoomAbout, KeepsTheWorldPointUnderTheCentre) {
    view.zoomPercent = 2;
    view.worldOrigin = {25000, 0};
    ASSERT_EQ(view.screenToWorld({500, 0}).x, 50000);
    map.zoomAbout(1.5f, {500, 0});
    EXPECT_EQ(view.zoomPercent, 3);
    EXPECT_EQ(view.worldOrigin, (Point{33333, 0}));
    EXPECT_EQ(view.worldToScreen({50000, 0}).x, 500);
}

// 4 * 1.1 + 0.5 truncates back to 4. Recomputing the origin with the usual rounding would still
// move it, as -567 + 0.5 truncates to -566.
TEST_F(ZoomAbout, UnchangedZoomLeavesTheOrigin) {
    view.zoomPercent = 4;
    view.worldOrigin = {1234, -567};
    map.zoomAbout(1.1f, {300, 200});
    EXPECT_EQ(view.zoomPercent, 4);
    EXPECT_EQ(view.worldOrigin, (Point{1234, -567}));
}

TEST_F(ZoomAbout, NothingOnAnEmptyDrawing) {
    map.clearFigures();
    view.zoomPercent = 10;
    view.worldOrigin = {100, 200};
    map.zoomAbout(2.0f, {50, 50});
    EXPECT_EQ(view.zoomPercent, 10);
    EXPECT_EQ(view.worldOrigin, (Point{100, 200}));
}

TEST_F(ZoomAbout, DrawingSharesTheOneView) {
    view.zoomPercent = 4;
    view.worldOrigin = {10000, 0};
    EXPECT_EQ(map.screenToWorld({100, 0}), (Point{12500, 0}));
    EXPECT_EQ(map.worldToScreen({12500, 0}), (Point{100, 0}));
    EXPECT_EQ(&map.view(), &view);
}

// The largest zoom at which the box fits the window, and the box centred in it.
TEST(FittingView, LargestZoomAtWhichTheBoxFitsCentred) {
    const int kMax = ViewTransform::kMaxZoomPercent;
    // Both corners must lie on pixels of the window: 1000 units at zoom 79 span 790 pixels and fit
    // into 800, while at 80 they span 800 and would need 801. For 10 units, a span of 799 pixels
    // gives 7990.
    struct Case {
        WorldBox box;
        int windowWidth, windowHeight, maxZoom;
        int zoom;
    };
    // clang-format off
    const Case cases[] = {
        {{0, 0, 101900, 66800}, 1600, 1000, kMax, 1},              // the default sheet: 2038 pixels across at 2
        {{0, 0, 101900, 66800}, 3200, 2000, kMax, 2},              // the height sets it
        {{0, 0, 1000, 500}, 800, 600, kMax, 79},                   // smaller than the window: the width sets it
        {{0, 0, 500, 1000}, 800, 600, kMax, 59},                   // upright: the height sets it
        {{0, 0, 101900, 66800}, 1, 1, kMax, 1},                    // a window of one pixel
        {{0, 0, 1'900'000'000, 1'000'000'000}, 800, 600, kMax, 1},  // too large even at zoom 1
        {{0, 0, 1'900'000'000, 100}, 800, 600, 56, 1},
        {{5000, 7000, 5010, 7005}, 800, 600, kMax, 7990},          // a tiny selection
        {{5000, 7000, 5001, 7000}, 800, 600, kMax, kMax},          // capped at the program's limit
        {{-300, -300, -300, -300}, 800, 600, kMax, kMax},          // a single point
        {{0, 0, 1000, 1000}, 800, 600, 40, 40},                    // a lower limit of a large sheet
        {{kIntMin, kIntMin, kIntMax, kIntMax}, 800, 600, kMax, 1}, // extents beyond 32 bits
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "box " << c.box.left << "," << c.box.top << " to " << c.box.right << ","
                                        << c.box.bottom << " in " << c.windowWidth << "x" << c.windowHeight);
        for (int startZoom : {1, kMax}) {
            ViewTransform view;
            view.zoomPercent = startZoom;
            view.worldOrigin = {123456, -98765};
            view = fittingView(c.box, c.windowWidth, c.windowHeight, c.maxZoom);
            EXPECT_EQ(view.zoomPercent, c.zoom);
            const Point a = view.worldToScreen({c.box.left, c.box.top});
            const Point b = view.worldToScreen({c.box.right, c.box.bottom});
            // Centred within the rounding of the origin to whole world units.
            const long long slack = c.zoom / 100 + 2;
            // a.x + b.x is twice the middle of the box, so no half pixels arise, and the cast
            // keeps the sum from overflowing. At zoom 7990 a world unit is 79.9 pixels, so an
            // origin half a unit off shifts the doubled middle by that much, within the slack of
            // 81.
            EXPECT_LE(std::llabs((long long)a.x + b.x - (c.windowWidth / 2) * 2LL), slack);
            EXPECT_LE(std::llabs((long long)a.y + b.y - (c.windowHeight / 2) * 2LL), slack);
            // Zoom 1 is the floor and is given even to boxes too large for the window, so the
            // corner checks start above it.
            if (c.zoom > 1) {  // it fits: both corners lie in the window
                EXPECT_GE(a.x, 0);
                EXPECT_GE(a.y, 0);
                EXPECT_LT(b.x, c.windowWidth);
                EXPECT_LT(b.y, c.windowHeight);
            }
        }
    }
}

}  // namespace
