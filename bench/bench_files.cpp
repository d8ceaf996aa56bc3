// Loading and saving a drawing of 100,000 mixed figures (about 10 MB), the
// peak memory of a load, streamed or read whole, measured in a child process
// of its own, and the whole vemo-export process that loads and saves a plan,
// against wc -w.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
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
            if (f->type == PointFigure && k == 1) map.appendPoint(f, map.makePoint(12, 0));
            else map.appendPoint(f, map.makePoint(x(random), y(random)));
        }
        map.appendFigure(f);
    }
}

// The file of a drawing of kFigures that fill makes, saved in the bench folder.
std::string savedDrawing(const char* name, void (*fill)(CDrawMap&, int)) {
    const std::string p = (benchFolder() / name).string();
    ViewTransform view;
    CDrawMap map(view);
    fill(map, kFigures);
    if (!map.saveToFile(p)) std::fprintf(stderr, "cannot write %s\n", p.c_str());
    map.clearFigures();
    return p;
}

const std::string& mixedFile() {
    static const std::string path = savedDrawing("mixed.map", fillMixedDrawing);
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

// whole: the file is read into memory first and then in parts side by side,
// as the exporter's copy of a drawing reads it.
void loadLoop(benchmark::State& state, const std::string& path, bool whole = false) {
    const auto bytes = static_cast<std::int64_t>(fs::file_size(path));
    ViewTransform view;
    CDrawMap map(view);
    map.readFilesWhole(whole);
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

void BM_LoadMixedDrawingWhole(benchmark::State& state) { loadLoop(state, mixedFile(), true); }
BENCHMARK(BM_LoadMixedDrawingWhole)->Unit(benchmark::kMillisecond)->UseRealTime();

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

// A plan the way real ones are drawn: rooms of varied size spread over the
// whole sheet, each with walls, a door, a fixture or two and its label; names
// of varied length, a fifth of them Chinese (GBK), most figures unnamed.
void fillPlan(CDrawMap& map, int figures) {
    static const char* const kChineseNames[] = {
        "\xbb\xe1\xd2\xe9\xca\xd2",          // 会议室
        "\xb0\xec\xb9\xab\xca\xd2",          // 办公室
        "\xd7\xdf\xc0\xc8",                  // 走廊
        "\xc2\xa5\xcc\xdd\xbc\xe4",          // 楼梯间
        "\xce\xc0\xc9\xfa\xbc\xe4",          // 卫生间
        "\xc7\xb0\xcc\xa8\xb4\xf3\xcc\xfc",  // 前台大厅
    };
    std::mt19937 random(7);
    auto uniform = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    auto numbered = [](std::string name, int n) { return name.append(std::to_string(n)); };
    auto nameFor = [&](int i) -> std::string {
        switch (uniform(0, 9)) {
        case 0: return numbered(kChineseNames[uniform(0, 5)], uniform(1, 999));
        case 1: return kChineseNames[uniform(0, 5)];
        case 2: return numbered("R", uniform(100, 9999));
        case 3: return numbered("Zone-north-wing-", i);
        default: return texts::kUnnamed;
        }
    };
    int made = 0;
    auto add = [&](int type, const std::vector<Point>& vertices) {
        Figure* f = map.makeFigure();
        f->type = type;
        f->name = nameFor(made);
        f->lineColor = static_cast<int>(random() & 0xFFFFFF);
        f->fillColor = uniform(0, 2) == 0 ? -1 : 16777215;
        f->textColor = 0;
        f->lineWidth = uniform(1, 3);
        f->textSize = type == Line ? uniform(0, 1) * 12 : uniform(9, 24);
        for (const Point& v : vertices) map.appendPoint(f, map.makePoint(v.x, v.y));
        map.appendFigure(f);
    };
    while (made < figures) {
        // A room anywhere on the sheet, and what is drawn in it.
        const int w = uniform(600, 6000), h = uniform(600, 4000);
        const int x = uniform(0, CDrawMap::kDefaultCanvasWidth - w), y = uniform(0, CDrawMap::kDefaultCanvasHeight - h);
        const std::vector<std::vector<Point>> shapes = {
            {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}},
            {{x, y}, {x + w, y}, {x + w, y + h}, {x + w / 2, y + h}, {x + w / 2, y + h / 2}},
            {{x + w / 3, y + h}, {x + w / 3 + 300, y + h}},
            {{x + w / 2, y + h / 2}, {x + w / 2 + uniform(50, 300), y + h / 2}},
            {{x + w / 4, y + h / 4}, {uniform(3, 12), 0}},
            {{x + 100, y + 100}, {x + 400, y + 100}, {x + 250, y + 350}},
            {{x + w - 500, y + 50}, {x + w - 50, y + 50}, {x + w - 50, y + 400}, {x + w - 500, y + 400}},
        };
        static const int kKinds[] = {Quadrilateral, Polyline, Line, Circle, PointFigure, Triangle, Bitmap};
        for (int k = 0; k < 7 && made < figures; ++k, ++made) add(kKinds[k], shapes[k]);
    }
}

const std::string& planFile() {
    static const std::string path = savedDrawing("plan.map", fillPlan);
    return path;
}

// The wall time of one run of a program, its output thrown away; negative
// when it could not be run or failed. locale, when given, is its LC_ALL.
double runSeconds(std::vector<std::string> args, const char* locale = nullptr) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> variables;
    for (char** v = environ; *v; ++v)
        if (std::strncmp(*v, "LC_ALL=", 7) != 0) variables.emplace_back(*v);
    if (locale) variables.push_back(std::string("LC_ALL=") + locale);
    std::vector<char*> envp;
    for (std::string& v : variables) envp.push_back(v.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// vemo-export IN.map OUT.map of a 100,000-figure plan, the whole process, in
// wall time (the save ends in a flush to the disk), against wc -w over the
// same bytes. Runs of the two alternate, so that both see the same machine;
// the ratio is of their medians. start_ms is what the exporter's process costs
// before it reads anything: its start and exit, with the libraries it loads.
// wc counts in a UTF-8 locale, as users run it, whatever locale the benchmark
// was started in, so that the ratio does not depend on it; wc_c_ms and
// ratio_c show the count in the C locale beside, where wc takes single bytes
// for characters.
void BM_ExportMapProcessAgainstWc(benchmark::State& state) {
    const std::string& in = planFile();
    const std::string out = (benchFolder() / "plan-out.map").string();
    // VEMO_EXPORT names another build's exporter, to compare with it.
    const char* const other = std::getenv("VEMO_EXPORT");
    const char* const exporter = other && *other ? other : VEMO_EXPORT_PATH;
    std::vector<double> exports, counts, bytewiseCounts, starts;
    for (auto _ : state) {
        const double count = runSeconds({"wc", "-w", in}, "C.UTF-8");
        const double bytewiseCount = runSeconds({"wc", "-w", in}, "C");
        const double exported = runSeconds({exporter, in, out});
        const double started = runSeconds({exporter, "--version"});
        if (count < 0 || bytewiseCount < 0 || exported < 0 || started < 0) {
            state.SkipWithError("wc or vemo-export failed");
            return;
        }
        counts.push_back(count);
        bytewiseCounts.push_back(bytewiseCount);
        exports.push_back(exported);
        starts.push_back(started);
        state.SetIterationTime(exported);
    }
    state.counters["export_ms"] = median(exports) * 1e3;
    state.counters["wc_ms"] = median(counts) * 1e3;
    state.counters["start_ms"] = median(starts) * 1e3;
    state.counters["ratio"] = median(exports) / median(counts);
    state.counters["wc_c_ms"] = median(bytewiseCounts) * 1e3;
    state.counters["ratio_c"] = median(exports) / median(bytewiseCounts);
    state.counters["file_MB"] = static_cast<double>(fs::file_size(in)) / 1e6;
}
BENCHMARK(BM_ExportMapProcessAgainstWc)->Iterations(21)->UseManualTime()->Unit(benchmark::kMillisecond);

long statusKilobytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0) return std::stol(line.substr(prefix.size()));
    return -1;
}

