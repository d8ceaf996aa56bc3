#include <algorithm>
#include <climits>
#include <functional>
#include <random>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <QImage>

#include "RecordingSurface.h"
#include "render/Dib.h"
#include "render/FigureRenderer.h"
#include "render/Surface.h"

namespace {

constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kBlack = 0x000000;

QImage white(int w, int h) {
    QImage picture(w, h, QImage::Format_RGB32);
    picture.fill(Qt::white);
    return picture;
}

// Pixels of the picture that are not white.
int inked(const QImage& picture) {
    int n = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) n += picture.pixel(x, y) != 0xFFFFFFFFu;
    return n;
}

// The picture of a line of the given pen drawn on a surface showing the window from origin.
QImage lineOn(QSize size, QPoint origin, int penWidth, Point from, Point to) {
    QImage picture = white(size.width(), size.height());
    {
        CSurface s(picture, origin);
        s.selectPen(CPen{penWidth, kBlack});
        s.moveTo(from);
        s.lineTo(to);
    }
    return picture;
}

// How many pixels of cut differ from those of whole, which shows the window from wholeOrigin.
int differingPixels(const QImage& cut, const QImage& whole, QPoint wholeOrigin) {
    int differing = 0;
    for (int y = 0; y < cut.height(); ++y)
        for (int x = 0; x < cut.width(); ++x)
            differing += cut.pixel(x, y) != whole.pixel(x - wholeOrigin.x(), y - wholeOrigin.y());
    return differing;
}

}  // namespace

TEST(ColorRef, ConvertsBetweenQtColoursAndTheProgramsColourValues) {
    EXPECT_EQ(colorRefOf(QColor(0x12, 0x34, 0x56)), 0x563412);
    EXPECT_EQ(colorOf(0x808000), QColor(0x00, 0x80, 0x80));
}

TEST(Surface, LineLeavesOutItsEndPixelAndMovesTheCurrentPosition) {
    QImage picture = white(20, 10);
    CSurface s(picture);
    s.moveTo({2, 3});
    s.lineTo({8, 3});
    EXPECT_EQ(s.currentPosition(), (Point{8, 3}));
    for (int x = 2; x < 8; ++x) EXPECT_EQ(s.pixel({x, 3}), kBlack) << x;
    EXPECT_EQ(s.pixel({8, 3}), kWhite);
    EXPECT_EQ(s.pixel({1, 3}), kWhite);
    EXPECT_EQ(inked(picture), 6);
}

TEST(Surface, PenWidthsZeroAndOneAreBothOnePixel) {
    for (int width : {0, 1}) {
        QImage picture = white(20, 10);
        {
            CSurface s(picture);
            s.selectPen(CPen{width, kBlack});
            s.moveTo({0, 5});
            s.lineTo({10, 5});
        }
        EXPECT_EQ(inked(picture), 10) << width;
    }
}

TEST(Surface, NarrowPensSetASquareOfTheirWidthAboutEachPixelOfTheWalk) {
    struct Case {
        int width;
        Point from, to;
        int inked;
        QRect box;
    };
    // clang-format off
    const Case cases[] = {
        {2, {5, 5}, {10, 5}, 12, QRect(QPoint(5, 5), QPoint(10, 6))},
        {2, {5, 5}, {9, 9}, 13, QRect(QPoint(5, 5), QPoint(9, 9))},
        {3, {5, 5}, {5, 9}, 18, QRect(QPoint(4, 4), QPoint(6, 9))},
        {2, {-3, 0}, {4, 0}, 10, QRect(QPoint(0, 0), QPoint(4, 1))},  // starts outside the picture
        {3, {18, 7}, {25, 7}, 9, QRect(QPoint(17, 6), QPoint(19, 8))},  // leaves it at the lower right
    };
    // clang-format on
    for (const Case& c : cases) {
        QImage picture = white(20, 12);
        {
            CSurface s(picture);
            s.selectPen(CPen{c.width, kBlack});
            s.moveTo(c.from);
            s.lineTo(c.to);
        }
        QRect box;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                if (picture.pixel(x, y) != 0xFFFFFFFFu) box |= QRect(x, y, 1, 1);
        EXPECT_EQ(inked(picture), c.inked) << c.width << " from " << c.from.x << "," << c.from.y;
        EXPECT_EQ(box, c.box) << c.width << " from " << c.from.x << "," << c.from.y;
    }
}

