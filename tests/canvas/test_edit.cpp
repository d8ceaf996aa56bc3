// Copy, paste, delete, stacking order, alignment and same size.
#include <random>

#include "CanvasBuilder.h"
#include "EditFixture.h"
#include "model/Texts.h"

namespace {

// Holds no state of its own and only names the suite. The parameterised tests below derive
// separate classes from the same fixture because each needs its own parameter type.
class EditTest : public EditFixture {};

// The offset is in sheet units, the units of the vertices, while the zoom turns those into pixels.
// The same ten pixels therefore span fewer units the larger the zoom.
struct PasteCase {
    int zoomPercent;
    int expectedOffset;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of PasteCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const PasteCase& c, std::ostream* os) {
    *os << "zoom " << c.zoomPercent << ", offset " << c.expectedOffset;
}

class PasteOffsetTest : public EditFixture, public ::testing::WithParamInterface<PasteCase> {};

TEST_P(PasteOffsetTest, CopyLiesTenPixelsFromTheSource) {
    CCanvasBuilder(canvas).view().zoomPercent = GetParam().zoomPercent;
    // The last argument of addFigure marks the figure selected. The source starts out selected so
    // that the check further down can show that the paste took the selection away from it.
    Figure* source = addFigure(Triangle, {{100, 200}, {300, 200}, {200, 400}}, 1);
    source->lineColor = 0x112233;
    source->fillColor = -1;
    source->textColor = 0x445566;
    source->lineWidth = 3;
    source->textSize = 20;
    CCanvasBuilder(canvas).currentFigure() = source;
    canvas.copyCurrentFigure();
    canvas.pasteCopiedFigure();

    const int d = GetParam().expectedOffset;
    // A paste lands on top of the stack, at the end of the list. The assertion stops the test if
    // nothing was pasted, since the source would then be compared with itself and the colour and
    // size checks would pass for nothing.
    Figure* copy = canvas.document().drawing().lastFigure;
    ASSERT_NE(copy, source);
    EXPECT_EQ(vertices(copy), (std::vector<Point>{{100 + d, 200 + d}, {300 + d, 200 + d}, {200 + d, 400 + d}}));
    EXPECT_EQ(copy->type, Triangle);
    EXPECT_EQ(copy->name, source->name);
    EXPECT_EQ(copy->lineColor, 0x112233);
    EXPECT_EQ(copy->fillColor, -1);
    EXPECT_EQ(copy->textColor, 0x445566);
    EXPECT_EQ(copy->lineWidth, 3);
    EXPECT_EQ(copy->textSize, 20);
    EXPECT_EQ(copy->pointCount, 3);
    EXPECT_EQ(canvas.currentFigure(), copy);
    EXPECT_EQ(source->selected, 0);
    EXPECT_EQ(canvas.document().drawing().checkInvariants(), "");
}

// The expected offset is 1000 / zoomPercent in whole numbers: 1000 / 3 gives 333, 1000 / 1000
// gives 1 and 1000 / 1001 gives 0. The last two cases stand on either side of the point where the
// copy comes to lie exactly on its source, yet it must still be a figure of its own.
INSTANTIATE_TEST_SUITE_P(Zooms, PasteOffsetTest,
                         ::testing::Values(PasteCase{1, 1000}, PasteCase{3, 333}, PasteCase{1000, 1},
                                           PasteCase{1001, 0}),
                         [](const auto& info) { return "Zoom" + std::to_string(info.param.zoomPercent); });

// The second vertex of a PointFigure holds its size, not a place. Paste may shift the first vertex
// alone: 500 + 1000 and 600 + 1000, with {7, 7} left as it is. Shifting both would blow the figure
// up.
TEST_F(EditTest, PastedPointFigureKeepsItsSize) {
    Figure* point = addFigure(PointFigure, {{500, 600}, {7, 7}}, 1);
    CCanvasBuilder(canvas).currentFigure() = point;
    canvas.copyCurrentFigure();
    canvas.pasteCopiedFigure();
    EXPECT_EQ(vertices(canvas.document().drawing().lastFigure), (std::vector<Point>{{1500, 1600}, {7, 7}}));
}

TEST_F(EditTest, PastingThriceStacksCopiesOfTheFigureAsItWasCopied) {
    Figure* source = addFigure(Line, {{0, 0}, {100, 0}}, 1);
    Figure* other = addFigure(Line, {{0, 50}, {100, 50}});
    CCanvasBuilder(canvas).currentFigure() = source;
    canvas.copyCurrentFigure();
    source->points->x = 50;  // edited after Copy: the copy does not follow
    for (int i = 0; i < 3; ++i) canvas.pasteCopiedFigure();

    const auto list = figures();
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[0], source);
    EXPECT_EQ(list[1], other);
    // The offset counts from the figure as copied, not from the previous paste, so the three
    // copies lie on one another at 0 + 1000. Had the copy followed the later edit, the first x
    // would be 1050.
    for (int i = 2; i <= 4; ++i) EXPECT_EQ(vertices(list[i]), (std::vector<Point>{{1000, 1000}, {1100, 1000}}));
    EXPECT_EQ(selectedFigures(), std::vector<Figure*>{list[4]});  // the last paste alone
    EXPECT_EQ(canvas.currentFigure(), list[4]);
}

