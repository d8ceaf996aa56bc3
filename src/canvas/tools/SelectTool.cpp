// The select tool: a press picks a handle or a figure, a drag moves the
// selection or the grabbed vertex, or spans the rubber band that selects at
// the release; the arrow keys nudge the selection.
#include "canvas/ChildView.h"
#include "canvas/tools/Tools.h"
#include "render/Surface.h"

void CSelectTool::press(Point p) {
    if (canvas.drawingEnabled()) canvas.pickAt(p);  // repaints itself, except when a handle was grabbed
}

// No pick happens out here; a drag that comes back onto the sheet must not
// move a vertex grabbed by an earlier press.
void CSelectTool::pressOutside(Point) { dropGrabbedVertex(); }

void CSelectTool::move(Point s) {
    if (drawsHere()) canvas.dragStep(s);
}

void CSelectTool::release(Point p) {
    if (canvas.drawingEnabled()) canvas.selectInRubberBand(p);
}

void CSelectTool::keyDown(int virtualKey) { canvas.nudgeSelection(virtualKey); }

// A press that hit no figure spans the band.
ToolPreview CSelectTool::preview() const {
    if (!pressed() || canvas.currentFigure()) return {};
    const Point p = pressPoint(), q = lastPoint();
    return previewIn(spanning(p, q), [p, q](CSurface& s) { rubberBand(s, p, q); });
}
