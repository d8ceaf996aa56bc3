// Rendering benchmarks: a full paint of a 1920 x 1080 canvas window holding
// 1,000 or 10,000 mixed figures, the same paint at zooms 1 to 1000, the bitmap
// composite of a 1000 x 1000-pixel picture through a 20-vertex outline, BMP
// writing throughput, vemo-export of a 10,000-figure drawing to BMP, SVG, PDF
// and PNG as a process, its thumbnail of a 1,000-figure drawing as file managers
// run it, and its batch conversion of 1,000 small drawings; the zoom-20 BMP
// and PNG exports of a 10,000-figure drawing with their peak memory, as a
// vemo-export process, and the BMP in the editor's own process; the PNG of a
// 100,000-figure drawing against rsvg-convert's; PNG encoding at zlib levels 1, 3, 6;
// SVG and PDF export of a plan of 100,000 rooms against rsvg-convert writing
// the same picture in that format, and the peak memory of SVG and PDF export
// of 1,000,000 rooms.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include "RoomPlan.h"

#include "model/DrawMap.h"
#include "model/Texts.h"
#include "model/ViewTransform.h"
#include "render/BmpWriter.h"
#include "render/CanvasPainter.h"
#include "render/FigureRenderer.h"
#include "render/SheetFiles.h"
#include "render/Surface.h"

namespace {

void ensureGuiApplication() {
    static int argc = 1;
    static char name[] = "bench_render";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        return new QGuiApplication(argc, argv);
    }();
    (void)app;
}

long peakResidentKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A drawing of n filled figures of all seven kinds spread over the default
// sheet, one in ten labelled.
struct Scene {
    ViewTransform view;
    CDrawMap drawing{view};
    CFigureRenderer renderer;
    SheetLook sheet;

    explicit Scene(int n) {
        sheet.title = texts::kDefaultTitle;
        std::mt19937 random(12345);
        auto between = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
        for (int i = 0; i < n; ++i) {
            Figure* f = drawing.makeFigure();
            f->type = 1 + i % 7;
            f->name = i % 10 == 0 ? "L" + std::to_string(i) : std::string(texts::kUnnamed);
            f->lineColor = between(0, 0xFFFFFF);
            f->fillColor = between(0, 0xFFFFFF);
            f->textColor = 0;
            f->lineWidth = 1 + i % 2;
            f->textSize = f->type == Line ? i % 2 : 15;
            const int x = between(0, 97000), y = between(0, 62000), w = between(500, 4000), h = between(500, 4000);
            auto point = [&](int px, int py) { drawing.appendPoint(f, drawing.makePoint(px, py)); };
            switch (f->type) {
            case Polyline:
                for (int k = 0; k < 5; ++k) point(x + between(0, w), y + between(0, h));
                break;
            case Line:
                point(x, y);
                if (i % 3 == 0) point(x + w, y);
                else point(x + w, y + h);
                break;
            case Triangle: point(x, y + h), point(x + w / 2, y), point(x + w, y + h); break;
            case PointFigure: point(x, y), point(between(3, 12), 0); break;
            default:  // quadrilateral, circle, bitmap: the rectangle, a bitmap its outline too
                point(x, y), point(x + w, y), point(x + w, y + h), point(x, y + h);
                if (f->type == Bitmap)
                    for (int k = 0; k < 6; ++k) point(x + between(0, w), y + between(0, h));
                break;
            }
            drawing.appendFigure(f);
        }
    }
    ~Scene() { drawing.clearFigures(); }

    // The view at the zoom, centred on the middle of the sheet.
    void viewAt(int zoom, int windowWidth, int windowHeight) {
        view.zoomPercent = zoom;
        const long long cx = sheet.canvasWidth / 2, cy = sheet.canvasHeight / 2;
        view.worldOrigin = {int(cx - 100ll * windowWidth / 2 / zoom), int(cy - 100ll * windowHeight / 2 / zoom)};
    }
};

