#pragma once
// A random drawing of every kind of figure on a random sheet and view, for
// the tests that compare one way of painting with another.
#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QImage>

#include "WorkingFolder.h"
#include "model/DrawMap.h"
#include "model/Figure.h"
#include "model/Texts.h"
#include "model/ViewTransform.h"
#include "render/CanvasPainter.h"
#include "render/FigureRenderer.h"

// A random drawing of every kind of figure, labelled, filled and wide, some
// beyond the sheet's edges, on a sheet with or without grid and background
// picture, and a random view of it; one seed gives one scene.
struct RandomScene {
    ViewTransform view;
    CDrawMap drawing{view};
    CFigureRenderer renderer;
    SheetLook sheet;
    std::mt19937 random;

    // With smallest set, the figures are at most that many pixels across and
    // lie in the top left 400 x 300 pixels of the window, crowded, as the
    // rooms of a large plan at a far zoom are.
    explicit RandomScene(unsigned seed, int smallest = 0) : random(seed), smallest_(smallest) {
        sheet.canvasWidth = between(2000, 60000);
        sheet.canvasHeight = between(2000, 60000);
        const int widest = std::max(sheet.canvasWidth, sheet.canvasHeight);
        view.zoomPercent = between(1, std::max(1, 50000 / widest));
        view.worldOrigin = {between(-3000, 800), between(-3000, 800)};
        sheet.showGrid = between(0, 1);
        sheet.backgroundColor = between(0, 0xFFFFFF);
        sheet.showBackgroundPicture = between(0, 3) == 0;
        sheet.backgroundPicture = &backgroundPicture();
        for (int n = smallest_ ? between(100, 400) : between(5, 40); n > 0; --n) addFigure();
    }
    ~RandomScene() { drawing.clearFigures(); }

    static const QImage& backgroundPicture() {
        static const QImage picture = [] {
            QImage made(53, 31, QImage::Format_RGB32);
            for (int y = 0; y < made.height(); ++y)
                for (int x = 0; x < made.width(); ++x) made.setPixel(x, y, qRgb(x * 5, y * 8, (x * y) % 256));
            return made;
        }();
        return picture;
    }

    int between(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); }

    void addFigure() {
        static const std::vector<std::string> names = {texts::kUnnamed,          "A",           "房间 12",
                                                       "长长的标签文字\n第二行", "picture.bmp", "missing.BMP"};
        Figure* f = drawing.makeFigure();
        f->type = between(Polyline, Bitmap);
        f->name = names[between(0, int(names.size()) - 1)];
        f->lineColor = between(0, 0xFFFFFF);
        f->fillColor = between(0, 3) == 0 ? kNoFill : between(0, 0xFFFFFF);
        f->textColor = between(0, 0xFFFFFF);
        f->lineWidth = between(0, 3) == 0 ? between(2, 40) : between(0, 1);
        f->textSize = between(0, 1) ? between(0, 40) : 0;
        f->selected = between(0, 4) == 0;
        int x = between(-5000, sheet.canvasWidth), y = between(-5000, sheet.canvasHeight);
        int w = between(1, sheet.canvasWidth), h = between(1, sheet.canvasHeight);
        if (smallest_) {
            const int unitsPerPixel = 100 / view.zoomPercent;
            x = view.worldOrigin.x + between(0, 400) * unitsPerPixel;
            y = view.worldOrigin.y + between(0, 300) * unitsPerPixel;
            w = between(1, smallest_ * unitsPerPixel);
            h = between(1, smallest_ * unitsPerPixel);
        }
        auto point = [&](int px, int py) { drawing.appendPoint(f, drawing.makePoint(px, py)); };
        switch (f->type) {
        case Polyline:
            for (int k = between(1, 8); k > 0; --k) point(x + between(0, w), y + between(0, h));
            break;
        case Line:
            point(x, y);
            if (between(0, 1)) point(x + w, y);
            else point(x + between(-w, w), y + between(-h, h));
            break;
        case Triangle: point(x, y + h), point(x + w / 2, y), point(x + w, y + h); break;
        case PointFigure: point(x, y), point(between(0, 60), 0); break;
        default:  // quadrilateral, circle, bitmap: the rectangle, a bitmap its outline too
            point(x, y), point(x + w, y), point(x + w, y + h), point(x, y + h);
            if (f->type == Bitmap)
                for (int k = between(0, 7); k > 0; --k) point(x + between(0, w), y + between(0, h));
            break;
        }
        drawing.appendFigure(f);
    }

    // The sheet painted in bands of rows, put together again.
    QImage paintedInBands(int rows, BandOrder order = BandOrder::bottomUp) {
        QImage whole;
        int filled = 0;
        const auto take = [&](const QImage& band, int count) {
            if (whole.isNull()) whole = QImage(band.width(), sheetHeight(), QImage::Format_RGB32);
            for (int k = 0; k < count; ++k, ++filled) {
                const bool down = order == BandOrder::topDown;
                const int y = down ? filled : whole.height() - 1 - filled;
                const int from = down ? k : band.height() - 1 - k;
                std::memcpy(whole.scanLine(y), band.constScanLine(from), band.bytesPerLine());
            }
            return true;
        };
        const bool done = paintSheetInBands(sheet, drawing, renderer, rows, take, nullptr, order);
        EXPECT_TRUE(done);
        EXPECT_EQ(filled, whole.height());
        return whole;
    }

    int sheetHeight() const {
        return drawing.worldToScreen(Point{0, sheet.canvasHeight}).y - drawing.worldToScreen(Point{0, 0}).y;
    }

private:
    int smallest_ = 0;
};

// A working folder holding the small picture the scenes' picture figures name.
class RandomSceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        QImage picture(37, 23, QImage::Format_RGB32);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) picture.setPixel(x, y, qRgb(x * 7, y * 11, (x ^ y) * 5));
        ASSERT_TRUE(picture.save(folder.filePath("picture.bmp"), "BMP"));
    }
    WorkingFolder folder;
};
