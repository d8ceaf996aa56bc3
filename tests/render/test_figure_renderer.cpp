/*
 * Checks how figures are drawn, mostly by comparing the log of calls that a recording surface
 * keeps, and by reading pixels of a painted image where clipping, covering or stretching matters.
 * The ellipse tests call drawEllipse directly, while the figure tests fill a drawing through the
 * fixture's add and then record or paint it, emptying the drawing between the cases of a table.
 * The picture tests write small BMP files into temporary folders and reach them through a figure's
 * name, through the renderer's cache or through the path and file functions. The renderer
 * remembers names it has looked up, so in those tests the order of writing a file, looking it up
 * and writing it again is part of what is checked.
 */
#include <gtest/gtest.h>
#include <QFile>

#include "RenderFixture.h"
#include "render/Dib.h"
#include "render/Pictures.h"

namespace {

using Calls = std::vector<std::string>;

// Five Chinese characters: ten GBK bytes.
const std::string kFiveChinese = "\xca\xbe\xd2\xe2\xcd\xbc\xce\xde\xc3\xfb";  // 示意图无名

// The surface is new on each call, so the log holds this ellipse alone. Its size of 40 by 40
// matters: columns far outside it are merged, so an ellipse meant to show every column has to lie
// on or near it.
Calls ellipseCalls(int l, int t, int r, int b) {
    CRecordingSurface s(40, 40);
    CFigureRenderer::drawEllipse(s, l, t, r, b);
    return s.calls;
}

// The marker itself is left out of the result. A marker that is absent and one that is the last
// call both give an empty list.
Calls afterFirst(const Calls& calls, const std::string& marker) {
    auto it = std::find(calls.begin(), calls.end(), marker);
    return it == calls.end() ? Calls{} : Calls(it + 1, calls.end());
}

}  // namespace

// ---- drawEllipse ----

TEST(DrawEllipse, DrawsOneSegmentPerColumn) {
    // A column's height is the root term times half the height, cut to a whole number before it is
    // taken from or added to the centre. Column 1 is 4 of 5 from the centre, so the root is 0.6,
    // the offset 1.8 becomes 1, and the points are 3-1=2 above and 3+1=4 below. The upper half
    // runs over columns 0 to 10 and the lower one back over 9 to 0, so the right end is visited
    // once and the path closes at 0,3.
    EXPECT_EQ(ellipseCalls(0, 0, 10, 6),
              (Calls{"moveTo 0,3", "lineTo 0,3", "lineTo 1,2", "lineTo 2,1", "lineTo 3,1", "lineTo 4,1",
                     "lineTo 5,0", "lineTo 6,1", "lineTo 7,1", "lineTo 8,1", "lineTo 9,2", "lineTo 10,3",
                     "lineTo 9,4", "lineTo 8,5", "lineTo 7,5", "lineTo 6,5", "lineTo 5,6", "lineTo 4,5",
                     "lineTo 3,5", "lineTo 2,5", "lineTo 1,4", "lineTo 0,3"}));
}

// Halves are whole numbers here. A width of 5 gives a half width of 2 about column 2, so column 5
// is 3 away, the value under the root is negative, and the column falls back to the centre height
// 2. A width of 1 gives a half width of 0, which must not end in a division by zero.
TEST(DrawEllipse, ColumnsWithoutARealRootSitOnTheCentreLine) {
    // Odd width: the first lower column lies beyond the ellipse.
    EXPECT_EQ(ellipseCalls(0, 0, 5, 4),
              (Calls{"moveTo 0,2", "lineTo 0,2", "lineTo 1,1", "lineTo 2,0", "lineTo 3,1", "lineTo 4,2", "lineTo 5,2",
                     "lineTo 4,2", "lineTo 3,3", "lineTo 2,4", "lineTo 1,3", "lineTo 0,2"}));
    // Width 1: a single column of full height.
    EXPECT_EQ(ellipseCalls(0, 0, 1, 4), (Calls{"moveTo 0,2", "lineTo 0,0", "lineTo 1,2", "lineTo 0,4"}));
    // Right edge left of the left edge: only the move.
    EXPECT_EQ(ellipseCalls(10, 0, 4, 6), (Calls{"moveTo 10,3"}));
}

// With top 6 and bottom 0 the half height is -3 and the centre is still 3. Column 5 of the first
// pass is then at 3+3=6 and that of the return pass at 3-3=0.
TEST(DrawEllipse, ANegativeHeightDrawsTheSameEllipse) {
    Calls up = ellipseCalls(0, 6, 10, 0);
    // One move, 11 columns out and 10 back. Column x of the first pass is therefore at index x+1,
    // and column 5 of the return pass at index 16, which the checks below rely on.
    ASSERT_EQ(up.size(), 22u);
    EXPECT_EQ(up[0], "moveTo 0,3");
    EXPECT_EQ(up[6], "lineTo 5,6");  // the upper half is now the lower one
    EXPECT_EQ(up[16], "lineTo 5,0");
}

