/*
 * Checks the doubly linked list of figures in a drawing, the chain of points in each figure, and
 * the object pool. The fixture builds figures through add() and reads the links back in both
 * directions, so a list that is right one way and broken the other is noticed. After an edit the
 * tests mostly ask checkInvariants(), whose empty string means that it found nothing wrong.
 * Figures that were unlinked, and drawings local to a test, are freed by the test itself, while
 * the fixture clears its own drawing. The pool test uses no drawing and tracks raw objects by
 * their values.
 */
#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "model/DrawMap.h"
#include "model/Pool.h"

namespace {

class FigureList : public ::testing::Test {
protected:
    ~FigureList() override { map.clearFigures(); }

    // Points are (i, 10 * i), so add("C", 3) has x values 0, 1, 2. Returns the figure as linked
    // into the list, which still owns it.
    Figure* add(const std::string& name, int points = 0) {
        Figure* f = map.makeFigure();
        f->type = Polyline;
        f->name = name;
        for (int i = 0; i < points; ++i) map.appendPoint(f, map.makePoint(i, 10 * i));
        map.appendFigure(f);
        return f;
    }

    std::string forward() const {
        std::string names;
        for (const Figure* f = map.firstFigure; f; f = f->next) names += f->name;
        return names;
    }
    // Follows only prev links from lastFigure, independently of the next links that forward()
    // uses.
    std::string backward() const {
        std::string names;
        for (const Figure* f = map.lastFigure; f; f = f->prev) names += f->name;
        return names;
    }
    // Stops at the end of the chain, not at pointCount, so a wrong count cannot hide a missing or
    // surplus point.
    static std::vector<int> xs(const Figure* f) {
        std::vector<int> values;
        for (const FigurePoint* p = f->points; p; p = p->next) values.push_back(p->x);
        return values;
    }

