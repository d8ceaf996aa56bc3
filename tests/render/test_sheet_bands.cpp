// The sheet painted band by band, bottom band first or top band first, gives
// every pixel and every BMP and PNG byte of the sheet painted whole.
#include <random>

#include <gtest/gtest.h>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "FileContent.h"
#include "RandomScene.h"
#include "WorkingFolder.h"
#include "model/DrawMap.h"
#include "model/Figure.h"
#include "model/Texts.h"
#include "model/ViewTransform.h"
#include "render/BmpWriter.h"
#include "render/CanvasPainter.h"
#include "render/FigureRenderer.h"
#include "render/PngWriter.h"
#include "render/SheetFiles.h"
#include "render/Surface.h"

namespace {

using SheetBandsTest = RandomSceneTest;

}  // namespace

TEST_F(SheetBandsTest, EveryBandHeightGivesThePixelsOfTheWholePicture) {
    for (unsigned seed = 1; seed <= 200; ++seed) {
        RandomScene whole(seed), banded(seed);
        const QImage expected = renderSheetPicture(whole.sheet, whole.drawing, whole.renderer);
        if (expected.isNull()) continue;
        const int rows = std::vector<int>{1, 2, 7, 64, expected.height() - 1, expected.height(), 100000}[seed % 7];
        const BandOrder order = seed % 2 ? BandOrder::bottomUp : BandOrder::topDown;
        SCOPED_TRACE(testing::Message() << "seed " << seed << ", " << expected.width() << "x" << expected.height()
                                        << ", bands of " << rows << (seed % 2 ? " bottom up" : " top down"));
        const QImage bands = banded.paintedInBands(rows, order);
        ASSERT_EQ(bands.size(), expected.size());
        int differing = 0;
        for (int y = 0; y < expected.height(); ++y)
            for (int x = 0; x < expected.width(); ++x) differing += bands.pixel(x, y) != expected.pixel(x, y);
        EXPECT_EQ(differing, 0);
    }
}

// A picture of the sheet, whole or in bands, and a vector document walk the
// figure list and leave the drawing's index unbuilt; the picture shows what
// the window's painting, which asks the index, shows.
TEST_F(SheetBandsTest, ASheetPaintedByAWalkOfTheListLeavesTheIndexUnbuiltAndShowsWhatTheIndexFinds) {
    for (unsigned seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        // A scene each: the first paint of a picture figure differs from the later ones.
        RandomScene walked(seed), banded(seed), indexed(seed), vector(seed);
        const QImage whole = renderSheetPicture(walked.sheet, walked.drawing, walked.renderer);
        if (whole.isNull()) continue;
        QImage expected(whole.size(), QImage::Format_RGB32);
        {
            const Point corner = indexed.drawing.worldToScreen(Point{0, 0});
            CSurface surface(expected, QPoint(corner.x, corner.y), &indexed.renderer.caches());
            CanvasLayers layers;
            layers.texture = false;
            layers.title = false;
            paintCanvas(surface, indexed.sheet, indexed.drawing, indexed.renderer, layers);
        }
        EXPECT_TRUE(indexed.drawing.figureIndexBuilt());
        EXPECT_EQ(whole, expected);
        // What the paint leaves for the next one: picture figures at width 0, drawn or not.
        auto widths = [](const CDrawMap& drawing) {
            std::vector<int> all;
            for (const Figure* f = drawing.firstFigure; f; f = f->next) all.push_back(f->lineWidth);
            return all;
        };
        EXPECT_EQ(widths(walked.drawing), widths(indexed.drawing));
        EXPECT_EQ(banded.paintedInBands(7), expected);
        EXPECT_FALSE(walked.drawing.figureIndexBuilt());
        EXPECT_FALSE(banded.drawing.figureIndexBuilt());
        for (PictureFormat format : {PictureFormat::svg, PictureFormat::pdf})
            EXPECT_FALSE(renderSheetVector(vector.sheet, vector.drawing, vector.renderer, format).isEmpty());
        EXPECT_FALSE(vector.drawing.figureIndexBuilt());
    }
}

TEST_F(SheetBandsTest, TheFileStreamedFromBandsIsTheFileOfTheWholePicture) {
    for (int bits : {1, 4, 8, 24, 32}) {
        SCOPED_TRACE(bits);
        RandomScene whole(1000 + bits), banded(1000 + bits);
        const QImage picture = renderSheetPicture(whole.sheet, whole.drawing, whole.renderer);
        ASSERT_FALSE(picture.isNull());
        QByteArray bytes;
        QBuffer out(&bytes);
        out.open(QIODevice::WriteOnly);
        CBmpRowStream stream(out, picture.width(), picture.height(), bits);
        ASSERT_TRUE(stream.begin());
        EXPECT_TRUE(paintSheetInBands(banded.sheet, banded.drawing, banded.renderer, 5,
                                      [&](const QImage& band, int rows) { return stream.putRows(band, rows); }));
        EXPECT_TRUE(bytes == encodeBmp(picture, bits));
    }
}

