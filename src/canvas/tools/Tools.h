#pragma once
// Every tool of the canvas, one class each; makeTool (Tool.cpp) builds them.
//   SelectTool.cpp    picking, moving, the rubber band, the arrow keys
//   CreateTool.cpp    what the drawing tools share
//   PolylineTool.cpp  the polyline, click by click
//   StampTools.cpp    the triangle and the picture figure, made at the press
//   ShapeTools.cpp    the line, quadrilateral, ellipse and point, made at the release
//   ViewTools.cpp     pan, zoom in, zoom out, measure
#include <initializer_list>

#include "canvas/tools/Tool.h"

struct Figure;

class CSelectTool final : public CTool {
public:
    using CTool::CTool;
    ToolKind kind() const override { return ToolKind::select; }
    void press(Point p) override;
    void pressOutside(Point p) override;
    void move(Point s) override;
    void release(Point p) override;
    void keyDown(int virtualKey) override;
    ToolPreview preview() const override;  // the rubber band
    CursorShape cursor() const override { return CursorShape::arrow; }
};

// A drawing tool: each makes figures of its own kind, only while drawing is on
// and from a press on the sheet.
class CCreateTool : public CTool {
public:
    using CTool::CTool;
    void begin() override;
    void press(Point p) override;
    void pressOutside(Point p) override;

protected:
    // The press that starts the figure, on the sheet with drawing on.
    virtual void start(Point) {}
    // Links a new figure of type with these world vertices on top, as its step.
    void add(int type, std::initializer_list<Point> vertices);
    void add(Figure* f);
};

class CPolylineTool final : public CCreateTool {
public:
    using CCreateTool::CCreateTool;
    ToolKind kind() const override { return ToolKind::polyline; }
    void begin() override;
    void press(Point p) override;
    void pressOutside(Point p) override;
    void move(Point s) override;
    void cancel() override;
    const char* unfinished() const override;
    void abandon() override;
    ToolPreview preview() const override;
    CursorShape cursor() const override { return CursorShape::pencil; }

private:
    void start(Point p) override;
    void follow(Point p);
    void finish();
};

class CTriangleTool final : public CCreateTool {
public:
    using CCreateTool::CCreateTool;
    ToolKind kind() const override { return ToolKind::triangle; }
    CursorShape cursor() const override { return CursorShape::trianglePencil; }

private:
    void start(Point p) override;
};

class CBitmapTool final : public CCreateTool {
public:
    using CCreateTool::CCreateTool;
    ToolKind kind() const override { return ToolKind::bitmap; }
    CursorShape cursor() const override { return CursorShape::arrow; }

private:
    void start(Point p) override;
};

// A tool whose figure follows the drag and is made when the button comes up.
class CDragShapeTool : public CCreateTool {
public:
    using CCreateTool::CCreateTool;
    void move(Point s) override;
    void release(Point p) override;
    ToolPreview preview() const override;

protected:
    // The figure the drag from p to q would make, as the preview shows it.
    virtual ToolPreview dragPreview(Point p, Point q) const = 0;
    virtual void make() = 0;
    // The quadrilateral and the ellipse: a figure of type on the dragged box.
    void makeBox(int type);
};

class CLineTool final : public CDragShapeTool {
public:
    using CDragShapeTool::CDragShapeTool;
    ToolKind kind() const override { return ToolKind::line; }
    CursorShape cursor() const override { return CursorShape::linePencil; }

private:
    ToolPreview dragPreview(Point p, Point q) const override;
    void make() override;
};

class CQuadrilateralTool final : public CDragShapeTool {
public:
    using CDragShapeTool::CDragShapeTool;
    ToolKind kind() const override { return ToolKind::quadrilateral; }
    CursorShape cursor() const override { return CursorShape::rectanglePencil; }

private:
    ToolPreview dragPreview(Point p, Point q) const override;
    void make() override;
};

class CCircleTool final : public CDragShapeTool {
public:
    using CDragShapeTool::CDragShapeTool;
    ToolKind kind() const override { return ToolKind::circle; }
    CursorShape cursor() const override { return CursorShape::circlePencil; }

private:
    ToolPreview dragPreview(Point p, Point q) const override;
    void make() override;
};

class CPointTool final : public CDragShapeTool {
public:
    using CDragShapeTool::CDragShapeTool;
    ToolKind kind() const override { return ToolKind::point; }
    CursorShape cursor() const override { return CursorShape::pin; }

private:
    ToolPreview dragPreview(Point p, Point q) const override;
    void make() override;
};

class CPanTool final : public CTool {
public:
    using CTool::CTool;
    ToolKind kind() const override { return ToolKind::pan; }
    void release(Point p) override;
    CursorShape cursor() const override { return CursorShape::hand; }
};

// The zoom tools zoom at a press and with the wheel.
class CZoomTool : public CTool {
public:
    using CTool::CTool;
    void begin() override;
    void wheel(int delta, Point p) override;
};

class CZoomInTool final : public CZoomTool {
public:
    using CZoomTool::CZoomTool;
    ToolKind kind() const override { return ToolKind::zoomIn; }
    void press(Point p) override;
    CursorShape cursor() const override { return CursorShape::zoomIn; }
};

class CZoomOutTool final : public CZoomTool {
public:
    using CZoomTool::CZoomTool;
    ToolKind kind() const override { return ToolKind::zoomOut; }
    void press(Point p) override;
    CursorShape cursor() const override { return CursorShape::zoomOut; }
};

// Records the press and follows the pointer; its preview shows the distance.
class CMeasureTool final : public CTool {
public:
    using CTool::CTool;
    ToolKind kind() const override { return ToolKind::measure; }
    void begin() override;
    void move(Point s) override;
    ToolPreview preview() const override;
    CursorShape cursor() const override { return CursorShape::ruler; }
};