TEST(DrawEllipse, AnEllipseAfterAnotherOfTheSameWidthHasItsOwnColumns) {
    // The calls of the second ellipse, drawn just after the first.
    auto after = [](QRect first, QRect second) {
        CRecordingSurface s(40, 40);
        CFigureRenderer::drawEllipse(s, first.left(), first.top(), first.right(), first.bottom());
        // Only the log is emptied; the first ellipse has still been drawn, so anything drawEllipse
        // keeps from one call to the next is in place for the second.
        s.calls.clear();
        CFigureRenderer::drawEllipse(s, second.left(), second.top(), second.right(), second.bottom());
        return s.calls;
    };
    // A QRect made from two points gives those same points back as its corners, so right() is 21
    // and bottom() is 36 for the tall one. The ellipse called other has a width of its own, 25, so
    // whatever is drawn after it cannot share columns with it and serves as the reference.
    const QRect other(QPoint(0, 0), QPoint(25, 7)), tall(QPoint(0, 0), QPoint(21, 36)),
        flat(QPoint(0, 0), QPoint(21, 8));
    const Calls flatAlone = after(other, flat), tallAlone = after(other, tall);
    EXPECT_EQ(after(tall, flat), flatAlone);
    EXPECT_EQ(after(flat, tall), tallAlone);
    // The second column stands 18 and 4 times the root of 0.19 above the centres.
    EXPECT_EQ(tallAlone[2], "lineTo 1,11");
    // Both have a half width of 10, so column 1 is 9 of 10 from the centre and the root is about
    // 0.436. Times 18 that is 7.8, cut to 7, giving 18-7=11; times 4 it is 1.7, cut to 1, giving
    // 4-1=3. Offsets kept by width alone would give one ellipse the heights of the other.
    EXPECT_EQ(flatAlone[2], "lineTo 1,3");
}

TEST(DrawEllipse, ColumnsFarOutsideTheSurfaceAreShortened) {
    // A circle some 20 million pixels wide: only the columns near the surface
    // are drawn one by one.
    CRecordingSurface s(100, 100);
    CFigureRenderer::drawEllipse(s, -10000000, -10000000, 10000000, 10000000);
    // Drawing each column both ways would take some 40 million calls. The limit leaves room for a
    // band of columns around the surface without fixing its exact width.
    EXPECT_LT(s.calls.size(), 40000u);
    // The surface lies deep inside the ellipse: nothing of it shows.
    for (int x = 0; x < 100; x += 10) EXPECT_EQ(s.pixel({x, 50}), 0xFFFFFF);
    // An ellipse wholly away from the surface is one flat run there and back.
    EXPECT_EQ(ellipseCalls(1000, 1000, 1010, 1006),
              (Calls{"moveTo 1000,1003", "lineTo 1010,1003", "lineTo 1000,1003"}));
}

// ---- lines and arrow heads ----

TEST_F(RenderFixture, ArrowHeadsOnlyOnHorizontalAndVerticalLines) {
    // For a line figure the text size works as a switch: 0 gives no arrow head and the positive
    // sizes here give one of the same fixed reach, 5 pixels back and 5 to each side.
    struct Case {
        Point a, b;
        int textSize;
        Calls strokes;  // the calls after the line itself
    };
    // The head is two strokes with a move back to the tip between them, because the first stroke
    // leaves the pen position at its far end. For 100,50 to 200,50 the strokes end at 195,45 and
    // 195,55. The stroke towards the smaller cross coordinate comes first whichever way the line
    // points.
    const std::vector<Case> cases = {
        {{100, 50}, {200, 50}, 1, {"lineTo 195,45", "moveTo 200,50", "lineTo 195,55"}},
        {{200, 50}, {100, 50}, 1, {"lineTo 105,45", "moveTo 100,50", "lineTo 105,55"}},
        {{10, 10}, {10, 100}, 1, {"lineTo 5,95", "moveTo 10,100", "lineTo 15,95"}},
        {{10, 100}, {10, 10}, 1, {"lineTo 5,15", "moveTo 10,10", "lineTo 15,15"}},
        {{0, 0}, {100, 40}, 30, {}},
        {{100, 50}, {200, 50}, 0, {}},
        {{30, 30}, {30, 30}, 5, {}},  // both ends on one pixel: no direction, no head
    };
    // The drawing is emptied for each case, otherwise an earlier line would be drawn again and its
    // calls would mix with those of the case at hand.
    for (const Case& c : cases) {
        drawing.clearFigures();
        add(Line, {c.a, c.b}, texts::kUnnamed, 0xFFFFFF, c.textSize);
        const Calls calls = record();
        const std::string line = "lineTo " + std::to_string(c.b.x) + "," + std::to_string(c.b.y);
        Calls strokes = afterFirst(calls, line);
        // The pen and brush selected back at the end are not strokes.
        strokes.erase(
            std::remove_if(strokes.begin(), strokes.end(),
                           [](const std::string& s) { return s.rfind("pen", 0) == 0 || s.rfind("brush", 0) == 0; }),
            strokes.end());
        EXPECT_EQ(strokes, c.strokes) << c.a.x << "," << c.a.y << " to " << c.b.x << "," << c.b.y;
    }
}

