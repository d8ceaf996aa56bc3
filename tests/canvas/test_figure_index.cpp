// The figure index against a walk over the whole list: random drawings, views
// and edits give the same figures in the same order, and a window painted with
// only the figures near it equals the same area of a much larger painting.
#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "CanvasBuilder.h"
#include "MouseFixture.h"
#include "canvas/HitTest.h"
#include "canvas/PaintPlan.h"
#include "canvas/SteadyChange.h"
#include "model/Texts.h"
#include "render/Surface.h"

namespace {

constexpr int kWidth = 240, kHeight = 160;

class FigureIndexProperty : public MouseFixture, public ::testing::WithParamInterface<unsigned> {
protected:
    std::mt19937 rng;
    // A picture quadrilateral's first paint narrows its pen, so two paints of
    // one state differ; the repaint comparison leaves them out.
    bool pictureNames = true;
    int width = kWidth, height = kHeight;  // the window's
    // Above 0: a figure's vertices lie within this many pixels of its first,
    // and its name is short.
    int figureSpan = 0;

    int uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); }
    bool coin() { return uniform(0, 1) == 1; }

    // A place near the window at the current view, often just beyond its edges.
    Point nearWindow() {
        const Point s{uniform(-width / 2, width * 3 / 2), uniform(-height / 2, height * 3 / 2)};
        return canvas.view().screenToWorld(s);
    }

    std::string randomName() {
        switch (uniform(0, 5)) {
        case 0: return "ab";
        case 1: return std::string(figureSpan ? 3 : uniform(20, 90), 'W');
        case 2: return pictureNames ? "missing.bmp" : "cd";
        case 3: return longName();
        default: return texts::kUnnamed;
        }
    }

    // Far wider than the window: laid out only where it shows.
    std::string longName() {
        std::string name(std::size_t(uniform(600, 5000)), ' ');
        for (char& c : name) c = char(uniform('!', '~'));
        return name;
    }

    // A place near a at the current view, or anywhere near the window.
    Point nextVertex(Point a) {
        if (figureSpan == 0) return nearWindow();
        const Point s = canvas.view().worldToScreen(a);
        return canvas.view().screenToWorld(
            {s.x + uniform(-figureSpan, figureSpan), s.y + uniform(-figureSpan, figureSpan)});
    }

    std::vector<Point> randomVertices(int type) {
        const Point a = nearWindow();
        switch (type) {
        case PointFigure: return {a, {uniform(0, 60), 0}};
        case Circle:
        case Quadrilateral: {
            const Point c = nextVertex(a);
            return {a, {c.x, a.y}, c, {a.x, c.y}};
        }
        default: {
            const int counts[] = {0, uniform(1, 6), 2, 3, 4, 4, 2, 7, 3};
            std::vector<Point> v{a};
            for (int i = 1; i < counts[type]; ++i) v.push_back(nextVertex(a));
            return v;
        }
        }
    }

    void addRandomFigure() {
        const int type = uniform(0, 15) == 0 ? 8 : uniform(Polyline, Bitmap);  // 8: a kind not known
        Figure* f = CCanvasBuilder(canvas).drawing().makeFigure();
        f->type = type;
        f->name = randomName();
        f->lineWidth = uniform(0, 9);
        f->textSize = uniform(0, 40);
        f->fillColor = coin() ? kNoFill : 0x00FF00 + uniform(0, 255);
        f->lineColor = uniform(0, 0xFFFFFF);
        f->textColor = uniform(0, 0xFFFFFF);
        f->selected = uniform(0, 3) == 0;
        for (Point v : randomVertices(type)) CCanvasBuilder(canvas).appendVertex(f, v.x, v.y);
        CCanvasBuilder(canvas).drawing().appendFigure(f);
    }

    // Figures taken out of the list, each with the figure below it; put back
    // last first, so that the one below is linked again.
    std::vector<std::pair<Figure*, Figure*>> takenOut;

    void takeOut(Figure* f) {
        takenOut.emplace_back(f, f->prev);
        CCanvasBuilder(canvas).drawing().unlinkFigure(f);
    }

    // The figure taken out last, linked again where it was; null when none is out.
    Figure* putBackLast() {
        if (takenOut.empty()) return nullptr;
        const auto [f, below] = takenOut.back();
        takenOut.pop_back();
        CCanvasBuilder(canvas).drawing().linkFigureAfter(below, f);
        return f;
    }

    void TearDown() override {
        for (const auto& [f, below] : takenOut) CCanvasBuilder(canvas).drawing().freeFigure(f);
    }

    Figure* anyOf(const std::vector<Figure*>& some) { return some[std::size_t(uniform(0, int(some.size()) - 1))]; }

    // Moves f's positions by (dx, dy) world units, as a drag step does.
    void moveBy(Figure* f, int dx, int dy) {
        shiftBy(f, dx, dy);
        CCanvasBuilder(canvas).drawing().figureChanged(f);
    }
    // The same, leaving the drawing to be told.
    static void shiftBy(Figure* f, int dx, int dy) {
        FigurePoint* v = f->points;
        for (int i = 0; i < f->positionCount(); ++i, v = v->next) {
            v->x += dx;
            v->y += dy;
        }
    }

    // A filled rectangle or ellipse somewhere over the window: small, or up to
    // 90 × 70 pixels.
    Figure* addFill(bool small) {
        const int x = uniform(-20, width), y = uniform(-20, height);
        const int w = small ? uniform(10, 20) : uniform(10, 90), h = small ? uniform(10, 20) : uniform(10, 70);
        Figure* f = add(coin() ? Quadrilateral : Circle, {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}},
                        0x00FF00 + uniform(0, 255), uniform(0, 9) == 0);
        f->lineWidth = small ? 1 : uniform(0, 3);
        f->name = coin() ? "ab" : texts::kUnnamed;
        return f;
    }

    // Small figures, none showing a picture, at zoom 100.
    void smallFigures() {
        pictureNames = false;
        figureSpan = 12;
        enableDrawing();
        CCanvasBuilder(canvas).view().zoomPercent = 100;
    }

    // The same in a window three times the usual size.
    void smallFiguresInALargeWindow() {
        width = 3 * kWidth;
        height = 3 * kHeight;
        smallFigures();
    }

    void randomView() {
        const int zooms[] = {1, 7, 25, 100, 400};
        CCanvasBuilder(canvas).view().zoomPercent = zooms[uniform(0, 4)];
        CCanvasBuilder(canvas).view().worldOrigin = {uniform(-2000, 6000), uniform(-2000, 6000)};
    }

    Point randomPixel() { return {uniform(0, width - 1), uniform(0, height - 1)}; }

    void randomEdit() {
        switch (uniform(0, 14)) {
        case 0: randomView(); break;
        case 1: canvas.onKeyDown(vkLeft + uniform(0, 3)); break;
        case 2:
            canvas.copyCurrentFigure();
            canvas.pasteCopiedFigure();
            break;
        case 3: canvas.deleteCurrentFigure(); break;
        case 4: canvas.bringToTop(); break;
        case 5: canvas.sendToBottom(); break;
        case 6: coin() ? canvas.alignFirstPointsTop() : canvas.alignFirstPointsLeft(); break;
        case 7: canvas.makeQuadrilateralsSameSize(); break;
        case 8: addRandomFigure(); break;
        case 9: {
            canvas.chooseTool(coin() ? ToolKind::quadrilateral : ToolKind::line);
            dragFromTo(randomPixel(), randomPixel());
            canvas.chooseTool(ToolKind::select);
            break;
        }
        case 10: canvas.undo(); break;
        case 11: canvas.redo(); break;
        case 12: {  // a gesture left in the middle, its preview showing
            const ToolKind tools[] = {ToolKind::select,  ToolKind::line,          ToolKind::circle,  ToolKind::point,
                                      ToolKind::measure, ToolKind::quadrilateral, ToolKind::polyline};
            canvas.chooseTool(tools[uniform(0, 6)]);
            press(randomPixel());
            move(randomPixel());
            break;
        }
        default:  // moves, reshapes, bands
            canvas.chooseTool(ToolKind::select);
            dragFromTo(randomPixel(), randomPixel());
            break;
        }
    }

    std::vector<Figure*> byWalk(const PixelRect& r) const {
        std::vector<Figure*> met;
        for (Figure* f : figures())
            if (reachMeets(reachOf(*f), r, canvas.view())) met.push_back(f);
        return met;
    }

    PixelRect randomRect() {
        const int left = uniform(-50, kWidth), top = uniform(-50, kHeight);
        return {left, top, left + uniform(1, kWidth), top + uniform(1, kHeight)};
    }

    // A rubber band from `from` to `to` leaves exactly the figures selected
    // whose positions all lie in it, as a walk of the list finds them, the
    // topmost of them current.
    void expectABandTakesWhatAWalkTakes(Point from, Point to, const std::string& when) {
        std::vector<Figure*> inside;
        for (Figure* f : figures()) {
            bool all = true;
            const FigurePoint* v = f->points;
            for (int i = 0; i < f->positionCount() && v; ++i, v = v->next) {
                const Point s = canvas.view().worldToScreen({v->x, v->y});
                all = all && std::min(from.x, to.x) <= s.x && s.x < std::max(from.x, to.x) &&
                      std::min(from.y, to.y) <= s.y && s.y < std::max(from.y, to.y);
            }
            if (all) inside.push_back(f);
        }
        CCanvasBuilder(canvas).currentFigure() = nullptr;
        CCanvasBuilder(canvas).pressPoint() = from;
        canvas.selectInRubberBand(to);
        std::vector<Figure*> selected;
        for (Figure* f : figures())
            if (f->selected) selected.push_back(f);
        ASSERT_EQ(selected, inside) << when;
        ASSERT_EQ(canvas.currentFigure(), inside.empty() ? nullptr : inside.back()) << when;
        ASSERT_EQ(canvas.document().drawing().checkInvariants(), "") << when;
    }

    // Bands over every position on the window, over all but those farthest
    // to the right or at the bottom, and one at random, from either corner.
    std::vector<std::pair<Point, Point>> bandsOverMuch() {
        Point low{INT_MAX, INT_MAX}, high{INT_MIN, INT_MIN};
        for (const Figure* f : figures()) {
            const FigurePoint* v = f->points;
            for (int i = 0; i < f->positionCount() && v; ++i, v = v->next) {
                const Point s = canvas.view().worldToScreen({v->x, v->y});
                low = {std::min(low.x, s.x), std::min(low.y, s.y)};
                high = {std::max(high.x, s.x), std::max(high.y, s.y)};
            }
        }
        if (low.x > high.x) return {{randomPixel(), randomPixel()}};
        return {{low, {high.x + 1, high.y + 1}},
                {{high.x + 1, low.y}, {low.x, high.y + 1}},
                {low, {high.x, high.y + 1}},
                {low, {high.x + 1, high.y}},
                {{low.x + 1, low.y}, {high.x + 1, high.y + 1}},
                {randomPixel(), randomPixel()}};
    }

    void checkARepaintOfWhatChanged(double ratio);
    void checkAPanEqualsAWholeRepaint(double ratio);
    void checkRepaintsOfManyScatteredAreas(double ratio);

    // A high-density screen's ratio, whole or fractional by the seed.
    double denserRatio() const { return GetParam() % 2 ? 2.0 : 1.5; }
    // The window's picture for a window of width × height points.
    static QImage windowPicture(int width, int height, double ratio) {
        QImage picture(QSize(width, height) * ratio, QImage::Format_RGB32);
        picture.setDevicePixelRatio(ratio);
        return picture;
    }
    // Whether a repaint of parts shows what a whole repaint shows. On a denser
    // picture anti-aliased edges may come out a few shades apart (up to 7
    // seen, at labels; where from is not known yet); whatever a missed damage
    // leaves (a figure where it was, a preview not taken away) is a colour
    // of its own.
    static bool sameWindow(const QImage& shown, const QImage& whole, double ratio) {
        if (ratio == 1.0 || shown.size() != whole.size()) return shown == whole;
        constexpr int kBlendShades = 8;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                const QRgb a = shown.pixel(x, y), b = whole.pixel(x, y);
                if (std::abs(qRed(a) - qRed(b)) > kBlendShades || std::abs(qGreen(a) - qGreen(b)) > kBlendShades ||
                    std::abs(qBlue(a) - qBlue(b)) > kBlendShades)
                    return false;
            }
        return true;
    }

    // The window's figures on a grey ground, drawn as the window draws them
    // (those met in area, found by the lookup) or with every figure of the list.
    QImage painted(bool everyFigure, FigureLookup lookup = FigureLookup::index, const QRect& area = QRect()) {
        QImage picture(kWidth, kHeight, QImage::Format_RGB32);
        picture.fill(Qt::gray);
        CSurface surface(picture, QPoint(0, 0), &CCanvasBuilder(canvas).renderer().caches());
        if (everyFigure) CCanvasBuilder(canvas).renderer().drawEvery(canvas.document().drawing(), surface);
        else CCanvasBuilder(canvas).renderer().drawAll(canvas.document().drawing(), surface, area, {}, true, lookup);
        return picture;
    }
};

