#include "model/Parallel.h"

#include <condition_variable>
#include <mutex>

namespace {

// Threads that wait for the parts of one call at a time, for as long as the
// program runs.
class CKeptThreads {
public:
    ~CKeptThreads() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : threads_) t.join();
    }

    // False, running nothing, while another call is served.
    bool run(std::size_t parts, const std::function<void(std::size_t)>& work) {
        std::unique_lock busy(serving_, std::try_to_lock);
        if (!busy.owns_lock()) return false;
        std::vector<std::exception_ptr> failures(parts);
        const std::function<void(std::size_t)> part = [&](std::size_t p) {
            try {
                work(p);
            } catch (...) {
                failures[p] = std::current_exception();
            }
        };
        {
            std::lock_guard lock(mutex_);
            try {
                while (threads_.size() + 1 < parts)
                    threads_.emplace_back([this, n = threads_.size(), seen = round_] { serve(n, seen); });
            } catch (const std::system_error&) {
                return false;  // nothing started a part yet
            }
            part_ = &part;
            count_ = parts - 1;
            left_ = parts - 1;
            ++round_;
        }
        wake_.notify_all();
        part(parts - 1);
        {
            std::unique_lock lock(mutex_);
            done_.wait(lock, [&] { return left_ == 0; });
            part_ = nullptr;
        }
        for (const std::exception_ptr& failure : failures)
            if (failure) std::rethrow_exception(failure);
        return true;
    }

private:
    // Thread `slot` runs part `slot` of every call after the one seen that
    // has that many.
    void serve(std::size_t slot, unsigned long long seen) {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return stopping_ || round_ != seen; });
            if (stopping_) return;
            seen = round_;
            if (slot >= count_) continue;
            const std::function<void(std::size_t)>* part = part_;
            lock.unlock();
            (*part)(slot);
            lock.lock();
            if (--left_ == 0) done_.notify_one();
        }
    }

    std::mutex serving_;  // held by the call being served
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::vector<std::thread> threads_;
    const std::function<void(std::size_t)>* part_ = nullptr;
    std::size_t count_ = 0, left_ = 0;
    unsigned long long round_ = 0;
    bool stopping_ = false;
};

}  // namespace

void onKeptThreads(std::size_t parts, const std::function<void(std::size_t)>& work) {
    static CKeptThreads kept;
    if (parts <= 1) {
        if (parts == 1) work(0);
        return;
    }
    if (!kept.run(parts, work)) inParallel(parts, work);
}
