// Undo and redo. Every change of the drawing is a step: figures linked in, taken
// out or restacked, edits of figures' vertices or attributes, and the sheet's
// extent and title. A step keeps only what it changed.
#include <algorithm>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include <QString>

#include "canvas/ChildView.h"
#include "canvas/tools/Tool.h"
#include "model/Parallel.h"

namespace {

std::size_t figureBytes(const Figure& f) {
    return sizeof(Figure) + f.name.capacity() + static_cast<std::size_t>(f.pointCount) * sizeof(FigurePoint);
}

// A new figure on top: creation and paste. Undone, it is kept outside the
// drawing, and freed with the step unless a redo brings it back.
class CAddFigure : public CStep {
public:
    CAddFigure(const char* name, CDrawMap& drawing, Figure* f)
        : CStep(name, f), drawing_(drawing), figure_(f), bytes_(sizeof(*this) + figureBytes(*f)) {}
    ~CAddFigure() override {
        if (!inside_) drawing_.freeFigure(figure_);
    }
    void redo(CDocument&) override {
        drawing_.appendFigure(figure_);
        inside_ = true;
    }
    void undo(CDocument&) override {
        drawing_.unlinkFigure(figure_);
        inside_ = false;
    }
    // The figure counts: an undo leaves it to the step.
    std::size_t bytes() const override { return bytes_; }
    void collectTouched(std::vector<Figure*>& out) const override { out.push_back(figure_); }
    const Figure* figureOutside() const override { return inside_ ? nullptr : figure_; }

private:
    CDrawMap& drawing_;
    Figure* figure_;
    std::size_t bytes_;
    bool inside_ = false;
};

// A figure taken out (delete) or moved to the top or the bottom. It goes back
// above the figure that was below it, or to the bottom when none was.
class CRelinkFigure : public CStep {
public:
    enum Where { outside, top, bottom };
    CRelinkFigure(const char* name, CDrawMap& drawing, Figure* f, Where where)
        : CStep(name, f),
          drawing_(drawing),
          figure_(f),
          where_(where),
          bytes_(sizeof(*this) + (where == outside ? figureBytes(*f) : 0)) {}
    ~CRelinkFigure() override {
        if (where_ == outside && applied_) drawing_.freeFigure(figure_);
    }
    void redo(CDocument&) override {
        below_ = figure_->prev;
        if (where_ == outside) drawing_.unlinkFigure(figure_);
        if (where_ == top) drawing_.moveToTop(figure_);
        if (where_ == bottom) drawing_.moveToBottom(figure_);
        applied_ = true;
    }
    void undo(CDocument&) override {
        if (where_ != outside) drawing_.unlinkFigure(figure_);
        drawing_.linkFigureAfter(below_, figure_);
        applied_ = false;
    }
    std::size_t bytes() const override { return bytes_; }
    void collectTouched(std::vector<Figure*>& out) const override { out.push_back(figure_); }
    const Figure* figureOutside() const override { return where_ == outside && applied_ ? figure_ : nullptr; }

private:
    CDrawMap& drawing_;
    Figure* figure_;
    Where where_;
    std::size_t bytes_;
    Figure* below_ = nullptr;
    bool applied_ = false;
};

// What an edit keeps of a figure: its vertex chain ...
struct Vertices {
    std::vector<Point> points;
    static Vertices of(const Figure& f) {
        Vertices v;
        v.points.reserve(static_cast<std::size_t>(f.pointCount));
        for (const FigurePoint* p = f.points; p; p = p->next) v.points.push_back({p->x, p->y});
        return v;
    }
    void restore(CDrawMap& drawing, Figure& f) const { drawing.setVertices(&f, points); }
    std::size_t bytes() const { return points.capacity() * sizeof(Point); }
    bool operator==(const Vertices&) const = default;
};

// ... or its name, colours and sizes.
struct Attributes {
    std::string name;
    int lineColor = 0, fillColor = 0, textColor = 0, lineWidth = 0, textSize = 0;
    static Attributes of(const Figure& f) {
        return {f.name, f.lineColor, f.fillColor, f.textColor, f.lineWidth, f.textSize};
    }
    void restore(CDrawMap& drawing, Figure& f) const {
        drawing.figureChanged(&f);
        f.name = name;
        f.lineColor = lineColor;
        f.fillColor = fillColor;
        f.textColor = textColor;
        f.lineWidth = lineWidth;
        f.textSize = textSize;
    }
    std::size_t bytes() const { return name.capacity() > 15 ? name.capacity() : 0; }
    bool operator==(const Attributes&) const = default;
};

// An edit of figures in the drawing: their state before it is taken when the
// step is made, their state after it when it is sealed; unchanged ones are dropped.
template <class State>
class CFigureEdit : public CStep {
public:
    CFigureEdit(const char* name, Figure* current, CDrawMap& drawing, const std::vector<Figure*>& figures)
        : CStep(name, current), drawing_(drawing) {
        entries_.reserve(figures.size());
        for (Figure* f : figures) entries_.push_back({f, State::of(*f), {}});
    }
    bool seal() override {
        for (Entry& e : entries_) e.after = State::of(*e.figure);
        std::erase_if(entries_, [](const Entry& e) { return e.before == e.after; });
        entries_.shrink_to_fit();
        countBytes();
        return !entries_.empty();
    }
    void undo(CDocument&) override {
        for (auto e = entries_.rbegin(); e != entries_.rend(); ++e) e->before.restore(drawing_, *e->figure);
    }
    void redo(CDocument&) override {
        for (Entry& e : entries_) e.after.restore(drawing_, *e.figure);
    }
    std::size_t bytes() const override { return bytes_; }
    void collectTouched(std::vector<Figure*>& out) const override {
        for (const Entry& e : entries_) out.push_back(e.figure);
    }

protected:
    struct Entry {
        Figure* figure;
        State before, after;
    };
    void countBytes() {
        bytes_ = sizeof(*this) + entries_.capacity() * sizeof(Entry);
        for (const Entry& e : entries_) bytes_ += e.before.bytes() + e.after.bytes();
    }
    CDrawMap& drawing_;
    std::vector<Entry> entries_;
    std::size_t bytes_ = 0;
};

// A figure's first position; the origin when it has none.
Point firstPosition(const Figure& f) { return f.points ? Point{f.points->x, f.points->y} : Point{}; }

// Moves f's positions, not a point's radius, by dx and dy, each held within
// the number range.
void shiftPositions(Figure& f, long long dx, long long dy) {
    if (dx == 0 && dy == 0) return;
    int left = f.positionCount();
    for (FigurePoint* p = f.points; p && left > 0; p = p->next, --left) {
        p->x = saturate(p->x + dx);
        p->y = saturate(p->y + dy);
    }
}

// An arrow-key nudge moves each figure's positions together, so it keeps only
// how far each figure went, however long its chain: the first position before
// the nudge, and the distance from there when sealed. Nudges of the same
// selection, with nothing else between them, are one step.
class CNudge : public CStep {
public:
    CNudge(const char* name, Figure* current, CDrawMap& drawing, const std::vector<Figure*>& selection)
        : CStep(name, current), drawing_(drawing), selection_(selection) {
        entries_.reserve(selection.size());
        for (Figure* f : selection) entries_.push_back({f, firstPosition(*f), 0, 0});
    }
    bool seal() override {
        for (Entry& e : entries_) {
            const Point now = firstPosition(*e.figure);
            e.dx = static_cast<long long>(now.x) - e.start.x;
            e.dy = static_cast<long long>(now.y) - e.start.y;
        }
        std::erase_if(entries_, [](const Entry& e) { return e.dx == 0 && e.dy == 0; });
        entries_.shrink_to_fit();
        selection_.shrink_to_fit();
        return !entries_.empty();
    }
    void undo(CDocument&) override {
        for (auto e = entries_.rbegin(); e != entries_.rend(); ++e) shift(*e->figure, -e->dx, -e->dy);
    }
    void redo(CDocument&) override {
        for (Entry& e : entries_) shift(*e.figure, e.dx, e.dy);
    }
    std::size_t bytes() const override {
        return sizeof(*this) + entries_.capacity() * sizeof(Entry) + selection_.capacity() * sizeof(Figure*);
    }
    void collectTouched(std::vector<Figure*>& out) const override {
        for (const Entry& e : entries_) out.push_back(e.figure);
    }
    bool absorb(CStep& next) override {
        auto* later = dynamic_cast<CNudge*>(&next);
        if (!later || later->selection_ != selection_) return false;
        std::unordered_map<const Figure*, std::size_t> at;
        for (std::size_t i = 0; i < entries_.size(); ++i) at.emplace(entries_[i].figure, i);
        for (const Entry& e : later->entries_) {
            if (auto found = at.find(e.figure); found == at.end()) {
                entries_.push_back(e);
            } else {
                entries_[found->second].dx += e.dx;
                entries_[found->second].dy += e.dy;
            }
        }
        return true;
    }

private:
    struct Entry {
        Figure* figure;
        Point start;
        long long dx, dy;
    };
    // The positions were moved by exactly this much, so moving them back stays in range.
    void shift(Figure& f, long long dx, long long dy) {
        shiftPositions(f, dx, dy);
        drawing_.figureChanged(&f);
    }

