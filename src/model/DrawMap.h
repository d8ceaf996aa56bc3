#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "files/TextData.h"
#include "model/Figure.h"
#include "model/FigureIndex.h"
#include "model/ViewTransform.h"

class CFigureAllocator;

// What the last loadFromFile found beyond its result and its format error.
struct MapLoadReport {
    bool clearedFigures = false;  // lines 1 and 2 were accepted: the old list was freed
    bool illegalData = false;     // line 2 did not scan: the caller shows "非法数据！"
};

// Reading a .map file:
// - A negative point count reads as no vertices.
// - Vertices are taken from the tokens that follow, as many as the count says.
//   When the file ends first, the missing vertices read as (0, 0), but at most
//   kMaxMadeUpPoints of them are made up: a count of a billion in a short file
//   gives what the file holds plus that many. pointCount is always the length
//   of the chain that was built.
// - Figures of a kind this program does not know are read and kept like any
//   other, so a save writes them back unchanged.
// - A zoom outside 1 .. ViewTransform::kMaxZoomPercent is brought into it.
// - Numbers beyond 32 bits saturate.
// Writing: an empty name is written as "无名" and white space in a name as '_',
// so that every figure line reads back; line breaks in the title become blanks.

// The drawing: figures in stacking order (first = bottom, last = top), the sheet
// extent and title that travel with the file, and the shared view.
class CDrawMap : public CTextData {
public:
    static constexpr int kMaxMadeUpPoints = 4096;
    // The sheet of a new drawing, in world units.
    static constexpr int kDefaultCanvasWidth = 101900;
    static constexpr int kDefaultCanvasHeight = 66800;

    explicit CDrawMap(ViewTransform& view);
    ~CDrawMap() override;  // frees whatever figures the owner left in the list
    CDrawMap(const CDrawMap&) = delete;
    CDrawMap& operator=(const CDrawMap&) = delete;

    Figure* firstFigure = nullptr;
    Figure* lastFigure = nullptr;
    int canvasWidth = kDefaultCanvasWidth;
    int canvasHeight = kDefaultCanvasHeight;
    std::string title;  // GBK

    ViewTransform& view() { return view_; }
    const ViewTransform& view() const { return view_; }

    // Allocation of figures and vertices; every creator goes through these.
    Figure* makeFigure();
    FigurePoint* makePoint(int x, int y);
    void freePoint(FigurePoint* point);

    // List operations.
    bool isEmpty() const { return firstFigure == nullptr; }
    void appendFigure(Figure* f);
    void unlinkFigure(Figure* f);
    void freeFigure(Figure* f);  // frees f's vertices, then f; f must be unlinked
    void moveToBottom(Figure* f);
    void moveToTop(Figure* f);
    // Links the unlinked f just above below, or at the bottom when below is null:
    // how an undone removal or restacking puts a figure back where it was.
    void linkFigureAfter(Figure* below, Figure* f);
    void clearFigures();
    int figureCount() const;
    // Makes this drawing a copy of source: its figures in order with their
    // attributes, selection and vertices, its sheet and title. The view stays
    // this drawing's own. What an export paints on a worker thread while the
    // user goes on editing the original.
    void copyFrom(const CDrawMap& source);
    // Exchanges the figures (with the store they were made in and their
    // index), the sheet, the title, the data-set name and the last load report
    // with other; each keeps
    // its view and its settings. How a drawing read on a worker thread takes
    // the place of this one at once, and how this one is kept for going back.
    void exchangeContents(CDrawMap& other);

    // Tells the drawing that f's vertices, radius, name, line width or text
    // size were changed in place; the list and vertex operations tell it
    // themselves.
    void figureChanged(Figure* f) { index_.changed(f); }
    // The same of each of these figures, listed once each.
    void figuresChanged(const std::vector<Figure*>& figures) { index_.changed(figures); }
    // A drag has ended: what it moved step after step is indexed for good.
    void dragEnded() { index_.settle(); }
    // The figures of the span that may paint into, or be picked in, the
    // canvas-pixel rectangle at the current view, bottom first (reaches: see
    // CFigureIndex::figuresMeeting).
    std::vector<Figure*> figuresMeeting(const PixelRect& r, StackSpan span = {},
                                        std::vector<FigureReach>* reaches = nullptr) {
        return index_.figuresMeeting(r, view_, span, reaches);
    }
    // Whether every figure meets r at the current view.
    bool everyFigureMeets(const PixelRect& r) const { return index_.meetsEveryFigure(r, view_); }
    // The same, changing nothing, once the index is prepared since the last
    // change: for the bands of a paint, which ask side by side.
    std::vector<Figure*> figuresMeetingPrepared(const PixelRect& r, StackSpan span = {},
                                                std::vector<FigureReach>* reaches = nullptr) const {
        return index_.figuresMeetingPrepared(r, view_, span, reaches);
    }
    // The figures a press at the screen point p may pick, bottom first (see
    // CFigureIndex::figuresPickableAt).
    std::vector<Figure*> figuresPickableAt(Point p) { return index_.figuresPickableAt(p, view_); }
    // The figures wholly inside the canvas-pixel rectangle r at the current
    // view, the topmost last (see CFigureIndex::figuresInside).
    std::vector<Figure*> figuresInside(const PixelRect& r) { return index_.figuresInside(r, view_); }
    // Whether a lies below b in the stack; false when either is not linked.
    bool isBelow(const Figure* a, const Figure* b) { return index_.isBelow(a, b); }
    // f's place in the stack, none when it is not linked (see CFigureIndex::stackKey).
    std::optional<std::int64_t> stackKey(const Figure* f) { return index_.stackKey(f); }
    // The figures added, changed or restacked since the last call, each once.
    std::vector<Figure*> takeChangedFigures() { return index_.takeChanged(); }
    // Whether the index of the figures has been built since the list was
    // filled: a picture of the whole sheet leaves it unbuilt.
    bool figureIndexBuilt() const { return index_.built(); }
    // Builds the index now rather than at the first query, which is usually
    // the first paint: a drawing read on a worker comes with it built.
    void prepareFigureIndex() { index_.prepare(); }
    // Where figures changed since the last call, for the window's repaint.
    CFigureIndex::Damage takeDamage() { return index_.takeDamage(); }
    // Selects or deselects f; the window shows the change at the next paint.
    // Once a figure is linked, its flag is set here alone: the drawing keeps
    // the selected figures beside the list, so that the selection is listed
    // and cleared at its own cost, whatever the drawing holds.
    void setSelected(Figure* f, int selected) {
        if (f->selected == selected) return;
        f->selected = selected;
        if (selected) joinSelection(f);
        else leaveSelection(f);
        index_.remarked(f);
    }
    // Deselects every figure.
    void clearSelection();
    // Makes these linked figures the selection; only the figures that join
    // or leave it change.
    void selectOnly(const std::vector<Figure*>& figures);
    // The selected linked figures, bottom first.
    std::vector<Figure*> selectedFigures() const;