TEST(Surface, RectangleLeavesOutRightAndBottomEdges) {
    QImage picture = white(20, 20);
    CSurface s(picture);
    s.selectBrush(CBrush{0x00FF00});
    s.rectangle(2, 2, 8, 8);
    // 6 x 6 pixels: a black border around a green inside.
    EXPECT_EQ(s.pixel({2, 2}), kBlack);
    EXPECT_EQ(s.pixel({7, 7}), kBlack);
    EXPECT_EQ(s.pixel({4, 4}), 0x00FF00);
    EXPECT_EQ(s.pixel({8, 4}), kWhite);
    EXPECT_EQ(s.pixel({4, 8}), kWhite);
    EXPECT_EQ(inked(picture), 36);
}

// Rectangles set straight into the pixels have QPainter's pixels: its fill of
// the rectangle and its outline of the rectangle one pixel smaller, cut to the
// picture, wherever they meet its edges and whatever part of the picture is
// renewed. Marks are 6 x 6 squares; a band of rows is what a parallel paint renews.
TEST(Surface, RectanglesHaveThePixelsOfQtsRectangles) {
    constexpr int kWidth = 17, kHeight = 13;
    struct Case {
        int left, top, right, bottom;  // on the picture
    };
    // clang-format off
    const Case cases[] = {
        // inside: a mark, the smallest, one pixel wide or tall, narrow and wide ones, the whole picture
        {2, 2, 8, 8}, {5, 3, 7, 5}, {4, 4, 5, 9}, {1, 6, 9, 7}, {3, 3, 7, 11}, {1, 1, 12, 6}, {0, 0, 17, 13},
        // across one edge or a corner, or just beside one
        {-3, 4, 3, 10}, {14, 4, 20, 10}, {11, -3, 17, 3}, {5, 10, 11, 16}, {-2, 0, 2, 13}, {15, 11, 18, 12},
        {-5, -5, 1, 1}, {16, 12, 22, 18}, {-6, 2, 0, 8}, {17, 2, 23, 8},
        // beyond every edge, by one pixel and by far; corners given the other way round
        {-1, -1, 18, 14}, {-100000, 5, 100000, 8}, {-2000000000, -2000000000, 2000000000, 2000000000},
        {3, 9, 9, 3}, {6, 2, 3, 5},
    };
    // clang-format on
    const QRect renewed[] = {QRect(), QRect(3, 2, 6, 5), QRect(0, 5, kWidth, 4), QRect(12, 0, 5, kHeight),
                             QRect(4, 7, 1, 1)};
    const CPen pens[] = {{0, 0x0000FF}, {1, 0x00FF00}, {1, 0, true}, {2, 0x808080}};
    const CBrush brushes[] = {{0xFF0000, false}, {0, true}};
    const QPoint origin(-3, 2);
    auto window = [&](long long v, int o) { return int(std::clamp<long long>(v + o, INT_MIN, INT_MAX)); };
    for (const Case& c : cases)
        for (const QRect& area : renewed)
            for (const CPen& pen : pens)
                for (const CBrush& brush : brushes) {
                    QImage drawn = white(kWidth, kHeight);
                    {
                        CSurface s(drawn, origin);
                        s.renewOnly(area.isNull() ? QRect() : area.translated(origin));
                        s.selectPen(pen);
                        s.selectBrush(brush);
                        s.rectangle(window(c.left, origin.x()), window(c.top, origin.y()), window(c.right, origin.x()),
                                    window(c.bottom, origin.y()));
                    }
                    QImage expected = white(kWidth, kHeight);
                    {
                        QPainter p(&expected);
                        // Edges far beyond the picture come in to a few pixels beyond it.
                        auto near = [](int v) { return std::clamp(v, -40, 60); };
                        const QRectF r =
                            QRectF(QPointF(near(c.left), near(c.top)), QPointF(near(c.right), near(c.bottom)))
                                .normalized();
                        if (r.width() >= 1 && r.height() >= 1) {
                            if (!brush.null) p.fillRect(r, colorOf(brush.color));
                            if (!pen.null) {
                                p.setPen(pen.width <= 1
                                             ? QPen(colorOf(pen.color), 0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin)
                                             : QPen(colorOf(pen.color), pen.width, Qt::SolidLine, Qt::RoundCap,
                                                    Qt::RoundJoin));
                                p.drawRect(QRectF(r.left(), r.top(), r.width() - 1, r.height() - 1));
                            }
                        }
                    }
                    const QRect compared = area.isNull() ? drawn.rect() : area;
                    EXPECT_EQ(drawn.copy(compared), expected.copy(compared))
                        << c.left << "," << c.top << " - " << c.right << "," << c.bottom << " renewing " << area.x()
                        << "," << area.y() << " " << area.width() << "x" << area.height() << " pen " << pen.width
                        << (pen.null ? " null" : "") << " brush " << (brush.null ? "null" : "solid");
                }
}

