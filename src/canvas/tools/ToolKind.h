#pragma once
#include "model/Figure.h"

// The editor's tools. Each drawing tool has the code of the figure kind it
// creates; these are tool codes, not the command ids that choose them.
enum class ToolKind : int {
    select = 0,
    polyline = Polyline,
    line = Line,
    triangle = Triangle,
    quadrilateral = Quadrilateral,
    circle = Circle,
    point = PointFigure,
    bitmap = Bitmap,
    pan = 11,
    zoomIn = 12,
    zoomOut = 13,
    measure = 14,
};

// Whether the tool draws a figure: the figure kind it makes is its code.
constexpr bool isDrawingTool(ToolKind tool) { return tool >= ToolKind::polyline && tool <= ToolKind::bitmap; }