// Line drawing leaves out the last pixel of each stroke. The upper stroke runs from 40,20 to
// 35,15, so 39,19 is black while 35,15 keeps the background.
TEST_F(RenderFixture, ArrowStrokesShowOnScreen) {
    add(Line, {{10, 20}, {40, 20}}, texts::kUnnamed, 0xFFFFFF, 1);
    const QImage picture = paint(60, 40);
    EXPECT_EQ(picture.pixel(20, 20), 0xFF000000u);
    EXPECT_EQ(picture.pixel(39, 19), 0xFF000000u);  // first pixel of the upper stroke
    EXPECT_EQ(picture.pixel(39, 21), 0xFF000000u);
    EXPECT_EQ(picture.pixel(35, 15), 0xFFFFFFFFu);  // its end pixel is left out
}

// ---- labels ----

TEST_F(RenderFixture, LabelRectanglesFollowTheByteLengthRule) {
    // Width is judged by bytes, not by characters: ten bytes at size 20 make 200, which is over
    // the 100 available, so the rectangle grows by 50 on each side to -50 and 150. Five Chinese
    // characters are ten GBK bytes and get the same rectangle as ten letters.
    struct Case {
        int type;
        std::string name;
        int textSize;
        std::string font, text;
    };
    // The top is half of what the font leaves of the height: (40-20)/2=10 for size 20, and
    // (40-15)/2=12 for size 15. A size of 0, or one that does not fit below the height of 40,
    // falls back to 15.
    const std::vector<Case> cases = {
        {Quadrilateral, "AB", 20, "font aRIAL 20", "text 0,10,100,40 AB"},
        {Quadrilateral, "ABCDEFGHIJ", 20, "font aRIAL 20", "text -50,10,150,40 ABCDEFGHIJ"},
        {Quadrilateral, "AB", 0, "font aRIAL 15", "text 0,12,100,40 AB"},
        {Quadrilateral, "AB", 40, "font aRIAL 15", "text 0,12,100,40 AB"},  // not above the height
        {Quadrilateral, kFiveChinese, 20, "font aRIAL 20", "text -50,10,150,40 示意图无名"},
        {Bitmap, "ABCDEFGHIJ", 20, "font aRIAL 20", "text -50,10,150,40 ABCDEFGHIJ"},
        {Circle, "ABCDEFGHIJ", 20, "font aRIAL 20", "text 0,10,100,40 ABCDEFGHIJ"},  // never widened
    };
    for (const Case& c : cases) {
        drawing.clearFigures();
        add(c.type, {{0, 0}, {100, 0}, {100, 40}, {0, 40}}, c.name, 0xFFFFFF, c.textSize);
        const Calls calls = record();
        EXPECT_TRUE(containsRun(calls, {c.font, "textBackground transparent", "textColor 0000ff", c.text})) << c.text;
    }
}

// A point, a circle and a quadrilateral are covered because their labels use different rectangles,
// and each must leave the label out for an empty name.
TEST_F(RenderFixture, UnnamedFiguresHaveNoLabel) {
    add(Quadrilateral, {{0, 0}, {100, 0}, {100, 40}, {0, 40}});
    add(Circle, {{0, 0}, {100, 0}, {100, 40}, {0, 40}});
    add(PointFigure, {{50, 50}, {10, 0}});
    EXPECT_EQ(count(record(), "text "), 0);
}

// Ten letters at the fallback size of 15 are far wider than the point, whose label rectangle spans
// 50-10=40 to 50+10=60. The right edge is exclusive, so 59 is the last column that may hold ink.
TEST_F(RenderFixture, LabelPixelsAreClippedToTheirRectangle) {
    add(PointFigure, {{50, 30}, {10, 0}}, "WWWWWWWWWW", kNoFill, 0);
    const QImage picture = paint(100, 60);
    int left = 100, right = -1;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 100; ++x)
            if (picture.pixel(x, y) != 0xFFFFFFFFu) left = std::min(left, x), right = std::max(right, x);
    // Without any ink, right would stay at -1 and left at 100, and both bounds below would hold
    // for an empty picture. This check rules that out first.
    ASSERT_GE(right, 0);
    EXPECT_GE(left, 40);  // a point's label is clipped to its width 2r
    EXPECT_LE(right, 59);
}

TEST_F(RenderFixture, AHugeLabelStaysInItsRectangle) {
    // A 2000-pixel font: drawn directly rather than kept, and still clipped.
    add(PointFigure, {{50, 30}, {10, 0}}, "WWW", kNoFill, 2000);
    // The label of a point is at most as high as the point, so the clip is the square from 40,20
    // to 60,40 with its right and bottom edges exclusive. The test counts ink outside it and makes
    // no demand on what shows inside.
    const QImage picture = paint(100, 60);
    int outside = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 100; ++x)
            outside += picture.pixel(x, y) != 0xFFFFFFFFu && !(x >= 40 && x < 60 && y >= 20 && y < 40);
    EXPECT_EQ(outside, 0);
}

// ---- points ----

