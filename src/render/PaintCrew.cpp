#include "render/PaintCrew.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <QThread>
#include <QtGlobal>

namespace {

std::mutex splitMutex;
std::optional<PaintSplit> setSplit;

// Threads that wait for the tasks of one call at a time. They live as long as
// the program; an idle crew costs nothing but its stacks.
class CPaintCrew {
public:
    ~CPaintCrew() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : threads_) t.join();
    }

    void run(int count, const std::function<void(int)>& task) {
        std::unique_lock busy(serving_, std::try_to_lock);
        if (!busy.owns_lock() || count <= 1) {
            for (int i = 0; i < count; ++i) task(i);
            return;
        }
        {
            std::lock_guard lock(mutex_);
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
    static CPaintCrew crew;
    crew.run(count, task);
}
