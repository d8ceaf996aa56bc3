// Frames where the whole window changes, through the editor's own paint, on
// one core and on all of them in the same run: the whole window repainted at
// 100,000 and 1,000,000 figures, and at 100,000 all selected; a drag of 1,000
// figures spread over the window among 100,000, and of all 100,000, from the
// first step to the release; undo and redo of that move with both repaints;
// vemo-export's PNG of 100,000 figures against rsvg-convert's of the same
// picture.
//
// The drawing is the room plan spread over the default sheet, shown whole at
// zoom 1 in a 1920 x 1080 window. The second argument is the threads the
// paint takes (VEMO_PAINT_THREADS): 1 is the one-pass paint, 0 every core.
#include <chrono>
#include <memory>

#include <benchmark/benchmark.h>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include "CanvasBuilder.h"
#include "EditingBench.h"
#include "RoomPlan.h"
#include "canvas/ChildView.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The threads a run paints with: the benchmark's second argument.
int threadsOf(const benchmark::State& state) {
    return state.range(1) > 0 ? int(state.range(1)) : QThread::idealThreadCount();
}

void paintWith(benchmark::State& state) {
    qputenv("VEMO_PAINT_THREADS", QByteArray::number(threadsOf(state)));
    state.counters["threads"] = threadsOf(state);
}

// The room plan of n figures, the whole sheet and its title in view at zoom 1,
// painted once.
struct Frame : bench::PlanWindow {
    explicit Frame(int n) : PlanWindow(n) {
        CCanvasBuilder(canvas).view().zoomPercent = 1;
        CCanvasBuilder(canvas).view().worldOrigin = {-40000, -20000};
        canvas.toggleDrawing();
        paint();
    }
    // Selects every `every`-th figure, bottom first.
    void select(int every) {
        CDrawMap& drawing = CCanvasBuilder(canvas).drawing();
        int i = 0;
        for (Figure* f = drawing.firstFigure; f; f = f->next, ++i) drawing.setSelected(f, i % every == 0);
        CCanvasBuilder(canvas).currentFigure() = drawing.firstFigure;
        // The selection shows: one whole paint, as after a selection change.
        QImage other(window.size(), QImage::Format_RGB32);
        canvas.onPaint(other, other.rect());
        paint();
    }
};

// The window painted whole, a frame after its picture was lost, with every
// `every`-th figure selected (none when 0).
void repaintWhole(benchmark::State& state, int every) {
    paintWith(state);
    Frame frame(int(state.range(0)));
    if (every > 0) frame.select(every);
    QImage other(frame.window.size(), QImage::Format_RGB32);
    for (auto _ : state) {
        // A picture the last frame did not leave: painted whole.
        frame.canvas.onPaint(other, other.rect());
        benchmark::DoNotOptimize(other.constBits());
        std::swap(other, frame.window);
    }
    state.counters["figures"] = double(state.range(0));
}

void BM_WholeWindowRepaint(benchmark::State& state) { repaintWhole(state, 0); }
BENCHMARK(BM_WholeWindowRepaint)
    ->Args({100000, 1})
    ->Args({100000, 4})
    ->Args({100000, 0})
    ->Args({1000000, 1})
    ->Args({1000000, 0})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

// The same with every figure selected, marks and all: the window after a
// select-all, a band over everything or an undo of a move of all of them.
void BM_WholeWindowRepaintAllSelected(benchmark::State& state) { repaintWhole(state, 1); }
BENCHMARK(BM_WholeWindowRepaintAllSelected)
    ->Args({100000, 1})
    ->Args({100000, 0})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

// Whole drags of the selection: the press already made, the first step,
// `steps` more to and fro and the release, each with its repaint. The time of
// an iteration is its slowest event; first, step and release are told apart.
void timeDrags(benchmark::State& state, Frame& frame, int steps) {
    CChildView& canvas = frame.canvas;
    Point at{1000, 500};
    double first = 0, step = 0, release = 0, slowest = 0;
    for (auto _ : state) {
        canvas.onMouseMove(at);
        CCanvasBuilder(canvas).pressPoint() = at;  // a press on the selection
        auto start = Clock::now();
        at.x += 10;
        canvas.onMouseMove(at);
        frame.paint();
        double worst = msSince(start);
        first += worst;
        for (int i = 0; i < steps; ++i) {
            start = Clock::now();
            at.x += i % 2 ? 10 : -10;
            canvas.onMouseMove(at);
            frame.paint();
            const double ms = msSince(start);
            step += ms / steps;
            worst = std::max(worst, ms);
        }
        start = Clock::now();
        canvas.onLeftButtonUp(at);
        frame.paint();
        const double up = msSince(start);
        release += up;
        worst = std::max(worst, up);
        slowest += worst;
        state.SetIterationTime(worst / 1000);
    }
    const double n = double(state.iterations());
    state.counters["first_ms"] = first / n;
    state.counters["step_ms"] = step / n;
    state.counters["release_ms"] = release / n;
    state.counters["slowest_ms"] = slowest / n;
}

