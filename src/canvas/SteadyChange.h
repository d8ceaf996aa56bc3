#pragma once
#include <optional>

#include <QRect>

#include "model/DrawMap.h"
#include "model/Figure.h"
#include "model/FigureIndex.h"
#include "render/CoverMask.h"

// Whether f is in the drawing's list: taking a figure out clears its links.
inline bool stillLinked(const Figure* f, const CDrawMap& drawing) { return f->prev || f == drawing.firstFigure; }

// A z-range of the stack that changes frame after frame while the figures
// below and above it stay as they are, as the figures of a drag do. What a
// paint finds out about those still figures holds for the next frame too.
class CSteadyChange {
public:
    // Takes a frame's damage on a window kept from the last paint. True when
    // every figure it changed kept its place and lies in the z-range the
    // frame before changed: the figures outside it are as they were painted then.
    bool follow(const CFigureIndex::Damage& damage, bool windowKept, CDrawMap& drawing);
    // The bottom and the top figure of the changing z-range, while steady.
    const Figure* lowest() const { return lowest_; }
    const Figure* highest() const { return highest_; }
    // While steady: where the fills of the figures above the z-range paint
    // over the window, gathered once and handed out as a copy to add to.
    CCoverMask& coverAbove(CDrawMap& drawing, const QRect& window);

private:
    void forget();

    bool steady_ = false;
    const Figure* lowest_ = nullptr;
    const Figure* highest_ = nullptr;
    std::optional<CCoverMask> above_;
    std::optional<CCoverMask> copy_;  // keeps its room from frame to frame
};
