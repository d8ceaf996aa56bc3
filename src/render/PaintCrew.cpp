#include "render/PaintCrew.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QThread>
#include <QtGlobal>

namespace {

void stopCrew();

std::mutex splitMutex;
std::optional<PaintSplit> setSplit;

// Threads that wait for the tasks of one call at a time. They live as long as
// the program; an idle crew costs nothing but its stacks.
class CPaintCrew {
public:
    ~CPaintCrew() { stop(); }

    // Ends the threads; a later call makes them again. Qt keeps the fonts of
    // each thread until it ends, so they end while the application still
    // lives to free them.
    void stop() {
        std::lock_guard busy(serving_);
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : threads_) t.join();
        std::lock_guard lock(mutex_);
        threads_.clear();
        stopping_ = false;
    }

    void run(int count, const std::function<void(int)>& task) {
        std::unique_lock busy(serving_, std::try_to_lock);
        if (!busy.owns_lock() || count <= 1) {
            for (int i = 0; i < count; ++i) task(i);
            return;
        }
        {
            std::lock_guard lock(mutex_);
            if (threads_.empty() && QCoreApplication::instance()) qAddPostRoutine(stopCrew);
            while (int(threads_.size()) < count - 1)
                threads_.emplace_back([this, n = int(threads_.size())] { serve(n + 1); });
            task_ = &task;
            count_ = count;
            left_ = count - 1;
            ++round_;
        }
        wake_.notify_all();
        task(0);
        std::unique_lock lock(mutex_);
        done_.wait(lock, [&] { return left_ == 0; });
        task_ = nullptr;
    }

private:
    // Thread `slot` takes task `slot` of every round that has that many.
    void serve(int slot) {
        unsigned long long seen = 0;
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return stopping_ || round_ != seen; });
            if (stopping_) return;
            seen = round_;
            if (slot >= count_) continue;
            const std::function<void(int)>* task = task_;
            lock.unlock();
            (*task)(slot);
            lock.lock();
            if (--left_ == 0) done_.notify_one();
        }
    }

    std::mutex serving_;  // held by the caller being served
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::vector<std::thread> threads_;
    const std::function<void(int)>* task_ = nullptr;
    int count_ = 0, left_ = 0;
    unsigned long long round_ = 0;
    bool stopping_ = false;
};

CPaintCrew& crew() {
    static CPaintCrew crew;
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

void runOnPaintCrew(int count, const std::function<void(int)>& task) { crew().run(count, task); }