// Adding a figure does not make it current, so Copy has nothing to take and Paste then has nothing
// to insert. Neither may offer anything to the clipboard or repaint.
TEST_F(EditTest, CopyAndPasteNeedTheirFigure) {
    addFigure(Line, {{0, 0}, {100, 0}});
    canvas.copyCurrentFigure();
    canvas.pasteCopiedFigure();
    EXPECT_FALSE(canvas.hasCopiedFigure());
    EXPECT_TRUE(host.clipboardOffers.empty());
    EXPECT_EQ(canvas.document().drawing().figureCount(), 1);
    EXPECT_EQ(host.repaints, 0);
}

TEST_F(EditTest, DeleteRemovesOnlyTheCurrentFigureAndTheCopySurvivesIt) {
    Figure* a = addFigure(Line, {{0, 0}, {100, 0}});
    Figure* b = addFigure(Line, {{0, 10}, {100, 10}}, 1);
    b->name = "b";
    CCanvasBuilder(canvas).currentFigure() = b;
    canvas.copyCurrentFigure();
    // Selected after the copy was taken, so the copy still holds b alone. Delete works on the
    // current figure and leaves other selected figures in place, unlike Cut, which takes the whole
    // selection when the current figure belongs to it.
    CCanvasBuilder(canvas).drawing().setSelected(a, 1);
    // The grabbed vertex belongs to the figure about to go. Delete has to clear this pointer along
    // with the current figure, or it would point into a figure that is no longer in the drawing.
    CCanvasBuilder(canvas).grabbedVertex() = b->points->next;
    canvas.deleteCurrentFigure();

    EXPECT_EQ(figures(), std::vector<Figure*>{a});
    EXPECT_EQ(a->selected, 1);
    EXPECT_EQ(canvas.currentFigure(), nullptr);
    EXPECT_EQ(canvas.grabbedVertex(), nullptr);
    EXPECT_EQ(canvas.document().drawing().checkInvariants(), "");
    ASSERT_TRUE(canvas.hasCopiedFigure());
    EXPECT_EQ(host.clipboardOffers.size(), 1u);  // Delete offers nothing

    canvas.pasteCopiedFigure();
    ASSERT_EQ(canvas.document().drawing().figureCount(), 2);
    EXPECT_EQ(canvas.document().drawing().lastFigure->name, "b");
    EXPECT_EQ(vertices(canvas.document().drawing().lastFigure), (std::vector<Point>{{1000, 1010}, {1100, 1010}}));
}

TEST_F(EditTest, DeleteWithNothingCurrentDoesNothing) {
    // The figure is current just long enough to be copied. With the current figure then cleared,
    // Delete and Cut must both leave the earlier copy, the single clipboard offer and the empty
    // undo history as they were.
    CCanvasBuilder(canvas).currentFigure() = addFigure(Line, {{0, 0}, {100, 0}});
    canvas.copyCurrentFigure();
    CCanvasBuilder(canvas).currentFigure() = nullptr;
    host.repaints = 0;
    canvas.deleteCurrentFigure();
    canvas.cutCurrentFigure();
    EXPECT_EQ(canvas.document().drawing().figureCount(), 1);
    EXPECT_TRUE(canvas.hasCopiedFigure());
    EXPECT_EQ(host.clipboardOffers.size(), 1u);
    EXPECT_FALSE(canvas.canUndo());
    EXPECT_EQ(host.repaints, 0);
}

