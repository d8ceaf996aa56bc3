#pragma once
#include <functional>
#include <memory>
#include <vector>

#include <QString>

#include "canvas/EditorHost.h"
#include "canvas/tools/ToolKind.h"
#include "model/Geometry.h"
#include "render/CanvasPainter.h"

class CSurface;
class CChildView;

// A tool of the canvas: what the mouse does while it is chosen, what it shows
// over the picture, its pointer and its status text. The canvas holds the
// current one and forwards its events to it; points are canvas pixels. The
// gesture itself (pressPoint, lastPoint, the polyline's points) stays on the
// canvas, which records the press and ends it at the release for every tool.
class CTool {
public:
    explicit CTool(CChildView& canvas) : canvas(canvas) {}
    virtual ~CTool() = default;
    CTool(const CTool&) = delete;
    CTool& operator=(const CTool&) = delete;

    virtual ToolKind kind() const = 0;
    // The tool's command chose it.
    virtual void begin() {}
    // The left button went down at p on the sheet; pressPoint and lastPoint
    // are p already.
    virtual void press(Point p);
    // The same off the sheet, where the pointer shows "not allowed".
    virtual void pressOutside(Point) {}
    // The pointer moved to s, kept on the sheet, with the button up or down.
    virtual void move(Point) {}
    // The button came up at p at the end of a press (pressPoint is still set).
    virtual void release(Point) {}
    virtual void doubleClick(Point p);
    // The right button puts the tool down for the select tool (only while
    // drawing is on): what it has half done is settled first.
    virtual void cancel() {}
    // The name of the figure it has half made, which undo drops before it goes
    // back a step; nullptr when there is none.
    virtual const char* unfinished() const { return nullptr; }
    // Drops what it has half made, making nothing.
    virtual void abandon() {}
    virtual void wheel(int delta, Point p);
    virtual void keyDown(int) {}

    // What it draws over the picture in the preview pen, and where.
    virtual ToolPreview preview() const { return {}; }
    virtual CursorShape cursor() const = 0;
    // The status bar's text while the pointer is at world point w on the sheet.
    virtual QString prompt(Point w) const;

protected:
    // A preview that draws within box, given room for the preview pen.
    static ToolPreview previewIn(QRect box, std::function<void(CSurface&)> draw);
    static QRect spanning(Point p, Point q);
    static void rubberBand(CSurface& s, Point p, Point q);

    bool pressed() const;
    void resetGesture();
    // The gesture the canvas keeps for every tool: where the press was, where
    // the pointer last was, and the polyline's points (the floating one first).
    Point& pressPoint() const;
    Point& lastPoint() const;
    std::vector<Point>& polylinePoints() const;
    void dropGrabbedVertex() const;
    // Figures are made and moved only while drawing is on, on the sheet.
    bool drawsHere() const;

    CChildView& canvas;
};

// Whether the tool's command waits for the drawing switch.
bool toolNeedsDrawing(ToolKind kind);
std::unique_ptr<CTool> makeTool(ToolKind kind, CChildView& canvas);
