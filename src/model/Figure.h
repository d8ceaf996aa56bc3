#pragma once
#include <cstdint>
#include <string>

// Kind codes of figures. They are the codes of the .map file and equal the
// codes of the drawing tools that create them.
enum FigureType : int {
    Polyline = 1,
    Line = 2,
    Triangle = 3,
    Quadrilateral = 4,
    Circle = 5,
    PointFigure = 6,  // fixed on-screen size: vertex 2 holds the radius in pixels
    Bitmap = 7,
};

inline bool isKnownFigureType(int type) { return type >= Polyline && type <= Bitmap; }

struct Figure;

// One vertex in world units. Vertices are allocated by CDrawMap::makePoint.
struct FigurePoint {
    int x = 0;
    int y = 0;
    FigurePoint* next = nullptr;
    FigurePoint* prev = nullptr;
    Figure* owner = nullptr;
};

// One drawn shape. Figures are allocated by CDrawMap::makeFigure and owned by
// the drawing's list; every other pointer to a figure is a plain reference.
// The fields are in an order that leaves no padding: a large drawing holds a
// million of them.
struct Figure {
    std::string name;  // GBK bytes, one token; "无名" means no label
    int type = 0;
    int lineColor = 0;       // COLORREF
    int fillColor = 0;       // COLORREF, -1 = no fill
    int textColor = 0;       // COLORREF
    int lineWidth = 0;       // pixels; 0 on a quadrilateral marks one showing a picture
    int textSize = 0;        // label height; for a line, > 0 draws an arrow head
    Figure* next = nullptr;  // drawn later (towards the top)
    Figure* prev = nullptr;
    FigurePoint* points = nullptr;
    int pointCount = 0;
    int selected = 0;
    // Where the drawing keeps its own facts about the figure: its entry in the
    // drawing's index and its place in the list of the selection. Each is
    // trusted only when the place it names holds this figure, so a copy of a
    // figure or one taken out of the list needs no care.
    std::uint32_t indexSlot = 0;
    std::uint32_t selectionSlot = 0;

    // How many vertices from the first are positions: all of them but a point
    // figure's second, which holds its radius.
    int positionCount() const { return type == PointFigure ? 1 : pointCount; }

    // Takes other's kind, label, colours, line width and text size: what a
    // copy of it shows, apart from its place, vertices and selection.
    void takeLookOf(const Figure& other) {
        type = other.type;
        name = other.name;
        lineColor = other.lineColor;
        fillColor = other.fillColor;
        textColor = other.textColor;
        lineWidth = other.lineWidth;
        textSize = other.textSize;
    }

    // The i-th vertex (0-based) or nullptr when the chain is shorter.
    FigurePoint* vertex(int index) const {
        FigurePoint* p = points;
        for (int i = 0; p && i < index; ++i) p = p->next;
        return p;
    }
};