TEST_F(RenderFixture, APointWithoutFillShowsNoCircleButItsLabelAndMarks) {
    // The second vertex of a point is not a position: its x holds the radius, here 8. The label
    // rectangle is 2 x 8 wide about the centre, and the fallback size 15 gives it 15/2=7 pixels
    // above and below, hence 93 to 107.
    Figure* f = add(PointFigure, {{100, 100}, {8, 0}}, "P", kNoFill, 0);
    f->selected = 1;
    const Calls calls = record();
    EXPECT_EQ(count(calls, "circle"), 0);
    EXPECT_EQ(count(calls, "fillRegion"), 0);
    EXPECT_TRUE(containsRun(
        calls, {"font aRIAL 15", "textBackground transparent", "textColor 0000ff", "text 92,93,108,107 P"}));
    EXPECT_TRUE(containsRun(calls, {"pen 1 000000", "rectangle 97,97,103,103"}));
    // Marks reach 3 pixels each way. The radius handle is centred on 108,108, the centre moved by
    // the radius on both axes, so it lies off the circle itself.
    EXPECT_TRUE(containsRun(calls, {"pen 1 000000", "rectangle 105,105,111,111"}));  // the radius handle
}

// The pen position goes to the rightmost point, 100+8, before the circle and the path returns
// there after it. The fill comes first so that the outline stays on top.
TEST_F(RenderFixture, AFilledPointIsACircleAboutItsCentre) {
    add(PointFigure, {{100, 100}, {8, 0}}, texts::kUnnamed, 0x00FF00, 0);
    const Calls calls = record();
    EXPECT_TRUE(containsRun(calls, {"fillRegion 00ff00", "moveTo 108,100", "circle 100,100 8", "lineTo 108,100"}));
}

// Half the size goes above and half below the centre, but not beyond the radius: 10 gives 95 to
// 105, 30 would need 15 each way and is held to 8, giving 92 to 108.
TEST_F(RenderFixture, PointLabelHeightFollowsItsSize) {
    struct Case {
        int textSize, radius;
        std::string font, text;
    };
    const std::vector<Case> cases = {
        {10, 8, "font aRIAL 10", "text 92,95,108,105 P"},
        {30, 8, "font aRIAL 30", "text 92,92,108,108 P"},
        {0, 8, "font aRIAL 15", "text 92,93,108,107 P"},
    };
    for (const Case& c : cases) {
        drawing.clearFigures();
        add(PointFigure, {{100, 100}, {c.radius, 0}}, "P", kNoFill, c.textSize);
        const Calls calls = record();
        EXPECT_TRUE(containsRun(calls, {c.font, "textBackground transparent", "textColor 0000ff", c.text})) << c.text;
    }
}

// ---- polylines, triangles, quadrilaterals, circles ----

TEST_F(RenderFixture, ASelectedPolylineGetsAFigureBoxThenMarksOnAnOpenOutline) {
    // With a fill, an extra box stands at the last vertex, 50,40 plus and minus 3, before the
    // outline begins. Each vertex mark is drawn ahead of the line that reaches its vertex, so
    // marks and lines alternate in the log.
    Figure* f = add(Polyline, {{10, 10}, {50, 10}, {50, 40}});
    f->selected = 1;
    const Calls calls = record();
    EXPECT_TRUE(containsRun(calls, {"moveTo 10,10", "fillRegion ffffff", "rectangle 47,37,53,43", "lineTo 10,10",
                                    "pen 1 000000", "rectangle 7,7,13,13", "pen 1 000000", "lineTo 50,10"}));
    EXPECT_FALSE(containsRun(calls, {"lineTo 50,40", "pen 1 000000", "rectangle 47,37,53,43", "pen 1 000000",
                                     "lineTo 10,10"}));  // no closing segment

    drawing.clearFigures();
    f = add(Polyline, {{10, 10}, {50, 10}, {50, 40}}, texts::kUnnamed, kNoFill);
    f->selected = 1;
    const Calls open = record();
    // Without a fill the box at the last vertex goes too, and the first thing after the move is
    // the mark of the first vertex.
    EXPECT_EQ(count(open, "fillRegion"), 0);
    EXPECT_TRUE(containsRun(open, {"moveTo 10,10", "rectangle 7,7,13,13", "lineTo 10,10"}));
}

TEST_F(RenderFixture, TrianglesAndQuadrilateralsAreFilledThenOutlinedClosed) {
    add(Triangle, {{10, 10}, {50, 10}, {30, 40}}, texts::kUnnamed, 0x00FF00);
    Calls calls = record();
    EXPECT_TRUE(
        containsRun(calls, {"fillRegion 00ff00", "moveTo 10,10", "lineTo 50,10", "lineTo 30,40", "lineTo 10,10"}));
    // The calls give the order and the pixels give the result: 30,20 is inside the triangle and
    // takes the fill, while 30,10 is on its top edge and must be black, which holds only if the
    // outline follows the fill.
    const QImage picture = paint(60, 50);
    EXPECT_EQ(picture.pixel(30, 20), qRgb(0, 255, 0));
    EXPECT_EQ(picture.pixel(30, 10), 0xFF000000u);
}