    // Vertex chains.
    void appendPoint(Figure* f, FigurePoint* p);                           // after the last vertex
    void insertPointAfter(Figure* f, FigurePoint* after, FigurePoint* p);  // pointCount + 1
    void unlinkAndFreePoint(Figure* f, FigurePoint* p);                    // pointCount - 1
    // Gives f exactly these vertices. A chain of the same length is rewritten in
    // place; otherwise the new chain is made before the old one goes, so a
    // failed allocation leaves f as it was.
    void setVertices(Figure* f, const std::vector<Point>& vertices);

    // The view, offered on the drawing as well.
    virtual Point worldToScreen(Point world) const { return view_.worldToScreen(world); }
    virtual Point screenToWorld(Point screen) const { return view_.screenToWorld(screen); }
    // Zooms by factor f about screen point c; nothing on an empty drawing, and the
    // zoom is never lowered to 1.
    void zoomAbout(float f, Point c);

    // The .map body after the header line.
    void serialize(CTextArchive& archive) override;
    bool loadFromFile(std::string path) override;
    const MapLoadReport& lastLoadReport() const { return loadReport_; }
    // The same text held in memory: what a save would write, empty when it
    // could not be made; and the way back, as loadFromFile reads a file: false
    // when the text does not begin as a drawing does.
    std::string toMapText();
    bool readMapText(const std::string& text);
    // A file read whole is read in parts side by side, each of at least
    // bytesPerPart bytes, at most mostParts of them (one: it is read straight
    // through); what is read is the same at every setting. For tests, which
    // try small parts; gives the setting before.
    struct ReadSplit {
        std::size_t bytesPerPart = 256 * 1024;
        std::size_t mostParts = 8;
    };
    static ReadSplit splitReading(ReadSplit split);

    // For tests: the list and chain invariants. Empty string when they hold,
    // otherwise a description of the first violation.
    std::string checkInvariants() const;

private:
    void writeBody(CTextArchive& archive);
    void readBody(CTextArchive& archive);
    // Where the reading of figure lines stood before one: the byte, and the
    // figure read last (none: the list was empty).
    struct ReadMark {
        std::size_t position;
        Figure* below;
    };
    // Reads figures, each line and its vertices, from the archive's position
    // until the first line that starts at or after stop; marks, when given,
    // gets where each of the first lines was read.
    void readFigures(CTextArchive& archive, std::size_t stop, std::vector<ReadMark>* marks);
    // The figures of a large body read in parts side by side (see readBody).
    void readFiguresInParts(std::string_view body, std::size_t parts);
    void readVertices(CTextArchive& archive, Figure* f, int declaredCount);
    // About how many more figures and vertices are to be made now, or
    // kNotKnown: which of their pages lie on huge pages.
    static constexpr std::size_t kNotKnown = SIZE_MAX;
    void expectToMake(std::size_t figures, std::size_t points);
    // Takes over other's figures from from to its top, with the store they were
    // made in, above this drawing's; those below from are freed.
    void takeFiguresOf(CDrawMap& other, Figure* from);
    FigurePoint* lastPointOf(Figure* f) const;
    bool inSelection(const Figure* f) const {
        return f->selectionSlot < selection_.size() && selection_[f->selectionSlot] == f;
    }
    void joinSelection(Figure* f);
    void leaveSelection(Figure* f);

    struct Tail {
        Figure* figure = nullptr;
        FigurePoint* point = nullptr;
    };

    ViewTransform& view_;
    std::unique_ptr<CFigureAllocator> allocator_;
    // A cache of where figures are: the const queries renew it too.
    mutable CFigureIndex index_{firstFigure};
    // Every linked selected figure, in no order, each at the place it keeps;
    // figures taken out of the list leave it and come back with their flag.
    std::vector<Figure*> selection_;
    MapLoadReport loadReport_;
    Tail tail_;  // the vertex appendPoint added last, and its figure
};