// Drags of every n-th figure of 100,000 (the first argument): every
// hundredth, 1,000 spread over the window, with a goal of 16 ms for each event
// of the drag; every one (all selected, moved) with a goal of 33 ms.
void BM_DragOfEveryNthAmong100000(benchmark::State& state) {
    paintWith(state);
    Frame frame(100000);
    frame.select(int(state.range(0)));
    timeDrags(state, frame, 8);
}
BENCHMARK(BM_DragOfEveryNthAmong100000)
    ->Args({100, 1})
    ->Args({100, 0})
    ->Args({1, 1})
    ->Args({1, 0})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

// Undo and redo of the move of all 100,000, each with its repaint: goal 66 ms
// for the two.
void BM_UndoRedoOfMoveOfAll100000(benchmark::State& state) {
    paintWith(state);
    Frame frame(100000);
    frame.select(1);
    CChildView& canvas = frame.canvas;
    canvas.onMouseMove({1000, 500});
    CCanvasBuilder(canvas).pressPoint() = {1000, 500};
    canvas.onMouseMove({1030, 520});
    frame.paint();
    canvas.onLeftButtonUp({1030, 520});
    frame.paint();
    if (!canvas.canUndo()) state.SkipWithError("the drag made no step");
    for (auto _ : state) {
        canvas.undo();
        frame.paint();
        canvas.redo();
        frame.paint();
    }
}
BENCHMARK(BM_UndoRedoOfMoveOfAll100000)
    ->Args({100000, 1})
    ->Args({100000, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

// vemo-export writing the PNG of the room plan of 100,000, whole process and
// wall time, against rsvg-convert writing the PNG of vemo-export's SVG of the
// same drawing (goal: at most 0.05 of its time).
void BM_ExportPngOf100000AgainstRsvgConvert(benchmark::State& state) {
    state.counters["threads"] = threadsOf(state);
    const QString rsvg = QStandardPaths::findExecutable(QStringLiteral("rsvg-convert"));
    if (rsvg.isEmpty()) {
        state.SkipWithError("rsvg-convert is not installed (scripts/setup installs it)");
        return;
    }
    QTemporaryDir dir;
    {
        ViewTransform view;
        CDrawMap drawing(view);
        bench::fillRoomPlan(drawing, 100000);
        if (!drawing.saveToFile(dir.filePath("in.map").toStdString())) {
            state.SkipWithError("could not write the drawing");
            return;
        }
        drawing.clearFigures();
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VEMO_PAINT_THREADS"), QString::number(threadsOf(state)));
    auto run = [&](const QString& program, const QStringList& args) {
        QProcess p;
        p.setProcessEnvironment(environment);
        const auto start = Clock::now();
        p.start(program, args);
        if (!p.waitForFinished(600000) || p.exitCode() != 0) state.SkipWithError("a run failed");
        return msSince(start) / 1000;
    };
    run(VEMO_EXPORT_PATH, {dir.filePath("in.map"), dir.filePath("in.svg")});
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        ours += run(VEMO_EXPORT_PATH, {dir.filePath("in.map"), dir.filePath("out.png")});
        theirs += run(rsvg, {dir.filePath("in.svg"), QStringLiteral("-o"), dir.filePath("rsvg.png")});
    }
    state.counters["vemo_export_s"] = ours / double(state.iterations());
    state.counters["rsvg_convert_s"] = theirs / double(state.iterations());
    state.counters["ratio"] = ours / theirs;
}
BENCHMARK(BM_ExportPngOf100000AgainstRsvgConvert)
    ->Args({100000, 1})
    ->Args({100000, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return bench::runBenchmarks(argc, argv); }
