// Opening a drawing of 1,000,000 figures spread over the sheet and painting
// its first frame at zoom 1, the whole sheet in a 1920 x 1080 window: the wall
// time from the open to the end of that frame, with the file read on a worker
// (the window answering meanwhile) and read at once, as small files are.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <QTemporaryDir>

#include "EditingBench.h"
#include "RoomPlan.h"
#include "canvas/ChildView.h"

namespace {

constexpr int kFigures = 1000000;

// Work on real threads; the done calls wait until the benchmark, standing in
// for the user-interface thread, takes them.
class ThreadedHost : public bench::QuietHost {
public:
    ~ThreadedHost() override {
        for (std::thread& t : threads_) t.join();
    }
    void runInBackground(std::function<void()> work, std::function<void()> done) override {
        threads_.emplace_back([this, work = std::move(work), done = std::move(done)] {
            work();
            std::lock_guard lock(mutex_);
            if (done) due_.push_back(done);
            arrived_.notify_one();
        });
    }
    void repeatWhile(std::function<bool()> tick) override { ticks_.push_back(std::move(tick)); }
    // Runs the next done call as it arrives, ticking meanwhile as the timer would.
    void runNextDone() {
        std::function<void()> done;
        for (;;) {
            std::unique_lock lock(mutex_);
            if (arrived_.wait_for(lock, std::chrono::milliseconds(100), [&] { return !due_.empty(); })) {
                done = std::move(due_.front());
                due_.pop_front();
                break;
            }
            lock.unlock();
            std::erase_if(ticks_, [](auto& t) { return !t(); });
        }
        done();
    }

private:
    std::vector<std::thread> threads_;
    std::vector<std::function<bool()>> ticks_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<std::function<void()>> due_;
};

// The room plan saved once with the whole sheet in view at zoom 1.
const std::string& roomPlanFile() {
    static QTemporaryDir folder;
    static const std::string path = [] {
        const std::string p = folder.filePath(QStringLiteral("rooms.map")).toStdString();
        ViewTransform view;
        CDrawMap drawing(view);
        bench::fillRoomPlan(drawing, kFigures);
        view.zoomPercent = 1;
        view.worldOrigin = {0, 0};
        drawing.saveToFile(p);
        return p;
    }();
    return path;
}

void openAndPaint(benchmark::State& state, bool inBackground) {
    const std::string& path = roomPlanFile();
    double openMs = 0, paintMs = 0, againMs = 0;
    int built = 0;
    for (auto _ : state) {
        ThreadedHost host;
        auto canvas = std::make_unique<CChildView>(host);
        QImage window(1920, 1080, QImage::Format_RGB32);
        canvas->backgroundOpenBytes = inBackground ? 0 : std::numeric_limits<std::uintmax_t>::max();
        const auto start = std::chrono::steady_clock::now();
        canvas->openFile(QString::fromStdString(path));
        if (inBackground) host.runNextDone();
        const auto opened = std::chrono::steady_clock::now();
        canvas->onPaint(window, window.rect());
        benchmark::DoNotOptimize(window.constBits());
        const auto painted = std::chrono::steady_clock::now();
        openMs += std::chrono::duration<double, std::milli>(opened - start).count();
        paintMs += std::chrono::duration<double, std::milli>(painted - opened).count();
        state.PauseTiming();
        const auto again = std::chrono::steady_clock::now();
        canvas->paintAfresh(window);
        againMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - again).count();
        built += canvas->document().drawing().figureIndexBuilt();
        if (canvas->document().drawing().figureCount() != kFigures) state.SkipWithError("the drawing did not open");
        canvas.reset();
        state.ResumeTiming();
    }
    state.counters["open_ms"] = openMs / double(state.iterations());
    state.counters["first_paint_ms"] = paintMs / double(state.iterations());
    state.counters["next_paint_ms"] = againMs / double(state.iterations());
    state.counters["index_built"] = built;
}

void BM_OpenAndFirstPaintAtZoom1Of1000000InTheBackground(benchmark::State& state) { openAndPaint(state, true); }
void BM_OpenAndFirstPaintAtZoom1Of1000000AtOnce(benchmark::State& state) { openAndPaint(state, false); }
BENCHMARK(BM_OpenAndFirstPaintAtZoom1Of1000000InTheBackground)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
BENCHMARK(BM_OpenAndFirstPaintAtZoom1Of1000000AtOnce)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return bench::runBenchmarks(argc, argv); }
