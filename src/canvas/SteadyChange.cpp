#include "canvas/SteadyChange.h"

#include <QtGlobal>

#include "model/DrawMap.h"
#include "model/Figure.h"
#include "render/FigureRenderer.h"

bool CSteadyChange::follow(const CFigureIndex::Damage& damage, bool windowKept, CDrawMap& drawing) {
    if (!windowKept || damage.everything) {
        forget();
        return false;
    }
    if (damage.reaches.empty()) return steady_;  // nothing changed: still as it was
    // A figure taken out or restacked: the figures around it moved in the stack.
    const CFigureIndex::DamageExtent& extent = damage.extent;
    if (!extent.allInPlace) {
        forget();
        return false;
    }
    // The damage tells the keys of its figures; the ends of the z-range are
    // looked up again, since the keys may have been renumbered since.
    const std::optional<std::int64_t> bottom = lowest_ ? drawing.stackKey(lowest_) : std::nullopt;
    const std::optional<std::int64_t> top = highest_ ? drawing.stackKey(highest_) : std::nullopt;
    if (bottom && top && extent.lowestKey >= *bottom && extent.highestKey <= *top) {
        // The z-range a steady change keeps is the one the frame before
        // found, bottom and top both linked, the bottom not above the top.
        Q_ASSERT(lowest_ && highest_ && stillLinked(lowest_, drawing) && stillLinked(highest_, drawing) &&
                 !drawing.isBelow(highest_, lowest_));
        steady_ = true;
        return true;
    }
    forget();
    lowest_ = extent.lowest;
    highest_ = extent.highest;
    return false;
}

CCoverMask& CSteadyChange::coverAbove(CDrawMap& drawing, const QRect& window) {
    Q_ASSERT(steady_ && highest_);  // the fills above are known only of a z-range with a top
    if (!above_) {
        above_.emplace(window);
        const PixelRect all{window.left(), window.top(), window.right() + 1, window.bottom() + 1};
        if (highest_->next)
            for (const Figure* f : drawing.figuresMeeting(all, StackSpan{highest_->next, nullptr}))
                above_->cover(paintedOverBy(*f, drawing));
    }
    if (copy_) *copy_ = *above_;
    else copy_.emplace(*above_);
    return *copy_;
}

void CSteadyChange::forget() {
    steady_ = false;
    lowest_ = highest_ = nullptr;
    above_.reset();
}