    CDrawMap& drawing_;
    std::vector<Figure*> selection_;
    std::vector<Entry> entries_;
};

// Passes over very many figures, which lie all over memory and are mostly
// waited for, go in stretches side by side, as the drag's own steps do.
// work(begin, end) must not throw.
template <class Work>
void sideBySide(std::size_t n, const Work& work) {
    inQuickStretches(n, partsFor(n, 16 * 1024),
                     [&](std::size_t, std::size_t begin, std::size_t end) { work(begin, end); });
}

// A drag of the selection moves each figure's positions together, by a
// distance cut so that they stay on the sheet (moveSelection): a figure lying
// on it as the drag begins is moved by a plain shift, so the step keeps only
// how far each went, and when all went equally far, that once. A figure not
// on the sheet (read so from a file, or left beyond a sheet made smaller) may
// be stopped at the ends of the number range part way, so its vertex chain
// is kept whole, before and after.
class CDragMove : public CStep {
public:
    CDragMove(const char* name, Figure* current, CDrawMap& drawing, const std::vector<Figure*>& figures, int width,
              int height)
        : CStep(name, current), drawing_(drawing), figures_(figures), starts_(figures.size()) {
        std::vector<char> onSheet(figures_.size());
        sideBySide(figures_.size(), [&](std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i) {
                starts_[i] = firstPosition(*figures_[i]);
                onSheet[i] = liesOnSheet(*figures_[i], width, height);
            }
        });
        for (std::size_t i = 0; i < figures_.size(); ++i)
            if (!onSheet[i]) whole_.push_back({figures_[i], i, Vertices::of(*figures_[i]), {}});
    }
    bool seal() override {
        const std::size_t count = figures_.size();
        std::vector<Offset> offsets(count);
        sideBySide(count, [&](std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i) {
                const Point now = firstPosition(*figures_[i]);
                offsets[i] = {now.x - starts_[i].x, now.y - starts_[i].y};
            }
        });
        std::vector<char> whole(count), kept(count);
        for (std::size_t i = 0; i < count; ++i) kept[i] = offsets[i] != Offset{};
        for (Whole& w : whole_) {
            w.after = Vertices::of(*w.figure);
            whole[w.at] = 1;
            offsets[w.at] = {};  // its chain is written whole, after any shift
            kept[w.at] = w.after != w.before;
        }
        std::erase_if(whole_, [](const Whole& w) { return w.after == w.before; });
        std::size_t n = 0;
        for (std::size_t i = 0; i < count; ++i)
            if (kept[i]) {
                figures_[n] = figures_[i];
                offsets[n] = offsets[i];
                whole[n++] = whole[i];
            }
        figures_.resize(n);
        figures_.shrink_to_fit();
        whole_.shrink_to_fit();
        std::vector<Point>().swap(starts_);
        // The figures kept whole may shift by the one distance too: their
        // chains are written after the shift.
        std::optional<Offset> common;
        bool even = true;
        for (std::size_t i = 0; i < n && even; ++i) {
            if (whole[i]) continue;
            if (!common) common = offsets[i];
            else even = offsets[i] == *common;
        }
        if (even) {
            common_ = common.value_or(Offset{});
        } else {
            offsets.resize(n);
            offsets.shrink_to_fit();
            offsets_ = std::move(offsets);
        }
        return n > 0;
    }
    void undo(CDocument&) override { apply(-1); }
    void redo(CDocument&) override { apply(1); }
    std::size_t bytes() const override {
        std::size_t bytes = sizeof(*this) + figures_.capacity() * sizeof(Figure*) +
                            offsets_.capacity() * sizeof(Offset) + starts_.capacity() * sizeof(Point) +
                            whole_.capacity() * sizeof(Whole);
        for (const Whole& w : whole_) bytes += w.before.bytes() + w.after.bytes();
        return bytes;
    }
    void collectTouched(std::vector<Figure*>& out) const override {
        out.insert(out.end(), figures_.begin(), figures_.end());
    }

private:
    struct Offset {
        int dx = 0, dy = 0;
        bool operator==(const Offset&) const = default;
    };
    struct Whole {
        Figure* figure;
        std::size_t at;  // in figures_ as the drag began
        Vertices before, after;
    };
    // Whether every position of f lies on a sheet of this extent.
    static bool liesOnSheet(const Figure& f, int width, int height) {
        int left = f.positionCount();
        for (const FigurePoint* p = f.points; p && left > 0; p = p->next, --left)
            if (p->x < 0 || p->x > width || p->y < 0 || p->y > height) return false;
        return true;
    }
    // The chains are shifted side by side; then the drawing hears of them all
    // at once.
    void apply(int sign) {
        sideBySide(figures_.size(), [&](std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i) {
                const Offset by = offsets_.empty() ? common_ : offsets_[i];
                shiftPositions(*figures_[i], sign * static_cast<long long>(by.dx),
                               sign * static_cast<long long>(by.dy));
            }
        });
        for (const Whole& w : whole_) (sign < 0 ? w.before : w.after).restore(drawing_, *w.figure);
        drawing_.figuresChanged(figures_);
    }

    CDrawMap& drawing_;
    std::vector<Figure*> figures_;
    std::vector<Point> starts_;    // first positions as the drag began, until sealed
    std::vector<Offset> offsets_;  // how far each figure went, or none when all went common_
    Offset common_;
    std::vector<Whole> whole_;
};

