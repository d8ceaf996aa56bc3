// The canvas widget's copy of the window's picture to the screen, never
// measured inside the editor's paint: a repaint of the full-HD widget while
// nothing changed (the paint keeps the whole picture, so the copy is nearly
// all of it), and a wheel notch through the widget, scroll, paint and copy.
// The room plan of 100,000 figures at zoom 1, the whole sheet in view.
#include <benchmark/benchmark.h>
#include <QApplication>
#include <QWheelEvent>
#include <QWindow>

#include "CanvasBuilder.h"
#include "EditingBench.h"
#include "RoomPlan.h"
#include "app/CanvasWidget.h"
#include "canvas/ChildView.h"

namespace {

constexpr int kWindowWidth = 1920, kWindowHeight = 1080;

struct ShownCanvas {
    bench::QuietHost host;
    CChildView canvas{host};
    CCanvasWidget widget;
    ShownCanvas() {
        bench::fillRoomPlan(canvas.document().drawing(), 100000);
        CCanvasBuilder(canvas).view() = fittingView(
            {0, 0, canvas.document().sheet().width, canvas.document().sheet().height}, kWindowWidth, kWindowHeight, 1);
        widget.resize(kWindowWidth, kWindowHeight);
        widget.attach(&canvas);
        widget.show();
        // The window system shows it first; until then a repaint paints nothing.
        while (!widget.windowHandle() || !widget.windowHandle()->isExposed()) QCoreApplication::processEvents();
        widget.repaint();
    }
};

ShownCanvas& shownCanvas() {
    static ShownCanvas shown;
    return shown;
}

void BM_WidgetCopyOfAnUnchangedWindow(benchmark::State& state) {
    ShownCanvas& shown = shownCanvas();
    for (auto _ : state) shown.widget.repaint();
}

// The same repaint without the copy, for comparison: the paint alone.
void BM_PaintOfAnUnchangedWindow(benchmark::State& state) {
    ShownCanvas& shown = shownCanvas();
    QImage window(kWindowWidth, kWindowHeight, QImage::Format_RGB32);
    shown.canvas.onPaint(window, window.rect());
    for (auto _ : state) {
        shown.canvas.onPaint(window, window.rect());
        benchmark::DoNotOptimize(window.constBits());
    }
}
BENCHMARK(BM_PaintOfAnUnchangedWindow)->Repetitions(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WidgetCopyOfAnUnchangedWindow)->Repetitions(3)->Unit(benchmark::kMillisecond);

// Ten notches down, ten up, each delivered to the widget and painted at once.
void BM_WidgetWheelScrollStep(benchmark::State& state) {
    ShownCanvas& shown = shownCanvas();
    const QPointF middle(kWindowWidth / 2.0, kWindowHeight / 2.0);
    long long step = 0;
    for (auto _ : state) {
        const int notch = step++ / 10 % 2 == 0 ? -120 : 120;
        QWheelEvent wheel(middle, shown.widget.mapToGlobal(middle), QPoint(), QPoint(0, notch), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&shown.widget, &wheel);
        shown.widget.repaint();
    }
}
BENCHMARK(BM_WidgetWheelScrollStep)->Iterations(40)->Repetitions(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