// With one figure in the list, removing it has to reset the end of the list too. A lastFigure left
// pointing at the removed figure would give the next append a wrong place to attach to.
TEST_F(EditTest, DeletingTheOnlyFigureEmptiesTheList) {
    CCanvasBuilder(canvas).currentFigure() = addFigure(Circle, {{0, 0}, {100, 100}});
    canvas.deleteCurrentFigure();
    EXPECT_TRUE(canvas.document().drawing().isEmpty());
    EXPECT_EQ(canvas.document().drawing().lastFigure, nullptr);
    EXPECT_FALSE(canvas.hasFigures());
}

// Cut is Copy, then Delete as one step: undo brings the figure back, and the
// copy stays to paste.
TEST_F(EditTest, CutCopiesThenDeletesAsOneStep) {
    Figure* a = addFigure(Line, {{0, 0}, {100, 0}});
    Figure* b = addFigure(Triangle, {{0, 10}, {100, 10}, {50, 60}}, 1);
    b->name = "b";
    b->lineColor = 0x0000FF;
    CCanvasBuilder(canvas).currentFigure() = b;
    canvas.cutCurrentFigure();

    EXPECT_EQ(figures(), std::vector<Figure*>{a});
    EXPECT_EQ(canvas.currentFigure(), nullptr);
    EXPECT_EQ(canvas.undoPrompt(), QStringLiteral("撤消：剪切"));
    ASSERT_EQ(host.clipboardOffers.size(), 1u);
    // The text kept for pasting in this window and the text offered to the system clipboard are
    // the same, so a paste gives the same figures whichever of the two it reads.
    EXPECT_EQ(host.clipboardOffers[0].figures, canvas.copiedFigures());

    canvas.undo();
    // The comparison is by pointer: undo puts the very same Figure object back instead of building
    // an equal one. The undo step must therefore keep a removed figure alive for as long as it can
    // be brought back.
    EXPECT_EQ(figures(), (std::vector<Figure*>{a, b}));
    EXPECT_FALSE(canvas.canUndo());
    canvas.redo();
    EXPECT_EQ(figures(), std::vector<Figure*>{a});

    // The undo and redo in between must not touch the copy. The paste still starts from the
    // vertices b had when it was cut, so {0, 10} becomes {1000, 1010}.
    canvas.pasteCopiedFigure();
    Figure* pasted = canvas.document().drawing().lastFigure;
    ASSERT_NE(pasted, a);
    EXPECT_EQ(pasted->type, Triangle);
    EXPECT_EQ(pasted->name, "b");
    EXPECT_EQ(pasted->lineColor, 0x0000FF);
    EXPECT_EQ(vertices(pasted), (std::vector<Point>{{1000, 1010}, {1100, 1010}, {1050, 1060}}));
    EXPECT_EQ(canvas.document().drawing().checkInvariants(), "");
}