// The ellipse is spanned by the first and third vertices, 0,0 and 10,6. The 21 lines are 11
// columns out and 10 back, so a fill that traced its shape on this surface would raise the count.
TEST_F(RenderFixture, ACircleIsFilledAndOutlinedByColumns) {
    add(Circle, {{0, 0}, {10, 0}, {10, 6}, {0, 6}}, texts::kUnnamed, 0x00FF00);
    const Calls calls = record();
    // The fill is made on a scratch surface; the outline is drawn here.
    EXPECT_TRUE(containsRun(calls, {"fillRegion 00ff00", "moveTo 10,3", "moveTo 0,3", "lineTo 0,3", "lineTo 1,2"}));
    EXPECT_EQ(count(calls, "lineTo"), 21);
}

// A name ending in .bmp is taken for a picture in a quadrilateral, but a circle writes it as its
// label.
TEST_F(RenderFixture, ACircleNamedLikeAPictureShowsTheNameAsText) {
    add(Circle, {{0, 0}, {100, 0}, {100, 40}, {0, 40}}, texts::kDemoPictureName, 0xFFFFFF, 0);
    EXPECT_EQ(count(record(), "text 0,12,100,40 示范图.bmp"), 1);
}

// Painting changes the figure: when the picture cannot be had, the stored line width is set to 0.
// The pen for this paint was already chosen from the old width, so the 3 shows once more and later
// paints start from 0. The name is not written as a label instead, and the four rectangles are the
// marks of the four vertices.
TEST_F(RenderFixture, AQuadrilateralWithAMissingPictureShowsFillOutlineAndMarksAndLosesItsWidth) {
    WorkingFolder dir;
    Figure* f = add(Quadrilateral, {{0, 0}, {100, 0}, {100, 40}, {0, 40}}, texts::kDemoPictureName);
    f->lineWidth = 3;
    f->selected = 1;
    const Calls calls = record();
    EXPECT_EQ(f->lineWidth, 0);
    EXPECT_EQ(calls.front(), "pen 3 000000");  // this paint keeps the width
    EXPECT_EQ(count(calls, "text "), 0);
    EXPECT_EQ(count(calls, "stretchCopy"), 0);
    EXPECT_EQ(count(calls, "fillRegion ffffff"), 1);
    EXPECT_EQ(count(calls, "rectangle"), 4);
}

// The copy is given as position and size, so 10,10,40,20 covers columns 10 to 49 and rows 10 to
// 29. Pixel 49,29 is the last one of the picture, and the 4x4 source must reach it by stretching.
TEST_F(RenderFixture, AQuadrilateralPictureIsStretchedOverItsRectangleUnderTheOutline) {
    QTemporaryDir dir;
    writeSolidBmp(dir.filePath("red.bmp"), 4, 4, Qt::red);
    add(Quadrilateral, {{10, 10}, {50, 10}, {50, 30}, {10, 30}}, dir.filePath("red.bmp").toStdString());
    const Calls calls = record();
    EXPECT_TRUE(containsRun(calls, {"fillRegion ffffff", "stretchCopy 10,10,40,20 from 4x4", "moveTo 10,10"}));
    const QImage picture = paint(60, 40);
    EXPECT_EQ(picture.pixel(30, 20), qRgb(255, 0, 0));
    EXPECT_EQ(picture.pixel(49, 29), qRgb(255, 0, 0));
    EXPECT_EQ(picture.pixel(10, 10), 0xFF000000u);  // the outline lies over it
    EXPECT_EQ(picture.pixel(50, 31), 0xFFFFFFFFu);
}

// ---- bitmap figures ----

TEST_F(RenderFixture, AnUnnamedBitmapFigureShowsItsOpenOutlineAndNoPicture) {
    // The first four vertices of a bitmap figure are its rectangle and those from the fifth on are
    // its outline, which is drawn without a closing line back to 5,5.
    add(Bitmap, {{0, 0}, {40, 0}, {40, 40}, {0, 40}, {5, 5}, {35, 5}, {20, 35}});
    const Calls calls = record();
    EXPECT_TRUE(containsRun(calls, {"moveTo 5,5", "lineTo 5,5", "lineTo 35,5", "lineTo 20,35"}));
    EXPECT_FALSE(containsRun(calls, {"lineTo 20,35", "lineTo 5,5"}));
    EXPECT_EQ(count(calls, "blockCopy"), 0);
}

// A name takes the place of the outline even when it is plain text and no picture. Selecting the
// figure adds three marks, one for each outline vertex and none for the rectangle's corners, then
// the closed frame and round handles of radius 3 at the first corner and 5 at the opposite one.
TEST_F(RenderFixture, ANamedBitmapFigureShowsNoOutline) {
    Figure* f = add(Bitmap, {{0, 0}, {40, 0}, {40, 40}, {0, 40}, {5, 5}, {35, 5}, {20, 35}}, "label");
    Calls calls = record();
    EXPECT_EQ(count(calls, "lineTo"), 0);
    EXPECT_EQ(count(calls, "text "), 1);
    f->selected = 1;
    calls = record();
    // Selected: marks on the outline vertices, the frame and two round handles.
    EXPECT_EQ(count(calls, "rectangle"), 3);
    EXPECT_TRUE(containsRun(calls, {"moveTo 0,0", "lineTo 40,0", "lineTo 40,40", "lineTo 0,40", "lineTo 0,0",
                                    "ellipse -3,-3,3,3", "ellipse 35,35,45,45"}));
}

