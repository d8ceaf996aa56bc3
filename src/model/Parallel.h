#pragma once
#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

// Bulk passes over a large drawing (packing its index, writing its file) are
// split into parts run on threads of their own.

// How many parts a pass over this many items takes: one below a size where
// starting threads would cost more than they save, never more than the
// cores or mostParts.
inline std::size_t partsFor(std::size_t items, std::size_t itemsPerPart, std::size_t mostParts = 8) {
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    return std::clamp<std::size_t>(items / itemsPerPart, 1, std::min(cores, mostParts));
}

// work(0) to work(parts - 1), each on a thread of its own, the last on this
// one; an exception of any is thrown here once all have ended. Where no
// thread can be started, the part runs here.
template <class Work>
void inParallel(std::size_t parts, const Work& work) {
    std::vector<std::exception_ptr> failures(parts);
    auto run = [&](std::size_t part) {
        try {
            work(part);
        } catch (...) {
            failures[part] = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(parts);
    for (std::size_t part = 0; part + 1 < parts; ++part) {
        try {
            threads.emplace_back(run, part);
        } catch (const std::system_error&) {
            run(part);
        }
    }
    run(parts - 1);
    for (std::thread& t : threads) t.join();
    for (const std::exception_ptr& failure : failures)
        if (failure) std::rethrow_exception(failure);
}

// work(part, begin, end) for each of parts even stretches [begin, end) of n
// items, side by side as inParallel runs them.
template <class Work>
void inStretches(std::size_t n, std::size_t parts, const Work& work) {
    inParallel(parts, [&](std::size_t part) { work(part, n * part / parts, n * (part + 1) / parts); });
}

// Threads kept from call to call, which start far sooner than new ones,
// carrying out the parts of one call at a time: for short passes made often,
// such as those of each frame of a drag of very many figures, and the bands
// of a paint.
class CThreadCrew {
public:
    ~CThreadCrew() { stop(); }

    // work(0) to work(parts - 1) side by side, work(0) on this thread; an
    // exception of any is thrown here once all have ended. The parts must not
    // wait for each other. False, running nothing, while the crew serves
    // another call or when it cannot start the threads.
    bool run(std::size_t parts, const std::function<void(std::size_t)>& work);
    // Ends the threads; a later call starts them again.
    void stop();
    // Whether any thread is running.
    bool started();

private:
    void serve(std::size_t slot, unsigned long long seen);

    std::mutex serving_;  // held by the call being served
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::vector<std::thread> threads_;
    const std::function<void(std::size_t)>* part_ = nullptr;
    std::size_t count_ = 0, left_ = 0;
    unsigned long long round_ = 0;
    bool stopping_ = false;
};

// work(0) to work(parts - 1) side by side on the model's crew, as inParallel
// runs them; while that crew serves another call, inParallel runs them.
void onKeptThreads(std::size_t parts, const std::function<void(std::size_t)>& work);

// inStretches on the kept threads.
template <class Work>
void inQuickStretches(std::size_t n, std::size_t parts, const Work& work) {
    onKeptThreads(parts, [&](std::size_t part) { work(part, n * part / parts, n * (part + 1) / parts); });
}