void paintOnce(Scene& scene, QImage& window) {
    paintWindow(window, window.rect(), scene.sheet, ToolPreview{}, scene.drawing, scene.renderer);
    benchmark::DoNotOptimize(window.constBits());
}

// Full paint of the window at zoom 1, the whole sheet in view.
void BM_PaintWindow(benchmark::State& state) {
    ensureGuiApplication();
    Scene scene(int(state.range(0)));
    scene.view.zoomPercent = 1;
    scene.view.worldOrigin = {0, -4999};
    QImage window(1920, 1080, QImage::Format_RGB32);
    for (auto _ : state) paintOnce(scene, window);
    state.counters["figures"] = double(state.range(0));
}
BENCHMARK(BM_PaintWindow)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The 10,000-figure paint at zoom 1, 10, 100 and 1000: the window stays the
// work picture, so neither time nor memory grows with the zoom.
void BM_PaintWindowAtZoom(benchmark::State& state) {
    ensureGuiApplication();
    Scene scene(10000);
    scene.viewAt(int(state.range(0)), 1920, 1080);
    scene.sheet.showGrid = true;
    QImage window(1920, 1080, QImage::Format_RGB32);
    for (auto _ : state) paintOnce(scene, window);
    state.counters["zoom"] = double(state.range(0));
    state.counters["peak_RSS_MB"] = double(peakResidentKb()) / 1024.0;
}
BENCHMARK(BM_PaintWindowAtZoom)
    ->Arg(1)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The 10,000-figure paint of a 1920 x 1080-point window at zoom 10 on a
// screen of 100, 150 and 200 percent: the picture has ratio² as many pixels.
void BM_PaintWindowAtDevicePixelRatio(benchmark::State& state) {
    ensureGuiApplication();
    Scene scene(10000);
    scene.viewAt(10, 1920, 1080);
    scene.sheet.showGrid = true;
    const double ratio = double(state.range(0)) / 100;
    QImage window(QSize(1920, 1080) * ratio, QImage::Format_RGB32);
    scene.view.deviceScale = ratio;  // as the canvas sets it while it paints
    for (auto _ : state) paintOnce(scene, window);
    state.counters["ratio_percent"] = double(state.range(0));
    state.counters["megapixels"] = double(window.width()) * window.height() / 1e6;
}
BENCHMARK(BM_PaintWindowAtDevicePixelRatio)
    ->Arg(100)
    ->Arg(150)
    ->Arg(200)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// One bitmap figure: a 1000 x 1000-pixel picture rectangle cut by a 20-vertex outline.
void BM_BitmapComposite(benchmark::State& state) {
    ensureGuiApplication();
    QTemporaryDir dir;
    QImage source(640, 480, QImage::Format_RGB32);
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x) source.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 256));
    const QString file = dir.filePath("picture.bmp");
    source.save(file, "BMP");

    ViewTransform view;
    view.zoomPercent = 100;
    CDrawMap drawing(view);
    CFigureRenderer renderer;
    Figure* f = drawing.makeFigure();
    f->type = Bitmap;
    f->name = file.toStdString();
    f->lineWidth = 1;
    f->fillColor = kNoFill;
    for (Point p : {Point{50, 50}, Point{1050, 50}, Point{1050, 1050}, Point{50, 1050}})
        drawing.appendPoint(f, drawing.makePoint(p.x, p.y));
    for (int k = 0; k < 20; ++k) {
        const double a = 2 * M_PI * k / 20, r = k % 2 ? 480 : 300;
        drawing.appendPoint(f, drawing.makePoint(550 + int(r * std::cos(a)), 550 + int(r * std::sin(a))));
    }
    drawing.appendFigure(f);
    QImage target(1100, 1100, QImage::Format_RGB32);
    target.fill(Qt::white);
    for (auto _ : state) {
        CSurface surface(target);
        renderer.drawAll(drawing, surface);
        benchmark::DoNotOptimize(target.constBits());
    }
    drawing.clearFigures();
}
BENCHMARK(BM_BitmapComposite)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// BMP files of a 1920 x 1080 picture at each depth, to disk. The write ends
// in an fsync, which the process spends waiting: the throughput is of wall time.
void BM_WriteBmp(benchmark::State& state) {
    ensureGuiApplication();
    QTemporaryDir dir;
    QImage picture(1920, 1080, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) picture.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
    const int bits = int(state.range(0));
    const QString path = dir.filePath("out.bmp");
    for (auto _ : state) {
        if (!writeBitmapFile(picture, bits, path)) state.SkipWithError("write failed");
    }
    const long long fileBytes = 54 + (bits <= 8 ? 4ll << bits : 0) + (1920ll * bits + 31) / 32 * 4 * 1080;
    state.SetBytesProcessed(state.iterations() * fileBytes);
    state.counters["bits"] = bits;
}
BENCHMARK(BM_WriteBmp)->Arg(1)->Arg(4)->Arg(8)->Arg(24)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime();

