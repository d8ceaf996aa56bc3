#pragma once
#include <optional>

#include <QRect>

#include "model/FigureIndex.h"
#include "render/CoverMask.h"

class CDrawMap;
struct Figure;

// A stretch of the stack that changes round after round while the figures
// below and above it stay as they are, as the figures of a drag do. What a
// paint finds out about those still figures holds for the next round too.
class CSteadyChange {
public:
    // Takes a round's damage on a window kept from the last paint. True when
    // every figure it changed kept its place and lies in the stretch the round
    // before changed: the figures outside it are as they were painted then.
    bool follow(const CFigureIndex::Damage& damage, bool windowKept, CDrawMap& drawing);
    // The bottom and the top figure of the changing stretch, while steady.
    const Figure* lowest() const { return lowest_; }
    const Figure* highest() const { return highest_; }
    // While steady: where the fills of the figures above the stretch paint
    // over the window, gathered once and handed out as a copy to add to.
    CCoverMask& coverAbove(CDrawMap& drawing, const QRect& window);

private:
    void forget();

    bool steady_ = false;
    const Figure* lowest_ = nullptr;
    const Figure* highest_ = nullptr;
    std::optional<CCoverMask> above_;
    std::optional<CCoverMask> copy_;  // keeps its room from round to round
};
