// The triangle and the picture figure: a press makes one of a fixed screen
// size around the pointer.
#include "canvas/ChildView.h"
#include "canvas/tools/Tools.h"

void CTriangleTool::start(Point p) {
    const Point w = canvas.view().screenToWorld(p);
    const int d = 5000 / canvas.view().zoomPercent;  // 50 pixels
    add(Triangle, {{w.x, w.y - d}, {w.x - d, w.y + d}, {w.x + d, w.y + d}});
}

void CBitmapTool::start(Point p) {
    const Point w = canvas.view().screenToWorld(p);
    const int d = 5000 / canvas.view().zoomPercent;  // the picture's frame, 100 pixels square
    const int e = 4000 / canvas.view().zoomPercent;  // the outline, a triangle inside it
    add(Bitmap, {{w.x - d, w.y - d},
                 {w.x + d, w.y - d},
                 {w.x + d, w.y + d},
                 {w.x - d, w.y + d},
                 {w.x, w.y - e},
                 {w.x - e, w.y + e},
                 {w.x + e, w.y + e}});
}