// The vemo-export built beside this benchmark; empty, with the benchmark
// skipped, when it is not built.
QString vemoExportBinary(benchmark::State& state) {
    ensureGuiApplication();
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    const QString binary =
        QString::fromStdString((self.parent_path().parent_path() / "tools/vemo-export/vemo-export").string());
    if (QFile::exists(binary)) return binary;
    state.SkipWithError("vemo-export is not built");
    return QString();
}

// Times whole runs of vemo-export on a drawing of n figures; args name the
// drawing "in.map" and the output "out.*" inside dir.
void runVemoExport(benchmark::State& state, int figures, const QStringList& args) {
    const QString binary = vemoExportBinary(state);
    if (binary.isEmpty()) return;
    QTemporaryDir dir;
    {
        Scene scene(figures);
        if (!scene.drawing.saveToFile(dir.filePath("in.map").toStdString())) {
            state.SkipWithError("could not write the drawing");
            return;
        }
    }
    for (auto _ : state) {
        QProcess p;
        p.setWorkingDirectory(dir.path());
        p.start(binary, args);
        if (!p.waitForFinished(120000) || p.exitCode() != 0) state.SkipWithError("vemo-export failed");
    }
    state.counters["figures"] = figures;
}

constexpr const char* kFormats[] = {"bmp", "svg", "pdf", "png"};

// vemo-export of a 10,000-figure drawing to BMP, SVG, PDF or PNG, the whole process.
void BM_VemoExportProcess(benchmark::State& state) {
    runVemoExport(state, 10000, {"in.map", QStringLiteral("out.") + kFormats[state.range(0)]});
    state.SetLabel(kFormats[state.range(0)]);
}
BENCHMARK(BM_VemoExportProcess)
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->UseRealTime();