// Runs in a fresh process: the growth of the resident set at its peak while
// loading, the file streamed in or read whole first, in kilobytes.
int measureLoadPeak(const char* path, bool whole) {
    const long before = statusKilobytes("VmRSS");
    {
        ViewTransform view;
        CDrawMap map(view);
        map.readFilesWhole(whole);
        map.loadFromFile(path);
        map.clearFigures();
    }
    std::printf("%ld\n", statusKilobytes("VmHWM") - before);
    return 0;
}

void loadPeak(benchmark::State& state, bool whole) {
    const std::string& path = mixedFile();
    const double fileBytes = static_cast<double>(fs::file_size(path));
    double peakBytes = 0;
    for (auto _ : state) {
        const std::string command = "/proc/" + std::to_string(getpid()) + "/exe " +
                                    (whole ? "--load-peak-whole '" : "--load-peak '") + path + "'";
        std::FILE* child = popen(command.c_str(), "r");
        long kilobytes = -1;
        if (!child || std::fscanf(child, "%ld", &kilobytes) != 1) state.SkipWithError("child failed");
        if (child) pclose(child);
        peakBytes = static_cast<double>(kilobytes) * 1024;
    }
    state.counters["peak_MB"] = peakBytes / 1e6;
    state.counters["peak_per_file_size"] = peakBytes / fileBytes;
}

void BM_LoadPeakMemory(benchmark::State& state) { loadPeak(state, false); }
BENCHMARK(BM_LoadPeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

// The same for a file read whole and then in parts side by side, as the
// exporter reads it: the file's bytes are in memory beside the drawing.
void BM_LoadPeakMemoryWhole(benchmark::State& state) { loadPeak(state, true); }
BENCHMARK(BM_LoadPeakMemoryWhole)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--load-peak") return measureLoadPeak(argv[2], false);
    if (argc == 3 && std::string(argv[1]) == "--load-peak-whole") return measureLoadPeak(argv[2], true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(benchFolder());
    return 0;
}