// Copy takes the whole selection when the current figure is in it, in
// stacking order, as it was: deleting the figures leaves the copy whole, and
// its paste is one step that selects what it pasted.
TEST_F(EditTest, CopyOfTheSelectionSurvivesItsDeletionAndPastesAsOneStep) {
    Figure* a = addFigure(Line, {{0, 0}, {100, 0}}, 1);
    Figure* b = addFigure(Line, {{0, 10}, {100, 10}});
    Figure* c = addFigure(Triangle, {{0, 20}, {100, 20}, {50, 70}}, 1);
    Figure* d = addFigure(Circle, {{500, 500}, {600, 500}}, 1);
    a->name = "a";
    c->name = "c";
    d->name = "d";
    CCanvasBuilder(canvas).currentFigure() = c;
    canvas.copyCurrentFigure();
    // Delete takes one figure at a time, so each is made current in turn. They go from the top
    // down, the reverse of the stacking order, which shows that the order of the paste comes from
    // the copy and not from the deletions.
    for (Figure* f : {d, c, a}) {
        CCanvasBuilder(canvas).currentFigure() = f;
        canvas.deleteCurrentFigure();
    }
    ASSERT_EQ(figures(), std::vector<Figure*>{b});

    canvas.pasteCopiedFigure();
    const std::vector<Figure*> list = figures();
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[1]->name, "a");
    EXPECT_EQ(list[2]->name, "c");
    EXPECT_EQ(list[3]->name, "d");
    EXPECT_EQ(vertices(list[2]), (std::vector<Point>{{1000, 1020}, {1100, 1020}, {1050, 1070}}));
    EXPECT_EQ(selectedFigures(), (std::vector<Figure*>{list[1], list[2], list[3]}));
    // Several figures are selected after the paste, but one alone can be current: the topmost of
    // those pasted.
    EXPECT_EQ(canvas.currentFigure(), list[3]);
    EXPECT_EQ(canvas.undoPrompt(), QStringLiteral("撤消：粘贴"));

    canvas.undo();
    EXPECT_EQ(figures(), std::vector<Figure*>{b});
    // The figure that was current has left the drawing with the undo, so the reference to it must
    // go as well. The next prompt names a deletion, which shows that the three pasted figures were
    // undone together.
    EXPECT_EQ(canvas.currentFigure(), nullptr);
    EXPECT_EQ(canvas.undoPrompt(), QStringLiteral("撤消：删除"));
    canvas.redo();
    // The redo brings back the same objects that the paste made, in the same places, so pointers
    // noted before the undo are still good for the comparison.
    EXPECT_EQ(figures(), list);
    EXPECT_EQ(selectedFigures(), (std::vector<Figure*>{list[1], list[2], list[3]}));
    EXPECT_EQ(canvas.document().drawing().checkInvariants(), "");
}

// A current figure outside the selection is copied alone, as with nothing else selected.
TEST_F(EditTest, CopyOfACurrentFigureOutsideTheSelectionTakesItAlone) {
    addFigure(Line, {{0, 0}, {100, 0}}, 1);
    Figure* b = addFigure(Line, {{0, 10}, {100, 10}});
    b->name = "b";
    CCanvasBuilder(canvas).currentFigure() = b;
    canvas.copyCurrentFigure();
    // The copy is text, so a second drawing with a view of its own reads it back. That shows how
    // many figures it holds without pasting anything into the canvas.
    ViewTransform readView;
    CDrawMap read{readView};
    ASSERT_TRUE(read.readMapText(canvas.copiedFigures()));
    ASSERT_EQ(read.figureCount(), 1);
    EXPECT_EQ(read.firstFigure->name, "b");
}

// Cut of three figures among others is one step: the undo puts each back in
// its place in the stacking order, selected, and the redo takes all out again.
TEST_F(EditTest, CutOfTheSelectionIsOneStep) {
    std::vector<Figure*> all;
    // Figures 0, 2 and 4 are selected: the bottom, the middle and the top of the stack. Undo thus
    // has to restore places at both ends of the list as well as one between figures that stayed.
    for (int i = 0; i < 5; ++i) all.push_back(addFigure(Line, {{0, 10 * i}, {100, 10 * i}}, i % 2 == 0 ? 1 : 0));
    CCanvasBuilder(canvas).currentFigure() = all[2];
    // This vertex belongs to a figure that is selected but not current. Cut has to clear the
    // grabbed vertex for whichever removed figure owns it, not just for the current one.
    CCanvasBuilder(canvas).grabbedVertex() = all[4]->points;
    canvas.cutCurrentFigure();

    EXPECT_EQ(figures(), (std::vector<Figure*>{all[1], all[3]}));
    EXPECT_EQ(canvas.currentFigure(), nullptr);
    EXPECT_EQ(canvas.grabbedVertex(), nullptr);
    EXPECT_EQ(canvas.undoPrompt(), QStringLiteral("撤消：剪切"));
    ViewTransform readView;
    CDrawMap read{readView};
    ASSERT_TRUE(read.readMapText(canvas.copiedFigures()));
    EXPECT_EQ(read.figureCount(), 3);

    canvas.undo();
    EXPECT_EQ(figures(), all);
    EXPECT_FALSE(canvas.canUndo());
    EXPECT_EQ(selectedFigures(), (std::vector<Figure*>{all[0], all[2], all[4]}));
    // Undo restores the current figure together with the selection, and the redo clears it again.
    // The second undo checks that the step can be run back and forth without losing a place in the
    // order.
    EXPECT_EQ(canvas.currentFigure(), all[2]);
    canvas.redo();
    EXPECT_EQ(figures(), (std::vector<Figure*>{all[1], all[3]}));
    EXPECT_EQ(canvas.currentFigure(), nullptr);
    canvas.undo();
    EXPECT_EQ(figures(), all);
    EXPECT_EQ(canvas.document().drawing().checkInvariants(), "");
}