TEST_P(FigureIndexProperty, QueriesAndPaintingsAgreeWithTheWholeList) {
    rng.seed(GetParam());
    enableDrawing();
    randomView();
    for (int i = 0; i < 80; ++i) addRandomFigure();
    for (int step = 0; step < 80; ++step) {
        randomEdit();
        ASSERT_EQ(canvas.document().drawing().checkInvariants(), "");
        for (int q = 0; q < 4; ++q) {
            // The second holds every figure: the index may answer with the whole list.
            const PixelRect r = q == 0   ? PixelRect{0, 0, kWidth, kHeight}
                                : q == 1 ? PixelRect{-(1 << 24), -(1 << 24), 1 << 24, 1 << 24}
                                         : randomRect();
            ASSERT_EQ(canvas.document().drawing().figuresMeeting(r), byWalk(r)) << "step " << step;
        }
        if (step % 6 != 0) continue;
        painted(true);  // settles what a first paint settles
        ASSERT_EQ(painted(false), painted(true)) << "step " << step;
        ASSERT_EQ(painted(false, FigureLookup::list), painted(true)) << "step " << step;
        const PixelRect r = randomRect();
        const QRect area(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1));
        ASSERT_EQ(painted(false, FigureLookup::list, area), painted(false, FigureLookup::index, area))
            << "step " << step;
    }
}

