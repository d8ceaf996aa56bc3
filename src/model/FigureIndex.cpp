#include "model/FigureIndex.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>

#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>
#include <boost/iterator/function_output_iterator.hpp>

#include "files/LargeRoom.h"
#include "model/Figure.h"
#include "model/Parallel.h"
#include "model/Texts.h"
#include "model/ViewTransform.h"

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;

namespace {

// Keys leave room between neighbours, so that a figure put back between two
// others rarely needs the whole list renumbered.
constexpr std::int64_t kKeyGap = std::int64_t{1} << 20;
constexpr std::int64_t kKeyLimit = std::numeric_limits<std::int64_t>::max() / 4;
// A label is never drawn lower than its height below the figure's middle.
constexpr long long kDefaultLabelHeight = 15;

// In double, where every int is exact and the tree's sums and areas cannot overflow.
using BoxPoint = bg::model::point<double, 2, bg::cs::cartesian>;
using Box = bg::model::box<BoxPoint>;

Box boxOf(const FigureReach& r) { return Box(BoxPoint(r.left, r.top), BoxPoint(r.right, r.bottom)); }

void include(FigureReach& r, int x, int y) {
    if (!r.hasVertices) {
        r = {true, x, y, x, y, r.pixels, r.across};
        return;
    }
    r.left = std::min(r.left, x);
    r.top = std::min(r.top, y);
    r.right = std::max(r.right, x);
    r.bottom = std::max(r.bottom, y);
}

bool drawsLabel(int type) { return type == Quadrilateral || type == Circle || type == Bitmap || type == PointFigure; }

long long penReach(const Figure& f) { return std::llabs(static_cast<long long>(f.lineWidth)) + 8; }

// Pen, arrow heads (5 pixels), selection marks (5 pixels and their pen), a
// point's circle and label.
long long pixelReach(const Figure& f) {
    long long reach = penReach(f);
    if (f.type == PointFigure) {
        const FigurePoint* radius = f.points ? f.points->next : nullptr;
        reach += std::max<long long>(kDefaultLabelHeight, radius ? std::llabs((long long)radius->x) : 0);
    }
    return reach;
}

// A label widened to its text's length, beyond the figure's sides. It stays
// between the figure's top, less half a label, and its bottom.
long long labelReach(const Figure& f) {
    if (!drawsLabel(f.type) || f.name == texts::kUnnamed) return 0;  // an unnamed figure shows no label
    const long long height = std::max<long long>(kDefaultLabelHeight, f.textSize);
    return static_cast<long long>(f.name.size()) * height / 2 + penReach(f) + 10;
}

// A press picks within a handle's three pixels of a vertex or within the
// outline band; a point figure also by its disc and the handle at its radius.
long long pickReach(const Figure& f) {
    constexpr long long kHandleReach = 3;
    if (f.type != PointFigure) return kHandleReach;
    const FigurePoint* radius = f.points ? f.points->next : nullptr;
    return kHandleReach + std::max<long long>(1, radius ? std::llabs((long long)radius->x) : 0);
}

// Whether the box of reach, widened by across on the left and right and by
// down above and below, meets r on the screen.
bool boxMeets(const FigureReach& reach, const PixelRect& r, const ViewTransform& view, long long across,
              long long down) {
    if (!reach.hasVertices || view.zoomPercent < 1) return true;
    const Point a = view.worldToScreen({reach.left, reach.top});
    const Point b = view.worldToScreen({reach.right, reach.bottom});
    return a.x - across <= r.right && b.x + across >= r.left - 1ll && a.y - down <= r.bottom &&
           b.y + down >= r.top - 1ll;
}

// How far beyond its box a reach goes, on its widest sides.
long long farthest(const FigureReach& r) { return r.pixels + r.across; }

// The world box that holds every tree entry whose reach may meet r: screen
// positions are monotonic in world positions, so widening r by the widest
// reach in the tree and a few pixels of rounding on each side is enough.
Box worldQuery(const PixelRect& r, const ViewTransform& view, long long acrossReach, long long downReach) {
    const double unitsPerPixel = 100.0 / (view.zoomPercent * view.deviceScale);
    auto low = [&](int s, int origin, long long reach) {
        return std::floor(origin + (s - double(view.deviceReach(reach + 4))) * unitsPerPixel) - 1;
    };
    auto high = [&](int s, int origin, long long reach) {
        return std::ceil(origin + (s + double(view.deviceReach(reach + 4))) * unitsPerPixel) + 1;
    };
    const Point o = view.worldOrigin;
    return Box(BoxPoint(low(r.left, o.x, acrossReach), low(r.top, o.y, downReach)),
               BoxPoint(high(r.right, o.x, acrossReach), high(r.bottom, o.y, downReach)));
}

// The widest reach counted.
template <std::size_t N>
long long widest(const std::array<int, N>& counts) {
    long long reach = static_cast<long long>(counts.size()) - 1;
    while (reach > 0 && counts[reach] == 0) --reach;
    return reach;
}

// Selection marks lie within the pixels of the box: a label does not change
// with them.
FigureReach withoutLabel(FigureReach reach) {
    reach.across = 0;
    return reach;
}

// Parts of a bulk pass over the entries, each packing a tree of its own.
std::size_t partsOf(std::size_t entries) { return partsFor(entries, 32 * 1024); }
// Parts of a pass that only reads and writes entries, as each frame of a
// drag of very many figures makes a few: it pays to start threads sooner.
std::size_t passPartsOf(std::size_t entries) { return partsFor(entries, 8 * 1024); }

}  // namespace

FigureReach reachOf(const Figure& f) {
    FigureReach reach;
    for (const FigurePoint* v = f.points; v; v = v->next) {
        include(reach, v->x, v->y);
        if (f.type == PointFigure) break;  // the second vertex holds the radius, not a place
    }
    reach.pixels = pixelReach(f);
    reach.across = std::max<long long>(0, labelReach(f) - reach.pixels);
    reach.pick = pickReach(f);  // never beyond pixels
    return reach;
}

bool reachMeets(const FigureReach& reach, const PixelRect& r, const ViewTransform& view) {
    return boxMeets(reach, r, view, view.deviceReach(reach.pixels + reach.across), view.deviceReach(reach.pixels));
}

bool pickMeets(const FigureReach& reach, Point p, const ViewTransform& view) {
    const long long pick = view.deviceReach(reach.pick);
    return boxMeets(reach, PixelRect{p.x, p.y, p.x + 1, p.y + 1}, view, pick, pick);
}

// ---- the index ----