// The steps of one command on many figures (a cut, a paste), undone and redone
// as one: the later ones undone first.
class CStepGroup : public CStep {
public:
    CStepGroup(const char* name, Figure* current, std::vector<std::unique_ptr<CStep>> steps)
        : CStep(name, current ? current : steps.back()->current()), steps_(std::move(steps)) {
        for (const auto& step : steps_) bytes_ += step->bytes();
    }
    ~CStepGroup() override {
        while (!steps_.empty()) steps_.pop_back();  // newest first, as the history drops them
    }
    void undo(CDocument& document) override {
        for (auto step = steps_.rbegin(); step != steps_.rend(); ++step) (*step)->undo(document);
    }
    void redo(CDocument& document) override {
        for (auto& step : steps_) step->redo(document);
    }
    DocumentChange changes() const override {
        DocumentChange all;
        for (const auto& step : steps_) all |= step->changes();
        return all;
    }
    std::size_t bytes() const override { return bytes_; }
    void collectTouched(std::vector<Figure*>& out) const override {
        for (const auto& step : steps_) step->collectTouched(out);
    }
    void collectOutside(std::vector<const Figure*>& out) const override {
        for (const auto& step : steps_) step->collectOutside(out);
    }

private:
    std::vector<std::unique_ptr<CStep>> steps_;
    std::size_t bytes_ = sizeof(*this);
};