TEST(Surface, SelectingReturnsWhatWasSelectedBefore) {
    CSurface s;
    EXPECT_EQ(s.pen(), (CPen{1, kBlack}));  // a new surface has a black one-pixel pen
    const CPen first = s.selectPen(CPen{3, 0xFF});
    EXPECT_EQ(first, (CPen{1, kBlack}));
    EXPECT_EQ(s.selectPen(first), (CPen{3, 0xFF}));
    const CBrush brush = s.selectBrush(CBrush{0x123456});
    EXPECT_EQ(s.selectBrush(brush).color, 0x123456);
    const CFont font = s.selectFont(CFont{"aRIAL", 20});
    EXPECT_EQ(s.selectFont(font).height, 20);
    EXPECT_EQ(s.font(), font);
}

TEST(Surface, PathsAreRecordedNotDrawnAndTheirRegionsAreEvenOdd) {
    QImage picture = white(40, 40);
    CSurface s(picture);
    // A pentagram: its middle lies inside twice, so even-odd leaves a hole.
    s.beginPath();
    s.moveTo({20, 2});
    s.lineTo({32, 36});
    s.lineTo({2, 14});
    s.lineTo({38, 14});
    s.lineTo({8, 36});
    s.endPath();
    const CRegion star = s.regionFromPath();
    EXPECT_EQ(inked(picture), 0);
    EXPECT_FALSE(star.contains({20, 20}));  // the hole
    EXPECT_TRUE(star.contains({20, 8}));    // a point of the star
    EXPECT_FALSE(star.contains({2, 2}));
    s.fillRegion(star, CBrush{0x0000FF});
    EXPECT_EQ(s.pixel({20, 8}), 0x0000FF);
    EXPECT_EQ(s.pixel({20, 20}), kWhite);
}

TEST(Surface, AFilledOutlineHoldsExactlyThePixelsItsRegionContains) {
    using Trace = std::function<void(CSurface&)>;
    // clang-format off
    const std::pair<const char*, Trace> outlines[] = {
        {"triangle", [](CSurface& s) { s.moveTo({3, 60}); s.lineTo({30, 2}); s.lineTo({61, 45}); }},
        {"pentagram", [](CSurface& s) {
             s.moveTo({32, 2}); s.lineTo({52, 60}); s.lineTo({2, 22}); s.lineTo({62, 22}); s.lineTo({12, 60});
         }},
        // Twelve teeth: some two dozen crossings in each row they span.
        {"comb", [](CSurface& s) {
             s.moveTo({2, 10});
             for (int i = 0; i < 12; ++i) s.lineTo({4 + 5 * i, 50}), s.lineTo({6 + 5 * i, 10});
             s.lineTo({62, 60});
             s.lineTo({2, 60});
         }},
        {"circle and square", [](CSurface& s) {
             s.moveTo({52, 30});
             s.fullCircle({30, 30}, 22);
             s.moveTo({20, 20}); s.lineTo({40, 20}); s.lineTo({40, 40}); s.lineTo({20, 40});
         }},
    };
    // clang-format on
    for (const auto& [name, trace] : outlines) {
        CSurface paths;
        paths.beginPath();
        trace(paths);
        paths.endPath();
        const CRegion region = paths.regionFromPath();
        QImage picture = white(64, 64);
        {
            CSurface s(picture);
            CSurface outline;
            outline.beginPath();
            trace(outline);
            outline.endPath();
            s.fillPathOf(outline, CBrush{kBlack});
        }
        EXPECT_GT(inked(picture), 200) << name;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                ASSERT_EQ(picture.pixel(x, y) != 0xFFFFFFFFu, region.contains({x, y})) << name << " " << x << "," << y;
    }
}

