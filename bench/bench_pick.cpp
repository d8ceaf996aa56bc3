// Picks and rubber bands of the select tool on a room plan spread over the
// sheet, the whole sheet in view at zoom 1 in a full-HD window: a press at a
// random place (hit or miss) with its release and repaint, a band over
// everything with its repaint and the press on empty space that clears it,
// and presses among figures that all carry a label.
#include <random>

#include <benchmark/benchmark.h>
#include <QImage>

#include "CanvasBuilder.h"
#include "EditingBench.h"
#include "RoomPlan.h"
#include "canvas/ChildView.h"

namespace {

// The room plan of n figures in a window that shows the whole sheet at zoom 1.
struct PlanCanvas : bench::PlanWindow {
    explicit PlanCanvas(int n, bool labelEvery = false) : PlanWindow(n) {
        if (labelEvery)
            for (Figure* f = canvas.document().drawing().firstFigure; f; f = f->next)
                if (f->name == texts::kUnnamed) f->name = std::string("L").append(std::to_string(f->points->x % 1000));
        CCanvasBuilder(canvas).view().zoomPercent = 1;
        CCanvasBuilder(canvas).view().worldOrigin = {0, 0};
        canvas.toggleDrawing();
        paint();
    }
    // A click: press and release at p, then the repaint they ask for.
    void click(Point p) {
        canvas.onMouseMove(p);
        canvas.onLeftButtonDown(p);
        canvas.onLeftButtonUp(p);
        paint();
    }
    // The sheet's extent in window pixels.
    Point sheetEnd() const {
        return canvas.view().worldToScreen({canvas.document().sheet().width, canvas.document().sheet().height});
    }
};

// Clicks at places drawn from a fixed seed over the whole sheet: a hit adds
// its figure to the selection, a miss clears it, as a user's clicks would.
void pressAtRandomPlaces(benchmark::State& state, PlanCanvas& plan) {
    std::mt19937 random(11);
    const Point end = plan.sheetEnd();
    std::uniform_int_distribution<int> x(0, end.x - 1), y(0, end.y - 1);
    int hits = 0;
    for (auto _ : state) {
        plan.click({x(random), y(random)});
        hits += plan.canvas.currentFigure() ? 1 : 0;
    }
    state.counters["figures"] = double(plan.canvas.document().drawing().figureCount());
    state.counters["hit_share"] = double(hits) / double(state.iterations());
}

void BM_PressAtRandomPlace(benchmark::State& state) {
    PlanCanvas plan(int(state.range(0)));
    pressAtRandomPlaces(state, plan);
}
BENCHMARK(BM_PressAtRandomPlace)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

// Every figure labelled, so that labels wider than their rooms overlap at
// most places.
void BM_PressAmongLabelledFigures(benchmark::State& state) {
    PlanCanvas plan(int(state.range(0)), true);
    pressAtRandomPlaces(state, plan);
}
BENCHMARK(BM_PressAmongLabelledFigures)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

// The plan on a sheet a tenth wider than it, so that every vertex has a
// place of empty sheet beside it where no handle lies. A band from the top
// right corner there to the bottom left one of the sheet, which takes every
// figure, with its repaint; then a click in the empty strip, which clears the
// selection, with its repaint.
void BM_RubberBandOverEverythingThenClear(benchmark::State& state) {
    PlanCanvas plan(int(state.range(0)));
    CChildView& canvas = plan.canvas;
    CCanvasBuilder(canvas).sheetWidth(CDrawMap::kDefaultCanvasWidth / 10 * 11);
    plan.paint();
    const Point end = plan.sheetEnd(), from{end.x, 0}, to{0, end.y};
    const Point empty{canvas.view().worldToScreen({CDrawMap::kDefaultCanvasWidth, 0}).x / 2 + end.x / 2, end.y / 2};
    auto band = [&] {
        canvas.onMouseMove(from);
        canvas.onLeftButtonDown(from);
        canvas.onMouseMove(to);
        canvas.onLeftButtonUp(to);
        plan.paint();
    };
    band();
    int taken = 0;
    for (const Figure* f = canvas.document().drawing().firstFigure; f; f = f->next) taken += f->selected;
    plan.click(empty);
    for (auto _ : state) {
        band();
        plan.click(empty);
    }
    if (canvas.currentFigure()) state.SkipWithError("the clearing click hit a figure");
    state.counters["figures"] = double(state.range(0));
    state.counters["selected"] = double(taken);
}
BENCHMARK(BM_RubberBandOverEverythingThenClear)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) { return bench::runBenchmarks(argc, argv); }
