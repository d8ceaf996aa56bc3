/*
 * Undo and redo only move done_ along one row of steps, applied ones before it and undone ones
 * from it on; the steps themselves are not run here. Adding, moving, marking and clearing read
 * atSavedState() before they touch anything and end in tell(), which compares it with the state
 * afterwards.
 */
#include "canvas/History.h"

void CHistory::add(std::unique_ptr<CStep> step) {
    const bool wasSaved = atSavedState();
    const DocumentChange change = step->changes();
    dropUndone();
    // A step that ends at the saved position absorbs nothing: done_ would stay equal to saved_
    // though the drawing had changed.
    if (mayAbsorb_ && done_ > 0 && saved_ != static_cast<long long>(done_)) {
        Kept& top = steps_[done_ - 1];
        if (top.step->absorb(*step)) {
            bytes_ -= top.bytes;
            top.bytes = top.step->bytes();
            bytes_ += top.bytes;
            keepWithinBudget();
            tell(change, wasSaved);
            return;
        }
    }
    // Read before the move below empties step.
    const std::size_t size = step->bytes();
    steps_.push_back({std::move(step), size});
    bytes_ += size;
    ++done_;
    mayAbsorb_ = true;
    keepWithinBudget();
    tell(change, wasSaved);
}

void CHistory::wentBack() {
    const bool wasSaved = atSavedState();
    --done_;
    mayAbsorb_ = false;
    tell(steps_[done_].step->changes(), wasSaved);
}

void CHistory::wentForward() {
    const bool wasSaved = atSavedState();
    ++done_;
    mayAbsorb_ = false;
    tell(steps_[done_ - 1].step->changes(), wasSaved);
}

void CHistory::markSaved() {
    const bool wasSaved = atSavedState();
    saved_ = static_cast<long long>(done_);
    mayAbsorb_ = false;
    tell({}, wasSaved);
}

void CHistory::markUnsaved() {
    const bool wasSaved = atSavedState();
    saved_ = -1;
    mayAbsorb_ = false;
    tell({}, wasSaved);
}

void CHistory::clear(bool savedHere) {
    const bool wasSaved = atSavedState();
    // Newest first: a step may own a figure that older steps still name.
    while (!steps_.empty()) steps_.pop_back();
    done_ = 0;
    saved_ = savedHere ? 0 : -1;
    bytes_ = 0;
    mayAbsorb_ = false;
    tell({}, wasSaved);
}

void CHistory::tell(DocumentChange change, bool wasSaved) {
    change.savedState = change.savedState || wasSaved != atSavedState();
    const bool anything = change.figures || change.sheet || change.savedState;
    if (listener_ && anything) listener_(change);
}

void CHistory::setBudget(std::size_t budget) {
    budget_ = budget;
    keepWithinBudget();
}

void CHistory::dropUndone() {
    // With saved_ 5 and done_ 3, the steps leading back to the saved state are about to go.
    if (saved_ > static_cast<long long>(done_)) saved_ = -1;
    while (steps_.size() > done_) {
        bytes_ -= steps_.back().bytes;
        steps_.pop_back();
    }
}

// The newest step stays even when it alone is over the budget.
void CHistory::keepWithinBudget() {
    // Nothing is trimmed while undone steps remain.
    while (bytes_ > budget_ && done_ > 1 && steps_.size() == done_) {
        bytes_ -= steps_.front().bytes;
        steps_.pop_front();
        --done_;
        // Positions shift down with the front step: 3 becomes 2, while 0 lay before the dropped
        // step and becomes unreachable.
        saved_ = saved_ >= 1 ? saved_ - 1 : -1;
    }
}
