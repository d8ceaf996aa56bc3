// Loading and saving a drawing of 100,000 mixed figures (about 10 MB), and the
// peak memory of a load, measured in a child process of its own.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include <unistd.h>

#include "model/DrawMap.h"
#include "model/Texts.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFigures = 100000;

fs::path benchFolder() {
    static const fs::path folder = [] {
        fs::path p = fs::temp_directory_path() / ("vemo-bench-files-" + std::to_string(getpid()));
        fs::create_directories(p);
        return p;
    }();
    return folder;
}

// A drawing like a busy real one: every kind, mostly unnamed, coordinates spread
// over the default sheet.
void fillMixedDrawing(CDrawMap& map, int figures) {
    std::mt19937 random(42);
    std::uniform_int_distribution<int> x(0, 101900), y(0, 66800);
    static const int kVertices[] = {0, 8, 2, 3, 4, 4, 2, 7};
    for (int i = 0; i < figures; ++i) {
        Figure* f = map.makeFigure();
        f->type = 1 + i % 7;
        f->name = texts::kUnnamed;
        if (i % 5 == 0) f->name = 'F' + std::to_string(i);
        f->lineColor = static_cast<int>(random() & 0xFFFFFF);
        f->fillColor = i % 3 == 0 ? -1 : 16777215;
        f->textColor = 0;
        f->lineWidth = 1 + i % 3;
        f->textSize = f->type == Line ? 0 : 15;
        const int n = kVertices[f->type] + (f->type == Polyline ? i % 5 : 0);
        for (int k = 0; k < n; ++k) {
            if (f->type == PointFigure && k == 1)
                map.appendPoint(f, map.makePoint(12, 0));
            else
                map.appendPoint(f, map.makePoint(x(random), y(random)));
        }
        map.appendFigure(f);
    }
}

const std::string& mixedFile() {
    static const std::string path = [] {
        const std::string p = (benchFolder() / "mixed.map").string();
        ViewTransform view;
        CDrawMap map(view);
        fillMixedDrawing(map, kFigures);
        if (!map.saveToFile(p)) std::fprintf(stderr, "cannot write %s\n", p.c_str());
        map.clearFigures();
        return p;
    }();
    return path;
}

// Inputs built to be slow or greedy: a point count of two billion followed by
// ten megabytes of vertex tokens, and a name ten megabytes long.
const std::string& hostileFile() {
    static const std::string path = [] {
        const std::string p = (benchFolder() / "hostile.map").string();
        std::ofstream out(p, std::ios::binary);
        out << "Vemo 1 Vemo\r\n101900 66800 1 0 0 T\r\n" << texts::kColumnLine << "\r\n";
        out << "1 n 0 0 0 1 2000000000 0\r\n";
        for (int i = 0; i < 1000000; ++i) out << "123 4567 ";
        out << "\r\n2 " << std::string(10 * 1024 * 1024, 'n') << " 0 0 0 1 2 0\r\n1 2 3 4 \r\n";
        return p;
    }();
    return path;
}

void loadLoop(benchmark::State& state, const std::string& path) {
    const auto bytes = static_cast<std::int64_t>(fs::file_size(path));
    ViewTransform view;
    CDrawMap map(view);
    for (auto _ : state) {
        map.loadFromFile(path);
        benchmark::DoNotOptimize(map.firstFigure);
    }
    state.counters["figures"] = map.figureCount();
    state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
    state.SetBytesProcessed(state.iterations() * bytes);
    map.clearFigures();
}

void BM_LoadMixedDrawing(benchmark::State& state) { loadLoop(state, mixedFile()); }
BENCHMARK(BM_LoadMixedDrawing)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadHostileFile(benchmark::State& state) { loadLoop(state, hostileFile()); }
BENCHMARK(BM_LoadHostileFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SaveMixedDrawing(benchmark::State& state) {
    ViewTransform view;
    CDrawMap map(view);
    fillMixedDrawing(map, kFigures);
    const std::string path = (benchFolder() / "saved.map").string();
    for (auto _ : state) {
        if (!map.saveToFile(path)) state.SkipWithError("save failed");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(path)));
    map.clearFigures();
}
// Real time: the save waits for the disk (fsync) before it renames.
BENCHMARK(BM_SaveMixedDrawing)->Unit(benchmark::kMillisecond)->UseRealTime();

long statusKilobytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0) return std::stol(line.substr(prefix.size()));
    return -1;
}

// Runs in a fresh process: the growth of the resident set at its peak while
// loading, in kilobytes.
int measureLoadPeak(const char* path) {
    const long before = statusKilobytes("VmRSS");
    {
        ViewTransform view;
        CDrawMap map(view);
        map.loadFromFile(path);
        map.clearFigures();
    }
    std::printf("%ld\n", statusKilobytes("VmHWM") - before);
    return 0;
}

void BM_LoadPeakMemory(benchmark::State& state) {
    const std::string& path = mixedFile();
    const double fileBytes = static_cast<double>(fs::file_size(path));
    double peakBytes = 0;
    for (auto _ : state) {
        const std::string command = "/proc/" + std::to_string(getpid()) + "/exe --load-peak '" + path + "'";
        std::FILE* child = popen(command.c_str(), "r");
        long kilobytes = -1;
        if (!child || std::fscanf(child, "%ld", &kilobytes) != 1) state.SkipWithError("child failed");
        if (child) pclose(child);
        peakBytes = static_cast<double>(kilobytes) * 1024;
    }
    state.counters["peak_MB"] = peakBytes / 1e6;
    state.counters["peak_per_file_size"] = peakBytes / fileBytes;
}
BENCHMARK(BM_LoadPeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--load-peak") return measureLoadPeak(argv[2]);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(benchFolder());
    return 0;
}