// The outline is the triangle 10,10, 50,10, 10,50, whose long side is where x+y=60. Pixel 15,15 is
// on the near side and shows the picture; 45,45 is inside the rectangle but past that side, so the
// green below must survive. The working bitmap has the size of the rectangle, 40 by 40.
TEST_F(RenderFixture, ABitmapPictureReplacesWhatLiesBelowOnlyInsideTheOutline) {
    QTemporaryDir dir;
    writeSolidBmp(dir.filePath("red.bmp"), 8, 8, Qt::red);
    add(Quadrilateral, {{0, 0}, {60, 0}, {60, 60}, {0, 60}}, texts::kUnnamed, 0x00FF00);  // green below
    add(Bitmap, {{10, 10}, {50, 10}, {50, 50}, {10, 50}, {10, 10}, {50, 10}, {10, 50}},
        dir.filePath("red.bmp").toStdString());
    const QImage picture = paint(70, 70);
    EXPECT_EQ(picture.pixel(15, 15), qRgb(255, 0, 0));  // inside the triangle
    EXPECT_EQ(picture.pixel(45, 45), qRgb(0, 255, 0));  // in the rectangle, outside the outline
    EXPECT_EQ(picture.pixel(5, 5), qRgb(0, 255, 0));
    EXPECT_EQ(renderer.dib().size, (DibSize{40, 40}));
}

// The zoom of 10000 percent turns 40000 into 4 million pixels a side, too many for a working
// bitmap. It is held to the part of the rectangle that lies on the 50 by 40 surface.
TEST_F(RenderFixture, ABitmapPictureAtAHighZoomWorksOnlyOnWhatShows) {
    QTemporaryDir dir;
    writeSolidBmp(dir.filePath("red.bmp"), 8, 8, Qt::red);
    view.zoomPercent = 10000;  // the picture rectangle is 4 million pixels wide
    add(Bitmap, {{0, 0}, {40000, 0}, {40000, 40000}, {0, 40000}, {0, 0}, {40000, 0}, {40000, 40000}, {0, 40000}},
        dir.filePath("red.bmp").toStdString());
    const QImage picture = paint(50, 40);
    EXPECT_EQ(picture.pixel(25, 20), qRgb(255, 0, 0));
    EXPECT_EQ(renderer.dib().size, (DibSize{50, 40}));
}

// The first corner, 50,50, lies right of and below the third, 10,10, so width and height are
// negative. The outline still encloses 15,15, which makes the rectangle alone the reason that no
// picture shows.
TEST_F(RenderFixture, ABitmapFigureWithoutAPositiveRectangleShowsNoPicture) {
    QTemporaryDir dir;
    writeSolidBmp(dir.filePath("red.bmp"), 8, 8, Qt::red);
    add(Bitmap, {{50, 50}, {10, 50}, {10, 10}, {50, 10}, {10, 10}, {50, 10}, {10, 50}},
        dir.filePath("red.bmp").toStdString());
    const QImage picture = paint(60, 60);
    EXPECT_EQ(picture.pixel(15, 15), 0xFFFFFFFFu);
}

// ---- all figures ----

TEST_F(RenderFixture, LaterFiguresCoverEarlierOnes) {
    // The first fill has the same colour value that labels are written in, so the red count
    // catches fill and label alike. Rows and columns 0, 39 and 40 are left out because the outline
    // is black there.
    add(Quadrilateral, {{0, 0}, {40, 0}, {40, 40}, {0, 40}}, "AAAA", 0x0000FF, 15);
    add(Quadrilateral, {{0, 0}, {40, 0}, {40, 40}, {0, 40}}, texts::kUnnamed, 0x00FF00);
    const QImage picture = paint(50, 50);
    int red = 0, notGreen = 0;
    for (int y = 1; y < 39; ++y)
        for (int x = 1; x < 39; ++x) {
            red += picture.pixel(x, y) == qRgb(255, 0, 0);
            notGreen += picture.pixel(x, y) != qRgb(0, 255, 0);
        }
    EXPECT_EQ(red, 0);
    EXPECT_EQ(notGreen, 0);  // not even the label of the one below
}

// The three tools are given values that none of the figures use, so a tool left selected by a
// figure would differ from what is compared at the end.
TEST_F(RenderFixture, DrawAllLeavesPenBrushAndFontAsFound) {
    add(Quadrilateral, {{0, 0}, {40, 0}, {40, 40}, {0, 40}}, "AB", 0x00FF00, 15);
    add(Line, {{0, 0}, {40, 0}});
    CRecordingSurface s(50, 50);
    s.selectPen(CPen{4, 0x123456});
    s.selectBrush(CBrush{0x654321});
    s.selectFont(CFont{"楷体", 40, 400, true});
    renderer.drawAll(drawing, s);
    EXPECT_EQ(s.pen(), (CPen{4, 0x123456}));
    EXPECT_EQ(s.brush(), (CBrush{0x654321}));
    EXPECT_EQ(s.font(), (CFont{"楷体", 40, 400, true}));
    // Text colour is not among the things put back, so a caller that writes text after drawAll has
    // to set its own.
    EXPECT_EQ(s.textColor(), 0x0000FF);  // the last label's colour stays
}