struct CFigureIndex::Entry {
    Figure* figure = nullptr;
    std::int64_t key = 0;
    FigureReach reach;  // as entered on its shelf
    Shelf shelf = Shelf::none;
    std::uint8_t tree = 0;        // on the tree shelf: which of the trees holds it
    bool wanted = false;          // among the figures inStackOrder puts in order
    std::size_t slot = 0;         // its place in the list of its shelf, if it has one
    std::uint64_t renewedIn = 0;  // the round that renewed its reach last, 0 for none
    bool dirty = false;
    bool unseen = false;
    bool damaged = false;
    bool marksOnly = false;      // while damaged: only its selection marks came or went
    std::uint32_t number = 0;    // its place among the entries, which its figure keeps
    std::size_t damageSlot = 0;  // where its reach as painted waits in the damage, while damaged
    // Its places in dirty_ and unseen_ while it waits there, so that it
    // leaves them at once when it is taken out.
    std::size_t dirtySlot = 0;
    std::size_t unseenSlot = 0;
};

// The entries, made in blocks that keep their places, in the order they are
// made, and numbered in that order. A figure keeps its entry's number, so
// that it finds its entry without a search. A million of them cost a few
// large allocations instead of a million small ones, and a walk over all of
// them reads memory in the order the list was built.
class CFigureIndex::Entries {
    static_assert(std::is_trivially_destructible_v<Entry>, "entries are dropped with their blocks");

public:
    Entries() = default;
    Entries(const Entries&) = delete;
    Entries& operator=(const Entries&) = delete;

    std::size_t size() const { return count_; }

    // f's entry, when the entry its number names is f's.
    Entry* find(const Figure* f) const {
        if (f->indexSlot >= made_) return nullptr;
        Entry* e = at(f->indexSlot);
        return e->figure == f ? e : nullptr;
    }

    // Asks memory early for the place f's entry would be at, which its
    // number names: a pass over figures that lie apart need not wait for
    // each entry in turn.
    void prefetch(const Figure* f) const {
        if (f->indexSlot < made_) __builtin_prefetch(at(f->indexSlot));
    }

    // A fresh entry for f, which has none.
    Entry& insert(Figure* f) {
        const std::uint32_t number = take();
        ++count_;
        return make(number, f);
    }

    // The numbers of places for the entries of n figures that have none, left
    // for the caller to make entries in (see make): a million of them are made
    // on several threads, which share the cost of the fresh memory's first
    // touch.
    std::vector<std::uint32_t> carve(std::size_t n) {
        std::vector<std::uint32_t> numbers(n);
        for (std::uint32_t& number : numbers) number = take();
        count_ += n;
        return numbers;
    }
    // The entry of f in the place carve numbered.
    Entry& make(std::uint32_t number, Figure* f) const {
        Entry* e = ::new (static_cast<void*>(at(number))) Entry();
        e->number = number;
        e->figure = f;
        f->indexSlot = number;
        return *e;
    }

    void erase(Entry& e) {
        const std::uint32_t number = e.number;
        e = Entry{};  // no figure: the walk passes it by, and no figure finds it
        e.number = number;
        free_.push_back(number);
        --count_;
    }

    void clear() {
        blocks_.clear();
        free_.clear();
        count_ = 0;
        made_ = 0;
        carved_ = 0;
    }

    // Every entry, in the order of their places.
    template <class Visit>
    void forEach(Visit visit) {
        for (std::size_t b = 0; b < blocks_.size(); ++b) {
            const std::size_t carved = b + 1 == blocks_.size() ? carved_ : blocks_[b].size;
            for (std::size_t i = 0; i < carved; ++i)
                if (Entry& e = *blocks_[b].at(i); e.figure) visit(e);
        }
    }

private:
    // Raw room, an entry made in it as it is handed out: the pages of a new
    // block's tail are not touched before they are needed.
    struct Block {
        LargeRoom room;
        std::size_t size = 0;
        Entry* at(std::size_t i) const { return reinterpret_cast<Entry*>(room.get()) + i; }
    };
    // Blocks double from the first size up to the largest, which every later
    // block takes: block b < kGrowing holds the numbers from
    // kFirstBlock * (2^b - 1) on.
    static constexpr std::size_t kFirstBlock = 64;
    static constexpr std::size_t kLargestBlock = 64 * 1024;  // some 7 megabytes
    static constexpr int kGrowing = std::countr_zero(kLargestBlock / kFirstBlock);
    static constexpr std::size_t kGrown = kFirstBlock * ((std::size_t{1} << kGrowing) - 1);
    static_assert(std::has_single_bit(kFirstBlock) && std::has_single_bit(kLargestBlock));

    Entry* at(std::size_t number) const {
        if (number >= kGrown) {
            const std::size_t past = number - kGrown;
            return blocks_[kGrowing + past / kLargestBlock].at(past % kLargestBlock);
        }
        const int b = std::bit_width(number / kFirstBlock + 1) - 1;
        return blocks_[std::size_t(b)].at(number - kFirstBlock * ((std::size_t{1} << b) - 1));
    }
    // The number of a free place, or of a fresh one.
    std::uint32_t take() {
        if (free_.empty()) return fresh();
        const std::uint32_t number = free_.back();
        free_.pop_back();
        return number;
    }
    std::uint32_t fresh() {
        if (made_ == std::numeric_limits<std::uint32_t>::max()) throw std::bad_alloc();
        if (blocks_.empty() || carved_ == blocks_.back().size) grow();
        ++carved_;
        return made_++;
    }
    // Blocks of megabytes lie on huge pages, as the drawing's own blocks do;
    // a block holds its size of entries whatever its room was rounded up to.
    void grow() {
        const std::size_t size = blocks_.empty() ? kFirstBlock : std::min(blocks_.back().size * 2, kLargestBlock);
        std::size_t bytes = size * sizeof(Entry);
        blocks_.push_back({takeRoom(bytes, alignof(Entry)), size});
        carved_ = 0;
    }

    std::size_t count_ = 0;
    std::vector<Block> blocks_;
    std::uint32_t made_ = 0;  // entries numbered so far
    std::size_t carved_ = 0;  // entries of the newest block handed out so far
    std::vector<std::uint32_t> free_;
};

// A tree entry holds all a query asks of it, its figure's place in the stack
// too, so that the query never visits the entries: each lies apart in memory.
// A large index is packed as several trees, each from a stretch of the list
// on a thread of its own; a query asks each of them, which costs a few
// descents more than one tree would. Entries that come later go into the
// first.
struct CFigureIndex::Tree {
    struct Item {
        Placed placed;
        std::int16_t pixels, across, pick;  // of its reach, at most kTreeReach
        friend bool operator==(const Item&, const Item&) = default;
    };
    using Value = std::pair<Box, Item>;
    using RTree = bgi::rtree<Value, bgi::quadratic<16>>;
    std::vector<RTree> trees = std::vector<RTree>(1);