TEST(Surface, AnOutlineCrossingEachRowTwiceFillsAsTheGeneralFillDoes) {
    // Ellipses, circles, triangles, upright rectangles and random polygons
    // (some crossing rows more than twice) over and beside the picture's edges,
    // with random origins, some renewing only part of the picture. A far second
    // outline, below every row, makes the same fill take the general path.
    std::mt19937 random(11);
    auto between = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    for (int shape = 0; shape < 3000; ++shape) {
        const QPoint origin(between(-30, 30), between(-30, 30));
        const int kind = shape % 5;
        const QRect renewed =
            shape % 3 ? QRect() : QRect(between(-10, 60), between(-10, 60), between(1, 40), between(1, 40));
        const int x0 = between(-40, 90) + origin.x(), y0 = between(-40, 90) + origin.y();
        std::vector<Point> corners;
        for (int n = between(3, 8); n > 0; --n) corners.push_back({x0 + between(-40, 40), y0 + between(-40, 40)});
        const int radius = between(0, 35);
        auto trace = [&](CSurface& s) {
            switch (kind) {
            case 0: CFigureRenderer::drawEllipse(s, x0, y0, x0 + between(-5, 70), y0 + between(-5, 70)); break;
            case 1: s.moveTo({x0 + radius, y0}), s.fullCircle({x0, y0}, radius); break;
            case 4: {
                // Level or upright first, either way round; some of no width or height.
                const Point far = corners[1];
                s.moveTo({x0, y0});
                if (radius % 2) s.lineTo({far.x, y0}), s.lineTo(far), s.lineTo({x0, far.y});
                else s.lineTo({x0, far.y}), s.lineTo(far), s.lineTo({far.x, y0});
                break;
            }
            default:
                s.moveTo(corners[0]);
                for (std::size_t i = kind == 2 ? corners.size() - 3 : 1; i < corners.size(); ++i) s.lineTo(corners[i]);
            }
        };
        auto fill = [&](bool withFarOutline) {
            const std::mt19937 before = random;
            QImage picture = white(64, 64);
            CSurface s(picture, origin);
            s.renewOnly(renewed);
            CSurface paths;
            paths.beginPath();
            trace(paths);
            if (withFarOutline) paths.moveTo({0, 100000}), paths.lineTo({50, 100050}), paths.lineTo({0, 100090});
            paths.endPath();
            s.fillPathOf(paths, CBrush{0x336699});
            random = before;
            return picture;
        };
        EXPECT_EQ(fill(false), fill(true)) << "shape " << shape << " kind " << kind;
    }
}

TEST(Surface, AnOpenPathIsClosedForItsRegion) {
    CSurface s;
    s.beginPath();
    s.moveTo({0, 0});
    s.lineTo({10, 0});
    s.lineTo({10, 10});
    s.endPath();
    const CRegion r = s.regionFromPath();
    EXPECT_TRUE(r.contains({8, 2}));
    EXPECT_FALSE(r.contains({2, 8}));
}

