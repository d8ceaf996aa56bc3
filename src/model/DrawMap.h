#pragma once
#include <memory>
#include <string>

#include "files/TextData.h"
#include "model/Figure.h"
#include "model/ViewTransform.h"

class CFigureAllocator;

// What the last loadFromFile found beyond its result and its format error.
struct MapLoadReport {
    bool clearedFigures = false;  // lines 1 and 2 were accepted: the old list was freed
    bool illegalData = false;     // line 2 did not scan: the caller shows "非法数据！"
};

// The drawing: figures in stacking order (first = bottom, last = top), the sheet
// extent and title that travel with the file, and the shared view.
class CDrawMap : public CTextData {
public:
    explicit CDrawMap(ViewTransform& view);
    ~CDrawMap() override;  // frees no figures: the owner calls clearFigures first
    CDrawMap(const CDrawMap&) = delete;
    CDrawMap& operator=(const CDrawMap&) = delete;

    Figure* firstFigure = nullptr;
    Figure* lastFigure = nullptr;
    int canvasWidth = 101900;
    int canvasHeight = 66800;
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
    void clearFigures();
    int figureCount() const;

    // Vertex chains.
    void appendPoint(Figure* f, FigurePoint* p);                     // after the last vertex
    void insertPointAfter(Figure* f, FigurePoint* after, FigurePoint* p);  // pointCount + 1
    void unlinkAndFreePoint(Figure* f, FigurePoint* p);              // pointCount - 1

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

    // For tests: the list and chain invariants. Empty string when they hold,
    // otherwise a description of the first violation.
    std::string checkInvariants() const;

private:
    void writeBody(CTextArchive& archive);
    void readBody(CTextArchive& archive);

    ViewTransform& view_;
    std::unique_ptr<CFigureAllocator> allocator_;
    MapLoadReport loadReport_;
};