    void insert(Entry& e) {
        e.tree = 0;
        trees.front().insert(valueOf(e));
    }
    void remove(Entry& e) { trees[e.tree].remove(valueOf(e)); }
    void clear() { trees.assign(1, RTree()); }
    // The bounds of every entry; false when there is none.
    bool bounds(Box& box) const {
        bool any = false;
        for (const RTree& t : trees) {
            if (t.empty()) continue;
            if (any) bg::expand(box, t.bounds());
            else box = t.bounds();
            any = true;
        }
        return any;
    }
    template <class Out>
    void query(const Box& box, Out out) const {
        for (const RTree& t : trees) t.query(bgi::intersects(box), out);
    }

    static Value valueOf(const Entry& e) {
        return {boxOf(e.reach), Item{{e.figure, e.key},
                                     std::int16_t(e.reach.pixels),
                                     std::int16_t(e.reach.across),
                                     std::int16_t(e.reach.pick)}};
    }
    static FigureReach reachIn(const Value& v) {
        const Box& b = v.first;
        return {true,
                int(bg::get<bg::min_corner, 0>(b)),
                int(bg::get<bg::min_corner, 1>(b)),
                int(bg::get<bg::max_corner, 0>(b)),
                int(bg::get<bg::max_corner, 1>(b)),
                v.second.pixels,
                v.second.across,
                v.second.pick};
    }
};

void CFigureIndex::List::add(Entry& e) {
    resize(entries.size() + 1);
    put(e, entries.size() - 1);
}

void CFigureIndex::List::resize(std::size_t n) {
    entries.resize(n);
    reaches.resize(n);
    placed.resize(n);
}

void CFigureIndex::List::put(Entry& e, std::size_t slot) {
    e.slot = slot;
    entries[slot] = &e;
    reaches[slot] = e.reach;
    placed[slot] = {e.figure, e.key};
}

void CFigureIndex::List::remove(Entry& e) {
    Entry* last = entries.back();
    entries[e.slot] = last;
    reaches[e.slot] = reaches.back();
    placed[e.slot] = placed.back();
    last->slot = e.slot;
    entries.pop_back();
    reaches.pop_back();
    placed.pop_back();
}

void CFigureIndex::List::clear() {
    entries.clear();
    reaches.clear();
    placed.clear();
}

CFigureIndex::List* CFigureIndex::listOf(Shelf shelf) {
    switch (shelf) {
    case Shelf::wide: return &wide_;
    case Shelf::vertexless: return &vertexless_;
    case Shelf::moving: return &moving_;
    case Shelf::tree:
    case Shelf::none: break;
    }
    return nullptr;
}

CFigureIndex::CFigureIndex(Figure* const& first)
    : first_(first), entries_(std::make_unique<Entries>()), tree_(std::make_unique<Tree>()) {}

CFigureIndex::~CFigureIndex() = default;

void CFigureIndex::exchangeWith(CFigureIndex& other) {
    using std::swap;
    swap(rebuildPending_, other.rebuildPending_);
    swap(entries_, other.entries_);
    swap(tree_, other.tree_);
    swap(wide_, other.wide_);
    swap(vertexless_, other.vertexless_);
    swap(moving_, other.moving_);
    swap(round_, other.round_);
    swap(movingRenewed_, other.movingRenewed_);
    swap(treeReaches_, other.treeReaches_);
    swap(dirty_, other.dirty_);
    swap(unseen_, other.unseen_);
    swap(damageOf_, other.damageOf_);
    swap(damage_, other.damage_);
    swap(marksApart_, other.marksApart_);
    swap(marksJoined_, other.marksJoined_);
}

void CFigureIndex::rebuildLater() {
    rebuildPending_ = true;
    entries_->clear();
    tree_->clear();
    wide_.clear();
    vertexless_.clear();
    moving_.clear();
    treeReaches_.clear();
    dirty_.clear();
    unseen_.clear();
    damageOf_.clear();
    marksApart_ = 0;
    marksJoined_.reset();
    damage_ = {true, {}, {}};
}

// The list taken in bulk: keys, reaches, and the tree packed at once, which
// is much quicker than inserting one entry after another. A large list is
// taken in parts on several threads: after opening a million figures, this
// is what the first paint would otherwise wait for longest.
void CFigureIndex::build() {
    rebuildLater();
    rebuildPending_ = false;
    std::vector<Figure*> figures;
    for (Figure* f = first_; f; f = f->next) figures.push_back(f);
    const std::vector<std::uint32_t> numbers = entries_->carve(figures.size());
    std::vector<Entry*> all(figures.size());
    inStretches(all.size(), partsOf(all.size()), [&](std::size_t, std::size_t begin, std::size_t end) {
        makeEntries(*entries_, figures, numbers, all, begin, end);
    });
    unseen_.assign(all.begin(), all.end());  // the damage is everything already
    pack(all, false);
}

void CFigureIndex::makeEntries(const Entries& entries, const std::vector<Figure*>& figures,
                               const std::vector<std::uint32_t>& numbers, std::vector<Entry*>& made, std::size_t begin,
                               std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
        Entry& e = entries.make(numbers[i], figures[i]);
        e.key = std::int64_t(i) * kKeyGap;
        e.reach = reachOf(*e.figure);
        e.unseen = true;
        e.unseenSlot = i;
        made[i] = &e;
    }
}

CFigureIndex::Entry* CFigureIndex::entryOf(const Figure* f) { return entries_->find(f); }

const CFigureIndex::Entry* CFigureIndex::entryOf(const Figure* f) const { return entries_->find(f); }

void CFigureIndex::enter(Entry& e) {
    if (!e.reach.hasVertices) {
        e.shelf = Shelf::vertexless;
        vertexless_.add(e);
    } else if (farthest(e.reach) > kTreeReach) {
        e.shelf = Shelf::wide;
        wide_.add(e);
    } else {
        e.shelf = Shelf::tree;
        treeReaches_.add(e.reach, 1);
        tree_->insert(e);
    }
}

void CFigureIndex::leave(Entry& e) {
    switch (e.shelf) {
    case Shelf::tree:
        tree_->remove(e);
        treeReaches_.add(e.reach, -1);
        break;
    case Shelf::wide: wide_.remove(e); break;
    case Shelf::vertexless: vertexless_.remove(e); break;
    case Shelf::moving: moving_.remove(e); break;
    case Shelf::none: break;
    }
    e.shelf = Shelf::none;
}

CFigureIndex::Waits& CFigureIndex::Waits::operator+=(const Waits& other) {
    dirty += other.dirty;
    damage += other.damage;
    unseen += other.unseen;
    return *this;
}

