// Mouse editing on large drawings: a press of the select tool with its repaint
// in 10,000 and 100,000 figures, and drag steps of one and of 1,000 selected
// figures there with the repaint of a full-HD window; undo and redo of a
// drag of 1,000 selected figures among 100,000, and what 1,000 moves of single
// figures there cost the history in memory.
#include <malloc.h>
#include <chrono>
#include <cstdlib>
#include <random>

#include <benchmark/benchmark.h>
#include <QGuiApplication>
#include <QImage>

#include "CanvasBuilder.h"
#include "EditingBench.h"
#include "canvas/ChildView.h"

namespace {

using bench::QuietHost;
using bench::scatterFigures;

// A press on the top figure, its release and the repaint they ask for.
void BM_PressWithRepaint(benchmark::State& state) {
    QuietHost host;
    CChildView canvas(host);
    scatterFigures(canvas, int(state.range(0)), 0);
    bench::pressSquareRepeatedly(state, canvas, bench::addFilledSquareOnTop(canvas));
    state.counters["figures"] = double(state.range(0));
}
BENCHMARK(BM_PressWithRepaint)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Drag steps of the selection held by `pressed`, to and fro by 10 pixels, each
// with the repaint of a full-HD window.
void timeDragSteps(benchmark::State& state, CChildView& canvas, Figure* pressed, Point at) {
    CCanvasBuilder(canvas).currentFigure() = pressed;
    QImage window(1920, 1080, QImage::Format_RGB32);
    canvas.onPaint(window, window.rect());
    canvas.onMouseMove(at);
    CCanvasBuilder(canvas).pressPoint() = at;  // a press on the selection, already made
    int step = 1;
    for (auto _ : state) {
        at.x += step * 10;
        step = -step;
        canvas.onMouseMove(at);
        canvas.onPaint(window, window.rect());
        benchmark::DoNotOptimize(window.constBits());
    }
}

// The first `selected` figures of a drawing of `figures`: spread over the whole
// window, so their old and new places are most of it, and at the bottom of
// the stack, where the fills above hide much of them.
void BM_DragStepWithRepaint(benchmark::State& state) {
    QuietHost host;
    CChildView canvas(host);
    scatterFigures(canvas, int(state.range(0)), int(state.range(1)));
    timeDragSteps(state, canvas, canvas.document().drawing().firstFigure, {900, 500});
    state.counters["figures"] = double(state.range(0));
    state.counters["selected"] = double(state.range(1));
}
BENCHMARK(BM_DragStepWithRepaint)
    ->Args({10000, 1})
    ->Args({100000, 1})
    ->Args({10000, 1000})
    ->Args({100000, 1000})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The last `selected` figures, on top of all the others: spread over the
// whole window, nothing hides their old or new places, and most of the
// window is painted again at every step.
void BM_DragStepOfTheTopmostSpread(benchmark::State& state) {
    QuietHost host;
    CChildView canvas(host);
    scatterFigures(canvas, int(state.range(0)), 0);
    Figure* f = canvas.document().drawing().lastFigure;
    for (int i = 0; i < state.range(1) && f; ++i, f = f->prev) CCanvasBuilder(canvas).drawing().setSelected(f, 1);
    timeDragSteps(state, canvas, canvas.document().drawing().lastFigure, {900, 500});
    state.counters["figures"] = double(state.range(0));
    state.counters["selected"] = double(state.range(1));
}
BENCHMARK(BM_DragStepOfTheTopmostSpread)
    ->Args({10000, 1000})
    ->Args({100000, 1000})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The figures a rubber band round the middle of the window would take, those
// lying wholly in the smallest square that holds at least `selected` of them
// (their vertices in it), dragged as one.
void BM_DragStepOfARubberBandSelection(benchmark::State& state) {
    QuietHost host;
    CChildView canvas(host);
    scatterFigures(canvas, int(state.range(0)), 0);
    const Point middle{900, 500};  // at zoom 2 from the origin: (45000, 25000) on the sheet
    auto inSquare = [&](const Figure& f, int half) {
        const FigurePoint* p = f.points;
        for (int i = 0; i < f.positionCount(); ++i, p = p->next)
            if (std::abs(p->x - middle.x * 50) > half || std::abs(p->y - middle.y * 50) > half) return false;
        return true;
    };
    auto countInSquare = [&](int half) {
        int count = 0;
        for (const Figure* f = canvas.document().drawing().firstFigure; f; f = f->next)
            count += inSquare(*f, half) ? 1 : 0;
        return count;
    };
    int half = 500;
    while (countInSquare(half) < state.range(1)) half += 100;
    int taken = 0;
    Figure* pressed = nullptr;
    for (Figure* f = canvas.document().drawing().firstFigure; f; f = f->next)
        if (inSquare(*f, half)) {
            CCanvasBuilder(canvas).drawing().setSelected(f, 1);
            pressed = f;
            ++taken;
        }
    timeDragSteps(state, canvas, pressed, middle);
    state.counters["figures"] = double(state.range(0));
    state.counters["selected"] = double(taken);
}
BENCHMARK(BM_DragStepOfARubberBandSelection)
    ->Args({10000, 1000})
    ->Args({100000, 1000})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// A drag of the selection from press to release, which makes one step.
void dragSelection(CChildView& canvas, Figure* pressed, Point from, Point to) {
    CCanvasBuilder(canvas).currentFigure() = pressed;
    canvas.onMouseMove(from);
    CCanvasBuilder(canvas).pressPoint() = from;  // a press on the selection, already made
    canvas.onMouseMove({(from.x + to.x) / 2, (from.y + to.y) / 2});
    canvas.onMouseMove(to);
    canvas.onLeftButtonUp(to);
}

// Undo, then redo, of one drag of 1,000 selected figures in a drawing of
// 100,000; each is timed on its own, without a repaint (the host ignores it).
template <bool timeRedo>
void undoOrRedoOfDrag(benchmark::State& state) {
    QuietHost host;
    CChildView canvas(host);
    scatterFigures(canvas, 100000, 1000);
    dragSelection(canvas, canvas.document().drawing().firstFigure, {900, 500}, {960, 540});
    if (!canvas.canUndo()) state.SkipWithError("the drag made no step");
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        const auto start = Clock::now();
        canvas.undo();
        const auto middle = Clock::now();
        canvas.redo();
        const auto end = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(timeRedo ? end - middle : middle - start).count());
    }
}

void BM_UndoOfDragOf1000SelectedIn100000(benchmark::State& state) { undoOrRedoOfDrag<false>(state); }
void BM_RedoOfDragOf1000SelectedIn100000(benchmark::State& state) { undoOrRedoOfDrag<true>(state); }
BENCHMARK(BM_UndoOfDragOf1000SelectedIn100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_RedoOfDragOf1000SelectedIn100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

// 1,000 figures of a 100,000-figure drawing moved one by one, each drag its own
// step: the heap they take (malloc's count of bytes in use) and the history's
// own count.
void BM_MemoryOf1000SingleFigureMovesIn100000(benchmark::State& state) {
    for (auto _ : state) {
        QuietHost host;
        CChildView canvas(host);
        scatterFigures(canvas, 100000, 0);
        Figure* f = canvas.document().drawing().firstFigure;
        const std::size_t heapBefore = mallinfo2().uordblks;
        for (int i = 0; i < 1000; ++i, f = f->next) {
            CCanvasBuilder(canvas).drawing().setSelected(f, 1);
            dragSelection(canvas, f, {900, 500}, {905 + i % 7, 503});
            CCanvasBuilder(canvas).drawing().setSelected(f, 0);
        }
        const std::size_t heapAfter = mallinfo2().uordblks;
        if (canvas.document().history().size() != 1000) state.SkipWithError("not one step per move");
        state.counters["heap_bytes"] = static_cast<double>(heapAfter - heapBefore);
        state.counters["history_bytes"] = static_cast<double>(canvas.document().history().bytes());
    }
}
BENCHMARK(BM_MemoryOf1000SingleFigureMovesIn100000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::runBenchmarks(argc, argv); }
