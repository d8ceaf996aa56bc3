// Work that grows with data nobody sees: a drawing of 10,000 figures each
// labelled with 10 KB of text, its first paint after opening and a press with
// its repaint in a full-HD window; and the first paint of 300 picture names
// that name no file in a folder of 100,000 files.
#include <memory>
#include <random>
#include <string>

#include <benchmark/benchmark.h>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include "CanvasBuilder.h"
#include "EditingBench.h"
#include "canvas/ChildView.h"

namespace {

using bench::QuietHost;

constexpr int kLabelledFigures = 10000;
constexpr std::size_t kLabelBytes = 10240;

// A name of 10 KB: a file's names are single words, so letters, digits and
// marks without a space, different for every figure.
std::string longName(std::mt19937& random) {
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,-_()";
    std::uniform_int_distribution<int> pick(0, int(sizeof kChars) - 2);
    std::string name(kLabelBytes, ' ');
    for (char& c : name) c = kChars[pick(random)];
    return name;
}

void labelEveryFigure(CChildView& canvas) {
    std::mt19937 random(11);
    for (Figure* f = canvas.document().drawing().firstFigure; f; f = f->next) f->name = longName(random);
}

// The labelled drawing saved once, with the view the figures were scattered for.
const std::string& labelledFile() {
    static QTemporaryDir folder;
    static const std::string path = [] {
        QuietHost host;
        CChildView canvas(host);
        bench::scatterFigures(canvas, kLabelledFigures, 0);
        labelEveryFigure(canvas);
        const std::string p = folder.filePath(QStringLiteral("labels.map")).toStdString();
        canvas.document().drawing().saveToFile(p);
        return p;
    }();
    return path;
}

void BM_OpenOnly10000Labels(benchmark::State& state) { bench::openFile(state, labelledFile(), false); }
void BM_FirstPaintAfterOpening10000Labels(benchmark::State& state) { bench::openFile(state, labelledFile(), true); }
BENCHMARK(BM_OpenOnly10000Labels)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_FirstPaintAfterOpening10000Labels)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// A press on a labelled figure, its release and the repaint they ask for.
void BM_PressWithRepaintAmong10000Labels(benchmark::State& state) {
    QuietHost host;
    CChildView canvas(host);
    bench::scatterFigures(canvas, kLabelledFigures, 0);
    Figure* top = bench::addFilledSquareOnTop(canvas);
    labelEveryFigure(canvas);  // the square too
    bench::pressSquareRepeatedly(state, canvas, top);
}
BENCHMARK(BM_PressWithRepaintAmong10000Labels)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// A folder of 100,000 files, none of them a picture the drawing names.
const QString& crowdedFolder() {
    static QTemporaryDir folder;
    static const QString path = [] {
        for (int i = 0; i < 100000; ++i)
            QFile(folder.filePath(QStringLiteral("file%1.txt").arg(i))).open(QIODevice::WriteOnly);
        return folder.path();
    }();
    return path;
}

// 300 picture quadrilaterals over the window whose names find no file.
void addMissingPictures(CChildView& canvas) {
    CDrawMap& drawing = CCanvasBuilder(canvas).drawing();
    for (int i = 0; i < 300; ++i) {
        Figure* f = drawing.makeFigure();
        f->type = Quadrilateral;
        f->lineWidth = 1;
        f->name = (crowdedFolder() + QStringLiteral("/Missing%1.BMP").arg(i)).toStdString();
        const int x = 1000 + (i % 20) * 4500, y = 1000 + (i / 20) * 3500, d = 2000;
        for (Point p : {Point{x, y}, Point{x + d, y}, Point{x + d, y + d}, Point{x, y + d}})
            drawing.appendPoint(f, drawing.makePoint(p.x, p.y));
        drawing.appendFigure(f);
    }
    CCanvasBuilder(canvas).view().zoomPercent = 2;
    CCanvasBuilder(canvas).view().worldOrigin = {0, 0};
}

void BM_FirstPaintWith300MissingPicturesIn100000Files(benchmark::State& state) {
    crowdedFolder();
    for (auto _ : state) {
        state.PauseTiming();
        QuietHost host;
        auto canvas = std::make_unique<CChildView>(host);
        addMissingPictures(*canvas);
        QImage window(1920, 1080, QImage::Format_RGB32);
        state.ResumeTiming();
        canvas->onPaint(window, window.rect());
        benchmark::DoNotOptimize(window.constBits());
        state.PauseTiming();
        canvas.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstPaintWith300MissingPicturesIn100000Files)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return bench::runBenchmarks(argc, argv); }