// vemo-export --to png of 1,000 small drawings (20 figures each) with -j 1 and
// with one job per processor (argument 0): the speed-up is the ratio of the two.
void BM_BatchOf1000SmallDrawings(benchmark::State& state) {
    const QString binary = vemoExportBinary(state);
    if (binary.isEmpty()) return;
    QTemporaryDir dir;
    const int jobs = state.range(0) > 0 ? int(state.range(0)) : QThread::idealThreadCount();
    QStringList args = {"--to", "png", "--out-dir", dir.filePath("out"), "-j", QString::number(jobs)};
    {
        Scene scene(20);
        if (!scene.drawing.saveToFile(dir.filePath("d0.map").toStdString())) {
            state.SkipWithError("could not write the drawings");
            return;
        }
    }
    for (int i = 0; i < 1000; ++i) {
        const QString name = dir.filePath(QStringLiteral("d%1.map").arg(i));
        if (i > 0) QFile::copy(dir.filePath("d0.map"), name);
        args << name;
    }
    for (auto _ : state) {
        QProcess p;
        p.start(binary, args);
        if (!p.waitForFinished(600000) || p.exitCode() != 0) state.SkipWithError("vemo-export failed");
    }
    state.counters["jobs"] = jobs;
    state.counters["drawings/s"] = benchmark::Counter(1000.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BatchOf1000SmallDrawings)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->UseRealTime();

// The thumbnail a file manager asks for, of a 1,000-figure drawing: the whole
// process, Qt's start and the PNG file included.
void BM_ThumbnailProcess(benchmark::State& state) {
    runVemoExport(state, 1000, {"--thumbnail", QString::number(state.range(0)), "in.map", "out.png"});
    state.counters["size"] = double(state.range(0));
}
BENCHMARK(BM_ThumbnailProcess)
    ->Arg(128)
    ->Arg(256)
    ->Arg(1024)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->UseRealTime();

// Runs work in a child process and waits for it: its peak resident memory in
// kB, or -1 when it failed.
template <class Work>
long childPeakResidentKb(Work work) {
    const pid_t child = fork();
    if (child == 0) _exit(work() ? 0 : 1);
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return usage.ru_maxrss;
}

// vemo-export --zoom 20 of the 10,000-figure drawing to a 24-bit BMP or a
// PNG: a 20,380 x 13,360-pixel sheet, painted band by band into an 817 MB BMP
// or a PNG. The run ends in an fsync, so its time is wall time; the peak is
// the child's own.
void exportAtZoom20Process(benchmark::State& state, const char* format) {
    const QString binary = vemoExportBinary(state);
    if (binary.isEmpty()) return;
    QTemporaryDir dir;
    {
        Scene scene(10000);
        if (!scene.drawing.saveToFile(dir.filePath("in.map").toStdString())) {
            state.SkipWithError("could not write the drawing");
            return;
        }
    }
    const QByteArray program = binary.toLocal8Bit(), input = dir.filePath("in.map").toLocal8Bit(),
                     output = dir.filePath(QStringLiteral("out.") + format).toLocal8Bit();
    long peak = 0;
    for (auto _ : state) {
        const long kb = childPeakResidentKb([&] {
            execl(program.constData(), program.constData(), "--zoom", "20", input.constData(), output.constData(),
                  static_cast<char*>(nullptr));
            return false;
        });
        if (kb < 0) state.SkipWithError("vemo-export failed");
        peak = std::max(peak, kb);
    }
    state.counters["peak_RSS_MB"] = double(peak) / 1024.0;
    state.counters["file_MB"] = double(QFileInfo(QString::fromLocal8Bit(output)).size()) / (1024.0 * 1024.0);
}
void BM_ExportBmpAtZoom20Process(benchmark::State& state) { exportAtZoom20Process(state, "bmp"); }
BENCHMARK(BM_ExportBmpAtZoom20Process)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->UseRealTime();
// The goal: at most 128 MB.
void BM_ExportPngAtZoom20Process(benchmark::State& state) { exportAtZoom20Process(state, "png"); }
BENCHMARK(BM_ExportPngAtZoom20Process)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->UseRealTime();

// The goal for raster export: vemo-export writing the PNG of a 100,000-figure
// drawing in at most a tenth of the time rsvg-convert takes to write a PNG of
// the same picture from vemo-export's SVG of it. Whole processes, wall time;
// the SVG is written before the clock starts.
void BM_PngOf100000AgainstRsvgConvert(benchmark::State& state) {
    const QString binary = vemoExportBinary(state);
    if (binary.isEmpty()) return;
    const QString rsvg = QStandardPaths::findExecutable(QStringLiteral("rsvg-convert"));
    if (rsvg.isEmpty()) {
        state.SkipWithError("rsvg-convert is not installed (librsvg2-bin)");
        return;
    }
    QTemporaryDir dir;
    {
        Scene scene(100000);
        if (!scene.drawing.saveToFile(dir.filePath("in.map").toStdString())) {
            state.SkipWithError("could not write the drawing");
            return;
        }
    }
    auto run = [&](const QString& program, const QStringList& args) {
        QProcess p;
        const auto start = std::chrono::steady_clock::now();
        p.start(program, args);
        if (!p.waitForFinished(600000) || p.exitCode() != 0) state.SkipWithError("a run failed");
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    run(binary, {dir.filePath("in.map"), dir.filePath("in.svg")});
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        ours += run(binary, {dir.filePath("in.map"), dir.filePath("out.png")});
        theirs += run(rsvg, {dir.filePath("in.svg"), QStringLiteral("-o"), dir.filePath("rsvg.png")});
    }
    state.counters["vemo_export_s"] = ours / double(state.iterations());
    state.counters["rsvg_convert_s"] = theirs / double(state.iterations());
    state.counters["ratio"] = ours / theirs;
}
BENCHMARK(BM_PngOf100000AgainstRsvgConvert)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->UseRealTime();

// The editor's path for the same export, in a child of this process: the
// sheet painted band by band into the file, then committed. The child starts
// with this process's memory (baseline_RSS_MB), which its peak includes.
void BM_ExportBmpAtZoom20InProcess(benchmark::State& state) {
    ensureGuiApplication();
    QTemporaryDir dir;
    Scene scene(10000);
    scene.view.zoomPercent = 20;
    const QString path = dir.filePath("out.bmp");
    long peak = 0;
    for (auto _ : state) {
        const long kb = childPeakResidentKb([&] {
            PaintedSheet painted;
            QString problem;
            return paintSheetFor(PictureFormat::bmp, scene.sheet, scene.drawing, scene.renderer, path, painted,
                                 &problem) &&
                   writeSheetFile(painted, path);
        });
        if (kb < 0) state.SkipWithError("export failed");
        peak = std::max(peak, kb);
    }
    state.counters["peak_RSS_MB"] = double(peak) / 1024.0;
    state.counters["baseline_RSS_MB"] = double(peakResidentKb()) / 1024.0;
}
BENCHMARK(BM_ExportBmpAtZoom20InProcess)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->UseRealTime();

// PNG encoding of the 10,000-figure sheet at zoom 2 (2,038 x 1,336 pixels)
// with zlib level 1, 3 or 6 (and zlib's default, argument -1): the time and
// the file's size. The exports use kPngLevel.
void BM_EncodePngAtLevel(benchmark::State& state) {
    ensureGuiApplication();
    Scene scene(10000);
    scene.view.zoomPercent = 2;
    scene.sheet.showGrid = true;
    const QImage picture = renderSheetPicture(scene.sheet, scene.drawing, scene.renderer);
    const int level = int(state.range(0));
    qsizetype size = 0;
    for (auto _ : state) {
        const QByteArray bytes = encodePng(picture, level);
        if (bytes.isEmpty()) state.SkipWithError("encoding failed");
        size = bytes.size();
    }
    state.counters["level"] = level;
    state.counters["file_KB"] = double(size) / 1024.0;
}
BENCHMARK(BM_EncodePngAtLevel)->Arg(-1)->Arg(1)->Arg(3)->Arg(6)->Unit(benchmark::kMillisecond);

// ---- SVG and PDF of large plans ----

// The zoom the plans are exported at: the default sheet is then 4,000 x
// 2,600 pixels, and a room of the 100,000 some ten pixels across.
constexpr const char* kZoom = "4";

// The room plan of n figures (RoomPlan.h), saved as the drawing file path.
bool savePlan(int n, const QString& path) {
    ViewTransform view;
    CDrawMap drawing{view};
    drawing.title = texts::kDefaultTitle;
    bench::fillRoomPlan(drawing, n);
    const bool saved = drawing.saveToFile(path.toStdString());
    drawing.clearFigures();
    return saved;
}

// A program run to its end: its wall time in seconds (-1 when it failed) and
// its peak resident memory as the kernel counts it for the child.
struct ProcessRun {
    double seconds = -1;
    double peakMb = 0;
};
ProcessRun measured(const QString& program, const QStringList& args) {
    std::vector<QByteArray> words{program.toLocal8Bit()};
    for (const QString& a : args) words.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
            double(usage.ru_maxrss) / 1024.0};
}