CFigureIndex::Waits CFigureIndex::waitsOf(const Entry& e, bool renew, bool marksOnly) {
    return {std::size_t(renew && !e.dirty), std::size_t(!e.damaged), std::size_t(!marksOnly && !e.unseen)};
}

// Room for so many more at the ends; returns where it starts.
CFigureIndex::Waits CFigureIndex::makeRoom(const Waits& waits) {
    const Waits at{dirty_.size(), damage_.reaches.size(), unseen_.size()};
    dirty_.resize(at.dirty + waits.dirty);
    damage_.reaches.resize(at.damage + waits.damage);
    damageOf_.resize(at.damage + waits.damage);
    unseen_.resize(at.unseen + waits.unseen);
    return at;
}

// The places e takes from at on, as waitsOf counts them.
void CFigureIndex::wait(Entry& e, bool renew, bool marksOnly, Waits& at) {
    if (renew && !e.dirty) {
        e.dirty = true;
        e.dirtySlot = at.dirty;
        dirty_[at.dirty++] = &e;
    }
    if (!e.damaged) {  // where it was painted last
        e.damaged = true;
        e.marksOnly = marksOnly;
        e.damageSlot = at.damage;
        damage_.reaches[at.damage] = {marksOnly ? withoutLabel(e.reach) : e.reach, e.figure};
        damageOf_[at.damage++] = &e;
    } else if (e.marksOnly && !marksOnly) {
        // Its reach is renewed only after this, at the next query: it is still
        // the reach it was painted with.
        e.marksOnly = false;
        damage_.reaches[e.damageSlot].reach = e.reach;
    }
    if (marksOnly || e.unseen) return;  // marks change nothing a paint settles
    e.unseen = true;
    e.unseenSlot = at.unseen;
    unseen_[at.unseen++] = &e;
}

void CFigureIndex::noteChanged(Entry& e, bool renew, bool marksOnly) {
    if (!e.damaged && marksOnly && marksApart_ == kMostMarksApart) return joinMarks(marksJoined_, e.reach);
    if (!e.damaged) marksApart_ += marksOnly;
    Waits at = makeRoom(waitsOf(e, renew, marksOnly));
    wait(e, renew, marksOnly, at);
}

// A reach that holds the marks of every reach joined: their boxes joined, as
// far beyond as the farthest of them; with no vertex, everywhere.
void CFigureIndex::joinMarks(std::optional<FigureReach>& joined, const FigureReach& reach) {
    const FigureReach marks = withoutLabel(reach);
    if (!joined || !marks.hasVertices) {
        joined = marks;
        return;
    }
    FigureReach& j = *joined;
    if (!j.hasVertices) return;
    j.left = std::min(j.left, marks.left);
    j.top = std::min(j.top, marks.top);
    j.right = std::max(j.right, marks.right);
    j.bottom = std::max(j.bottom, marks.bottom);
    j.pixels = std::max(j.pixels, marks.pixels);
    j.pick = std::max(j.pick, marks.pick);
}

void CFigureIndex::DamageExtent::add(const DamagedReach& d) {
    DamageExtent one;
    one.everywhere = !d.reach.hasVertices;
    if (d.reach.hasVertices)
        one.joined = {true, d.reach.left, d.reach.top, d.reach.right, d.reach.bottom, d.reach.pixels, d.reach.across};
    one.allInPlace = d.inPlace != nullptr;
    one.lowest = one.highest = d.inPlace;
    one.lowestKey = one.highestKey = d.key;
    add(one);
}

// Of two figures as low or as high, the one met first stays.
void CFigureIndex::DamageExtent::add(const DamageExtent& other) {
    everywhere = everywhere || other.everywhere;
    allInPlace = allInPlace && other.allInPlace;
    if (const FigureReach& r = other.joined; !r.hasVertices) {
    } else if (!joined.hasVertices) {
        joined = r;
    } else {
        const long long farthest = std::max(joined.pixels + joined.across, r.pixels + r.across);
        joined.left = std::min(joined.left, r.left);
        joined.top = std::min(joined.top, r.top);
        joined.right = std::max(joined.right, r.right);
        joined.bottom = std::max(joined.bottom, r.bottom);
        joined.pixels = std::max(joined.pixels, r.pixels);
        joined.across = farthest - joined.pixels;
    }
    if (other.lowest && (!lowest || other.lowestKey < lowestKey)) {
        lowest = other.lowest;
        lowestKey = other.lowestKey;
    }
    if (other.highest && (!highest || other.highestKey > highestKey)) {
        highest = other.highest;
        highestKey = other.highestKey;
    }
}

CFigureIndex::Entry& CFigureIndex::add(Figure* f, std::int64_t key) {
    if (Entry* known = entryOf(f)) {
        rekey(*known, key);
        noteChanged(*known);
        damage_.reaches[known->damageSlot].inPlace = nullptr;  // painted at its old place
        return *known;
    }
    Entry& e = entries_->insert(f);
    e.key = key;
    e.reach = reachOf(*f);
    enter(e);
    noteChanged(e);
    return e;
}

// The shelves keep the keys beside the reaches: a new key goes there too.
void CFigureIndex::rekey(Entry& e, std::int64_t key) {
    if (e.shelf == Shelf::tree) {
        leave(e);
        e.key = key;
        return enter(e);
    }
    e.key = key;
    if (List* list = listOf(e.shelf)) list->placed[e.slot].key = key;
}

// Every key anew, and the shelves with them; the tree is packed again.
void CFigureIndex::renumber() {
    std::int64_t key = 0;
    for (Figure* f = first_; f; f = f->next)
        if (Entry* e = entryOf(f)) {
            e->key = key;
            key += kKeyGap;
        }
    // The trees hold the keys: each is packed again with the new ones.
    std::vector<std::vector<Tree::Value>> packed(tree_->trees.size());
    entries_->forEach([&](Entry& e) {
        if (e.shelf == Shelf::tree) packed[e.tree].push_back(Tree::valueOf(e));
        else if (List* list = listOf(e.shelf)) list->placed[e.slot].key = e.key;
    });
    for (std::size_t t = 0; t < packed.size(); ++t) tree_->trees[t] = Tree::RTree(packed[t].begin(), packed[t].end());
}

void CFigureIndex::linkedAtTop(Figure* f, const Figure* below) {
    if (rebuildPending_) return;
    const Entry* b = below ? entryOf(below) : nullptr;
    if (b && b->key > kKeyLimit) {
        renumber();
        b = entryOf(below);
    }
    add(f, b ? b->key + kKeyGap : 0);
}

void CFigureIndex::linkedAtBottom(Figure* f, const Figure* above) {
    if (rebuildPending_) return;
    const Entry* a = above ? entryOf(above) : nullptr;
    if (a && a->key < -kKeyLimit) {
        renumber();
        a = entryOf(above);
    }
    add(f, a ? a->key - kKeyGap : 0);
}