// The window keeps its picture between paints and only what changed is painted
// again: it must show exactly what a paint of the whole window shows, on a
// picture of the window's points or of a high-density screen's pixels.
void FigureIndexProperty::checkARepaintOfWhatChanged(double ratio) {
    rng.seed(GetParam());
    pictureNames = false;
    enableDrawing();
    randomView();
    for (int i = 0; i < 60; ++i) addRandomFigure();
    QImage window = windowPicture(kWidth, kHeight, ratio), whole = windowPicture(kWidth, kHeight, ratio);
    canvas.onPaint(window, window.rect());
    for (int step = 0; step < 80; ++step) {
        if (uniform(0, 9) == 0) canvas.onLeftButtonUp(randomPixel());
        randomEdit();
        canvas.onPaint(window, window.rect());
        canvas.paintAfresh(whole);
        ASSERT_TRUE(sameWindow(window, whole, ratio)) << "step " << step << qPrintable(paintDifference(window, whole));
    }
}

TEST_P(FigureIndexProperty, ARepaintOfWhatChangedEqualsAWholeRepaint) { checkARepaintOfWhatChanged(1.0); }

TEST_P(FigureIndexProperty, ARepaintOfWhatChangedEqualsAWholeRepaintAtADevicePixelRatio) {
    checkARepaintOfWhatChanged(denserRatio());
}

// A pan by whole pixels moves the kept window and paints only what the move
// cannot carry. After every step of a series of wheel notches, pan drags and
// moves of the origin, at zooms where they come to whole pixels and where
// they do not, with zooms, edits, selections and gestures between, over the
// sheet's corner, its title, grid or picture and the texture around it, and
// with figures that reach beyond the 32-bit range of the window, the window
// equals a whole repaint.
void FigureIndexProperty::checkAPanEqualsAWholeRepaint(double ratio) {
    rng.seed(GetParam());
    pictureNames = false;
    // Large figures reach across the window from beyond its edges, where a
    // pan rounds their vertices differently; small ones mostly move with it.
    figureSpan = coin() ? 0 : 30;
    enableDrawing();
    CCanvasBuilder(canvas).title("title");
    CCanvasBuilder(canvas).showGrid() = coin();
    CCanvasBuilder(canvas).backgroundPicture() = QImage(7, 5, QImage::Format_RGB32);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) CCanvasBuilder(canvas).backgroundPicture().setPixel(x, y, qRgb(30 * x, 40 * y, 90));
    randomView();
    for (int i = 0; i < 60; ++i) addRandomFigure();
    for (int i = 0; i < 4; ++i) {  // from near the window to far beyond what a window pixel can hold
        const Point a = nearWindow();
        add(Line, {a, i % 2 ? Point{2000000000, a.y + uniform(-3000, 3000)} : Point{a.x, -2000000000}});
    }
    // Lines, fills and circles reaching far beyond the window's right and
    // bottom edges, cut where the picture's guard band ends, and wide pens
    // that the painter strokes.
    auto far = [&] {
        const int d = 20000;
        return canvas.view().screenToWorld({uniform(width / 2, d), uniform(height / 2, d)});
    };
    for (int i = 0; i < 6; ++i) {
        const Point a = far(), c = i % 3 == 0 ? nearWindow() : far();
        const int kinds[] = {Line, Quadrilateral, Circle};
        Figure* f = add(kinds[i % 3], {a, {c.x, a.y}, c, {a.x, c.y}}, coin() ? kNoFill : 0x00FF00 + uniform(0, 255));
        f->lineWidth = std::vector{1, 9, 30}[std::size_t(uniform(0, 2))];
    }
    QImage window = windowPicture(kWidth, kHeight, ratio), whole = windowPicture(kWidth, kHeight, ratio);
    canvas.onPaint(window, window.rect());
    for (int step = 0; step < 120; ++step) {
        const int offsets[] = {1, 5, 12, 40, 150, 300};
        auto offset = [&] { return offsets[uniform(0, 5)] * (coin() ? 1 : -1); };
        switch (uniform(0, 11)) {
        case 0: randomEdit(); break;
        case 1: CCanvasBuilder(canvas).showBackgroundPicture() = !canvas.showBackgroundPicture(); break;
        case 2:
        case 3:
        case 4: canvas.onMouseWheel(120 * uniform(-2, 2), randomPixel()); break;
        case 5:
        case 6: {
            const ToolKind was = canvas.tool();
            canvas.chooseTool(ToolKind::pan);
            const Point from = randomPixel();
            dragFromTo(from, {from.x + offset(), from.y + (coin() ? 0 : offset())});
            canvas.chooseTool(was);
            break;
        }
        default:
            CCanvasBuilder(canvas).view().worldOrigin.x +=
                coin() ? offset() * 100 / canvas.view().zoomPercent : uniform(-500, 500);
            if (coin()) CCanvasBuilder(canvas).view().worldOrigin.y += offset() * 100 / canvas.view().zoomPercent;
            break;
        }
        canvas.onPaint(window, window.rect());
        canvas.paintAfresh(whole);
        ASSERT_TRUE(sameWindow(window, whole, ratio)) << "step " << step << qPrintable(paintDifference(window, whole));
    }
}

