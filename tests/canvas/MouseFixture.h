#pragma once
#include <initializer_list>
#include <vector>

#include "CanvasBuilder.h"
#include "CanvasFixture.h"

// A canvas driven by pointer gestures, with figures put on it directly.
// Every gesture begins with a pointer move, as the window system delivers them.
class MouseFixture : public CanvasFixture {
protected:
    // At zoom 100 with the origin at (0, 0) one pixel is one world unit.
    void pixelsAreWorldUnits() {
        CCanvasBuilder(canvas).view().zoomPercent = 100;
        CCanvasBuilder(canvas).view().worldOrigin = {0, 0};
    }
    void enableDrawing() {
        if (!canvas.drawingEnabled()) canvas.toggleDrawing();
    }

    Figure* add(int type, std::initializer_list<Point> vertices, int fill = kNoFill, int selected = 0) {
        Figure* f = CCanvasBuilder(canvas).drawing().makeFigure();
        f->type = type;
        f->name = "fig";
        f->fillColor = fill;
        f->lineWidth = 1;
        for (Point v : vertices) CCanvasBuilder(canvas).appendVertex(f, v.x, v.y);
        f->selected = selected;
        CCanvasBuilder(canvas).drawing().appendFigure(f);
        return f;
    }

    void move(Point p) { canvas.onMouseMove(p); }
    void press(Point p) {
        move(p);
        canvas.onLeftButtonDown(p);
    }
    void release(Point p) {
        move(p);
        canvas.onLeftButtonUp(p);
    }
    void click(Point p) {
        press(p);
        release(p);
    }
    void dragFromTo(Point from, Point to) {
        press(from);
        move(to);
        release(to);
    }
};
