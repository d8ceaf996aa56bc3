// Panning through the editor's own paint: a room plan spread over the sheet, a
// full-HD window at zoom 1 with the whole sheet in view. A wheel notch scrolls
// the picture by 12 pixels, a drag of the pan tool by 20 across and 10 down;
// ten steps one way, then ten back, each step with the paint it asks for.
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>
#include <QImage>

#include "CanvasBuilder.h"
#include "EditingBench.h"
#include "RoomPlan.h"
#include "canvas/ChildView.h"
#include "canvas/tools/ToolKind.h"

namespace {

constexpr int kWindowWidth = 1920, kWindowHeight = 1080;
constexpr int kStepsEachWay = 10;

struct PanCanvas : bench::PlanWindow {
    explicit PanCanvas(int figures) : PlanWindow(figures) {
        CCanvasBuilder(canvas).view() =
            fittingView({0, 0, canvas.document().sheet().width, canvas.document().sheet().height}, window.width(),
                        window.height(), 1);
    }
};

// Building a million figures takes long: each size is made once.
PanCanvas& panCanvas(int figures) {
    static std::vector<std::unique_ptr<PanCanvas>> made;
    for (const auto& c : made)
        if (c->canvas.document().drawing().figureCount() == figures) return *c;
    return *made.emplace_back(std::make_unique<PanCanvas>(figures));
}

// The step's direction: ten steps one way, then ten back.
int direction(long long step) { return step / kStepsEachWay % 2 == 0 ? 1 : -1; }

void BM_WheelScrollStep(benchmark::State& state) {
    PanCanvas& pan = panCanvas(int(state.range(0)));
    pan.canvas.chooseTool(ToolKind::select);
    const Point middle{kWindowWidth / 2, kWindowHeight / 2};
    pan.paint();
    long long step = 0;
    for (auto _ : state) {
        pan.canvas.onMouseWheel(120 * direction(step++), middle);
        pan.paint();
    }
    state.counters["figures"] = double(state.range(0));
}
BENCHMARK(BM_WheelScrollStep)
    ->Arg(100000)
    ->Arg(1000000)
    ->Iterations(4 * kStepsEachWay)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond);

void BM_PanToolStep(benchmark::State& state) {
    PanCanvas& pan = panCanvas(int(state.range(0)));
    pan.canvas.chooseTool(ToolKind::pan);
    const Point from{kWindowWidth / 2, kWindowHeight / 2};
    pan.paint();
    long long step = 0;
    for (auto _ : state) {
        const int d = direction(step++);
        const Point to{from.x + 20 * d, from.y + 10 * d};
        pan.canvas.onMouseMove(from);
        pan.canvas.onLeftButtonDown(from);
        pan.canvas.onMouseMove(to);
        pan.canvas.onLeftButtonUp(to);
        pan.paint();
    }
    state.counters["figures"] = double(state.range(0));
}
BENCHMARK(BM_PanToolStep)
    ->Arg(100000)
    ->Arg(1000000)
    ->Iterations(4 * kStepsEachWay)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::runBenchmarks(argc, argv); }