TEST_P(FigureIndexProperty, APanEqualsAWholeRepaint) { checkAPanEqualsAWholeRepaint(1.0); }

TEST_P(FigureIndexProperty, APanEqualsAWholeRepaintAtADevicePixelRatio) { checkAPanEqualsAWholeRepaint(denserRatio()); }

// Small figures scattered over the window, many of them selected and dragged
// together step by step, or a gesture's preview moving about, over a sheet
// with its grid and title: the damage is many small areas apart, each
// painted on its own.
void FigureIndexProperty::checkRepaintsOfManyScatteredAreas(double ratio) {
    rng.seed(GetParam());
    smallFiguresInALargeWindow();
    CCanvasBuilder(canvas).view().worldOrigin = {uniform(-60, 0),
                                                 uniform(-60, 0)};  // the title and the sheet's corner show
    CCanvasBuilder(canvas).title("title");
    CCanvasBuilder(canvas).showGrid() = 1;
    for (int i = 0; i < 150; ++i) addRandomFigure();
    // On top, selected: a press on its middle hits its body and drags the selection.
    Figure* handle = add(Quadrilateral, {{300, 200}, {340, 200}, {340, 240}, {300, 240}}, 0xFF, 1);
    QImage window = windowPicture(width, height, ratio), whole = windowPicture(width, height, ratio);
    canvas.onPaint(window, window.rect());
    const ToolKind tools[] = {ToolKind::line, ToolKind::circle, ToolKind::measure, ToolKind::quadrilateral};
    for (int gesture = 0; gesture < 12; ++gesture) {
        for (Figure* f : figures()) CCanvasBuilder(canvas).drawing().setSelected(f, f == handle || uniform(0, 15) == 0);
        canvas.chooseTool(gesture % 2 ? ToolKind::select : tools[uniform(0, 3)]);
        const Point middle = canvas.view().worldToScreen(
            {(handle->points->x + handle->vertex(2)->x) / 2, (handle->points->y + handle->vertex(2)->y) / 2});
        Point at = canvas.tool() == ToolKind::select ? middle : randomPixel();
        press(at);
        for (int step = 0; step < 6; ++step) {
            at = {at.x + uniform(-9, 9), at.y + uniform(-9, 9)};
            move(at);
            canvas.onPaint(window, window.rect());
            canvas.paintAfresh(whole);
            ASSERT_TRUE(sameWindow(window, whole, ratio))
                << "gesture " << gesture << ", step " << step << qPrintable(paintDifference(window, whole));
        }
        release(at);
    }
}

TEST_P(FigureIndexProperty, RepaintsOfManyScatteredAreasEqualAWholeRepaint) { checkRepaintsOfManyScatteredAreas(1.0); }

TEST_P(FigureIndexProperty, RepaintsOfManyScatteredAreasEqualAWholeRepaintAtADevicePixelRatio) {
    checkRepaintsOfManyScatteredAreas(denserRatio());
}

// A group of figures moved step after step, as a drag moves it, some of them
// stopping on the way, while figures are restacked, renamed, taken out and put
// back where they were (as an undo does) and the drag ends now and then:
// every query still finds what a walk finds, and the kept window picture
// still equals a whole repaint.
TEST_P(FigureIndexProperty, FiguresMovedStepAfterStepAreFoundWhereTheyAre) {
    rng.seed(GetParam());
    pictureNames = false;
    enableDrawing();
    randomView();
    for (int i = 0; i < 80; ++i) addRandomFigure();
    CDrawMap& drawing = CCanvasBuilder(canvas).drawing();
    std::vector<Figure*> group;
    QImage window(kWidth, kHeight, QImage::Format_RGB32), whole(kWidth, kHeight, QImage::Format_RGB32);
    canvas.onPaint(window, window.rect());
    for (int step = 0; step < 150; ++step) {
        switch (uniform(0, 15)) {
        case 0:
            group.clear();
            for (Figure* f : figures())
                if (uniform(0, 3) == 0) group.push_back(f);
            break;
        case 1: drawing.dragEnded(); break;
        case 2: coin() ? drawing.moveToTop(anyOf(figures())) : drawing.moveToBottom(anyOf(figures())); break;
        case 3:
            if (drawing.figureCount() > 10) {
                Figure* f = anyOf(figures());
                takeOut(f);
                std::erase(group, f);
            }
            break;
        case 4:
            if (Figure* f = putBackLast(); f && coin()) group.push_back(f);
            break;
        case 5: {
            Figure* f = anyOf(figures());
            f->name = coin() ? longName() : "ab";  // far beyond the tree's margin, or back within it
            drawing.figureChanged(f);
            break;
        }
        case 6: drawing.setSelected(anyOf(figures()), coin()); break;
        case 7: randomView(); break;
        default: {  // a step of the drag; now and then a figure stays where it is
            const Point d = canvas.view().screenToWorld({uniform(-20, 20), uniform(-20, 20)});
            const Point o = canvas.view().screenToWorld({0, 0});
            for (Figure* f : group)
                if (uniform(0, 7) != 0) moveBy(f, d.x - o.x, d.y - o.y);
        }
        }
        ASSERT_EQ(drawing.checkInvariants(), "");
        for (const PixelRect& r : {PixelRect{0, 0, kWidth, kHeight}, randomRect(), randomRect()})
            ASSERT_EQ(drawing.figuresMeeting(r), byWalk(r)) << "step " << step;
        canvas.onPaint(window, window.rect());
        canvas.paintAfresh(whole);
        ASSERT_EQ(window, whole) << "step " << step;
    }
}

