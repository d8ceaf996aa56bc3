#pragma once
// What the benchmarks of editing share: a host that answers nothing, a
// drawing of many small figures, and the room plan in a full-HD window.
#include <memory>
#include <random>
#include <string>

#include <benchmark/benchmark.h>
#include <QGuiApplication>
#include <QImage>

#include "CanvasBuilder.h"
#include "RoomPlan.h"
#include "canvas/ChildView.h"

namespace bench {

// Answers nothing and counts nothing: the canvas alone is measured.
class QuietHost : public EditorHost {
public:
    void requestRepaint() override {}
    void setStatusText(const QString&) override {}
    void showMessage(const QString&, const QString&, MessageIcon) override {}
    bool askYesNo(const QString&, const QString&, MessageIcon) override { return false; }
    Answer askYesNoCancel(const QString&, const QString&, MessageIcon) override { return Answer::cancel; }
    std::optional<int> chooseColor() override { return std::nullopt; }
    std::optional<QString> chooseFile(FileDialogKind) override { return std::nullopt; }
    bool runSettingsDialog(SettingsValues&) override { return false; }
    bool runPropertiesDialog(PropertiesValues&) override { return false; }
    void showContextMenu(Point) override {}
    void print(const PrintJob&, bool) override {}
    void runInBackground(std::function<void()> work, std::function<void()> done) override {
        work();
        if (done) done();
    }
};

// The room plan of n figures on a canvas with a 1920 x 1080 window picture;
// each benchmark sets the view it shows.
struct PlanWindow {
    QuietHost host;
    CChildView canvas{host};
    QImage window{1920, 1080, QImage::Format_RGB32};

    explicit PlanWindow(int n) { fillRoomPlan(CCanvasBuilder(canvas).drawing(), n); }
    void paint() {
        canvas.onPaint(window, window.rect());
        benchmark::DoNotOptimize(window.constBits());
    }
};

// Figures of every kind with a small screen size, scattered over the part of
// the sheet that a 1920 x 1080 window shows at zoom 2, away from its edges.
inline void scatterFigures(CChildView& canvas, int count, int selected) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> x(5000, 90000), y(5000, 50000);
    std::uniform_int_distribution<int> kind(Polyline, Bitmap);
    CDrawMap& drawing = CCanvasBuilder(canvas).drawing();
    for (int i = 0; i < count; ++i) {
        Figure* f = drawing.makeFigure();
        f->type = kind(random);
        f->name.assign(1, 'n');
        f->fillColor = i % 2 ? kNoFill : 0x00FFFF;
        f->lineWidth = 1;
        f->selected = i < selected;
        const int cx = x(random), cy = y(random), d = 1000;
        auto add = [&](int px, int py) { drawing.appendPoint(f, drawing.makePoint(px, py)); };
        switch (f->type) {
        case Line:
            add(cx, cy);
            add(cx + d, cy + d);
            break;
        case Triangle:
            add(cx, cy - d);
            add(cx - d, cy + d);
            add(cx + d, cy + d);
            break;
        case PointFigure:
            add(cx, cy);
            add(5, 0);
            break;
        case Bitmap:
            f->type = Polyline;  // no picture files here: a bitmap would only draw its frame
            [[fallthrough]];
        case Polyline:
            add(cx, cy);
            add(cx + d, cy);
            add(cx + d, cy + d);
            add(cx, cy + 2 * d);
            break;
        default:
            add(cx - d, cy - d);
            add(cx + d, cy - d);
            add(cx + d, cy + d);
            add(cx - d, cy + d);
        }
        drawing.appendFigure(f);
    }
    CCanvasBuilder(canvas).view().zoomPercent = 2;
    CCanvasBuilder(canvas).view().worldOrigin = {0, 0};
    canvas.toggleDrawing();
}

// The main program of an editing benchmark: painting labels needs fonts, so
// the benchmarks run inside a Qt application, offscreen unless told otherwise.
inline int runBenchmarks(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// A filled square on top of the drawing, so that a press in its middle hits
// it and the release has no band.
inline Figure* addFilledSquareOnTop(CChildView& canvas) {
    Figure* top = CCanvasBuilder(canvas).drawing().makeFigure();
    top->type = Quadrilateral;
    top->fillColor = 0xFF;
    for (Point v : {Point{50000, 30000}, Point{52000, 30000}, Point{52000, 32000}, Point{50000, 32000}})
        CCanvasBuilder(canvas).appendVertex(top, v.x, v.y);
    CCanvasBuilder(canvas).drawing().appendFigure(top);
    return top;
}

// A press in the middle of that square, its release and the repaint they ask
// for in a full-HD window, once an iteration.
inline void pressSquareRepeatedly(benchmark::State& state, CChildView& canvas, Figure* top) {
    QImage window(1920, 1080, QImage::Format_RGB32);
    canvas.onPaint(window, window.rect());
    const Point press = canvas.view().worldToScreen({51000, 31000});
    canvas.onMouseMove(press);
    for (auto _ : state) {
        canvas.onLeftButtonDown(press);
        canvas.onLeftButtonUp(press);
        canvas.onPaint(window, window.rect());
        benchmark::DoNotOptimize(window.constBits());
        CCanvasBuilder(canvas).drawing().setSelected(top, 0);  // keep its handles out of the next press
    }
    if (canvas.currentFigure() != top) state.SkipWithError("the press missed the top figure");
}

// Reading the file, and with paint also painting a full-HD window once at the
// view the file holds, as an Open does.
inline void openFile(benchmark::State& state, const std::string& path, bool paint) {
    for (auto _ : state) {
        QuietHost host;
        auto canvas = std::make_unique<CChildView>(host);
        QImage window(1920, 1080, QImage::Format_RGB32);
        CCanvasBuilder(*canvas).drawing().loadFromFile(path);
        if (paint) canvas->onPaint(window, window.rect());
        benchmark::DoNotOptimize(window.constBits());
        state.PauseTiming();
        canvas.reset();
        state.ResumeTiming();
    }
}

}  // namespace bench