void CFigureIndex::linkedBetween(Figure* f, const Figure* below, const Figure* above) {
    if (rebuildPending_) return;
    if (!below || !entryOf(below)) return linkedAtBottom(f, above);
    if (!above || !entryOf(above)) return linkedAtTop(f, below);
    if (entryOf(above)->key - entryOf(below)->key < 2) renumber();
    add(f, entryOf(below)->key + (entryOf(above)->key - entryOf(below)->key) / 2);
}

void CFigureIndex::unlinked(const Figure* f) {
    if (rebuildPending_) return;
    if (Entry* e = entryOf(f)) {
        if (e->damaged) {
            DamagedReach& painted = damage_.reaches[e->damageSlot];
            if (e->marksOnly) painted.reach = e->reach;  // its label goes as well
            painted.inPlace = nullptr;
            damageOf_[e->damageSlot] = nullptr;
        } else {
            damage_.reaches.push_back({e->reach, nullptr});
            damageOf_.push_back(nullptr);
        }
        if (e->dirty) dirty_[e->dirtySlot] = nullptr;
        if (e->unseen) unseen_[e->unseenSlot] = nullptr;
        leave(*e);
        entries_->erase(*e);
    }
}

void CFigureIndex::remarked(const Figure* f) {
    if (rebuildPending_) return;
    if (Entry* e = entryOf(f)) noteChanged(*e, false, true);
}

// Once the figures kept apart are as many as they may be, the others only
// join their marks, which reads their entries and writes nothing of them:
// very many are joined in parts side by side. Each figure and its entry lie
// apart in memory: a figure is asked for well ahead, its entry once the
// figure has come, so that the pass does not wait for one after another.
void CFigureIndex::remarked(const std::vector<Figure*>& figures, const std::function<void(std::size_t)>& also) {
    const bool join = !rebuildPending_;  // else everything is painted anyway
    std::size_t apart = 0;
    for (; join && apart < figures.size() && marksApart_ < kMostMarksApart; ++apart) {
        if (also) also(apart);
        remarked(figures[apart]);
    }
    const std::size_t rest = figures.size() - apart, parts = partsFor(rest, 8 * 1024);
    std::vector<std::optional<FigureReach>> joined(parts);
    inQuickStretches(rest, parts, [&](std::size_t part, std::size_t begin, std::size_t end) {
        constexpr std::size_t kFigureAhead = 32, kEntryAhead = 16;
        for (std::size_t i = apart + begin; i < apart + end; ++i) {
            if (i + kFigureAhead < apart + end) __builtin_prefetch(figures[i + kFigureAhead], 1);
            if (join && i + kEntryAhead < apart + end) entries_->prefetch(figures[i + kEntryAhead]);
            if (also) also(i);
            if (!join) continue;
            if (const Entry* e = entryOf(figures[i]); e && !e->damaged) joinMarks(joined[part], e->reach);
        }
    });
    for (const std::optional<FigureReach>& j : joined)
        if (j) joinMarks(marksJoined_, *j);
}

void CFigureIndex::changed(Figure* f) {
    if (rebuildPending_) return;
    if (Entry* e = entryOf(f)) noteChanged(*e, true);  // else not linked yet: its reach is taken when it is
}

// Each part counts the places its stretch takes, then takes them where the
// counts before it leave off.
void CFigureIndex::changed(const std::vector<Figure*>& figures) {
    if (rebuildPending_) return;
    const std::size_t parts = passPartsOf(figures.size());
    if (parts == 1) {
        for (Figure* f : figures) changed(f);
        return;
    }
    std::vector<Waits> starts(parts + 1);
    inQuickStretches(figures.size(), parts, [&](std::size_t part, std::size_t begin, std::size_t end) {
        Waits waits;
        for (std::size_t i = begin; i < end; ++i)
            if (const Entry* e = entryOf(figures[i])) waits += waitsOf(*e, true, false);
        starts[part + 1] = waits;
    });
    for (std::size_t part = 0; part < parts; ++part) starts[part + 1] += starts[part];
    const Waits first = makeRoom(starts[parts]);
    inQuickStretches(figures.size(), parts, [&](std::size_t part, std::size_t begin, std::size_t end) {
        Waits at = first;
        at += starts[part];
        for (std::size_t i = begin; i < end; ++i)
            if (Entry* e = entryOf(figures[i])) wait(*e, true, false, at);
    });
}

// Figures already moving only take their new reaches. Very many others
// changed at once (a large selection moved) join them together, around a
// tree packed afresh from the rest.
void CFigureIndex::flush() {
    if (rebuildPending_) build();
    if (dirty_.empty()) return;
    ++round_;
    // Moving entries are renewed where they wait, side by side; the others
    // stay in dirty_.
    const std::size_t parts = passPartsOf(dirty_.size());
    std::vector<std::size_t> renewed(parts), left(parts);
    inQuickStretches(dirty_.size(), parts, [&](std::size_t part, std::size_t begin, std::size_t end) {
        std::size_t count = 0, others = 0;
        for (std::size_t i = begin; i < end; ++i) {
            Entry* e = dirty_[i];
            if (e && e->shelf == Shelf::moving) {
                renewMoving(*e);
                dirty_[i] = nullptr;
                ++count;
            }
            others += e && e->shelf != Shelf::moving;
        }
        renewed[part] = count;
        left[part] = others;
    });
    movingRenewed_ = 0;
    std::size_t others = 0;
    for (std::size_t part = 0; part < parts; ++part) {
        movingRenewed_ += renewed[part];
        others += left[part];
    }
    if (others == 0) dirty_.clear();  // all renewed, or taken out
    else std::erase(dirty_, nullptr);
    if (!isMany(dirty_.size())) {
        for (Entry* e : dirty_) renew(*e);
        dirty_.clear();
        return settleStill();
    }
    inQuickStretches(dirty_.size(), passPartsOf(dirty_.size()), [&](std::size_t, std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            Entry& e = *dirty_[i];
            e.renewedIn = round_;
            e.dirty = false;
            e.reach = reachOf(*e.figure);
        }
    });
    dirty_.clear();
    repack(true);
}

// So many figures that packing the whole tree afresh costs less than letting
// them into it or out of it one by one.
bool CFigureIndex::isMany(std::size_t figures) const { return figures > 4096 && figures > entries_->size() / 4; }

// The tree packed afresh from every entry but those renewed in this round,
// when they are to keep moving: much quicker than letting very many figures
// into or out of the tree one by one.
void CFigureIndex::repack(bool keepRenewedMoving) {
    std::vector<Entry*> all;
    all.reserve(entries_->size());
    entries_->forEach([&](Entry& e) { all.push_back(&e); });
    pack(all, keepRenewedMoving);
}