// The pictures of a selection hold all of it: as large as where its figures
// paint together, and nothing of the figures left out.
TEST_F(EditTest, CopyOfTheSelectionOffersPicturesOfAllOfIt) {
    addFigure(Line, {{0, 0}, {90000, 60000}});  // not selected: not in the picture
    Figure* first = addFigure(Quadrilateral, {{1000, 1000}, {5000, 1000}, {5000, 3000}, {1000, 3000}}, 1);
    Figure* second = addFigure(Quadrilateral, {{7000, 4000}, {9000, 4000}, {9000, 6000}, {7000, 6000}}, 1);
    for (Figure* f : {first, second}) {
        f->fillColor = 0x00FF00;
        // Without labels the size of the picture depends on the outlines alone, so it can be
        // worked out from the corners of the two figures.
        f->name = texts::kUnnamed;
    }
    CCanvasBuilder(canvas).currentFigure() = second;
    canvas.copyCurrentFigure();

    ASSERT_EQ(host.clipboardOffers.size(), 1u);
    const ClipboardOffer& offer = host.clipboardOffers[0];
    const Point corner = canvas.view().worldToScreen({1000, 1000});
    const Point across = canvas.view().worldToScreen({9000, 6000});
    ASSERT_FALSE(offer.picture.isNull());
    // The extent runs from the first figure's near corner to the second one's far corner. One is
    // added because both end pixels are painted: corners at pixels 10 and 90 would need 81 pixels.
    EXPECT_EQ(offer.picture.size(), QSize(across.x - corner.x + 1, across.y - corner.y + 1));
    // Three pixels in from the far corner lies inside the second figure, clear of its outline, so
    // finding the fill there proves that this figure was painted too. The mask drops the alpha
    // byte of the pixel.
    EXPECT_EQ(offer.picture.pixel(offer.picture.width() - 3, offer.picture.height() - 3) & 0xFFFFFF, 0x00FF00u);
    EXPECT_TRUE(offer.svg.contains("<svg"));
}

// The offer: the figure as .map text, and pictures of it alone, as large as
// where it paints (the figure is selected, but its marks are not drawn).
TEST_F(EditTest, CopyOffersTheFigureAndItsPictures) {
    addFigure(Line, {{0, 0}, {90000, 60000}});  // elsewhere on the sheet: not in the picture
    Figure* f = addFigure(Quadrilateral, {{1000, 1000}, {5000, 1000}, {5000, 3000}, {1000, 3000}}, 1);
    f->fillColor = 0x00FF00;
    f->name = texts::kUnnamed;  // no label
    CCanvasBuilder(canvas).currentFigure() = f;
    canvas.copyCurrentFigure();

    ASSERT_EQ(host.clipboardOffers.size(), 1u);
    const ClipboardOffer offer = host.clipboardOffers[0];
    ViewTransform readView;
    CDrawMap read{readView};
    // The offered text must be readable as a drawing by itself and hold the copied figure alone,
    // without the long line that also lies on the sheet.
    ASSERT_TRUE(read.readMapText(offer.figures));
    ASSERT_EQ(read.figureCount(), 1);
    EXPECT_EQ(read.firstFigure->fillColor, 0x00FF00);

    const Point corner = canvas.view().worldToScreen({1000, 1000});
    const Point across = canvas.view().worldToScreen({5000, 3000});
    ASSERT_FALSE(offer.picture.isNull());
    // The rectangle with its one-pixel outline, no more: no selection marks.
    EXPECT_EQ(offer.picture.size(), QSize(across.x - corner.x + 1, across.y - corner.y + 1));
    const QPoint middle(offer.picture.width() / 2, offer.picture.height() / 2);
    EXPECT_EQ(offer.picture.pixel(middle) & 0xFFFFFF, 0x00FF00u);  // the fill, in RGB
    EXPECT_TRUE(offer.svg.startsWith("<?xml")) << offer.svg.left(40).toStdString();
    EXPECT_TRUE(offer.svg.contains("<svg"));
}

// A picture too large to make is left out; the figure is still offered.
TEST_F(EditTest, AFigureTooLargeForAPictureIsOfferedWithoutOne) {
    // The largest zoom gives the line its greatest extent in pixels. A null picture and an empty
    // SVG tell the host that there is none, while the figure text does not depend on the zoom and
    // must still be there.
    CCanvasBuilder(canvas).view().zoomPercent = ViewTransform::kMaxZoomPercent;
    CCanvasBuilder(canvas).currentFigure() = addFigure(Line, {{0, 0}, {100000, 60000}});
    canvas.copyCurrentFigure();
    ASSERT_EQ(host.clipboardOffers.size(), 1u);
    EXPECT_FALSE(host.clipboardOffers[0].figures.empty());
    EXPECT_TRUE(host.clipboardOffers[0].picture.isNull());
    EXPECT_TRUE(host.clipboardOffers[0].svg.isEmpty());
}

// Another window's copy reaches this one through the system clipboard, and
// wins over an older copy made here.
TEST_F(EditTest, PasteTakesTheFiguresOnTheSystemClipboard) {
    // A second canvas with a host of its own stands for the other window. The two share no copy,
    // so the figure can reach this canvas only as the text that the test hands over.
    ScriptedHost otherHost;
    CChildView other(otherHost);
    Figure* theirs = CCanvasBuilder(other).drawing().makeFigure();
    theirs->type = Circle;
    theirs->name = "theirs";
    CCanvasBuilder(other).appendVertex(theirs, 2000, 2000);
    CCanvasBuilder(other).appendVertex(theirs, 2500, 2000);
    theirs->pointCount = 2;
    CCanvasBuilder(other).drawing().appendFigure(theirs);
    CCanvasBuilder(other).currentFigure() = theirs;
    other.copyCurrentFigure();
    ASSERT_EQ(otherHost.clipboardOffers.size(), 1u);

    CCanvasBuilder(canvas).currentFigure() = addFigure(Line, {{0, 0}, {100, 0}});
    canvas.copyCurrentFigure();  // an older copy of this window's own
    // Carries the other window's offer across by hand, as the system clipboard would. From here on
    // this host has foreign figures to give, and they must be preferred to the line copied just
    // above.
    host.clipboardFigures = otherHost.clipboardOffers[0].figures;
    canvas.pasteCopiedFigure();
    ASSERT_EQ(canvas.document().drawing().figureCount(), 2);
    EXPECT_EQ(canvas.document().drawing().lastFigure->name, "theirs");
    EXPECT_EQ(vertices(canvas.document().drawing().lastFigure), (std::vector<Point>{{3000, 3000}, {3500, 3000}}));

    // A clipboard without figures of ours leaves this window's copy to paste.
    host.clipboardFigures.clear();
    // With no figures on the clipboard, Paste falls back on this window's own copy. That copy must
    // have outlived the paste of the foreign figure.
    canvas.pasteCopiedFigure();
    EXPECT_EQ(canvas.document().drawing().lastFigure->name, "fig");
}

// Orders are written from the bottom of the stack to the top, as indices into the three figures in
// their starting order. Sending C to the bottom of A, B, C thus reads {2, 0, 1}.
struct StackCase {
    const char* name;
    int current;  // index into A, B, C
    bool toTop;
    std::vector<int> expectedOrder;
    bool repainted;
};

void PrintTo(const StackCase& c, std::ostream* os) { *os << c.name; }

class StackingTest : public EditFixture, public ::testing::WithParamInterface<StackCase> {};

TEST_P(StackingTest, MovesTheCurrentFigureInTheList) {
    const StackCase& c = GetParam();
    std::vector<Figure*> abc;
    for (int i = 0; i < 3; ++i) abc.push_back(addFigure(Line, {{0, i}, {10, i}}));
    CCanvasBuilder(canvas).currentFigure() = abc[c.current];
    if (c.toTop) canvas.bringToTop();
    else canvas.sendToBottom();

    std::vector<Figure*> expected;
    for (int i : c.expectedOrder) expected.push_back(abc[i]);
    EXPECT_EQ(figures(), expected);
    // A figure already at the end it is sent to makes no change, so there must be no repaint
    // either; a real move repaints once.
    EXPECT_EQ(host.repaints, c.repainted ? 1 : 0);
    EXPECT_EQ(canvas.document().drawing().checkInvariants(), "");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Orders, StackingTest,
    ::testing::Values(StackCase{"LastToBottom", 2, false, {2, 0, 1}, true},
                      StackCase{"MiddleToBottom", 1, false, {1, 0, 2}, true},
                      StackCase{"FirstToBottom", 0, false, {0, 1, 2}, false},
                      StackCase{"FirstToTop", 0, true, {1, 2, 0}, true},
                      StackCase{"LastToTop", 2, true, {0, 1, 2}, false}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(EditTest, StackingASingleFigureChangesNothing) {
    // A single figure is at the bottom and at the top at once, so both commands find it in place
    // and must leave the list and the screen alone.
    CCanvasBuilder(canvas).currentFigure() = addFigure(Line, {{0, 0}, {10, 0}});
    canvas.sendToBottom();
    canvas.bringToTop();
    EXPECT_EQ(canvas.document().drawing().figureCount(), 1);
    EXPECT_EQ(host.repaints, 0);
}

struct AlignCase {
    const char* name;
    bool top;
};

void PrintTo(const AlignCase& c, std::ostream* os) { *os << c.name; }

class AlignTest : public EditFixture, public ::testing::WithParamInterface<AlignCase> {};

// The reference's first vertex is at (1000, 2000); the other figures are moved
// along one axis as a whole, point figures by their first vertex only.
TEST_P(AlignTest, SelectedFiguresMeetTheReferenceFirstVertex) {
    const bool top = GetParam().top;
    Figure* reference = addFigure(Quadrilateral, {{1000, 2000}, {1500, 2000}, {1500, 2500}, {1000, 2500}}, 1);
    Figure* moved = addFigure(Triangle, {{300, 400}, {600, 400}, {450, 900}}, 1);
    Figure* point = addFigure(PointFigure, {{50, 60}, {5, 5}}, 1);
    Figure* untouched = addFigure(Line, {{7, 8}, {9, 10}}, 0);
    CCanvasBuilder(canvas).currentFigure() = reference;
    CCanvasBuilder(canvas).drawingEnabled() = 0;  // the switch does not matter
    if (top) canvas.alignFirstPointsTop();
    else canvas.alignFirstPointsLeft();

    EXPECT_EQ(vertices(reference), (std::vector<Point>{{1000, 2000}, {1500, 2000}, {1500, 2500}, {1000, 2500}}));
    if (top) {
        // The whole triangle moves by the distance between the first vertices: 2000 - 400 = 1600,
        // which takes its lowest vertex from 900 to 2500. The x values stay, so the shape is kept.
        EXPECT_EQ(vertices(moved), (std::vector<Point>{{300, 2000}, {600, 2000}, {450, 2500}}));
        EXPECT_EQ(vertices(point), (std::vector<Point>{{50, 2000}, {5, 5}}));
    } else {
        // Here the shift is 1000 - 300 = 700 along x, taking 600 to 1300 and 450 to 1150. The
        // point figure's {5, 5} is a size and must not move with it.
        EXPECT_EQ(vertices(moved), (std::vector<Point>{{1000, 400}, {1300, 400}, {1150, 900}}));
        EXPECT_EQ(vertices(point), (std::vector<Point>{{1000, 60}, {5, 5}}));
    }
    EXPECT_EQ(vertices(untouched), (std::vector<Point>{{7, 8}, {9, 10}}));
    EXPECT_EQ(canvas.document().modified(), 1);
    // Two figures were moved, but the command repaints once for both.
    EXPECT_EQ(host.repaints, 1);
}

INSTANTIATE_TEST_SUITE_P(Axes, AlignTest, ::testing::Values(AlignCase{"Top", true}, AlignCase{"Left", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The figure is selected, but a selection alone gives no reference to align to; that takes a
// current figure.
TEST_F(EditTest, AlignmentWithoutCurrentFigureDoesNothing) {
    Figure* f = addFigure(Line, {{7, 8}, {9, 10}}, 1);
    canvas.alignFirstPointsTop();
    canvas.alignFirstPointsLeft();
    EXPECT_EQ(vertices(f), (std::vector<Point>{{7, 8}, {9, 10}}));
    EXPECT_EQ(host.repaints, 0);
}

TEST_F(EditTest, SelectedQuadrilateralsTakeTheReferenceShape) {
    Figure* reference = addFigure(Quadrilateral, {{0, 0}, {400, 0}, {400, 300}, {0, 300}}, 1);
    Figure* quad = addFigure(Quadrilateral, {{1000, 1000}, {1100, 1000}, {1100, 1050}, {1000, 1050}}, 1);
    Figure* triangle = addFigure(Triangle, {{0, 0}, {10, 0}, {5, 5}}, 1);
    Figure* unselected = addFigure(Quadrilateral, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 0);
    CCanvasBuilder(canvas).currentFigure() = reference;
    canvas.makeQuadrilateralsSameSize();

    // The quadrilateral keeps its first vertex and takes the reference's other vertices relative
    // to that one's first: {400, 300} measured from {0, 0} becomes {1400, 1300} measured from
    // {1000, 1000}. The selected triangle and the unselected quadrilateral are passed over.
    EXPECT_EQ(vertices(quad), (std::vector<Point>{{1000, 1000}, {1400, 1000}, {1400, 1300}, {1000, 1300}}));
    EXPECT_EQ(vertices(triangle), (std::vector<Point>{{0, 0}, {10, 0}, {5, 5}}));
    EXPECT_EQ(vertices(unselected), (std::vector<Point>{{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
    EXPECT_EQ(host.repaints, 1);
}

// The shape comes from the current figure, which has to be a quadrilateral itself. A triangle has
// no fourth vertex to give, so the selected quadrilateral stays as it was.
TEST_F(EditTest, SameSizeWithATriangleCurrentDoesNothing) {
    Figure* triangle = addFigure(Triangle, {{0, 0}, {10, 0}, {5, 5}}, 1);
    Figure* quad = addFigure(Quadrilateral, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 1);
    CCanvasBuilder(canvas).currentFigure() = triangle;
    canvas.makeQuadrilateralsSameSize();
    EXPECT_EQ(vertices(quad), (std::vector<Point>{{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
    EXPECT_EQ(host.repaints, 0);
}

// Random sequences of the editing commands, with the reference figure, the
// copied figure and a grabbed vertex chosen at random between them: no sequence
// leaves a reference to a freed figure or vertex.
TEST_F(EditTest, NoSequenceOfCommandsLeavesADanglingReference) {
    // The fixed seed makes each run take the same steps, so the step number in a failure message
    // is enough to reach the same state again. Adding or reordering draws changes the whole
    // sequence.
    std::mt19937 random(7);
    for (int i = 0; i < 2; ++i) {
        addFigure(Quadrilateral, {{i * 100, i * 100}, {500, 5}, {500, 900}, {0, 900}}, 1);
        addFigure(PointFigure, {{i * 100, 50}, {5, 5}}, 1);
    }
    for (int step = 0; step < 2000; ++step) {
        const auto list = figures();
        // References are changed in about a third of the steps, so the rest run with whatever the
        // last command left behind. That is where a stale pointer would show. The list may be
        // empty after deletions, and the modulo below must not divide by zero.
        if (!list.empty() && random() % 3 == 0) {
            Figure* f = list[random() % list.size()];
            CCanvasBuilder(canvas).currentFigure() = f;
            if (random() % 2) CCanvasBuilder(canvas).grabbedVertex() = f->points;
        }
        switch (random() % 7) {
        case 0: canvas.copyCurrentFigure(); break;
        case 1: canvas.pasteCopiedFigure(); break;
        case 2: canvas.deleteCurrentFigure(); break;
        case 3: canvas.sendToBottom(); break;
        case 4: canvas.bringToTop(); break;
        case 5: canvas.alignFirstPointsTop(); break;
        case 6: canvas.makeQuadrilateralsSameSize(); break;
        }
        // Checked after each command and with ASSERT, so the test stops at the first step that
        // breaks something, before later commands follow a pointer that is no longer valid.
        ASSERT_TRUE(referencesValid()) << "after step " << step;
        ASSERT_EQ(canvas.document().drawing().checkInvariants(), "") << "after step " << step;
    }
    // Nothing is saved during the run and the fixture's figures are added without undo steps, so
    // the drawing counts as modified exactly when there is a step to undo.
    EXPECT_EQ(canvas.document().modified(), canvas.canUndo() ? 1 : 0);
}

}  // namespace
