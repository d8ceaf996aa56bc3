// One polyline of 5,000,000 vertices in a 1920 x 1080 window: a press of the
// select tool on it near its start and one beside it, and an arrow-key nudge of
// it, each with the repaint it asks for.
#include <benchmark/benchmark.h>
#include <QImage>

#include "CanvasBuilder.h"
#include "EditingBench.h"
#include "canvas/ChildView.h"

namespace {

using bench::QuietHost;

constexpr int kVertices = 5'000'000;

// A serpentine that fills most of the window at zoom 2: rows of 5,000
// vertices a third of a pixel apart, rows a pixel apart, from world (5000, 5000).
Figure* addLongPolyline(CChildView& canvas, bool filled) {
    CDrawMap& drawing = CCanvasBuilder(canvas).drawing();
    Figure* f = drawing.makeFigure();
    f->type = Polyline;
    f->name.assign(1, 'n');
    f->fillColor = filled ? 0x00FFFF : kNoFill;
    f->lineWidth = 1;
    constexpr int perRow = 5000, step = 17, rowStep = 50;
    for (int i = 0; i < kVertices; ++i) {
        const int row = i / perRow, k = i % perRow;
        const int x = 5000 + step * (row % 2 ? perRow - 1 - k : k);
        drawing.appendPoint(f, drawing.makePoint(x, 5000 + rowStep * row));
    }
    drawing.appendFigure(f);
    return f;
}

// The editor with the polyline, selected or not, painted once at zoom 2.
struct LongPolylineEditor {
    QuietHost host;
    CChildView canvas{host};
    QImage window{1920, 1080, QImage::Format_RGB32};
    Figure* polyline;

    LongPolylineEditor(bool selected, bool filled) {
        polyline = addLongPolyline(canvas, filled);
        CCanvasBuilder(canvas).view().zoomPercent = 2;
        CCanvasBuilder(canvas).view().worldOrigin = {0, 0};
        canvas.toggleDrawing();
        if (selected) {
            CCanvasBuilder(canvas).drawing().setSelected(polyline, 1);
            CCanvasBuilder(canvas).currentFigure() = polyline;
        }
        canvas.onPaint(window, window.rect());
    }
    void press(Point p) {
        canvas.onMouseMove(p);
        canvas.onLeftButtonDown(p);
        canvas.onLeftButtonUp(p);
        canvas.onPaint(window, window.rect());
        benchmark::DoNotOptimize(window.constBits());
    }
};

// A press on the polyline's first row, with its release and repaint.
// Unselected, the press hits the outline's first segments and selects the
// polyline, whose repaint then shows its marks; the next iteration's
// deselection and its repaint are not timed. Selected, the handle of a vertex
// near the start wins and nothing needs painting.
void BM_PressOnLongPolyline(benchmark::State& state) {
    const bool selected = state.range(0) != 0;
    LongPolylineEditor editor(selected, false);
    const Point on = editor.canvas.view().worldToScreen({5000 + 17 * 200, 5000});
    for (auto _ : state) {
        editor.press(on);
        if (editor.canvas.currentFigure() != editor.polyline) state.SkipWithError("the press missed the polyline");
        if (!selected) {
            state.PauseTiming();
            CCanvasBuilder(editor.canvas).drawing().setSelected(editor.polyline, 0);
            CCanvasBuilder(editor.canvas).currentFigure() = nullptr;
            editor.canvas.onPaint(editor.window, editor.window.rect());
            state.ResumeTiming();
        }
    }
    state.counters["vertices"] = kVertices;
}
BENCHMARK(BM_PressOnLongPolyline)->ArgName("selected")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A press beside the unselected polyline's box, with its release and repaint.
void BM_PressBesideLongPolyline(benchmark::State& state) {
    LongPolylineEditor editor(false, false);
    const Point beside{1900, 1060};
    for (auto _ : state) editor.press(beside);
    if (editor.canvas.currentFigure()) state.SkipWithError("the press hit something");
    state.counters["vertices"] = kVertices;
}
BENCHMARK(BM_PressBesideLongPolyline)->Unit(benchmark::kMillisecond);

// An arrow-key nudge of the selected polyline, right and left by turns, with
// its repaint or without; the nudges join one undo step, as the user's do.
void BM_NudgeLongPolyline(benchmark::State& state) {
    LongPolylineEditor editor(true, state.range(0) != 0);
    const bool repaint = state.range(1) != 0;
    int key = vkRight;
    for (auto _ : state) {
        editor.canvas.onKeyDown(key);
        if (repaint) editor.canvas.onPaint(editor.window, editor.window.rect());
        benchmark::DoNotOptimize(editor.window.constBits());
        key = key == vkRight ? vkLeft : vkRight;
    }
    if (!editor.canvas.canUndo()) state.SkipWithError("the nudge made no step");
    state.counters["vertices"] = kVertices;
}
BENCHMARK(BM_NudgeLongPolyline)
    ->ArgNames({"filled", "repaint"})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({0, 0})
    ->Unit(benchmark::kMillisecond);

// For scale: writing the polyline's 5,000,000 positions once, as a nudge must.
void BM_WriteVerticesOfLongPolyline(benchmark::State& state) {
    LongPolylineEditor editor(false, false);
    int d = 1;
    for (auto _ : state) {
        for (FigurePoint* p = editor.polyline->points; p; p = p->next) p->x += d;
        d = -d;
        benchmark::ClobberMemory();
    }
    state.counters["vertices"] = kVertices;
}
BENCHMARK(BM_WriteVerticesOfLongPolyline)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::runBenchmarks(argc, argv); }