// Stacks of filled figures many deep: a paint leaves out those wholly under
// the fills above them, and a change beneath unchanged fills is not painted
// again. Neither may change a pixel. The figures at the bottom move step
// after step while figures are restacked, recoloured, selected, taken out and
// put back.
TEST_P(FigureIndexProperty, FiguresUnderFillsAreLeftOutOnlyWhereNothingOfThemShows) {
    rng.seed(GetParam());
    smallFiguresInALargeWindow();
    CCanvasBuilder(canvas).view().worldOrigin = {uniform(-40, 0), uniform(-40, 0)};
    for (int i = 0; i < 300; ++i) addRandomFigure();
    std::vector<Figure*> group = figures(), amongFills;
    for (Figure* f : group)
        if (f->name.size() > 100) f->name = "ab";  // a label across the window shows through anything
    for (int i = 0; i < 2400; ++i) {               // mostly filled rectangles and ellipses over the window, many deep
        if (uniform(0, 3) == 0) {
            addRandomFigure();
            continue;
        }
        // A few small ones move with the group among the fills, over and under other moving ones.
        const bool moves = uniform(0, 59) == 0;
        Figure* f = addFill(moves);
        if (moves) amongFills.push_back(f);
    }
    group.insert(group.end(), amongFills.begin(), amongFills.end());
    CDrawMap& drawing = CCanvasBuilder(canvas).drawing();
    QImage window(width, height, QImage::Format_RGB32), whole(width, height, QImage::Format_RGB32);
    canvas.onPaint(window, window.rect());
    for (int step = 0; step < 24; ++step) {
        const int dx = uniform(-12, 12), dy = uniform(-12, 12);
        for (Figure* f : group) moveBy(f, dx, dy);
        switch (uniform(0, 7)) {  // with the move, as far as the window is concerned
        case 0: {
            Figure* f = anyOf(coin() ? amongFills : figures());
            coin() ? drawing.moveToTop(f) : drawing.moveToBottom(f);
            break;
        }
        case 1:
            if (Figure* f = anyOf(figures()); std::find(group.begin(), group.end(), f) == group.end()) takeOut(f);
            break;
        case 2: putBackLast(); break;
        case 3: {
            Figure* f = anyOf(coin() ? group : figures());
            f->fillColor = coin() ? kNoFill : 0x00FF00 + uniform(0, 255);
            drawing.figureChanged(f);
            break;
        }
        case 4: drawing.setSelected(anyOf(group), coin()); break;
        case 5: {  // taken out and put back elsewhere before the window is painted
            Figure* f = anyOf(amongFills);
            drawing.unlinkFigure(f);
            drawing.linkFigureAfter(coin() ? nullptr : drawing.lastFigure, f);
            break;
        }
        default: break;
        }
        canvas.onPaint(window, window.rect());
        canvas.paintAfresh(whole);
        ASSERT_EQ(window, whole) << "step " << step;
        if (step % 8 == 0) {
            ASSERT_EQ(painted(false), painted(true)) << "step " << step;
        }
    }
}

// A stretch of the stack dragged round after round, at its bottom, its top or
// in between, while the figures below and above it stay as they were: the
// window is painted again from what it kept of them. Now and then a figure
// outside the stretch changes, is taken out or put back, a figure of the
// stretch is restacked, a figure is added or the view moves; what was kept of
// the figures around the stretch must not outlive them.
TEST_P(FigureIndexProperty, AStretchOfTheStackDraggedRoundAfterRoundRepaintsAsAWholeRepaint) {
    rng.seed(GetParam());
    smallFiguresInALargeWindow();
    CCanvasBuilder(canvas).view().worldOrigin = {uniform(-40, 0), uniform(-40, 0)};
    for (int i = 0; i < 2400; ++i) {  // most of the window under many fills
        if (uniform(0, 3) == 0) addRandomFigure();
        else addFill(false);
    }
    const std::vector<Figure*> all = figures();
    const int size = uniform(5, 200), last = int(all.size()) - size;
    const int from = GetParam() % 3 == 0 ? 0 : GetParam() % 3 == 1 ? last : uniform(1, last - 1);
    const std::vector<Figure*> stretch(all.begin() + from, all.begin() + from + size);
    std::vector<Figure*> outside(all.begin(), all.begin() + from);
    outside.insert(outside.end(), all.begin() + from + size, all.end());
    CDrawMap& drawing = CCanvasBuilder(canvas).drawing();
    QImage window(width, height, QImage::Format_RGB32), whole(width, height, QImage::Format_RGB32);
    canvas.onPaint(window, window.rect());
    for (int step = 0; step < 30; ++step) {
        const int dx = uniform(-12, 12), dy = uniform(-12, 12);
        for (Figure* f : stretch)
            if (uniform(0, 7) != 0) moveBy(f, dx, dy);
        switch (uniform(0, 15)) {  // in the same round as the step, or none
        case 0: {
            Figure* f = anyOf(outside);
            f->fillColor = coin() ? kNoFill : 0x00FF00 + uniform(0, 255);
            drawing.figureChanged(f);
            break;
        }
        case 1: drawing.setSelected(anyOf(outside), coin()); break;
        case 2: moveBy(anyOf(outside), 3, -2); break;
        case 3: coin() ? drawing.moveToTop(anyOf(stretch)) : drawing.moveToBottom(anyOf(stretch)); break;
        case 4: {
            Figure* f = anyOf(outside);
            takeOut(f);
            std::erase(outside, f);
            break;
        }
        case 5:
            if (Figure* f = putBackLast()) outside.push_back(f);
            break;
        case 6:
            addRandomFigure();
            outside.push_back(drawing.lastFigure);
            break;
        case 7: CCanvasBuilder(canvas).view().worldOrigin.x += uniform(-30, 30); break;
        default: break;
        }
        canvas.onPaint(window, window.rect());
        canvas.paintAfresh(whole);
        ASSERT_EQ(window, whole) << "step " << step;
    }
}

// What a press of the select tool picks, found by a walk over the whole
// list: a handle of a selected figure, the earliest figure first; otherwise
// the topmost body.
struct Pick {
    FigurePoint* handle = nullptr;
    Figure* figure = nullptr;
    friend bool operator==(const Pick&, const Pick&) = default;
};

