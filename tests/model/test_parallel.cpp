// The crew of kept threads that short passes over very many figures and the
// bands of a paint run on.
#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "model/Parallel.h"

namespace {

// Two callers at once: one is served by the crew, the other runs its parts
// on threads of its own, and every part of both runs once in each round.
TEST(ThreadCrew, RunsEveryPartOnceAlsoWhenCalledFromTwoThreads) {
    std::vector<std::atomic<int>> runs(64);
    std::thread other([&] {
        for (int round = 0; round < 50; ++round) onKeptThreads(7, [&](std::size_t i) { runs[i].fetch_add(1); });
    });
    for (int round = 0; round < 50; ++round) onKeptThreads(5, [&](std::size_t i) { runs[32 + i].fetch_add(1); });
    other.join();
    for (std::size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(runs[i].load(), i < 7 || (i >= 32 && i < 37) ? 50 : 0) << i;
}

// A part that throws: the others still run, the caller gets the exception
// once all have ended, and the crew serves the next call.
TEST(ThreadCrew, APartsExceptionReachesTheCallerAfterTheOthersEnded) {
    CThreadCrew crew;
    std::atomic<int> ran{0};
    auto work = [&](std::size_t part) {
        ran.fetch_add(1);
        if (part == 2) throw std::runtime_error("part 2");
    };
    EXPECT_THROW(crew.run(4, work), std::runtime_error);
    EXPECT_EQ(ran.load(), 4);
    EXPECT_TRUE(crew.started());
    ran = 0;
    EXPECT_TRUE(crew.run(3, [&](std::size_t) { ran.fetch_add(1); }));
    EXPECT_EQ(ran.load(), 3);
    crew.stop();
    EXPECT_FALSE(crew.started());
    EXPECT_TRUE(crew.run(2, [&](std::size_t) { ran.fetch_add(1); }));
    EXPECT_EQ(ran.load(), 5);
}

}  // namespace