TEST(Surface, WideningTwiceMakesABandAboutThreePixelsWide) {
    CSurface s;
    s.beginPath();
    s.moveTo({0, 10});
    s.lineTo({30, 10});
    s.endPath();
    s.widenPath();
    s.widenPath();
    const CRegion band = s.regionFromPath();
    EXPECT_FALSE(band.contains({15, 8}));
    EXPECT_TRUE(band.contains({15, 9}));
    EXPECT_TRUE(band.contains({15, 10}));
    EXPECT_TRUE(band.contains({15, 11}));
    EXPECT_FALSE(band.contains({15, 12}));
}

TEST(Surface, TextInARectangleIsCentredFromTheTopAndClipped) {
    QImage picture = white(200, 60);
    CSurface s(picture);
    s.selectFont(CFont{"aRIAL", 30});
    s.setOpaqueText(false);
    s.setTextColor(0x0000FF);
    s.drawTextInRect(60, 10, 140, 30, QStringLiteral("WWWWWWWWWWWW"));
    int left = INT_MAX, right = -1, top = INT_MAX, bottom = -1;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (picture.pixel(x, y) != 0xFFFFFFFFu) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    ASSERT_GE(right, 0);
    // The text is wider than the rectangle: it fills it and stops at its edges.
    EXPECT_EQ(left, 60);
    EXPECT_EQ(right, 139);
    EXPECT_GE(top, 10);
    EXPECT_LE(bottom, 29);
}