// Every figure but the last must leave no trace, so the one move and four lines counted below all
// belong to the closed outline of the last quadrilateral.
TEST_F(RenderFixture, FiguresWithTooFewVerticesOrUnknownKindsDrawNothing) {
    add(Line, {{1, 1}});
    add(Triangle, {{1, 1}, {2, 2}});
    add(Quadrilateral, {{1, 1}, {2, 2}, {3, 3}});
    add(Circle, {});
    add(PointFigure, {{5, 5}});
    add(Bitmap, {{1, 1}});
    add(Polyline, {});
    add(9, {{1, 1}, {2, 2}, {3, 3}, {4, 4}});
    Figure* f = add(Quadrilateral, {{1, 1}, {2, 2}, {3, 3}, {4, 4}});
    // Trusting this count would read 36 vertices past the end of the four that exist.
    f->pointCount = 40;  // the chain, not the count, says how many there are
    const Calls calls = record();
    EXPECT_EQ(count(calls, "moveTo"), 1);
    EXPECT_EQ(count(calls, "lineTo"), 4);
}

// The radius -5 is raised to 0, so the path starts at the centre itself, 20+0, and not at 15 on
// its left.
TEST_F(RenderFixture, ANegativePointRadiusDrawsAPointOfRadiusZero) {
    add(PointFigure, {{20, 20}, {-5, 0}}, texts::kUnnamed, 0x00FF00);
    const Calls calls = record();
    EXPECT_TRUE(containsRun(calls, {"moveTo 20,20", "circle 20,20 0"}));
}

// ---- picture cache ----

TEST_F(RenderFixture, TheLastCacheSlotTakesThe255thNameAndAFullCacheNeverAliases) {
    QTemporaryDir dir;
    const QString red = dir.filePath("red.bmp"), blue = dir.filePath("blue.bmp");
    writeSolidBmp(red, 2, 2, Qt::red);
    writeSolidBmp(blue, 2, 2, Qt::blue);
    // Names without a file take up slots too: these fill 0 to 253 and leave 254 as the last of the
    // 255.
    for (int i = 0; i < 254; ++i) EXPECT_EQ(renderer.lookupPicture("missing" + std::to_string(i) + ".bmp"), nullptr);
    const QImage* first = renderer.lookupPicture(red.toStdString());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(renderer.bitmapNames[254], red.toStdString());
    // The pointer returned leads into the renderer's own array, so the caller does not own the
    // picture.
    EXPECT_EQ(first, &renderer.bitmapHandles[254]);
    // No slot is left: the next name still gets its own picture.
    const QImage* second = renderer.lookupPicture(blue.toStdString());
    // A picture that finds no free slot must not overwrite the last one or be handed its image, so
    // red is looked up again afterwards and must still be red.
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->pixel(0, 0), qRgb(0, 0, 255));
    EXPECT_EQ(renderer.lookupPicture(red.toStdString())->pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(renderer.lookupPicture("missing0.bmp"), nullptr);
}

// A failure is remembered like a success: the file appears after the first lookup, yet the same
// name keeps giving null. The second half shows the same for pixels, where red stays although the
// file now holds blue.
TEST_F(RenderFixture, APictureIsReadOnceAndAFailedNameIsNotTriedAgain) {
    QTemporaryDir dir;
    const QString path = dir.filePath("late.bmp");
    EXPECT_EQ(renderer.lookupPicture(path.toStdString()), nullptr);
    writeSolidBmp(path, 2, 2, Qt::red);
    EXPECT_EQ(renderer.lookupPicture(path.toStdString()), nullptr);

    const QString other = dir.filePath("once.bmp");
    writeSolidBmp(other, 2, 2, Qt::red);
    ASSERT_NE(renderer.lookupPicture(other.toStdString()), nullptr);
    writeSolidBmp(other, 2, 2, Qt::blue);  // a change on disk does not show
    EXPECT_EQ(renderer.lookupPicture(other.toStdString())->pixel(0, 0), qRgb(255, 0, 0));
}

// ---- pictures on disk ----

TEST(Pictures, WindowsSeparatorsAndLetterCaseFindTheFile) {
    // The names are relative, so they are resolved against the current folder, which the
    // WorkingFolder stands for. The path conversion only turns the separators and keeps the letter
    // case; it is the loading that finds Pics/A.bmp for pics/a.bmp.
    WorkingFolder dir;
    writeSolidBmp(dir.filePath("Pics/A.bmp"), 2, 2, Qt::red);
    EXPECT_EQ(picturePathFromName("pics\\a.bmp"), QStringLiteral("pics/a.bmp"));
    EXPECT_FALSE(loadBmpPicture(picturePathFromName("pics\\a.bmp")).isNull());
    EXPECT_FALSE(loadBmpPicture(picturePathFromName("Pics\\A.bmp")).isNull());
    EXPECT_TRUE(loadBmpPicture(picturePathFromName("pics\\b.bmp")).isNull());
}

