#include "render/PaintCrew.h"

#include <algorithm>
#include <mutex>

#include <QCoreApplication>
#include <QThread>
#include <QtGlobal>

#include "model/Parallel.h"

namespace {

std::mutex splitMutex;
std::optional<PaintSplit> setSplit;

// The paint's own crew: its threads keep Qt's fonts of each thread until they
// end, so they end while the application still lives to free them.
CThreadCrew& crew() {
    static CThreadCrew crew;
    return crew;
}

void stopCrew() { crew().stop(); }

}  // namespace

PaintSplit paintSplit() {
    {
        std::lock_guard lock(splitMutex);
        if (setSplit) return *setSplit;
    }
    bool given = false;
    const int threads = qEnvironmentVariableIntValue("VEMO_PAINT_THREADS", &given);
    return PaintSplit{std::clamp(given && threads > 0 ? threads : QThread::idealThreadCount(), 1, 256), 0};
}

void setPaintSplit(std::optional<PaintSplit> split) {
    std::lock_guard lock(splitMutex);
    setSplit = split;
}

bool paintSplitSet() {
    std::lock_guard lock(splitMutex);
    return setSplit.has_value();
}

void runOnPaintCrew(int count, const std::function<void(int)>& task) {
    if (count > 1) {
        if (!crew().started() && QCoreApplication::instance()) qAddPostRoutine(stopCrew);
        if (crew().run(std::size_t(count), [&](std::size_t slot) { task(int(slot)); })) return;
    }
    for (int i = 0; i < count; ++i) task(i);
}