// Every entry shelved afresh, the tree packed in bulk. The entries come in the
// order of their slots, mostly the order they were made in, which keeps a
// walk over a million of them in step with memory.
void CFigureIndex::pack(const std::vector<Entry*>& all, bool keepRenewedMoving) {
    wide_.clear();
    vertexless_.clear();
    moving_.clear();
    treeReaches_.clear();
    const std::size_t parts = partsOf(all.size());
    // Each part packs its tree and counts its reaches, letting go of the
    // tree it takes the place of.
    tree_->trees.resize(parts);
    std::vector<TreeReaches> counted(parts);
    std::vector<std::vector<Entry*>> moving(parts), others(parts);
    inStretches(all.size(), parts, [&](std::size_t part, std::size_t begin, std::size_t end) {
        std::vector<Tree::Value> packed;
        packed.reserve(end - begin);
        TreeReaches reaches;
        for (std::size_t i = begin; i < end; ++i) {
            Entry* e = all[i];
            if (keepRenewedMoving && e->renewedIn == round_) {
                moving[part].push_back(e);
            } else if (e->reach.hasVertices && farthest(e->reach) <= kTreeReach) {
                e->shelf = Shelf::tree;
                e->tree = std::uint8_t(part);
                reaches.add(e->reach, 1);
                packed.push_back(Tree::valueOf(*e));
            } else {
                others[part].push_back(e);
            }
        }
        tree_->trees[part] = Tree::RTree(packed.begin(), packed.end());
        counted[part] = reaches;
    });
    // The moving entries, all of them when everything moves, take their
    // places on their shelf side by side; the few for the other shelves are
    // shelved one by one, in the order of the list.
    std::vector<std::size_t> starts(parts + 1);
    for (std::size_t part = 0; part < parts; ++part) starts[part + 1] = starts[part] + moving[part].size();
    moving_.resize(starts[parts]);
    inParallel(parts, [&](std::size_t part) {
        std::size_t at = starts[part];
        for (Entry* e : moving[part]) {
            e->shelf = Shelf::moving;
            moving_.put(*e, at++);
        }
    });
    for (std::size_t part = 0; part < parts; ++part) {
        treeReaches_.add(counted[part]);
        for (Entry* e : others[part]) enter(*e);
    }
}

// A figure renewed in the round before this one is moving step after step:
// it waits on the moving shelf instead of going through the tree again.
void CFigureIndex::renew(Entry& e) {
    const bool keepsMoving = e.renewedIn != 0 && e.renewedIn + 1 == round_;
    if (e.shelf != Shelf::moving) {
        leave(e);
        if (keepsMoving) {
            e.shelf = Shelf::moving;
            moving_.add(e);
        }
    }
    if (e.shelf == Shelf::moving) {
        renewMoving(e);
        ++movingRenewed_;
        return;
    }
    e.renewedIn = round_;
    e.dirty = false;
    e.reach = reachOf(*e.figure);
    enter(e);
}

// A moving entry's new reach, on its shelf too: what renew does for it, apart
// from the count of them.
void CFigureIndex::renewMoving(Entry& e) {
    e.renewedIn = round_;
    e.dirty = false;
    e.reach = reachOf(*e.figure);
    moving_.reaches[e.slot] = e.reach;
}

// Moving figures that this round left alone have stopped.
void CFigureIndex::settleStill() {
    const std::size_t still = moving_.entries.size() - movingRenewed_;
    if (still == 0) return;
    if (isMany(still)) return repack(true);
    for (std::size_t i = 0; i < moving_.entries.size();) {
        Entry& e = *moving_.entries[i];
        if (e.renewedIn == round_) {
            ++i;
            continue;
        }
        leave(e);  // the last moving entry takes its place
        enter(e);
    }
}

void CFigureIndex::settle() {
    if (moving_.entries.empty()) return;
    flush();
    if (isMany(moving_.entries.size())) return repack(false);
    while (!moving_.entries.empty()) {
        Entry& e = *moving_.entries.back();
        leave(e);
        enter(e);
    }
}

void CFigureIndex::TreeReaches::add(const FigureReach& r, int by) {
    farthest[std::size_t(::farthest(r))] += by;
    pixels[std::size_t(r.pixels)] += by;
    pick[std::size_t(r.pick)] += by;
}

void CFigureIndex::TreeReaches::add(const TreeReaches& other) {
    for (std::size_t i = 0; i <= kTreeReach; ++i) {
        farthest[i] += other.farthest[i];
        pixels[i] += other.pixels[i];
        pick[i] += other.pick[i];
    }
}

void CFigureIndex::TreeReaches::clear() {
    farthest.fill(0);
    pixels.fill(0);
    pick.fill(0);
}

std::vector<Figure*> CFigureIndex::everyFigure(StackSpan span) const {
    std::vector<Figure*> all;
    if (span.whole()) all.reserve(entries_->size());
    const Entry* from = span.from ? entryOf(span.from) : nullptr;
    for (Figure* f = from ? from->figure : first_; f && f != span.until; f = f->next) all.push_back(f);
    return all;
}

bool CFigureIndex::meetsEveryFigure(const PixelRect& r, const ViewTransform& view) const {
    return view.zoomPercent < 1 || meetsAll(r, view);
}

// Every entry's box lies inside the tree's bounds, and screen positions grow
// with world positions: when those bounds show inside r, every tree entry
// meets it. Vertexless entries meet everything; the others are tested.
bool CFigureIndex::meetsAll(const PixelRect& r, const ViewTransform& view) const {
    if (Box bounds; tree_->bounds(bounds)) {
        const Point a =
            view.worldToScreen({int(bg::get<bg::min_corner, 0>(bounds)), int(bg::get<bg::min_corner, 1>(bounds))});
        const Point b =
            view.worldToScreen({int(bg::get<bg::max_corner, 0>(bounds)), int(bg::get<bg::max_corner, 1>(bounds))});
        if (a.x < r.left || a.y < r.top || b.x >= r.right || b.y >= r.bottom) return false;
    }
    auto allMeet = [&](const List& list) {
        return std::all_of(list.reaches.begin(), list.reaches.end(),
                           [&](const FigureReach& reach) { return reachMeets(reach, r, view); });
    };
    return allMeet(wide_) && allMeet(moving_);
}

struct CFigureIndex::Met {
    std::int64_t key;
    Figure* figure;
    FigureReach reach;
};