    // Declared before map because map is constructed from it, and members are initialised in the
    // order of declaration.
    ViewTransform view;
    CDrawMap map{view};
};

TEST_F(FigureList, NewDrawingIsEmptyWithVersionOne) {
    EXPECT_TRUE(map.isEmpty());
    EXPECT_EQ(map.lastFigure, nullptr);
    EXPECT_EQ(map.getFormatVersion(), 1);
    EXPECT_EQ(map.getDataSetName(), "Vemo Data");
    EXPECT_TRUE(map.title.empty());
    EXPECT_EQ(map.checkInvariants(), "");
}

TEST_F(FigureList, AppendKeepsStackingOrderBothWays) {
    add("A");
    add("B");
    add("C", 3);
    EXPECT_EQ(forward(), "ABC");
    EXPECT_EQ(backward(), "CBA");
    EXPECT_EQ(map.figureCount(), 3);
    EXPECT_EQ(map.checkInvariants(), "");
}

TEST_F(FigureList, UnlinkFromEveryPosition) {
    struct Case {
        int index;
        const char* left;
    };
    for (Case c : {Case{0, "BC"}, Case{1, "AC"}, Case{2, "AB"}}) {
        SCOPED_TRACE(c.index);
        Figure* figures[] = {add("A"), add("B"), add("C")};
        map.unlinkFigure(figures[c.index]);
        EXPECT_EQ(forward(), c.left);
        EXPECT_EQ(map.checkInvariants(), "");
        // The unlinked figure is no longer in the list, so it is freed separately. Clearing the
        // others then lets the next case start from an empty list; otherwise forward() would show
        // its names too.
        map.freeFigure(figures[c.index]);
        map.clearFigures();
    }
}

TEST_F(FigureList, UnlinkOnlyFigureEmptiesBothEnds) {
    Figure* f = add("A", 2);
    map.unlinkFigure(f);
    EXPECT_TRUE(map.isEmpty());
    EXPECT_EQ(map.lastFigure, nullptr);
    map.freeFigure(f);
    EXPECT_EQ(map.checkInvariants(), "");
}

TEST_F(FigureList, RestackingTable) {
    struct Case {
        bool toTop;
        int index;
        const char* order;
    };
    // The first letter is the bottom and the last is the top. Index 3 to the bottom turns ABCD
    // into DABC. Index 0 to the bottom and index 3 to the top are already in place and must change
    // nothing.
    const Case cases[] = {
        {false, 0, "ABCD"}, {false, 1, "BACD"}, {false, 3, "DABC"},
        {true, 3, "ABCD"},  {true, 2, "ABDC"},  {true, 0, "BCDA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order);
        Figure* figures[] = {add("A"), add("B"), add("C"), add("D")};
        if (c.toTop) map.moveToTop(figures[c.index]);
        else map.moveToBottom(figures[c.index]);
        EXPECT_EQ(forward(), c.order);
        std::string reversed(c.order);
        // The prev links must spell the order from its end: for "BACD" that is "DCAB".
        EXPECT_EQ(backward(), std::string(reversed.rbegin(), reversed.rend()));
        EXPECT_EQ(map.checkInvariants(), "");
        map.clearFigures();
    }
}

TEST_F(FigureList, ClearFiguresEmptiesAndToleratesEmpty) {
    // Nothing has been added yet, so this clears an empty drawing.
    map.clearFigures();
    EXPECT_TRUE(map.isEmpty());
    add("A", 5);
    add("B", 1);
    map.clearFigures();
    EXPECT_TRUE(map.isEmpty());
    EXPECT_EQ(map.lastFigure, nullptr);
    EXPECT_EQ(map.checkInvariants(), "");
    // The pools start again after being emptied.
    add("C", 2);
    EXPECT_EQ(forward(), "C");
}

TEST_F(FigureList, VertexChainEdits) {
    Figure* f = add("A", 3);  // x: 0 1 2
    // After vertex 0 the chain is 0 7 1 2. A null position then means the front, which gives 9 0 7
    // 1 2.
    map.insertPointAfter(f, f->vertex(0), map.makePoint(7, 0));
    map.insertPointAfter(f, nullptr, map.makePoint(9, 0));
    EXPECT_EQ(xs(f), (std::vector<int>{9, 0, 7, 1, 2}));
    EXPECT_EQ(f->pointCount, 5);
    // Vertex 4 is the tail with x 2, and vertex 0 is the 9 put in front, so 0 7 1 remains.
    map.unlinkAndFreePoint(f, f->vertex(4));
    map.unlinkAndFreePoint(f, f->vertex(0));
    EXPECT_EQ(xs(f), (std::vector<int>{0, 7, 1}));
    // Appending after the remembered tail was freed still finds the real end.
    map.appendPoint(f, map.makePoint(5, 0));
    EXPECT_EQ(xs(f), (std::vector<int>{0, 7, 1, 5}));
    EXPECT_EQ(f->vertex(3)->owner, f);
    // Four points have indexes 0 to 3; the first index past the end answers null.
    EXPECT_EQ(f->vertex(4), nullptr);
    EXPECT_EQ(map.checkInvariants(), "");
}

TEST_F(FigureList, AppendingToTwoFiguresInTurn) {
    Figure* a = add("A");
    Figure* b = add("B");
    // The target changes with every append, so a tail remembered from one figure must not be used
    // for the other. If it were, x 10 would turn up in the chain of a.
    for (int i = 0; i < 3; ++i) {
        map.appendPoint(a, map.makePoint(i, 0));
        map.appendPoint(b, map.makePoint(10 + i, 0));
    }
    EXPECT_EQ(xs(a), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(xs(b), (std::vector<int>{10, 11, 12}));
    EXPECT_EQ(map.checkInvariants(), "");
}

TEST_F(FigureList, CopyHoldsEveryFigureAsItIsAndStaysApart) {
    Figure* a = add("A", 3);
    // The values include a zero width and no fill, so a copy that put something else in their
    // place would differ.
    a->lineColor = 0x123456;
    a->fillColor = kNoFill;
    a->textColor = 0xFF;
    a->lineWidth = 0;
    a->textSize = 7;
    a->selected = 1;
    Figure* b = add("B", 2);
    b->type = PointFigure;
    map.canvasWidth = 1234;
    map.title = "t";

    ViewTransform otherView;
    CDrawMap copy(otherView);
    copy.appendFigure(copy.makeFigure());  // replaced by the copy
    copy.copyFrom(map);
    EXPECT_EQ(copy.checkInvariants(), "");
    ASSERT_EQ(copy.figureCount(), 2);
    const Figure* c = copy.firstFigure;
    EXPECT_EQ(c->name, "A");
    EXPECT_EQ(std::tie(c->type, c->lineColor, c->fillColor, c->textColor, c->lineWidth, c->textSize, c->selected,
                       c->pointCount),
              std::tie(a->type, a->lineColor, a->fillColor, a->textColor, a->lineWidth, a->textSize, a->selected,
                       a->pointCount));
    EXPECT_EQ(xs(c), xs(a));
    // Equal x values at a different address show that the points were duplicated, not shared.
    EXPECT_NE(c->points, a->points);
    EXPECT_EQ(c->next->type, PointFigure);
    EXPECT_EQ(copy.canvasWidth, 1234);
    EXPECT_EQ(copy.title, "t");
    EXPECT_EQ(&copy.view(), &otherView);
    // The fixture clears only map, so this local drawing is cleared here.
    copy.clearFigures();
}

TEST_F(FigureList, CheckInvariantsNamesBrokenLinks) {
    Figure* a = add("A", 2);
    Figure* b = add("B");
    // The chain holds two points while the count claims three. Each break is mended before the
    // next one, so that each message belongs to a single fault.
    a->pointCount = 3;
    EXPECT_NE(map.checkInvariants().find("shorter than pointCount"), std::string::npos);
    a->pointCount = 2;
    a->points->next->prev = nullptr;
    EXPECT_NE(map.checkInvariants().find("prev links"), std::string::npos);
    a->points->next->prev = a->points;
    b->prev = nullptr;
    EXPECT_NE(map.checkInvariants().find("prev does not point back"), std::string::npos);
    b->prev = a;
    b->next = a;  // a cycle
    // With a and b pointing to each other, a walk that waits for a null next would never end. The
    // check must return, with whatever message.
    EXPECT_NE(map.checkInvariants(), "");
    b->next = nullptr;
    EXPECT_EQ(map.checkInvariants(), "");
}

}  // namespace

namespace {

// Two drawings that exchange their contents each end with the other's figures,
// sheet and title, and an index that finds exactly those figures: built or
// not, it went with them.
TEST_F(FigureList, ExchangedContentsTakeTheirIndexAlong) {
    add("a", 3);
    add("b", 3);
    map.setSelected(map.firstFigure, 1);
    map.title = "mine";
    ViewTransform otherView;
    // Differs from the zoom of the fixture's view, so views that were exchanged by mistake would
    // show.
    otherView.zoomPercent = 50;
    CDrawMap other(otherView);
    Figure* c = other.makeFigure();
    c->type = Polyline;
    c->name = "c";
    c->selected = 1;
    for (int i = 0; i < 3; ++i) other.appendPoint(c, other.makePoint(5000 + i, 5000));
    other.appendFigure(c);
    other.canvasWidth = 1234;
    other.prepareFigureIndex();  // one built, one waiting to be built
    const PixelRect everywhere{-100000, -100000, 100000, 100000};

    map.exchangeContents(other);

    EXPECT_EQ(forward(), "c");
    EXPECT_EQ(backward(), "c");
    EXPECT_EQ(map.canvasWidth, 1234);
    EXPECT_EQ(map.title, "");
    EXPECT_EQ(other.title, "mine");
    EXPECT_EQ(view.zoomPercent, 1);  // views stay where they were
    EXPECT_EQ(otherView.zoomPercent, 50);
    // The index was prepared on other alone, so finding it built here means that it came over with
    // the figures.
    EXPECT_TRUE(map.figureIndexBuilt());
    // Compared by address: the exchange hands over the figures themselves, so c is still the same
    // object.
    EXPECT_EQ(map.figuresMeeting(everywhere), std::vector<Figure*>{c});
    EXPECT_EQ(other.figuresMeeting(everywhere).size(), 2u);
    EXPECT_EQ(map.selectedFigures(), std::vector<Figure*>{c});  // the selection goes with its figures
    EXPECT_EQ(other.selectedFigures(), std::vector<Figure*>{other.firstFigure});
    EXPECT_EQ(map.checkInvariants(), "");
    EXPECT_EQ(other.checkInvariants(), "");
    // Each drawing frees what it now holds; a figure made after the exchange
    // comes from the store the list came with.
    add("d", 1);
    EXPECT_EQ(forward(), "cd");
    // Frees a and b, which began in map; the figures map now holds must stay sound.
    other.clearFigures();
    EXPECT_EQ(map.checkInvariants(), "");
}

// Enough objects for blocks on huge pages, of a size whose slots straddle
// the pages' bounds: whatever a pool is told to expect, each object keeps its
// own place, also as released places are made again and other pools'
// objects are taken over.
TEST(ObjectPool, ObjectsKeepTheirPlacesWhateverIsExpected) {
    struct Item {
        // Five 64-bit values take 40 bytes, which does not divide a page of 4096 bytes.
        std::array<std::uint64_t, 5> values{};
    };
    // The five words all derive from v, so an object overwritten by a neighbour with another v no
    // longer matches holds().
    auto fill = [](Item* item, std::uint64_t v) { item->values = {v, ~v, v * 3, v + 7, v ^ 0x5555}; };
    auto holds = [](const Item* item, std::uint64_t v) {
        return item->values == std::array<std::uint64_t, 5>{v, ~v, v * 3, v + 7, v ^ 0x5555};
    };
    constexpr std::size_t kMade = 300000;
    constexpr std::size_t kNotKnown = CObjectPool<Item>::kNotKnown;
    // The guesses run from unknown and none through far too few and exact to ten times too many.
    for (const std::size_t expected : {kNotKnown, std::size_t{0}, std::size_t{20}, kMade, 10 * kMade}) {
        SCOPED_TRACE(expected);
        CObjectPool<Item> pool, other;
        pool.expect(expected);
        other.expect(expected / 2);
        std::vector<Item*> made;
        for (std::size_t i = 0; i < kMade; ++i) {
            // Every third object comes from other: 100000 there and 200000 in pool.
            made.push_back((i % 3 == 0 ? other : pool).make());
            fill(made.back(), i);
        }
        // A sixth of the objects go, and as many are made again
        // under a new guess.
        pool.expect(kMade / 3);
        // Indexes 1, 7, 13 and so on leave remainder 1 when divided by 3, so these 50000 objects
        // all came from pool and go back to the pool that made them.
        for (std::size_t i = 1; i < kMade; i += 6) pool.release(made[i]);
        // The new pointer replaces the released one in made, and the object gets the value of its
        // index again.
        for (std::size_t i = 1; i < kMade; i += 6) fill(made[i] = pool.make(), i);
        pool.absorb(other);
        CObjectPool<Item> all;
        all.absorb(pool);  // an empty pool takes another's place whole
        // Adds 150000 objects, again with the index as value, so one loop can check all 450000.
        for (std::size_t i = kMade; i < kMade + kMade / 2; ++i) fill(made.emplace_back(all.make()), i);

        EXPECT_EQ(all.liveCount(), made.size());
        EXPECT_EQ(pool.liveCount() + other.liveCount(), 0u);
        // A set drops duplicates, so equal sizes mean that no two live objects share an address.
        EXPECT_EQ(std::set<Item*>(made.begin(), made.end()).size(), made.size());
        std::size_t intact = 0;
        for (std::size_t i = 0; i < made.size(); ++i) intact += holds(made[i], i);
        EXPECT_EQ(intact, made.size());
        // By now all has taken over the objects of both pools, so everything is released through
        // it.
        for (Item* item : made) all.release(item);
        EXPECT_EQ(all.liveCount(), 0u);
    }
}

}  // namespace
