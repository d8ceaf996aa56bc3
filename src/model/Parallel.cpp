/*
 * Hands the parts of a call to threads that sleep between calls. run holds serving_ for the whole
 * call, publishes part_, count_, left_ and a new round_ under mutex_, wakes the threads in serve,
 * does part 0 itself and waits until left_ is 0. onKeptThreads falls back to inParallel when run
 * returns false.
 */
#include "model/Parallel.h"

bool CThreadCrew::run(std::size_t parts, const std::function<void(std::size_t)>& work) {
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
            // With 3 threads kept, a call of 6 parts adds slots 4 and 5. Each starts with the
            // present round_ as seen, so the increment below is news to it.
            while (threads_.size() + 1 < parts)
                threads_.emplace_back([this, slot = threads_.size() + 1, seen = round_] { serve(slot, seen); });
        } catch (const std::system_error&) {
            return false;  // no part has started yet
        }
        part_ = &part;
        count_ = parts;
        left_ = parts - 1;
        ++round_;
    }
    wake_.notify_all();
    part(0);
    {
        std::unique_lock lock(mutex_);
        done_.wait(lock, [&] { return left_ == 0; });
        part_ = nullptr;
    }
    // Only the failure of the lowest part is thrown on; the others are dropped.
    for (const std::exception_ptr& failure : failures)
        if (failure) std::rethrow_exception(failure);
    return true;
}

void CThreadCrew::stop() {
    std::lock_guard busy(serving_);
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    // Joined without mutex_, which serve must take again to see stopping_.
    for (std::thread& t : threads_) t.join();
    std::lock_guard lock(mutex_);
    threads_.clear();
    stopping_ = false;
}

bool CThreadCrew::started() {
    std::lock_guard lock(mutex_);
    return !threads_.empty();
}

// Thread `slot` runs part `slot` of every call after the one it has seen that
// has that many parts.
void CThreadCrew::serve(std::size_t slot, unsigned long long seen) {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || round_ != seen; });
        if (stopping_) return;
        seen = round_;
        // A smaller call leaves the higher slots out; left_ does not count them.
        if (slot >= count_) continue;
        const std::function<void(std::size_t)>* part = part_;
        lock.unlock();
        (*part)(slot);
        lock.lock();
        if (--left_ == 0) done_.notify_one();
    }
}

void onKeptThreads(std::size_t parts, const std::function<void(std::size_t)>& work) {
    static CThreadCrew crew;
    if (parts <= 1) {
        if (parts == 1) work(0);
        return;
    }
    if (!crew.run(parts, work)) inParallel(parts, work);
}