Pick pickByWalk(const std::vector<Figure*>& list, const ViewTransform& view, Point p) {
    for (Figure* f : list)
        if (FigurePoint* handle = hittest::handleAt(*f, view, p)) return {handle, f};
    for (auto f = list.rbegin(); f != list.rend(); ++f)
        if (hittest::hitRegionContains(**f, view, p)) return {nullptr, *f};
    return {};
}

// Presses all over the window and near vertices, where handles and outline
// bands decide, and rubber bands, between random edits: the index finds what
// the walk finds, and a miss or a band leaves exactly the figures selected
// that a walk would.
TEST_P(FigureIndexProperty, PicksAndBandsFindWhatAWalkOfTheListFinds) {
    rng.seed(GetParam());
    pictureNames = false;
    enableDrawing();
    randomView();
    for (int i = 0; i < 80; ++i) addRandomFigure();
    auto selection = [&] {
        std::vector<Figure*> selected;
        for (Figure* f : figures())
            if (f->selected) selected.push_back(f);
        return selected;
    };
    for (int step = 0; step < 60; ++step) {
        randomEdit();
        canvas.onLeftButtonUp(randomPixel());
        for (int press = 0; press < 20; ++press) {
            Point p = randomPixel();
            if (coin() && !figures().empty())
                if (const FigurePoint* v = anyOf(figures())->points) {
                    const Point s = canvas.view().worldToScreen({v->x, v->y});
                    p = {s.x + uniform(-4, 4), s.y + uniform(-4, 4)};
                }
            const Pick expected = pickByWalk(figures(), canvas.view(), p);
            // A handle leaves the selection as it is, a body joins it, a miss clears it.
            std::vector<Figure*> selectedAfter;
            for (Figure* f : figures())
                if (expected.figure && (f->selected || (!expected.handle && f == expected.figure)))
                    selectedAfter.push_back(f);
            canvas.pickAt(p);
            ASSERT_EQ((Pick{canvas.grabbedVertex(), canvas.currentFigure()}), expected) << "step " << step;
            ASSERT_EQ(selection(), selectedAfter) << "step " << step;
        }
        const std::vector<std::pair<Point, Point>> bands =
            step % 4 == 0 ? bandsOverMuch() : std::vector{std::pair{randomPixel(), randomPixel()}};
        for (const auto& [from, to] : bands)
            ASSERT_NO_FATAL_FAILURE(expectABandTakesWhatAWalkTakes(from, to, "step " + std::to_string(step)));
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, FigureIndexProperty, ::testing::Range(1u, 13u));

// So large a group that the tree is packed afresh around it rather than let
// go of it figure by figure: moved as a whole, then mostly stopping, then
// put back whole when the drag ends, and again after a step of a few. The
// window repaints only where the group was and is.
TEST_F(FigureIndexProperty, AVeryLargeGroupMovedStepAfterStepIsFoundWhereItIs) {
    rng.seed(5);
    smallFigures();
    for (int i = 0; i < 6000; ++i) addRandomFigure();
    const std::vector<Figure*> all = figures();
    const std::vector<Figure*> group(all.begin() + 1000, all.end());
    const std::size_t everyGroup[] = {1, 1, 1, 16, 16, 1, 1, 1, 16};
    QImage window(kWidth, kHeight, QImage::Format_RGB32), whole(kWidth, kHeight, QImage::Format_RGB32);
    canvas.onPaint(window, window.rect());
    for (int step = 0; step < 9; ++step) {
        for (std::size_t i = 0; i < group.size(); i += everyGroup[step]) moveBy(group[i], 7, -3);
        if (step == 6) CCanvasBuilder(canvas).drawing().dragEnded();
        for (const PixelRect& r : {PixelRect{0, 0, kWidth, kHeight}, randomRect(), randomRect()})
            ASSERT_EQ(canvas.document().drawing().figuresMeeting(r), byWalk(r)) << "step " << step;
        if (step % 3 != 2) continue;  // the damage of several steps at once
        canvas.onPaint(window, window.rect());
        canvas.paintAfresh(whole);
        ASSERT_EQ(window, whole) << "step " << step;
    }
    CCanvasBuilder(canvas).drawing().dragEnded();
    const PixelRect r = randomRect();
    EXPECT_EQ(canvas.document().drawing().figuresMeeting(r), byWalk(r));
}

// Every figure selected and dragged, so many that they move, are renewed and
// give their damage in parts side by side, many of them cut at the sheet's
// edges: every step finds what a walk finds and repaints as a whole repaint,
// and so does the release that puts them back into the tree.
TEST_F(FigureIndexProperty, ADragOfEveryFigureOfVeryManyRepaintsAsAWholeRepaint) {
    rng.seed(7);
    smallFigures();
    for (int i = 0; i < 20000; ++i) addRandomFigure();
    CDrawMap& drawing = CCanvasBuilder(canvas).drawing();
    drawing.selectOnly(figures());
    CCanvasBuilder(canvas).currentFigure() = drawing.firstFigure;
    QImage window(kWidth, kHeight, QImage::Format_RGB32), whole(kWidth, kHeight, QImage::Format_RGB32);
    canvas.onPaint(window, window.rect());
    Point at{kWidth / 2, kHeight / 2};
    canvas.onMouseMove(at);
    CCanvasBuilder(canvas).pressPoint() = at;  // a press on the selection
    auto agree = [&](int step) {
        ASSERT_EQ(drawing.checkInvariants(), "") << "step " << step;
        for (const PixelRect& r : {PixelRect{0, 0, kWidth, kHeight}, randomRect(), randomRect()})
            ASSERT_EQ(drawing.figuresMeeting(r), byWalk(r)) << "step " << step;
        canvas.onPaint(window, window.rect());
        canvas.paintAfresh(whole);
        ASSERT_EQ(window, whole) << "step " << step;
    };
    for (int step = 0; step < 6; ++step) {
        at = {at.x + uniform(-15, 15), at.y + uniform(-15, 15)};
        canvas.onMouseMove(at);
        agree(step);
    }
    canvas.onLeftButtonUp(at);
    agree(6);
}

// Selections of more figures than the index keeps apart, beside figures
// moved, renamed and taken out in the same frame: the marks of the many come
// as one joined reach, and the kept window still equals a whole repaint. The
// selectable figures lie in a strip of the window, left to right in the
// order of the list, so that the marks joined last reach where no others do.
TEST_F(FigureIndexProperty, SelectionsOfVeryManyFiguresRepaintAsAWholeRepaint) {
    rng.seed(9);
    smallFigures();
    constexpr int kStrip = 2400;
    std::vector<Figure*> strip;
    for (int i = 0; i < kStrip; ++i) {
        const int x = 10 + i * 90 / kStrip, y = 10 + i * 37 % 50;
        strip.push_back(add(i % 2 ? Quadrilateral : Circle, {{x, y}, {x + 4, y}, {x + 4, y + 4}, {x, y + 4}},
                            uniform(0, 3) ? kNoFill : 0x00FF00 + uniform(0, 255)));
    }
    for (int i = 0; i < 300; ++i) addRandomFigure();
    CDrawMap& drawing = CCanvasBuilder(canvas).drawing();
    drawing.clearSelection();
    QImage window(kWidth, kHeight, QImage::Format_RGB32), whole(kWidth, kHeight, QImage::Format_RGB32);
    canvas.onPaint(window, window.rect());
    for (int step = 0; step < 16; ++step) {
        std::vector<Figure*> chosen;
        const int every = std::array{1, 2, 7}[std::size_t(step % 3)];
        for (Figure* f : strip)
            if (stillLinked(f, drawing) && uniform(0, every - 1) == 0) chosen.push_back(f);
        switch (step < 12 ? step % 4 : 4 + step % 2) {
        case 0: drawing.selectOnly(chosen); break;
        case 1: drawing.clearSelection(); break;
        case 2:
            for (Figure* f : chosen) drawing.setSelected(f, !f->selected);
            break;
        case 3: drawing.selectOnly({anyOf(chosen)}); break;
        default: {  // a band over everything, or over all but the figures farthest right
            const auto [from, to] = bandsOverMuch()[step % 2 ? 2 : 0];
            CCanvasBuilder(canvas).currentFigure() = nullptr;
            CCanvasBuilder(canvas).pressPoint() = from;
            canvas.selectInRubberBand(to);
            CCanvasBuilder(canvas).currentFigure() = nullptr;  // the figures below may be taken out
            break;
        }
        }
        for (int i = 0; i < 5; ++i) {
            Figure* f = anyOf(chosen);
            if (!stillLinked(f, drawing)) continue;
            switch (uniform(0, 2)) {
            case 0: moveBy(f, uniform(-20, 20), uniform(-20, 20)); break;
            case 1:
                f->name = coin() ? "ab" : texts::kUnnamed;
                drawing.figureChanged(f);
                break;
            default: takeOut(f); break;
            }
        }
        if (step % 3 == 2) putBackLast();
        ASSERT_EQ(drawing.checkInvariants(), "") << "step " << step;
        canvas.onPaint(window, window.rect());
        canvas.paintAfresh(whole);
        ASSERT_EQ(window, whole) << "step " << step << qPrintable(paintDifference(window, whole));
    }
}

// The marks of very many figures on the left of a window under many fills
// come joined, out of place, over much of it but not all: the damage of the
// figures in place, the top fill moved on the right among them, still counts.
TEST_F(FigureIndexProperty, JoinedMarksOverPartOfTheWindowLeaveTheOtherDamage) {
    rng.seed(13);
    smallFigures();
    for (int i = 0; i < 800; ++i) addFill(false);
    std::vector<Figure*> left;
    for (int i = 0; i < 2000; ++i) {
        const int x = uniform(0, kWidth * 2 / 5 - 10), y = uniform(0, kHeight - 10);
        left.push_back(add(Quadrilateral, {{x, y}, {x + 4, y}, {x + 4, y + 4}, {x, y + 4}}));
    }
    for (int i = 0; i < 800; ++i) addFill(false);
    Figure* top = add(Quadrilateral, {{180, 60}, {200, 60}, {200, 80}, {180, 80}}, 0x00FF80);
    CDrawMap& drawing = CCanvasBuilder(canvas).drawing();
    drawing.clearSelection();
    QImage window(kWidth, kHeight, QImage::Format_RGB32), whole(kWidth, kHeight, QImage::Format_RGB32);
    canvas.paintAfresh(window);  // learns how much the fills hide
    canvas.onPaint(window, window.rect());
    for (int step = 0; step < 6; ++step) {
        if (step % 2 == 0) drawing.selectOnly(left);
        else drawing.clearSelection();
        moveBy(top, uniform(-9, 9), uniform(-9, 9));
        canvas.onPaint(window, window.rect());
        canvas.paintAfresh(whole);
        ASSERT_EQ(window, whole) << "step " << step << qPrintable(paintDifference(window, whole));
    }
}

// A drawing large enough that its index is made and packed in parts on
// several threads, as after opening a large file: it finds what the walk
// finds, and keeps doing so as figures from every part move, leave and come
// back, and as a large group is packed around afresh.
TEST_F(FigureIndexProperty, AnIndexBuiltInPartsFindsWhatAWalkFinds) {
    rng.seed(11);
    smallFigures();
    for (int i = 0; i < 100000; ++i) addRandomFigure();
    CDrawMap& drawing = CCanvasBuilder(canvas).drawing();
    ASSERT_FALSE(drawing.figureIndexBuilt());
    auto agree = [&](const char* when) {
        for (const PixelRect& r : {PixelRect{0, 0, kWidth, kHeight}, randomRect(), randomRect(), randomRect()})
            ASSERT_EQ(canvas.document().drawing().figuresMeeting(r), byWalk(r)) << when;
    };
    agree("built");
    ASSERT_TRUE(drawing.figureIndexBuilt());
    std::vector<Figure*> all = figures();
    for (int i = 0; i < 300; ++i) moveBy(anyOf(all), uniform(-40, 40), uniform(-40, 40));
    agree("moved");
    for (std::size_t i = 0; i < 200; ++i) takeOut(all[i * 499 % all.size()]);  // each once, from every part
    agree("taken out");
    while (putBackLast()) {}
    agree("put back");
    all = figures();
    // Nothing has taken the changes since the build: every linked figure
    // comes once, those taken out only as they came back.
    auto sorted = [](std::vector<Figure*> some) {
        std::sort(some.begin(), some.end());
        return some;
    };
    ASSERT_EQ(sorted(drawing.takeChangedFigures()), sorted(all));
    for (std::size_t i = 0; i < all.size(); i += 2) moveBy(all[i], 5, 5);  // packed around afresh
    agree("half moved");
    drawing.dragEnded();
    agree("settled");
    // Every figure moved round after round, told of one by one or all at
    // once, its reach renewed and its damage taken in parts: each adds where
    // it is now, in place, with its key, and the extent taken with them is
    // what they come to one after another.
    using Taken = std::tuple<const Figure*, std::int64_t, int, int, int, int, long long, long long>;
    auto taken = [](const FigureReach& r, const Figure* f, std::int64_t key) {
        return Taken{f, key, r.left, r.top, r.right, r.bottom, r.pixels, r.across};
    };
    drawing.takeDamage();
    for (int round = 0; round < 4; ++round) {
        if (round % 2 == 0) {
            for (Figure* f : all) moveBy(f, 3, -2);
        } else {
            for (Figure* f : all) shiftBy(f, 0, -4);
            drawing.figuresChanged(all);
        }
        ASSERT_EQ(drawing.checkInvariants(), "") << "round " << round;
        agree("all moved");
        const CFigureIndex::Damage damage = drawing.takeDamage();
        ASSERT_EQ(damage.reaches.size(), 2 * all.size()) << "round " << round;
        CFigureIndex::DamageExtent oneByOne;
        for (const CFigureIndex::DamagedReach& d : damage.reaches) oneByOne.add(d);
        ASSERT_EQ(damage.extent, oneByOne) << "round " << round;
        ASSERT_TRUE(damage.extent.allInPlace);
        ASSERT_EQ(damage.extent.lowest, all.front());
        ASSERT_EQ(damage.extent.highest, all.back());
        ASSERT_EQ(sorted(drawing.takeChangedFigures()), sorted(all)) << "round " << round;
        std::vector<Taken> now, expected;
        for (std::size_t i = 0; i < all.size(); ++i) {
            const CFigureIndex::DamagedReach& d = damage.reaches[all.size() + i];
            now.push_back(taken(d.reach, d.inPlace, d.key));
            expected.push_back(taken(reachOf(*all[i]), all[i], *drawing.stackKey(all[i])));
        }
        std::sort(now.begin(), now.end());
        std::sort(expected.begin(), expected.end());
        ASSERT_EQ(now, expected) << "round " << round;
    }
    drawing.dragEnded();
    agree("settled again");
    // All of them selected: past the figures kept apart, the marks of the
    // others are joined in parts into one reach that holds every one of them.
    std::vector<const Figure*> joining;
    for (const Figure* f : all)
        if (!f->selected) joining.push_back(f);
    drawing.selectOnly(all);
    const CFigureIndex::Damage marks = drawing.takeDamage();
    ASSERT_EQ(marks.reaches.size(), CFigureIndex::kMostMarksApart + 1);
    const FigureReach& joined = marks.reaches.back().reach;
    ASSERT_TRUE(joined.hasVertices);
    EXPECT_EQ(marks.reaches.back().inPlace, nullptr);
    for (std::size_t i = CFigureIndex::kMostMarksApart; i < joining.size(); ++i) {
        const FigureReach r = reachOf(*joining[i]);
        ASSERT_TRUE(joined.left <= r.left && joined.top <= r.top && joined.right >= r.right &&
                    joined.bottom >= r.bottom && joined.pixels >= r.pixels);
    }
    // So many figures, some listed twice, are taken in parts side by side:
    // each is selected once. Bands over them ask every tree side by side.
    std::vector<Figure*> twice(all.begin(), all.begin() + all.size() / 2);
    twice.insert(twice.end(), all.rbegin(), all.rend());
    drawing.clearSelection();
    drawing.selectOnly(twice);
    ASSERT_EQ(drawing.selectedFigures(), all);
    ASSERT_EQ(drawing.checkInvariants(), "");
    for (const auto& [from, to] : bandsOverMuch())
        ASSERT_NO_FATAL_FAILURE(expectABandTakesWhatAWalkTakes(from, to, "a band of many"));
}

// Figures linked one after another just above the same figure halve the room
// between its key and the next until the stack is numbered afresh: the index
// keeps the list's order all along, and what is taken out afterwards leaves it.
TEST_F(FigureIndexProperty, FiguresLinkedAgainAndAgainAboveOneFigureKeepTheListsOrder) {
    rng.seed(3);
    pictureNames = false;
    enableDrawing();
    CCanvasBuilder(canvas).view().zoomPercent = 100;
    for (int i = 0; i < 60; ++i) addRandomFigure();
    CDrawMap& drawing = CCanvasBuilder(canvas).drawing();
    Figure* below = figures()[30];
    auto agrees = [&](int step) {
        for (const PixelRect& r : {PixelRect{0, 0, kWidth, kHeight}, randomRect(), randomRect()})
            ASSERT_EQ(drawing.figuresMeeting(r), byWalk(r)) << "step " << step;
    };
    for (int step = 0; step < 80; ++step) {
        Figure* f = anyOf(figures());
        if (f == below) continue;
        drawing.unlinkFigure(f);
        drawing.linkFigureAfter(below, f);
        agrees(step);
    }
    for (int step = 0; step < 20; ++step) {
        takeOut(anyOf(figures()));
        agrees(step);
    }
}

// A paint leaves a picture quadrilateral with width 0 even where it is not
// drawn, as it always has, so what is saved does not depend on the view.
TEST_F(FigureIndexProperty, PictureQuadrilateralsFarFromTheWindowAreSettledByAPaint) {
    pixelsAreWorldUnits();
    Figure* far = add(Quadrilateral, {{50000, 50000}, {50100, 50000}, {50100, 50100}, {50000, 50100}});
    Figure* near = add(Quadrilateral, {{10, 10}, {100, 10}, {100, 100}, {10, 100}});
    far->name = near->name = "x.bmp";
    far->lineWidth = near->lineWidth = 4;
    CCanvasBuilder(canvas).drawing().figureChanged(far);
    CCanvasBuilder(canvas).drawing().figureChanged(near);
    EXPECT_EQ(canvas.document().drawing().figuresMeeting({0, 0, kWidth, kHeight}), std::vector<Figure*>{near});
    painted(false);
    EXPECT_EQ(far->lineWidth, 0);
    EXPECT_EQ(near->lineWidth, 0);
}

}  // namespace
