// Painting in bands side by side, on several threads, gives every pixel the
// one-pass paint gives, and leaves the figures as it leaves them: the window
// whole, areas of it over the kept layers, and the sheet's picture and bands.
#include <atomic>
#include <optional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <QImage>
#include <QThread>

#include "RandomScene.h"
#include "WorkingFolder.h"
#include "model/DrawMap.h"
#include "model/Figure.h"
#include "render/CanvasPainter.h"
#include "render/FigureRenderer.h"
#include "render/PaintCrew.h"

namespace {

std::vector<int> widthsOf(const CDrawMap& drawing) {
    std::vector<int> all;
    for (const Figure* f = drawing.firstFigure; f; f = f->next) all.push_back(f->lineWidth);
    return all;
}

// The figure at this place in the stack, or null past the top.
const Figure* figureAt(const CDrawMap& drawing, int place) {
    const Figure* f = drawing.firstFigure;
    for (; f && place > 0; --place) f = f->next;
    return f;
}

// A window, its areas and the split of one seed.
struct Frame {
    QSize window;
    PaintSplit split;
    std::vector<QRect> areas;
    int changingPlace = -1;  // none
};

Frame frameOf(RandomScene& scene) {
    Frame frame;
    frame.window = QSize(scene.between(20, 420), scene.between(20, 320));
    frame.split.threads = std::vector<int>{2, 3, 4, 7}[scene.between(0, 3)];
    frame.split.bandRows = std::vector<int>{0, 1, 3, 16, 57}[scene.between(0, 4)];
    for (int n = scene.between(1, 4); n > 0; --n) {
        const int x = scene.between(-20, frame.window.width()), y = scene.between(-20, frame.window.height());
        frame.areas.emplace_back(x, y, scene.between(1, frame.window.width()), scene.between(1, frame.window.height()));
    }
    if (scene.between(0, 1)) frame.areas.emplace_back(QPoint(0, 0), frame.window);
    if (scene.between(0, 1)) frame.changingPlace = scene.between(0, 10);
    return frame;
}

// The window as one scene paints it with a split: whole, then whole again
// (the picture figures settled), then over the kept layers in the areas.
struct Painted {
    QImage whole, again, areas;
    std::vector<int> widths;
};

Painted paintFrames(RandomScene& scene, const Frame& frame, const PaintSplit& split) {
    setPaintSplit(split);
    Painted out;
    const ToolPreview none;
    out.whole = QImage(frame.window, QImage::Format_RGB32);
    paintWindow(out.whole, out.whole.rect(), scene.sheet, none, scene.drawing, scene.renderer);
    out.widths = widthsOf(scene.drawing);
    out.again = QImage(frame.window, QImage::Format_RGB32);
    paintWindow(out.again, out.again.rect(), scene.sheet, none, scene.drawing, scene.renderer);
    out.areas = out.again.copy();
    WindowAreaPictures kept;
    const Figure* changing = frame.changingPlace < 0 ? nullptr : figureAt(scene.drawing, frame.changingPlace);
    paintWindowAreas(out.areas, kept, frame.areas, scene.sheet, none, scene.drawing, scene.renderer, changing);
    // Once more, from the kept layers made by the last call.
    paintWindowAreas(out.areas, kept, frame.areas, scene.sheet, none, scene.drawing, scene.renderer, changing);
    setPaintSplit(std::nullopt);
    return out;
}

class ParallelPaintTest : public RandomSceneTest {
protected:
    void TearDown() override { setPaintSplit(std::nullopt); }
};

}  // namespace

TEST_F(ParallelPaintTest, TheWindowPaintedInBandsIsTheWindowOfOnePass) {
    for (unsigned seed = 1; seed <= 150; ++seed) {
        RandomScene one(seed), banded(seed);
        const Frame frame = frameOf(banded);
        SCOPED_TRACE(testing::Message() << "seed " << seed << ", window " << frame.window.width() << "x"
                                        << frame.window.height() << ", " << frame.split.threads << " threads, bands of "
                                        << frame.split.bandRows << " rows");
        const Painted expected = paintFrames(one, frame, PaintSplit{1, 0});
        const Painted painted = paintFrames(banded, frame, frame.split);
        EXPECT_EQ(painted.whole, expected.whole);
        EXPECT_EQ(painted.widths, expected.widths);
        EXPECT_EQ(painted.again, expected.again);
        EXPECT_EQ(painted.areas, expected.areas);
        EXPECT_EQ(widthsOf(banded.drawing), widthsOf(one.drawing));
    }
}