// Two files differ only in letter case, so pics/TREE.bmp has two candidates, and the search with
// shared listings must settle on the same one as the search without. This needs a file system that
// tells the two names apart.
TEST(Pictures, OneListingOfAFolderFindsWhatEachNameFoundAlone) {
    QTemporaryDir dir;
    for (const char* file : {"Pics/Tree.bmp", "Pics/tree.BMP", "Pics/house.bmp", "Other/Tree.bmp"})
        writeSolidBmp(dir.filePath(file), 2, 2, Qt::red);
    CFolderListings listings;
    const char* names[] = {"pics/TREE.bmp",  "PICS/HOUSE.BMP", "Pics/house.bmp",         "pics/none.bmp",
                           "other/tree.bmp", "none/tree.bmp",  "pics/../OTHER/TREE.BMP", "pics/tree.bmp/x.bmp"};
    for (const char* name : names) {
        const QString path = dir.filePath(name);
        EXPECT_EQ(findPictureFile(path, &listings).toStdString(), findPictureFile(path).toStdString()) << name;
    }
    // The second round includes names that do not exist, so a folder or file not found must be
    // remembered as well, or the count would grow.
    const int read = listings.listingsRead();
    for (const char* name : names) findPictureFile(dir.filePath(name), &listings);
    EXPECT_EQ(listings.listingsRead(), read);
    EXPECT_EQ(findPictureFile(dir.filePath("PICS/HOUSE.BMP"), &listings), dir.filePath("Pics/house.bmp"));
}

TEST_F(RenderFixture, APictureFileAddedBetweenPaintsIsFoundByTheNextPaint) {
    QTemporaryDir dir;
    writeSolidBmp(dir.filePath("Pics/red.bmp"), 4, 4, Qt::red);
    auto addPicture = [&](const char* name) {
        add(Quadrilateral, {{10, 10}, {50, 10}, {50, 30}, {10, 30}}, dir.filePath(name).toStdString());
    };
    addPicture("pics/RED.bmp");
    addPicture("pics/blue.bmp");
    // All figures share one rectangle, so the last one decides the pixel. The second figure has no
    // file yet and its white fill covers the red picture.
    EXPECT_EQ(paint().pixel(30, 20), qRgb(255, 255, 255));

    writeSolidBmp(dir.filePath("Pics/Blue.bmp"), 4, 4, Qt::blue);
    // The new figure spells the name differently, so the failure remembered for pics/blue.bmp does
    // not apply to it. It finds Blue.bmp only if the folder is listed afresh and not taken from
    // the first paint.
    addPicture("pics/BLUE.BMP");
    EXPECT_EQ(paint().pixel(30, 20), qRgb(0, 0, 255));
}

// The name is held as GBK bytes while the file is created from a Unicode string, so loading
// succeeds only if the bytes are converted on the way to a path.
TEST(Pictures, AGbkNameBecomesAFileSystemPath) {
    WorkingFolder dir;
    writeSolidBmp(dir.filePath(QStringLiteral("示范图.bmp")), 2, 2, Qt::red);
    EXPECT_FALSE(loadBmpPicture(picturePathFromName(texts::kDemoPictureName)).isNull());
}

TEST(Pictures, BrokenOrHugePicturesGiveNoPicture) {
    QTemporaryDir dir;
    writeSolidBmp(dir.filePath("good.bmp"), 16, 16, Qt::red);
    QFile good(dir.filePath("good.bmp"));
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    const QByteArray bytes = good.readAll();

    // The file is closed when f goes out of scope at the return, so its content is on disk before
    // the path is handed to the loader.
    auto write = [&](const char* name, const QByteArray& content) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return dir.filePath(name);
    };
    // The 54 bytes are the 14-byte file header and the 40-byte information header of a BMP; width
    // and height are 32-bit values at offsets 18 and 22. With 40 thousand million pixels declared,
    // the loader has to refuse on the declared size before asking for memory.
    QByteArray huge = bytes.left(54);
    const qint32 side = 200000;  // 200000 x 200000 pixels declared, none present
    std::memcpy(huge.data() + 18, &side, 4);
    std::memcpy(huge.data() + 22, &side, 4);
    QImage png(4, 4, QImage::Format_RGB32);
    png.fill(Qt::red);
    // The content decides and not the ending: this is a valid PNG under a .bmp name, and it must
    // be refused as a BMP.
    png.save(dir.filePath("png.bmp"), "PNG");

    EXPECT_FALSE(loadBmpPicture(dir.filePath("good.bmp")).isNull());
    EXPECT_TRUE(loadBmpPicture(dir.filePath("missing.bmp")).isNull());
    EXPECT_TRUE(loadBmpPicture(write("huge.bmp", huge)).isNull());
    EXPECT_TRUE(loadBmpPicture(write("empty.bmp", QByteArray())).isNull());
    // Twenty bytes end inside the width field, so no complete size can be read.
    EXPECT_TRUE(loadBmpPicture(write("header.bmp", bytes.left(20))).isNull());
    EXPECT_TRUE(loadBmpPicture(dir.filePath("png.bmp")).isNull());
    // A file cut off within its pixels may show what was read, and must not crash.
    const QImage cut = loadBmpPicture(write("cut.bmp", bytes.left(bytes.size() / 2)));
    EXPECT_TRUE(cut.isNull() || cut.size() == QSize(16, 16));
}
