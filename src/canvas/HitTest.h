#pragma once
#include "model/Figure.h"
#include "model/ViewTransform.h"

// Pixel tests of the select tool and of vertex insertion. Everything is decided
// in screen pixels on the figures' positions at the current view.
namespace hittest {

// Half the width of the outline band a press must fall in: about three pixels
// in all, centred on the drawn outline.
constexpr double kPickBandHalfWidth = 1.5;
// The band of a double click that inserts a vertex is wider, so that a vertex
// can be added without aiming at the one-pixel line.
constexpr double kInsertBandHalfWidth = 3.0;

// The 6 by 6 pixel handle around a vertex shown at screen position v.
bool handleBoxContains(Point v, Point p);

// The radius in pixels a point figure is drawn and picked with: its stored
// radius, but never less than one pixel, so that a point stays visible.
int pointRadius(const Figure& f);

// The vertex whose handle wins a press at p, or nullptr. Only selected
// figures have handles.
FigurePoint* handleAt(const Figure& f, const ViewTransform& view, Point p);

// Whether a press at p hits the body of f.
bool hitRegionContains(const Figure& f, const ViewTransform& view, Point p);

// Whether p lies within halfWidth pixels of the segment from a to b.
bool segmentBandContains(Point a, Point b, Point p, double halfWidth);

}  // namespace hittest