double megabytes(const QString& path) { return double(QFileInfo(path).size()) / (1024.0 * 1024.0); }

// The formats measured; BMP, painted in bands, shows what the drawing itself takes.
const char* const kPlanFormats[] = {"svg", "pdf", "bmp"};

// The export's own time and peak memory are what is measured; rsvg-convert's
// time, its best of three, its peak and the sizes are counters. The goal:
// time_ratio <= 0.5 and size_ratio <= 1.
void BM_ExportOf100000RoomsAgainstRsvgConvert(benchmark::State& state) {
    const char* format = kPlanFormats[state.range(0)];
    state.SetLabel(format);
    const QString binary = vemoExportBinary(state);
    if (binary.isEmpty()) return;
    const QString rsvg = QStandardPaths::findExecutable(QStringLiteral("rsvg-convert"));
    if (rsvg.isEmpty()) {
        state.SkipWithError("rsvg-convert is not installed (scripts/setup installs it)");
        return;
    }
    QTemporaryDir dir;
    const QString plan = dir.filePath("plan.map"), ours = dir.filePath(QStringLiteral("ours.") + format),
                  svg = dir.filePath("picture.svg"), theirs = dir.filePath(QStringLiteral("theirs.") + format);
    if (!savePlan(100000, plan) || measured(binary, {"--zoom", kZoom, plan, svg}).seconds < 0) {
        state.SkipWithError("could not make the plan's SVG");
        return;
    }
    double ourSeconds = 0, ourPeak = 0;
    for (auto _ : state) {
        const ProcessRun run = measured(binary, {"--zoom", kZoom, plan, ours});
        if (run.seconds < 0) state.SkipWithError("vemo-export failed");
        ourSeconds += run.seconds;
        ourPeak = std::max(ourPeak, run.peakMb);
    }
    ProcessRun best;
    for (int k = 0; k < 3; ++k) {
        const ProcessRun run = measured(rsvg, {"-f", format, "-o", theirs, svg});
        if (run.seconds < 0) {
            state.SkipWithError("rsvg-convert failed");
            return;
        }
        if (best.seconds < 0 || run.seconds < best.seconds) best = run;
    }
    state.counters["rsvg_s"] = best.seconds;
    state.counters["time_ratio"] = ourSeconds / double(state.iterations()) / best.seconds;
    state.counters["file_MB"] = megabytes(ours);
    state.counters["rsvg_file_MB"] = megabytes(theirs);
    state.counters["size_ratio"] = megabytes(ours) / megabytes(theirs);
    state.counters["peak_RSS_MB"] = ourPeak;
    state.counters["rsvg_peak_RSS_MB"] = best.peakMb;
}
BENCHMARK(BM_ExportOf100000RoomsAgainstRsvgConvert)
    ->DenseRange(0, 1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->UseRealTime();

// The peak resident memory of the vemo-export process writing a plan of
// 1,000,000 rooms as SVG or PDF, as the kernel counts it for the child. The
// goal: peak_RSS_MB <= 256. The same as BMP, for comparison: the drawing and
// the painting without a document.
void BM_ExportOf1000000RoomsPeakMemory(benchmark::State& state) {
    const char* format = kPlanFormats[state.range(0)];
    state.SetLabel(format);
    const QString binary = vemoExportBinary(state);
    if (binary.isEmpty()) return;
    QTemporaryDir dir;
    const QString plan = dir.filePath("plan.map"), out = dir.filePath(QStringLiteral("out.") + format);
    if (!savePlan(1000000, plan)) {
        state.SkipWithError("could not write the plan");
        return;
    }
    const QByteArray program = binary.toLocal8Bit(), input = plan.toLocal8Bit(), output = out.toLocal8Bit();
    long peak = 0;
    for (auto _ : state) {
        const long kb = childPeakResidentKb([&] {
            execl(program.constData(), program.constData(), "--zoom", kZoom, input.constData(), output.constData(),
                  static_cast<char*>(nullptr));
            return false;
        });
        if (kb < 0) {
            state.SkipWithError("vemo-export failed");
            return;
        }
        peak = std::max(peak, kb);
    }
    state.counters["peak_RSS_MB"] = double(peak) / 1024.0;
    state.counters["file_MB"] = megabytes(out);
}
BENCHMARK(BM_ExportOf1000000RoomsPeakMemory)
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace
