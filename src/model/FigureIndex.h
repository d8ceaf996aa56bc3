#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "model/Geometry.h"

struct Figure;
class ViewTransform;

// A rectangle of canvas pixels, right and bottom edges excluded.
struct PixelRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// Where a figure may paint or be picked: the box of the vertices that are
// positions (world units) and a reach beyond it in pixels for what is drawn at
// a fixed screen size (pen, arrow heads, marks, labels, a point's radius).
// Conservative: painting and picking stay inside it at every view.
struct FigureReach {
    bool hasVertices = false;
    int left = 0, top = 0, right = 0, bottom = 0;  // world, inclusive
    long long pixels = 0;                          // on every side
    long long across = 0;  // beyond pixels to the left and right only: a label wider than its figure
    // How far beyond the box a press may land and still pick the figure (its
    // handles, outline band or point's disc), within pixels.
    long long pick = 0;
    friend bool operator==(const FigureReach&, const FigureReach&) = default;
};

FigureReach reachOf(const Figure& f);

// Whether a figure of this reach may show in or be picked in r at the view.
bool reachMeets(const FigureReach& reach, const PixelRect& r, const ViewTransform& view);
// Whether a press at p may pick a figure of this reach at the view.
bool pickMeets(const FigureReach& reach, Point p, const ViewTransform& view);

// How a paint finds the figures that reach its surface. The window's many
// small paints ask the drawing's index. A picture or page of the whole sheet
// walks the list: it paints nearly every figure once, and the index would take
// more memory than the drawing itself. Both find the same figures.
enum class FigureLookup { index, list };

// A stretch of the stack: the linked figures from `from` up to, not
// including, `until`; a null end is the bottom or the top.
struct StackSpan {
    const Figure* from = nullptr;
    const Figure* until = nullptr;
    bool whole() const { return !from && !until; }
};

// The figures of one drawing in an R-tree of their reaches, with their
// stacking order, so that a paint or a pick visits only what is near its area.
// The drawing tells it every change of its list and of a figure; boxes are
// renewed lazily at the next query, and after a load the whole index is built
// at once, in the first query's pass.
class CFigureIndex {
public:
    // first is the drawing's own pointer to its bottom figure.
    explicit CFigureIndex(Figure* const& first);
    ~CFigureIndex();
    CFigureIndex(const CFigureIndex&) = delete;
    CFigureIndex& operator=(const CFigureIndex&) = delete;

    // The list is about to be filled afresh (load, clear): forget everything
    // and build from the list at the next query.
    void rebuildLater();
    // Whether the index stands built, or waits for its first query.
    bool built() const { return !rebuildPending_; }
    // Builds it now and renews what changed, as the next query would.
    void prepare() { flush(); }
    // Exchanges everything with other, each keeping its drawing's pointer to
    // the bottom figure: for drawings that exchange their lists.
    void exchangeWith(CFigureIndex& other);
    void linkedAtTop(Figure* f, const Figure* below);
    void linkedAtBottom(Figure* f, const Figure* above);
    void linkedBetween(Figure* f, const Figure* below, const Figure* above);
    void unlinked(const Figure* f);
    void changed(Figure* f);
    // The same of each of these figures, in their order, each listed once:
    // very many of them are noted in parts side by side.
    void changed(const std::vector<Figure*>& figures);
    // f's selection marks came or went: what they cover must be painted
    // again, which leaves out the label beside the figure.
    void remarked(const Figure* f);
    // The same of each of these figures, in their order. also(i), when given,
    // is called for each figure i of them in the same pass, side by side, on
    // no two threads for one figure: the drawing sets the figures' own facts
    // while they are at hand.
    void remarked(const std::vector<Figure*>& figures, const std::function<void(std::size_t)>& also = {});
    // The figures that moved step after step (a drag) have stopped: they go
    // back into the tree at once.
    void settle();

    // The linked figures of the span whose reach meets r, bottom first. When
    // reaches is given, it gets their reaches in the same order, unless the
    // whole span meets r: it is then left empty.
    std::vector<Figure*> figuresMeeting(const PixelRect& r, const ViewTransform& view, StackSpan span = {},
                                        std::vector<FigureReach>* reaches = nullptr);
    // Whether every figure meets r, so that figuresMeeting(r) is the list.
    bool meetsEveryFigure(const PixelRect& r, const ViewTransform& view) const;
    // The same of an index prepared since its last change, changing nothing:
    // the bands of a paint ask it side by side, each from its own thread.
    std::vector<Figure*> figuresMeetingPrepared(const PixelRect& r, const ViewTransform& view, StackSpan span = {},
                                                std::vector<FigureReach>* reaches = nullptr) const;
    // The linked figures a press at p may pick, by a handle or the body,
    // bottom first: far fewer than figuresMeeting finds there, since what is
    // drawn around a figure (labels, pens, marks) takes no press.
    std::vector<Figure*> figuresPickableAt(Point p, const ViewTransform& view);
    // The linked figures whose positions all lie in r at the view (a point
    // figure's centre, every vertex of the others; a figure with none lies
    // anywhere), in no order but that the topmost of them comes last.
    std::vector<Figure*> figuresInside(const PixelRect& r, const ViewTransform& view);
    // The given linked figures in stacking order, bottom first.
    std::vector<Figure*> inStackOrder(std::vector<Figure*> figures);
    // Whether this many of the figures are so large a share of them that a
    // walk of the list finds them in order quicker than their keys would.
    bool isLargeShare(std::size_t figures);
    // Whether a lies below b in the stack; false when either is not linked.
    bool isBelow(const Figure* a, const Figure* b);
    // f's place in the stack, none when it is not linked: of two linked
    // figures the lower has the smaller key. A later change of the list may
    // renumber every key, keeping their order.
    std::optional<std::int64_t> stackKey(const Figure* f);
    // Figures added or changed since the last call, each once (all of them
    // after a rebuild), as far as they are still linked. A change of
    // selection marks alone leaves a figure out.
    std::vector<Figure*> takeChanged();

    // Where the window must be painted again since the last call: the reaches
    // of changed figures before and after, of added and of removed ones; or
    // everything after a rebuild. Past this many figures whose marks alone
    // changed, the marks of the others come joined in one reach, in place of
    // none: what a selection of very many figures shows is painted as one
    // area anyway, and the reach costs no room per figure.
    struct DamagedReach {
        FigureReach reach;
        // The figure whose reach it is, while that figure keeps the stacking
        // place it was painted in; null once it has left it (removed or
        // restacked). Figures that did not change keep theirs.
        const Figure* inPlace = nullptr;
        // While in place: its stackKey as the damage was taken.
        std::int64_t key = 0;
    };
    // What damaged reaches come to together, which is all a paint asks of
    // very many of them: kept as they are taken, so that no one walks them
    // again.
    struct DamageExtent {
        bool allInPlace = true;
        bool everywhere = false;  // some reach has no vertex
        // The boxes joined, as far beyond them as the farthest reach: its
        // pixels the most of any, across what the widest adds to them.
        FigureReach joined;
        // While all are in place: the figures lowest and highest in the
        // stack, with their keys.
        const Figure* lowest = nullptr;
        const Figure* highest = nullptr;
        std::int64_t lowestKey = 0, highestKey = 0;
        void add(const DamagedReach& d);
        // Of these reaches followed by other's.
        void add(const DamageExtent& other);
        friend bool operator==(const DamageExtent&, const DamageExtent&) = default;
    };
    struct Damage {
        bool everything = false;
        std::vector<DamagedReach> reaches;
        DamageExtent extent;  // of the reaches
        void add(const DamagedReach& d) {
            reaches.push_back(d);
            extent.add(d);
        }
    };
    Damage takeDamage();
    static constexpr std::size_t kMostMarksApart = 1024;

private:
    // Reaches up to this many pixels are looked up in the tree with the query
    // widened by as much; farther ones (long labels, huge radii) are few and
    // tested one by one.
    static constexpr long long kTreeReach = 64;
    struct Entry;
    class Entries;
    struct Tree;
    struct Met;
    enum class Shelf { none, tree, wide, vertexless, moving };
    // A figure and its stacking key, as a shelf keeps them for its queries.
    struct Placed {
        Figure* figure = nullptr;
        std::int64_t key = 0;
        friend bool operator==(const Placed&, const Placed&) = default;
    };
    // How many tree entries reach each number of pixels, so that a query is
    // widened only by the widest reach the tree holds: across (labels) on
    // the left and right, the pen and marks above and below, and a pick's.
    struct TreeReaches {
        std::array<int, kTreeReach + 1> farthest{}, pixels{}, pick{};
        void add(const FigureReach& r, int by);
        void add(const TreeReaches& other);
        void clear();
    };
    // Entries tested one by one, each knowing its place, so that it leaves at
    // once. Their reaches are kept beside them: a query reads them in a row
    // and visits only the entries it takes.
    struct List {
        std::vector<Entry*> entries;
        std::vector<FigureReach> reaches;
        std::vector<Placed> placed;
        void add(Entry& e);
        void remove(Entry& e);
        void clear();
        // Room for n entries, the first as they were; put fills a place.
        void resize(std::size_t n);
        void put(Entry& e, std::size_t slot);
    };
    void build();
    static void makeEntries(const Entries& entries, const std::vector<Figure*>& figures,
                            const std::vector<std::uint32_t>& numbers, std::vector<Entry*>& made, std::size_t begin,
                            std::size_t end);
    void flush();
    void renew(Entry& e);
    void renewMoving(Entry& e);
    void settleStill();
    bool isMany(std::size_t figures) const;
    void repack(bool keepRenewedMoving);
    void pack(const std::vector<Entry*>& all, bool keepRenewedMoving);
    Entry* entryOf(const Figure* f);
    const Entry* entryOf(const Figure* f) const;
    Entry& add(Figure* f, std::int64_t key);
    void rekey(Entry& e, std::int64_t key);
    static void sortByKey(std::vector<Met>& met);
    void renumber();
    List* listOf(Shelf shelf);
    void enter(Entry& e);
    void leave(Entry& e);
    // The places a change of entries takes in dirty_ (when their reaches are
    // to be renewed), in the damage and in unseen_: counted, room made for
    // them, then taken, so that very many are taken side by side.
    struct Waits {
        std::size_t dirty = 0, damage = 0, unseen = 0;
        Waits& operator+=(const Waits& other);
    };
    static Waits waitsOf(const Entry& e, bool renew, bool marksOnly);
    Waits makeRoom(const Waits& waits);
    void wait(Entry& e, bool renew, bool marksOnly, Waits& at);
    void noteChanged(Entry& e, bool renew = false, bool marksOnly = false);
    static void joinMarks(std::optional<FigureReach>& joined, const FigureReach& reach);
    std::vector<Figure*> everyFigure(StackSpan span) const;
    bool meetsAll(const PixelRect& r, const ViewTransform& view) const;
    template <class Take>
    void visit(const PixelRect& r, const ViewTransform& view, long long acrossSlack, long long downSlack,
               Take take) const;
    template <class Meets>
    std::vector<Met> collect(const PixelRect& r, const ViewTransform& view, long long acrossSlack, long long downSlack,
                             std::int64_t lowest, std::int64_t beyond, Meets meets) const;

    Figure* const& first_;
    bool rebuildPending_ = true;
    std::unique_ptr<Entries> entries_;
    std::unique_ptr<Tree> tree_;
    List wide_;        // reaches too far in pixels for the tree's margin
    List vertexless_;  // no position: met everywhere
    // Figures changed in two rounds of changes running, as a drag moves them:
    // kept out of the tree until they stop, so that a step does not take each
    // out of the tree and put it back.
    List moving_;
    std::uint64_t round_ = 0;        // flushes that renewed reaches, counted from 1
    std::size_t movingRenewed_ = 0;  // moving entries renewed in this round
    TreeReaches treeReaches_;
    // Entries that wait, null where one was taken out meanwhile.
    std::vector<Entry*> dirty_;   // reaches to renew
    std::vector<Entry*> unseen_;  // changes not yet taken
    Damage damage_;
    // The entry of each reach of damage_ that is to add where it is now at
    // the next damage taken: changed since the last one, still linked.
    std::vector<Entry*> damageOf_;
    // Figures whose marks alone changed, each with its own reach in damage_,
    // and the marks of those beyond them, joined.
    std::size_t marksApart_ = 0;
    std::optional<FigureReach> marksJoined_;
};
