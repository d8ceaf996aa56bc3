// A drawing of 1,000,000 figures: a frame with nothing of it in view, frames at
// zoom 10 and 1000 in the middle of it, and the first paint after opening it
// from a file; QGraphicsScene with its default index renders the same figures
// at the same views for comparison.
#include <cstdio>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QGraphicsEllipseItem>
#include <QGraphicsScene>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include "CanvasBuilder.h"
#include "EditingBench.h"
#include "canvas/ChildView.h"

namespace {

using bench::QuietHost;

constexpr int kFigures = 1000000;
constexpr int kWindowWidth = 1920, kWindowHeight = 1080;

// The window centred on the figures at the zoom.
void centreView(ViewTransform& view, int zoom) {
    view.zoomPercent = zoom;
    const long long cx = 47500, cy = 27500;  // the middle of where scatterFigures puts them
    view.worldOrigin = {int(cx - 100ll * kWindowWidth / 2 / zoom), int(cy - 100ll * kWindowHeight / 2 / zoom)};
}

struct LargeCanvas {
    QuietHost host;
    CChildView canvas{host};
    QImage window{kWindowWidth, kWindowHeight, QImage::Format_RGB32};
    LargeCanvas() { bench::scatterFigures(canvas, kFigures, 0); }
    // A whole frame, as after a scroll or a zoom: nothing is kept from before.
    void paint() {
        canvas.paintAfresh(window);
        benchmark::DoNotOptimize(window.constBits());
    }
};

LargeCanvas& largeCanvas() {
    static LargeCanvas shared;
    return shared;
}

void BM_NothingVisibleFrameIn1000000(benchmark::State& state) {
    LargeCanvas& large = largeCanvas();
    CCanvasBuilder(large.canvas).view().zoomPercent = 2;
    CCanvasBuilder(large.canvas).view().worldOrigin = {-500000, -500000};
    large.paint();
    for (auto _ : state) large.paint();
}
BENCHMARK(BM_NothingVisibleFrameIn1000000)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_FrameAtZoomIn1000000(benchmark::State& state) {
    LargeCanvas& large = largeCanvas();
    centreView(CCanvasBuilder(large.canvas).view(), int(state.range(0)));
    large.paint();
    for (auto _ : state) large.paint();
    state.counters["zoom"] = double(state.range(0));
}
BENCHMARK(BM_FrameAtZoomIn1000000)
    ->Arg(10)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The same figures as scene items in world units, rendered into the window at
// the view: QGraphicsScene's own BSP index picks what is in view.
struct ItemScene {
    QGraphicsScene scene;
    QImage window{kWindowWidth, kWindowHeight, QImage::Format_RGB32};
    explicit ItemScene(CDrawMap& drawing) {
        for (Figure* f = drawing.firstFigure; f; f = f->next) add(*f);
    }
    void add(const Figure& f) {
        QPolygonF polygon;
        for (const FigurePoint* p = f.points; p; p = p->next) polygon << QPointF(p->x, p->y);
        QPen pen(Qt::black, 0);  // cosmetic: one pixel at every zoom, as the figures' pens
        const QBrush brush = f.fillColor == kNoFill ? QBrush() : QBrush(QColor(Qt::yellow));
        switch (f.type) {
        case Line: scene.addLine(QLineF(polygon[0], polygon[1]), pen); break;
        case Circle: scene.addEllipse(QRectF(polygon[0], polygon[2]).normalized(), pen, brush); break;
        case PointFigure: scene.addEllipse(polygon[0].x() - 250, polygon[0].y() - 250, 500, 500, pen, brush); break;
        default: scene.addPolygon(polygon, pen, brush);
        }
    }
    void render(const ViewTransform& view) {
        QPainter painter(&window);
        const double w = 100.0 * kWindowWidth / view.zoomPercent, h = 100.0 * kWindowHeight / view.zoomPercent;
        scene.render(&painter, QRectF(window.rect()), QRectF(view.worldOrigin.x, view.worldOrigin.y, w, h),
                     Qt::IgnoreAspectRatio);
        benchmark::DoNotOptimize(window.constBits());
    }
};

void BM_QGraphicsSceneFrameAtZoomIn1000000(benchmark::State& state) {
    LargeCanvas& large = largeCanvas();
    static ItemScene items(large.canvas.document().drawing());
    ViewTransform view;
    centreView(view, int(state.range(0)));
    items.render(view);
    for (auto _ : state) items.render(view);
    state.counters["zoom"] = double(state.range(0));
}
BENCHMARK(BM_QGraphicsSceneFrameAtZoomIn1000000)
    ->Arg(10)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The drawing saved once with the view of a frame at zoom 10 in its middle.
const std::string& largeFile() {
    static QTemporaryDir folder;
    static const std::string path = [] {
        const std::string p = folder.filePath(QStringLiteral("large.map")).toStdString();
        LargeCanvas& large = largeCanvas();
        centreView(CCanvasBuilder(large.canvas).view(), 10);
        large.canvas.document().drawing().saveToFile(p);
        return p;
    }();
    return path;
}

void BM_OpenOnly1000000(benchmark::State& state) { bench::openFile(state, largeFile(), false); }
void BM_FirstPaintAfterOpening1000000(benchmark::State& state) { bench::openFile(state, largeFile(), true); }
BENCHMARK(BM_OpenOnly1000000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_FirstPaintAfterOpening1000000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);  // painting labels needs fonts; scenes need widgets
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