TEST(Surface, TextAtAPointHasAnOpaqueWhiteBoxByDefault) {
    QImage picture(100, 40, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    CSurface s(picture);
    s.textOut({10, 5}, QStringLiteral("x=1 y=0"));
    EXPECT_EQ(s.pixel({11, 6}), kWhite);   // the box, above the letters
    EXPECT_EQ(s.pixel({5, 5}), 0xFF0000);  // outside: the old blue
    bool black = false;
    for (int y = 5; y < 30; ++y)
        for (int x = 10; x < 60; ++x) black = black || s.pixel({x, y}) == kBlack;
    EXPECT_TRUE(black);
}

TEST(Surface, BlockAndStretchedCopies) {
    QImage tile(2, 2, QImage::Format_RGB32);
    tile.setPixel(0, 0, qRgb(255, 0, 0));
    tile.setPixel(1, 0, qRgb(0, 255, 0));
    tile.setPixel(0, 1, qRgb(0, 0, 255));
    tile.setPixel(1, 1, qRgb(0, 0, 0));
    QImage picture = white(20, 20);
    CSurface s(picture);
    s.blockCopy(1, 1, tile);
    EXPECT_EQ(s.pixel({1, 1}), 0x0000FF);
    EXPECT_EQ(s.pixel({2, 2}), kBlack);
    s.stretchCopy(10, 10, 8, 8, tile);
    EXPECT_EQ(s.pixel({10, 10}), 0x0000FF);
    EXPECT_EQ(s.pixel({17, 10}), 0x00FF00);
    EXPECT_EQ(s.pixel({10, 17}), 0xFF0000);
    EXPECT_EQ(s.pixel({17, 17}), kBlack);
    EXPECT_EQ(s.pixel({18, 18}), kWhite);
    EXPECT_EQ(s.pixel({-1, 0}), -1);
}

TEST(Surface, ASurfaceForPartOfTheWindowDrawsInWindowCoordinates) {
    QImage picture = white(10, 10);
    CSurface s(picture, QPoint(100, 200));
    s.moveTo({95, 205});
    s.lineTo({120, 205});
    EXPECT_EQ(picture.pixel(0, 5), 0xFF000000u);
    EXPECT_EQ(picture.pixel(9, 5), 0xFF000000u);
    EXPECT_EQ(s.pixel({100, 205}), kBlack);
    EXPECT_EQ(s.bounds(), QRect(100, 200, 10, 10));
}

TEST(Surface, CoordinatesNearTheEndsOfTheIntegerRangeDrawWhatShows) {
    QImage picture = white(50, 50);
    CSurface s(picture);
    s.beginPath();
    s.moveTo({-2000000000, -2000000000});
    s.lineTo({2000000000, -2000000000});
    s.lineTo({2000000000, 2000000000});
    s.endPath();
    s.fillRegion(s.regionFromPath(), CBrush{0xFF0000});
    s.moveTo({INT_MIN, 10});
    s.lineTo({INT_MAX, 10});  // a horizontal line through the picture
    s.moveTo({INT_MIN, INT_MIN});
    s.lineTo({INT_MAX, INT_MIN});  // far above: nothing
    s.selectBrush(CBrush{0x00FF00});
    s.rectangle(INT_MIN, 30, INT_MAX, 40);
    for (int x = 0; x < 50; ++x) EXPECT_EQ(s.pixel({x, 10}), kBlack) << x;
    EXPECT_EQ(s.pixel({10, 35}), 0x00FF00);
    EXPECT_EQ(s.pixel({40, 5}), 0xFF0000);  // above the diagonal of the huge triangle
    EXPECT_EQ(s.pixel({5, 45}), kWhite);    // below it
    EXPECT_EQ(s.pixel({5, 8}), kWhite);
}

TEST(Surface, ALineStartingFarOutsideHasThePixelsOfTheWholeWalk) {
    // The walk of the work picture from the true start, for comparison.
    CDib whole;
    ASSERT_TRUE(whole.create(2100, 40));
    whole.line(0, 3, 2000, 28, 255, 255, 255);
    QImage picture = white(40, 40);
    CSurface s(picture);
    s.moveTo({-1500, 3});
    s.lineTo({500, 28});
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            EXPECT_EQ(s.pixel({x, y}) == kBlack, whole.pixelAt(x + 1500, y)[0] == 255) << x << "," << y;
}

TEST(Surface, ALinesPixelsDoNotDependOnWhereThePicturesEdgeCutsIt) {
    // Each line crosses the small picture's four edges in turn, drawn both ways and
    // shifted along so that the walk steps across just at the edge in some of them;
    // level and upright ones end inside it too.
    const std::pair<Point, Point> lines[] = {{{-30, 5}, {70, 40}},  {{-30, 35}, {70, 2}}, {{5, -30}, {40, 70}},
                                             {{35, -30}, {2, 70}},  {{-30, 5}, {70, 5}},  {{5, -30}, {5, 70}},
                                             {{-30, 20}, {20, 20}}, {{20, -30}, {20, 17}}};
    const QPoint wholeOrigin(-80, -80);  // the big picture holds every line with room to spare
    for (int width = 1; width <= 8; ++width)
        for (const auto& [a, b] : lines)
            for (int shift = 0; shift < 6; ++shift)
                for (const auto& [from, to] : {std::pair(a, b), std::pair(b, a)}) {
                    const Point f{from.x + shift, from.y + shift}, t{to.x + shift, to.y + shift};
                    const QImage whole = lineOn(QSize(200, 200), wholeOrigin, width, f, t);
                    const QImage cut = lineOn(QSize(40, 40), QPoint(0, 0), width, f, t);
                    EXPECT_EQ(differingPixels(cut, whole, wholeOrigin), 0)
                        << "width " << width << " from " << f.x << "," << f.y << " to " << t.x << "," << t.y;
                }
}

TEST(Surface, ARunOfLinesHasThePixelsAndThePathOfItsLinesOneByOne) {
    // Runs of one-column steps, as ellipses make, of level and upright lines,
    // as outlines of rooms make, and of longer lines, inside the picture, over
    // its edges and beside it, with every narrow pen and some wide, some
    // renewing only part of the picture.
    std::mt19937 random(7);
    auto between = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    for (int run = 0; run < 2000; ++run) {
        const QPoint origin(between(-20, 20), between(-20, 20));
        const int penWidth = between(0, 11);
        const bool nullPen = between(0, 20) == 0;
        const Point start{between(-10, 74) + origin.x(), between(-10, 74) + origin.y()};
        const QRect renewed =
            run % 3 ? QRect() : QRect(between(-10, 60), between(-10, 60), between(1, 50), between(1, 50));
        std::vector<Point> points;
        Point at = start;
        for (int n = between(1, 24); n > 0; --n) {
            switch (const int d = between(-20, 20); between(0, 5)) {
            case 0: at = Point{at.x + d, at.y}; break;
            case 1: at = Point{at.x, at.y + d}; break;
            case 2: at = Point{at.x + between(-20, 20), at.y + d}; break;
            default: at = Point{at.x + between(-1, 1), at.y + d / 2}; break;
            }
            points.push_back(at);
        }
        auto draw = [&](bool asRun) {
            QImage picture = white(64, 64);
            CSurface s(picture, origin);
            s.renewOnly(renewed);
            s.selectPen(CPen{penWidth, 0x123456, nullPen});
            s.moveTo(start);
            if (asRun) s.polylineTo(points.data(), points.size());
            else
                for (Point p : points) s.lineTo(p);
            EXPECT_EQ(s.currentPosition(), points.back());
            return picture;
        };
        auto path = [&](bool asRun) {
            CSurface paths;
            paths.beginPath();
            paths.moveTo(start);
            if (asRun) paths.polylineTo(points.data(), points.size());
            else
                for (Point p : points) paths.lineTo(p);
            paths.endPath();
            return *paths.regionFromPath().polygons();
        };
        EXPECT_EQ(draw(true), draw(false)) << "run " << run << " pen " << penWidth;
        EXPECT_EQ(path(true), path(false)) << "run " << run;
    }
}

TEST(Surface, ACirclesPixelsDoNotDependOnWhereThePicturesEdgeCutsIt) {
    // Whole in a large picture and cut by a small one's edges, for the pens
    // that walk the ring with a nib.
    const QPoint wholeOrigin(-80, -80);
    auto circleOn = [](QSize size, QPoint origin, int penWidth, Point centre, int radius) {
        QImage picture = white(size.width(), size.height());
        CSurface s(picture, origin);
        s.selectPen(CPen{penWidth, kBlack});
        s.moveTo({centre.x + radius, centre.y});
        s.fullCircle(centre, radius);
        return picture;
    };
    for (int width = 2; width <= 8; ++width)
        for (int radius : {1, 2, 3, 5, 8, 12, 19, 30})
            for (const Point centre : {Point{0, 20}, Point{39, 17}, Point{21, 0}, Point{18, 39}, Point{3, 36}}) {
                const QImage whole = circleOn(QSize(200, 200), wholeOrigin, width, centre, radius);
                const QImage cut = circleOn(QSize(40, 40), QPoint(0, 0), width, centre, radius);
                EXPECT_EQ(differingPixels(cut, whole, wholeOrigin), 0)
                    << "width " << width << " radius " << radius << " at " << centre.x << "," << centre.y;
            }
}

TEST(Surface, AHugeCircleShowsItsEdgeWhereItPassesThePicture) {
    QImage picture = white(50, 50);
    CSurface s(picture);
    // The top of a circle of radius 10^9 passes row 20: here it is a straight line.
    const Point centre{25, 20 + 1000000000};
    s.moveTo({centre.x + 1000000000, centre.y});
    s.fullCircle(centre, 1000000000);
    for (int x : {0, 25, 49}) {
        const bool edge = s.pixel({x, 19}) == kBlack || s.pixel({x, 20}) == kBlack || s.pixel({x, 21}) == kBlack;
        EXPECT_TRUE(edge) << x;
    }
    EXPECT_LE(inked(picture), 3 * 50);
}

TEST(Surface, RecordingSurfaceWritesDownEveryCall) {
    CRecordingSurface s(32, 32);
    s.moveTo({1, 2});
    s.lineTo({3, 4});
    s.rectangle(0, 0, 6, 6);
    s.beginPath();
    s.fullCircle({10, 10}, 4);
    s.endPath();
    EXPECT_EQ(s.calls, (std::vector<std::string>{"moveTo 1,2", "lineTo 3,4", "rectangle 0,0,6,6", "beginPath",
                                                 "circle 10,10 4", "lineTo 14,10", "endPath"}));
    EXPECT_EQ(s.pixel({0, 0}), kBlack);  // it draws as well
}