TEST_F(SheetBandsTest, ThePngStreamedFromBandsIsThePngOfTheWholePicture) {
    RandomScene whole(1100), banded(1100);
    const QImage picture = renderSheetPicture(whole.sheet, whole.drawing, whole.renderer);
    ASSERT_FALSE(picture.isNull());
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    CPngRowStream stream(out, picture.width(), picture.height());
    ASSERT_TRUE(stream.begin());
    EXPECT_TRUE(paintSheetInBands(
        banded.sheet, banded.drawing, banded.renderer, 5,
        [&](const QImage& band, int rows) { return stream.putRows(band, rows); }, nullptr, BandOrder::topDown));
    EXPECT_TRUE(stream.complete());
    EXPECT_TRUE(bytes == encodePng(picture));
    EXPECT_EQ(QImage::fromData(bytes, "PNG").convertToFormat(QImage::Format_RGB32), picture);
}

TEST(SheetBands, ASinkThatStopsEndsThePainting) {
    RandomScene scene(7);
    int bands = 0;
    EXPECT_FALSE(paintSheetInBands(scene.sheet, scene.drawing, scene.renderer, 1, [&](const QImage&, int) {
        ++bands;
        return false;
    }));
    EXPECT_EQ(bands, 1);
}

// A BMP is refused only when its file would reach 4 GB; a PNG only when a
// side is beyond what libpng writes.
TEST(SheetBands, ABmpIsRefusedOnlyWhenItsFileWouldReachFourGigabytes) {
    struct Case {
        int width, height, bits;  // pixels at zoom 100
        bool refused;
    };
    // clang-format off
    const Case cases[] = {
        {20000, 20000, 32, false},  // 1.6 GB of pixels, far beyond the picture budget
        {32768, 32767, 32, false},  // just under 4 GB
        {32768, 32768, 32, true},   // 4 GB and its headers
        {66000, 66000, 8, true},
        {150000, 150000, 1, false},
    };
    // clang-format on
    ViewTransform view;
    view.zoomPercent = 100;
    CDrawMap drawing(view);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " at " << c.bits);
        SheetLook sheet;
        sheet.canvasWidth = c.width;
        sheet.canvasHeight = c.height;
        const QString problem = sheetFileProblem(PictureFormat::bmp, c.bits, sheet, drawing);
        EXPECT_EQ(!problem.isEmpty(), c.refused);
        if (c.refused) {
            EXPECT_TRUE(problem.contains(QStringLiteral("4 GB"))) << problem.toStdString();
        }
    }
}

TEST(SheetBands, APngIsRefusedOnlyWhenASideIsBeyondLibpngsLimit) {
    ASSERT_EQ(maxPngSide(), 1000000);  // libpng's limit as Debian builds it
    struct Case {
        int width, height;  // pixels at zoom 100
        bool refused;
    };
    // clang-format off
    const Case cases[] = {
        {20000, 20000, false},  // 1.6 GB of pixels, far beyond what a picture in memory may take
        {1000000, 10, false},
        {10, 1000000, false},
        {1000001, 10, true},
        {10, 1000001, true},
    };
    // clang-format on
    ViewTransform view;
    view.zoomPercent = 100;
    CDrawMap drawing(view);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        SheetLook sheet;
        sheet.canvasWidth = c.width;
        sheet.canvasHeight = c.height;
        const QString problem = sheetFileProblem(PictureFormat::png, 24, sheet, drawing);
        EXPECT_EQ(!problem.isEmpty(), c.refused);
        if (c.refused) {
            EXPECT_TRUE(problem.contains(QStringLiteral("最多 1000000 像素"))) << problem.toStdString();
        }
    }
}

// A file is put in place only whole: rows missing or beyond the file's are
// refused, and the old file stays as it was; one with every row replaces it.
template <class File, class... StreamArgs>
void expectOnlyWholeFilesReplaceTheOldOne(const QString& name, StreamArgs... streamArgs) {
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    QImage band(5, 3, QImage::Format_RGB32);
    band.fill(Qt::red);
    ASSERT_TRUE(writePictureFile<File>(band, path, nullptr, streamArgs...));
    const QByteArray old = contentOf(path);

    File unfinished(path, 5, 4, streamArgs...);
    ASSERT_TRUE(unfinished.open());
    EXPECT_TRUE(unfinished.putRows(band, 3));
    QString error;
    EXPECT_FALSE(unfinished.putRows(band, 2, &error));  // a fifth row
    EXPECT_TRUE(error.contains(path)) << error.toStdString();
    File missingARow(path, 5, 4, streamArgs...);
    ASSERT_TRUE(missingARow.open());
    EXPECT_TRUE(missingARow.putRows(band, 3));
    EXPECT_FALSE(missingARow.commit(&error));
    EXPECT_TRUE(error.contains(path)) << error.toStdString();
    EXPECT_TRUE(contentOf(path) == old);

    File whole(path, 5, 6, streamArgs...);
    ASSERT_TRUE(whole.open());
    EXPECT_TRUE(whole.putRows(band, 3));
    EXPECT_TRUE(whole.putRows(band, 3));
    EXPECT_TRUE(contentOf(path) == old);  // until the commit
    EXPECT_TRUE(whole.commit(&error)) << error.toStdString();
    EXPECT_EQ(QImage(path).size(), QSize(5, 6));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{name});
}

TEST(SheetBands, OnlyAFileWithEveryRowReplacesTheOldOne) {
    expectOnlyWholeFilesReplaceTheOldOne<CBmpFile>(QStringLiteral("sheet.bmp"), 24);
    expectOnlyWholeFilesReplaceTheOldOne<CPngFile>(QStringLiteral("sheet.png"));
}
