#pragma once
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "canvas/DocumentChange.h"

struct Figure;
class CDocument;

// One change of the document. It reverts and reapplies itself on the document
// it was made on; the history guarantees that the document is then exactly as
// the step left it, so a step may keep plain pointers to the figures it touched.
class CStep {
public:
    CStep(const char* name, Figure* current) : name_(name), current_(current) {}
    virtual ~CStep() = default;
    CStep(const CStep&) = delete;
    CStep& operator=(const CStep&) = delete;

    virtual void undo(CDocument& document) = 0;
    virtual void redo(CDocument& document) = 0;
    // What undoing or redoing it changes; the figures, unless it says otherwise.
    virtual DocumentChange changes() const { return {.figures = true}; }
    // Called once the change is complete; false when it changed nothing.
    virtual bool seal() { return true; }
    // Bytes the step keeps, counted against the history's budget when it is
    // added (and again when it absorbs another).
    virtual std::size_t bytes() const = 0;
    // The figures it changed; they are selected after an undo or a redo.
    virtual void collectTouched(std::vector<Figure*>& out) const = 0;
    // The figure it keeps out of the drawing at the moment, if any.
    virtual const Figure* figureOutside() const { return nullptr; }
    // Every figure it keeps out of the drawing at the moment.
    virtual void collectOutside(std::vector<const Figure*>& out) const {
        if (const Figure* f = figureOutside()) out.push_back(f);
    }
    // Takes in next, made right after this one, when the user sees them as one.
    virtual bool absorb(CStep& next) {
        (void)next;
        return false;
    }

    const char* name() const { return name_; }    // UTF-8, as the prompts show it
    Figure* current() const { return current_; }  // the figure made current afterwards

private:
    const char* name_;
    Figure* current_;
};

// The steps made so far and the place of the drawing among them. Unlimited in
// depth within a memory budget; the oldest steps go first. Every step kept,
// undone or redone, and every turn of the saved state, is told to the listener:
// the document's change notification.
class CHistory {
public:
    static constexpr std::size_t kDefaultBudget = std::size_t{256} << 20;
    using Listener = std::function<void(const DocumentChange&)>;

    explicit CHistory(std::size_t budget = kDefaultBudget) : budget_(budget) {}
    void setListener(Listener listener) { listener_ = std::move(listener); }
    CHistory(const CHistory&) = delete;
    CHistory& operator=(const CHistory&) = delete;

    // Keeps step, which has been applied; the steps undone before are dropped.
    // A step that absorbs into the one before it is not kept on its own.
    void add(std::unique_ptr<CStep> step);

    CStep* toUndo() const { return done_ > 0 ? steps_[done_ - 1].step.get() : nullptr; }
    CStep* toRedo() const { return done_ < steps_.size() ? steps_[done_].step.get() : nullptr; }
    void wentBack();     // toUndo() has been undone
    void wentForward();  // toRedo() has been redone

    void markSaved();
    // The drawing differs from what was saved though no step says so, as a
    // recovered copy does: no undo or redo reaches the saved state any more.
    void markUnsaved();
    bool atSavedState() const { return saved_ == static_cast<long long>(done_); }
    // Forgets every step; savedHere tells whether the drawing is as saved.
    void clear(bool savedHere);

    std::size_t bytes() const { return bytes_; }
    std::size_t size() const { return steps_.size(); }
    void setBudget(std::size_t budget);

private:
    // Tells the listener of change, and of a turn of the saved state since wasSaved.
    void tell(DocumentChange change, bool wasSaved);
    void dropUndone();
    void keepWithinBudget();

    struct Kept {
        std::unique_ptr<CStep> step;
        std::size_t bytes;  // as counted, so that the total stays exact
    };
    void drop(Kept& kept);

    std::deque<Kept> steps_;
    std::size_t done_ = 0;  // steps_[0 .. done_) are applied
    long long saved_ = 0;   // done_ at the last save; -1 once no undo or redo reaches it
    std::size_t bytes_ = 0;
    std::size_t budget_;
    bool mayAbsorb_ = false;  // nothing but add() happened since the last add()
    Listener listener_;
};
