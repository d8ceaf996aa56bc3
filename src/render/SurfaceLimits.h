#pragma once
// What the surface's files share: limits of the drawing and small helpers.
#include "files/Saturate.h"

namespace surface_detail {

// Drawing reaches this far beyond the picture before it is clipped away; more
// than half of the widest pen, so that clipping never shows.
constexpr int kGuardMargin = 4096 + 64;
constexpr int kMaxPenWidth = 4096;
constexpr int kMaxFontHeight = 2000;
// Pens up to this width draw with a square nib walked along the line; wider
// ones are stroked by QPainter with round ends and joins.
constexpr int kMaxNibWidth = 8;
// Circles beyond this radius are drawn as clipped polygons: the rasteriser's
// own curve flattening is too coarse for them.
constexpr int kLargeRadius = 1 << 14;
// Ellipses (marks) up to this many pixels with their pen are drawn on a
// picture of their own first.
constexpr double kMaxEllipsePieceArea = 512.0 * 512.0;

}  // namespace surface_detail