// Figures a few pixels across, crowded, cross the edges of thin bands by
// their outlines, labels, marks and arrow heads.
TEST_F(ParallelPaintTest, SmallFiguresAcrossTheEdgesOfThinBandsPaintAsInOnePass) {
    for (unsigned seed = 500; seed < 540; ++seed) {
        RandomScene one(seed, 12), banded(seed, 12);
        const PaintSplit split{3, std::vector<int>{1, 2, 3, 5, 8}[seed % 5]};
        SCOPED_TRACE(testing::Message() << "seed " << seed << ", bands of " << split.bandRows << " rows");
        const ToolPreview none;
        QImage expected(420, 320, QImage::Format_RGB32), painted(expected.size(), QImage::Format_RGB32);
        setPaintSplit(PaintSplit{1, 0});
        paintWindow(expected, expected.rect(), one.sheet, none, one.drawing, one.renderer);
        setPaintSplit(split);
        paintWindow(painted, painted.rect(), banded.sheet, none, banded.drawing, banded.renderer);
        EXPECT_EQ(painted, expected);
    }
}

TEST_F(ParallelPaintTest, TheSheetPaintedInBandsIsTheSheetOfOnePass) {
    for (unsigned seed = 300; seed < 400; ++seed) {
        RandomScene one(seed), banded(seed), streamed(seed);
        const PaintSplit split{banded.between(2, 6), std::vector<int>{0, 1, 5, 40}[banded.between(0, 3)]};
        SCOPED_TRACE(testing::Message() << "seed " << seed << ", " << split.threads << " threads, bands of "
                                        << split.bandRows << " rows");
        setPaintSplit(PaintSplit{1, 0});
        const QImage expected = renderSheetPicture(one.sheet, one.drawing, one.renderer);
        if (expected.isNull()) continue;
        setPaintSplit(split);
        EXPECT_EQ(renderSheetPicture(banded.sheet, banded.drawing, banded.renderer), expected);
        EXPECT_EQ(widthsOf(banded.drawing), widthsOf(one.drawing));
        EXPECT_EQ(streamed.paintedInBands(streamed.between(1, expected.height())), expected);
        EXPECT_FALSE(streamed.drawing.figureIndexBuilt());
    }
}

// The crew runs every task once, side by side; a caller that finds it busy
// runs its tasks itself.
TEST(PaintCrew, RunsEveryTaskOnceAlsoWhenCalledFromTwoThreads) {
    std::vector<std::atomic<int>> runs(64);
    std::thread other([&] {
        for (int round = 0; round < 50; ++round) runOnPaintCrew(7, [&](int i) { runs[i].fetch_add(1); });
    });
    for (int round = 0; round < 50; ++round) runOnPaintCrew(5, [&](int i) { runs[32 + i].fetch_add(1); });
    other.join();
    for (int i = 0; i < 64; ++i) EXPECT_EQ(runs[i].load(), i < 7 ? 50 : i >= 32 && i < 37 ? 50 : 0) << i;
}

TEST(PaintCrew, TheEnvironmentSetsTheThreads) {
    setPaintSplit(std::nullopt);
    qputenv("VEMO_PAINT_THREADS", "3");
    EXPECT_EQ(paintSplit().threads, 3);
    qputenv("VEMO_PAINT_THREADS", "1");
    EXPECT_EQ(paintSplit().threads, 1);
    qunsetenv("VEMO_PAINT_THREADS");
    EXPECT_EQ(paintSplit().threads, std::max(1, QThread::idealThreadCount()));
    setPaintSplit(PaintSplit{5, 9});
    EXPECT_EQ(paintSplit().threads, 5);
    setPaintSplit(std::nullopt);
}
