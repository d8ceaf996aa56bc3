// The tools that change only the view, or measure it: pan, zoom in, zoom out
// and measure. They work with drawing off as well.
#include "canvas/ChildView.h"
#include "canvas/tools/Tools.h"

void CPanTool::release(Point) { canvas.panRelease(); }

void CZoomTool::begin() { canvas.requestRepaint(); }

void CZoomTool::wheel(int delta, Point p) {
    if (delta > 0) canvas.wheelZoomIn(p);
    else canvas.zoomOutAt(p);
}

void CZoomInTool::press(Point p) {
    canvas.zoomInAt(p);
    CTool::press(p);
}

void CZoomOutTool::press(Point p) {
    canvas.zoomOutAt(p);
    CTool::press(p);
}

void CMeasureTool::begin() { resetGesture(); }

void CMeasureTool::move(Point s) {
    if (!pressed()) return;
    canvas.lastPoint = s;
    canvas.requestRepaint();
}