// The sheet's extent and title, which travel with the file.
class CSheetChange : public CStep {
public:
    CSheetChange(const char* name, const CDocument& document, const Sheet& after)
        : CStep(name, nullptr), before_(document.sheet()), after_(after) {}
    bool seal() override { return !(after_ == before_); }
    void undo(CDocument& document) override { document.setSheet(before_); }
    void redo(CDocument& document) override { document.setSheet(after_); }
    DocumentChange changes() const override { return {.sheet = true}; }
    std::size_t bytes() const override { return sizeof(*this) + before_.title.capacity() + after_.title.capacity(); }
    void collectTouched(std::vector<Figure*>&) const override {}

private:
    Sheet before_, after_;
};

QString prompt(const char* action, const char* stepName) {
    QString text = QString::fromUtf8(action);
    if (stepName) text += QStringLiteral("：") + QString::fromUtf8(stepName);
    return text;
}

}  // namespace

// ---- making steps ----

std::vector<Figure*> CChildView::selectedFigures() const { return drawing.selectedFigures(); }

// The canvas's own steps repaint with what made them; the history tells
// everyone else.
void CChildView::record(std::unique_ptr<CStep> step) {
    if (gathering_) {
        gathering_->push_back(std::move(step));
        return;
    }
    makingStep_ = true;
    document_.history().add(std::move(step));
    makingStep_ = false;
}

void CChildView::replay(CStep& step, bool back) {
    makingStep_ = true;
    if (back) {
        step.undo(document_);
        document_.history().wentBack();
    } else {
        step.redo(document_);
        document_.history().wentForward();
    }
    makingStep_ = false;
}