// Found entries into stacking order. Many of them are sorted a digit of
// their keys at a time, a few passes in a row over them where a comparison
// sort would move them about many times.
void CFigureIndex::sortByKey(std::vector<Met>& met) {
    constexpr std::size_t kFewForDigits = 2048;
    if (met.size() < kFewForDigits) {
        std::sort(met.begin(), met.end(), [](const Met& a, const Met& b) { return a.key < b.key; });
        return;
    }
    // Keys above the lowest, unsigned, so that their digits sort as the keys do.
    const std::int64_t lowest =
        std::min_element(met.begin(), met.end(), [](const Met& a, const Met& b) { return a.key < b.key; })->key;
    struct Keyed {
        std::uint64_t key;
        std::uint32_t at;
    };
    std::vector<Keyed> order(met.size()), sorted(met.size());
    std::uint64_t highest = 0;
    for (std::size_t i = 0; i < met.size(); ++i) {
        order[i] = {std::uint64_t(met[i].key) - std::uint64_t(lowest), std::uint32_t(i)};
        highest = std::max(highest, order[i].key);
    }
    constexpr int kDigitBits = 11;
    constexpr std::uint64_t kDigits = std::uint64_t{1} << kDigitBits;
    std::vector<std::size_t> starts(kDigits);
    for (int shift = 0; shift < 64 && (highest >> shift) != 0; shift += kDigitBits) {
        std::fill(starts.begin(), starts.end(), 0);
        for (const Keyed& k : order) ++starts[(k.key >> shift) & (kDigits - 1)];
        if (std::find(starts.begin(), starts.end(), order.size()) != starts.end()) continue;  // one digit for all
        std::size_t start = 0;
        for (std::size_t& s : starts) start += std::exchange(s, start);
        for (const Keyed& k : order) sorted[starts[(k.key >> shift) & (kDigits - 1)]++] = k;
        order.swap(sorted);
    }
    std::vector<Met> inOrder;
    inOrder.reserve(met.size());
    for (const Keyed& k : order) inOrder.push_back(met[k.at]);
    met.swap(inOrder);
}

// Calls take with the reach and place of every entry the tree may hold in
// r, widened by the slacks, and of every entry on the shelves.
template <class Take>
void CFigureIndex::visit(const PixelRect& r, const ViewTransform& view, long long acrossSlack, long long downSlack,
                         Take take) const {
    tree_->query(
        worldQuery(r, view, acrossSlack, downSlack),
        boost::make_function_output_iterator([&](const Tree::Value& v) { take(Tree::reachIn(v), v.second.placed); }));
    for (const List* list : {&wide_, &moving_, &vertexless_})
        for (std::size_t i = 0; i < list->entries.size(); ++i) take(list->reaches[i], list->placed[i]);
}

// The entries with keys in [lowest, beyond) that meets takes, found in the
// tree widened by the slacks and on the shelves, in stacking order.
template <class Meets>
std::vector<CFigureIndex::Met> CFigureIndex::collect(const PixelRect& r, const ViewTransform& view,
                                                     long long acrossSlack, long long downSlack, std::int64_t lowest,
                                                     std::int64_t beyond, Meets meets) const {
    std::vector<Met> met;
    visit(r, view, acrossSlack, downSlack, [&](const FigureReach& reach, const Placed& p) {
        if (p.key >= lowest && p.key < beyond && meets(reach)) met.push_back({p.key, p.figure, reach});
    });
    sortByKey(met);
    return met;
}

// A window that shows the whole drawing takes the list as it stands, already
// in stacking order.
std::vector<Figure*> CFigureIndex::figuresMeeting(const PixelRect& r, const ViewTransform& view, StackSpan span,
                                                  std::vector<FigureReach>* reaches) {
    flush();
    return figuresMeetingPrepared(r, view, span, reaches);
}

std::vector<Figure*> CFigureIndex::figuresMeetingPrepared(const PixelRect& r, const ViewTransform& view, StackSpan span,
                                                          std::vector<FigureReach>* reaches) const {
    if (reaches) reaches->clear();
    if (meetsEveryFigure(r, view)) return everyFigure(span);
    const Entry* from = span.from ? entryOf(span.from) : nullptr;
    const Entry* until = span.until ? entryOf(span.until) : nullptr;
    using Keys = std::numeric_limits<std::int64_t>;
    const std::vector<Met> met =
        collect(r, view, widest(treeReaches_.farthest), widest(treeReaches_.pixels), from ? from->key : Keys::min(),
                until ? until->key : Keys::max(), [&](const FigureReach& reach) { return reachMeets(reach, r, view); });
    std::vector<Figure*> figures;
    figures.reserve(met.size());
    if (reaches) reaches->reserve(met.size());
    for (const Met& m : met) {
        figures.push_back(m.figure);
        if (reaches) reaches->push_back(m.reach);
    }
    return figures;
}

std::vector<Figure*> CFigureIndex::figuresPickableAt(Point p, const ViewTransform& view) {
    flush();
    const long long slack = widest(treeReaches_.pick);
    using Keys = std::numeric_limits<std::int64_t>;
    const std::vector<Met> met =
        collect(PixelRect{p.x, p.y, p.x + 1, p.y + 1}, view, slack, slack, Keys::min(), Keys::max(),
                [&](const FigureReach& reach) { return pickMeets(reach, p, view); });
    std::vector<Figure*> figures;
    figures.reserve(met.size());
    for (const Met& m : met) figures.push_back(m.figure);
    return figures;
}

