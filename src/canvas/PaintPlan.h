#pragma once
// The paint path, in the words a newcomer knows:
//
//   frame       one paint of the window. A drag step, a key or a click changes
//               the drawing; the next frame shows it.
//   damage      a dirty rectangle: where the window must be painted again.
//               A figure's damage is its reach before and after the change.
//   reach       a figure's conservative bounds: the box of its vertices plus a
//               margin in pixels for what is drawn at a fixed size (pen, arrow
//               heads, marks, labels). Painting never leaves it, at any view.
//   stack span  a z-range: a run of figures next to each other in the stacking
//   (stretch)   order, bottom to top (StackSpan).
//   steady      a steady change: frame after frame only the figures of one
//               z-range change, in place (a drag). What lies below and above it
//               stays as the last frame painted it.
//   hidden,     occlusion culling: a figure, or a piece of damage, that the
//   cover mask  opaque fills of figures above it hide entirely is left out.
//               The cover mask records where those fills paint.
//   kept layer  a cached picture reused from frame to frame: the window itself
//               (the backing store), the sheet layer (all that lies under the
//               figures) and the below layer (the sheet layer with the figures
//               under a steady z-range painted on it).
//   scroll      a pan by whole pixels: the kept window's picture moves by them
//               and only what that cannot carry is painted again.
//   round       in the figure index, one update of its boxes; one per frame in
//               which figures changed.
//   shelf       which store of the figure index holds a figure: its R-tree, or
//               one of the lists it scans figure by figure.
#include <functional>
#include <optional>
#include <vector>

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QtGlobal>

#include "model/FigureIndex.h"
#include "model/ViewTransform.h"
#include "render/CanvasPainter.h"

// What the last frame left in the window, and what the next one must show.
// The window is kept when they agree in all but the preview.
struct PaintedWindow {
    qint64 pictureKey = 0;  // the window's picture as that frame left it
    int zoom = 0;
    Point origin;
    SheetLook sheet;
    qint64 backgroundKey = 0;  // the background picture the frame showed
    QRect preview;             // where the tool preview paints
    double scale = 1.0;        // picture pixels per window point
};

// The look holds the background picture by its address, which a new picture
// takes over: a frame keeps the picture's key to know it again.
qint64 backgroundKeyOf(const SheetLook& look);

// Whether a frame may start from the window the last frame left: the same
// picture at the same view and look, and no damage everywhere.
bool windowKept(const std::optional<PaintedWindow>& last, const PaintedWindow& now, bool damageEverywhere);

// The steady change as the plan needs it (see CSteadyChange).
struct SteadyFacts {
    bool steady = false;          // this frame's damage lies in the last frame's z-range
    bool figuresBelow = false;    // some figure lies below that z-range
    bool belowLayerKept = false;  // the kept below layer is of that z-range
};

// Everything a frame's plan depends on.
struct PaintInput {
    std::optional<PaintedWindow> last;  // none before the first frame or after a partial one
    PaintedWindow now;
    QRect window;      // the window's rectangle
    QRect updateRect;  // what the window system asks to be painted
    const CFigureIndex::Damage* damage = nullptr;
    ViewTransform view;
    SteadyFacts steady;
    // The share of figures that fills hid in the last paint of a whole window.
    double hiddenShare = 0;
    // The damage less what unchanged fills hide (occlusion culling), on the
    // window. It walks the stack, so the plan asks for it only where it may
    // spare painting most of the window.
    std::function<std::vector<QRect>()> unhiddenDamage;
    // Where the figures lie, on the window, whose vertices may not move by
    // exactly these pixels since the last frame's view: their rounding to
    // pixels or their limit at the ends of the 32-bit range differs. The plan
    // asks only when it may scroll.
    std::function<std::vector<QRect>(QPoint by)> unevenlyMoved;
    // Where the title stands on the window (titleArea).
    QRect title;
    // Where the figures lie, on the window, whose reach meets any of these
    // rectangles of it. The plan asks only when it may scroll, for the
    // texture away from the sheet, where hardly any figure reaches.
    std::function<std::vector<QRect>(const std::vector<QRect>&)> reachingInto;
};

struct PaintPlan {
    bool whole = true;  // paint the window whole, straight onto it
    // Before the areas are painted, the window's picture moves by this many
    // pixels; what the move cannot carry is among the areas.
    QPoint scroll;
    // Where the moved pixels land that are not painted again: only they move.
    QRect carried;
    // Otherwise these areas, each from a kept layer; the rest of the window
    // stays as the last frame left it. May be none: only the preview changes.
    std::vector<QRect> areas;
    // Painted before the areas: parts of the window that show the texture
    // alone, with nothing on it.
    std::vector<QRect> texture;
    bool fromBelowLayer = false;    // areas start from the below layer, the z-range up painted on it
    bool forgetLayers = false;      // the kept layers do not match the window any more
    bool forgetBelowLayer = false;  // the change is not steady: the below layer is stale
    bool rememberWindow = false;    // the window is all this frame's: the next may keep it
};

PaintPlan planPaint(const PaintInput& in);

inline long long pixelsOf(const QRect& r) { return static_cast<long long>(r.width()) * r.height(); }

// Each area costs a query and a surface besides its pixels: two areas become
// their bounding box when that adds no more pixels than this.
constexpr long long kAreaCost = 32 * 32;
// Past this many damaged boxes, joining them costs more than it saves.
constexpr std::size_t kMostBoxesJoined = 1024;
// After a scroll, the texture around the sheet is painted again, lying still
// on the window. Figures standing on the sheet may reach over its edges onto
// it: this far across and up or down from the sheet, it is painted whole,
// with them; beyond, the texture alone, except where the figures that reach
// farther than that lie.
constexpr int kRimAcross = 64;
constexpr int kRimDown = 16;
// Where fills hide fewer of the window's figures than this, looking for
// damage they hide costs more than it saves.
constexpr double kHiddenShareWorthAWalk = 0.1;

// The paint check (VEMO_CHECK_PAINT=1 in the environment): every frame is
// painted whole as well, and the program stops at the first pixel where the
// frame differs. Empty when the pictures are equal; otherwise the first
// difference, row by row from the top: the window pixel and both colours.
QString paintDifference(const QImage& shown, const QImage& whole);