void CChildView::groupSteps(const char* name, Figure* current, const std::function<void()>& make) {
    endDragStep();
    std::vector<std::unique_ptr<CStep>> steps;
    // What was applied is kept even when make fails part way.
    const auto finish = [&] {
        gathering_ = nullptr;
        if (steps.size() == 1) record(std::move(steps.front()));
        else if (!steps.empty()) record(std::make_unique<CStepGroup>(name, current, std::move(steps)));
    };
    gathering_ = &steps;
    try {
        make();
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

void CChildView::addFigureStep(Figure* f, const char* name) {
    endDragStep();
    auto step = std::make_unique<CAddFigure>(name, drawing, f);
    step->redo(document_);
    record(std::move(step));
}

void CChildView::relinkStep(Figure* f, Relink where, const char* name) {
    endDragStep();
    const auto at = where == Relink::outside ? CRelinkFigure::outside
                    : where == Relink::top   ? CRelinkFigure::top
                                             : CRelinkFigure::bottom;
    auto step = std::make_unique<CRelinkFigure>(name, drawing, f, at);
    step->redo(document_);
    record(std::move(step));
}

void CChildView::editFigures(Edit kind, const char* name, const std::vector<Figure*>& figures,
                             const std::function<void()>& change) {
    endDragStep();
    std::unique_ptr<CStep> step;
    switch (kind) {
    case Edit::vertices: step = std::make_unique<CFigureEdit<Vertices>>(name, currentFigure_, drawing, figures); break;
    case Edit::attributes:
        step = std::make_unique<CFigureEdit<Attributes>>(name, currentFigure_, drawing, figures);
        break;
    case Edit::nudge: step = std::make_unique<CNudge>(name, currentFigure_, drawing, figures); break;
    }
    change();
    for (Figure* f : figures) drawing.figureChanged(f);
    if (step->seal()) record(std::move(step));
}

void CChildView::editSheet(const Sheet& sheet) {
    endDragStep();
    auto step = std::make_unique<CSheetChange>("设置", document_, sheet);
    if (!step->seal()) return;
    step->redo(document_);
    record(std::move(step));
}

void CChildView::beginDragStep(const char* name, const std::vector<Figure*>& figures, Drag kind) {
    if (openDrag) return;
    if (kind == Drag::selection)
        openDrag = std::make_unique<CDragMove>(name, currentFigure_, drawing, figures, sheetWidth(), sheetHeight());
    else openDrag = std::make_unique<CFigureEdit<Vertices>>(name, currentFigure_, drawing, figures);
    dragged = figures;
}

// Only a drag's end puts what it moved back into the index's tree at once:
// what undo, redo or a nudge changed waits where the next such step finds it,
// until a change of other figures leaves it alone.
void CChildView::endDragStep() {
    std::unique_ptr<CStep> step = std::move(openDrag);
    dragged.clear();
    if (!step) return;
    drawing.dragEnded();
    if (step->seal()) record(std::move(step));
}

// ---- undo and redo ----

bool CChildView::canUndo() const { return tool_->unfinished() || document_.history().toUndo(); }

const char* CChildView::undoStepName() const {
    if (const char* figure = tool_->unfinished()) return figure;
    const CStep* step = document_.history().toUndo();
    return step ? step->name() : nullptr;
}
const char* CChildView::redoStepName() const {
    const CStep* step = document_.history().toRedo();
    return step ? step->name() : nullptr;
}

QString CChildView::undoPrompt() const { return prompt("撤消", undoStepName()); }
QString CChildView::redoPrompt() const { return prompt("重做", redoStepName()); }

// A figure half made goes first, and alone. A gesture in progress ends first:
// its changes are a step of their own.
void CChildView::undo() {
    if (tool_->unfinished()) {
        tool_->abandon();
        return;
    }
    endDragStep();
    pressPoint_.x = -1;
    CStep* step = document_.history().toUndo();
    if (!step) return;
    replay(*step, true);
    settleAfter(*step);
}

void CChildView::redo() {
    endDragStep();
    pressPoint_.x = -1;
    CStep* step = document_.history().toRedo();
    if (!step) return;
    replay(*step, false);
    settleAfter(*step);
}

// The figures the step touched become the selection and its figure the current
// one; nothing keeps pointing at a figure the step took out of the drawing.
void CChildView::settleAfter(const CStep& step) {
    grabbedVertex_ = nullptr;
    std::vector<const Figure*> outsideList;
    step.collectOutside(outsideList);
    for (const Figure* f : outsideList) forgetReferencesTo(f);
    const std::unordered_set<const Figure*> outside(outsideList.begin(), outsideList.end());
    std::vector<Figure*> touched;
    step.collectTouched(touched);
    if (!touched.empty()) {
        Figure* current = step.current() ? step.current() : touched.front();
        currentFigure_ = outside.contains(current) ? nullptr : current;
        std::erase_if(touched, [&](Figure* f) { return outside.contains(f); });
        if (currentFigure_) touched.push_back(currentFigure_);
        drawing.selectOnly(touched);
    }
    host.requestRepaint();
}

void CChildView::forgetReferencesTo(const Figure* f) {
    if (currentFigure_ == f) currentFigure_ = nullptr;
    if (grabbedVertex_ && grabbedVertex_->owner == f) grabbedVertex_ = nullptr;
}

// ---- what the document tells ----

void CChildView::documentChanged(const DocumentChange& change) {
    if (change.replaced) {
        openDrag.reset();
        dragged.clear();
        forgetFigureReferences();
    }
    if (!makingStep_ && (change.figures || change.sheet)) host.requestRepaint();
}