// A box's corners land on the screen where its lowest and highest vertices
// do: screen positions grow with world positions. No order is needed but
// the topmost's, which is kept aside as they are found. The trees are asked
// side by side, and a tree whose bounds lie inside r gives all it holds
// untested: a band over everything tests nothing one by one.
std::vector<Figure*> CFigureIndex::figuresInside(const PixelRect& r, const ViewTransform& view) {
    flush();
    auto inside = [&](const Box& b) {
        const Point a = view.worldToScreen({int(bg::get<bg::min_corner, 0>(b)), int(bg::get<bg::min_corner, 1>(b))});
        const Point z = view.worldToScreen({int(bg::get<bg::max_corner, 0>(b)), int(bg::get<bg::max_corner, 1>(b))});
        return a.x >= r.left && a.y >= r.top && z.x < r.right && z.y < r.bottom;
    };
    // What one tree or the shelves found, and where its topmost lies.
    struct Found {
        std::vector<Figure*> figures;
        std::int64_t topKey = 0;
        std::size_t topAt = 0;
        void take(const Placed& p) {
            if (figures.empty() || p.key > topKey) {
                topKey = p.key;
                topAt = figures.size();
            }
            figures.push_back(p.figure);
        }
    };
    const std::vector<Tree::RTree>& trees = tree_->trees;
    std::vector<Found> found(trees.size() + 1);
    Found& shelves = found.back();
    if (view.zoomPercent < 1) {
        entries_->forEach([&](const Entry& e) {
            if (!e.reach.hasVertices || inside(boxOf(e.reach))) shelves.take({e.figure, e.key});
        });
    } else {
        const Box query = worldQuery(r, view, 0, 0);
        auto ask = [&](std::size_t t) {
            if (trees[t].empty()) return;
            Found& own = found[t];
            if (inside(trees[t].bounds())) {
                own.figures.reserve(trees[t].size());
                for (const Tree::Value& v : trees[t]) own.take(v.second.placed);
                return;
            }
            trees[t].query(bgi::intersects(query), boost::make_function_output_iterator([&](const Tree::Value& v) {
                               if (inside(v.first)) own.take(v.second.placed);
                           }));
        };
        // An empty band holds no box: a click's release asks the trees nothing.
        const bool holdsBoxes = r.left < r.right && r.top < r.bottom;
        if (holdsBoxes && trees.size() > 1) onKeptThreads(trees.size(), ask);
        else if (holdsBoxes) ask(0);
        for (const List* list : {&wide_, &moving_, &vertexless_})
            for (std::size_t i = 0; i < list->entries.size(); ++i)
                if (!list->reaches[i].hasVertices || inside(boxOf(list->reaches[i]))) shelves.take(list->placed[i]);
    }
    std::size_t total = 0;
    const Found* top = nullptr;
    for (const Found& f : found) {
        total += f.figures.size();
        if (!f.figures.empty() && (!top || f.topKey > top->topKey)) top = &f;
    }
    if (!top) return {};
    std::vector<Figure*> all;
    all.reserve(total);
    Figure* const topmost = top->figures[top->topAt];
    for (const Found& f : found)
        for (Figure* figure : f.figures)
            if (figure != topmost) all.push_back(figure);
    all.push_back(topmost);
    return all;
}

// A few figures are sorted by their keys; very many of them are found in a
// walk of the list, which costs about as much and needs no sort.
std::vector<Figure*> CFigureIndex::inStackOrder(std::vector<Figure*> figures) {
    if (isLargeShare(figures.size())) {
        for (const Figure* f : figures)
            if (Entry* e = entryOf(f)) e->wanted = true;
        figures.clear();
        for (Figure* f = first_; f; f = f->next)
            if (Entry* e = entryOf(f); e && e->wanted) {
                e->wanted = false;
                figures.push_back(f);
            }
        return figures;
    }
    std::vector<std::pair<std::int64_t, Figure*>> keyed;
    keyed.reserve(figures.size());
    for (Figure* f : figures)
        if (const Entry* e = entryOf(f)) keyed.push_back({e->key, f});
    std::sort(keyed.begin(), keyed.end());
    figures.clear();
    for (const auto& [key, f] : keyed) figures.push_back(f);
    return figures;
}

std::optional<std::int64_t> CFigureIndex::stackKey(const Figure* f) {
    const Entry* e = entryOf(f);
    return e ? std::optional(e->key) : std::nullopt;
}

bool CFigureIndex::isLargeShare(std::size_t figures) {
    flush();
    return figures > 1 && figures > entries_->size() / 8;
}

bool CFigureIndex::isBelow(const Figure* a, const Figure* b) {
    const Entry* ea = entryOf(a);
    const Entry* eb = entryOf(b);
    return ea && eb && ea->key < eb->key;
}

// Very many are taken in parts side by side, each counting the figures of
// its stretch still linked, then writing them where the counts before it
// leave off.
std::vector<Figure*> CFigureIndex::takeChanged() {
    if (rebuildPending_) build();
    const std::size_t parts = passPartsOf(unseen_.size());
    std::vector<std::size_t> starts(parts + 1);
    inQuickStretches(unseen_.size(), parts, [&](std::size_t part, std::size_t begin, std::size_t end) {
        std::size_t linked = 0;
        for (std::size_t i = begin; i < end; ++i) linked += unseen_[i] != nullptr;  // none: taken out
        starts[part + 1] = linked;
    });
    for (std::size_t part = 0; part < parts; ++part) starts[part + 1] += starts[part];
    std::vector<Figure*> changed(starts[parts]);
    inQuickStretches(unseen_.size(), parts, [&](std::size_t part, std::size_t begin, std::size_t end) {
        std::size_t at = starts[part];
        for (std::size_t i = begin; i < end; ++i)
            if (Entry* e = unseen_[i]) {
                e->unseen = false;
                changed[at++] = e->figure;
            }
    });
    unseen_.clear();
    return changed;
}

// Each figure still linked adds where it is now, unless only its marks
// changed: its reach is then the one it was painted with. Figures in place
// get their keys as they stand, which a follower of the stack compares.
CFigureIndex::Damage CFigureIndex::takeDamage() {
    flush();
    // Side by side: each part counts the reaches its stretch adds, then
    // writes them where the counts before it leave off. Each part's extent
    // is of its reaches as painted, then of those it adds, which the
    // extents joined in the order of the parts keep apart: the order of the
    // reaches does not change what they come to.
    const std::size_t painted = damage_.reaches.size();
    const std::size_t parts = passPartsOf(painted);
    std::vector<std::size_t> starts(parts + 1);
    std::vector<DamageExtent> extents(parts);
    inQuickStretches(painted, parts, [&](std::size_t part, std::size_t begin, std::size_t end) {
        std::size_t adds = 0;
        DamageExtent extent;
        for (std::size_t i = begin; i < end; ++i) {
            DamagedReach& d = damage_.reaches[i];
            if (Entry* e = damageOf_[i]) {  // none: taken out, or never in the index
                e->damaged = false;
                d.key = e->key;
                adds += !e->marksOnly;
            }
            extent.add(d);
        }
        starts[part + 1] = adds;
        extents[part] = extent;
    });
    for (std::size_t part = 0; part < parts; ++part) starts[part + 1] += starts[part];
    damage_.reaches.resize(painted + starts[parts]);
    inQuickStretches(painted, parts, [&](std::size_t part, std::size_t begin, std::size_t end) {
        std::size_t at = painted + starts[part];
        DamageExtent extent = extents[part];
        for (std::size_t i = begin; i < end; ++i)
            if (const Entry* e = damageOf_[i]; e && !e->marksOnly) {
                damage_.reaches[at] = {e->reach, e->figure, e->key};
                extent.add(damage_.reaches[at++]);
            }
        extents[part] = extent;
    });
    for (const DamageExtent& extent : extents) damage_.extent.add(extent);
    damageOf_.clear();
    if (marksJoined_) damage_.add({*marksJoined_, nullptr});
    marksJoined_.reset();
    marksApart_ = 0;
    Damage taken = std::move(damage_);
    // The next change of as many figures finds room at once for their
    // reaches as painted and as they are then.
    damage_ = {};
    damage_.reaches.reserve(2 * painted);
    return taken;
}
