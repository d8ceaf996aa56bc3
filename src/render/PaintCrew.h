#pragma once
// Painting on every core: how many threads a large paint uses and the crew of
// threads that carries out its bands.
#include <functional>
#include <optional>

// How a large paint is split into bands of rows painted side by side.
struct PaintSplit {
    int threads = 1;   // 1: the one-pass paint
    int bandRows = 0;  // 0: chosen from the area and the threads
};

// The split paints use: VEMO_PAINT_THREADS=N in the environment (1 = one
// pass), otherwise as many threads as the machine has cores; bands chosen by
// the area.
PaintSplit paintSplit();
// Tests and benchmarks set the split explicitly (a set band height splits
// every area of more than one band); none returns to the environment's.
void setPaintSplit(std::optional<PaintSplit> split);
// Whether the split was set explicitly.
bool paintSplitSet();

// Runs task(0) … task(count - 1), task 0 on the calling thread and the
// others on the crew's threads at the same time, and returns when all are
// done. A call while the crew serves another caller runs every task on the
// calling thread in turn.
void runOnPaintCrew(int count, const std::function<void(int)>& task);
