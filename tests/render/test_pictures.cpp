// Pictures as other programs write them: top-down rows, narrow channels, files
// that leave pixels unset, and sizes near the limits.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QTemporaryDir>

#include "../support/BmpBytes.h"
#include "render/Pictures.h"

namespace {

PictureRead readBytes(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return readBmpPicture(buffer);
}

QImage pictureOf(const QByteArray& bytes) { return readBytes(bytes).picture; }

const QRgb kBlack = qRgb(0, 0, 0), kWhite = qRgb(255, 255, 255), kRed = qRgb(255, 0, 0), kBlue = qRgb(0, 0, 255);

TEST(PictureFiles, TopDownRowsShowTheRightWayUp) {
    // Two rows of an 8-bit picture, the top row stored first.
    BmpLayout layout{2, -2, 8, 0, {kRed, kBlue}, {}, bytesOf({0, 1, 0, 0, 1, 1, 0, 0})};
    const QImage picture = pictureOf(bmpBytes(layout));
    ASSERT_EQ(picture.size(), QSize(2, 2));
    EXPECT_EQ(picture.pixel(0, 0), kRed);
    EXPECT_EQ(picture.pixel(1, 0), kBlue);
    EXPECT_EQ(picture.pixel(0, 1), kBlue);
    EXPECT_EQ(picture.pixel(1, 1), kBlue);
}

TEST(PictureFiles, NarrowChannelsSpanTheFullRange) {
    // 5-5-5 pixels: white, a middle grey (16 of 31), pure red.
    BmpLayout plain{3, 1, 16, 0, {}, {}, bytesOf({0xFF, 0x7F, 0x10, 0x42, 0x00, 0x7C, 0, 0})};
    const QImage picture = pictureOf(bmpBytes(plain));
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.pixel(0, 0), kWhite);
    EXPECT_EQ(picture.pixel(1, 0), qRgb(132, 132, 132));
    EXPECT_EQ(picture.pixel(2, 0), kRed);
    // 5-6-5 bit fields: white, and green alone at its top value.
    BmpLayout fields{2, 1, 16, 3, {}, {0xF800, 0x07E0, 0x001F}, bytesOf({0xFF, 0xFF, 0xE0, 0x07})};
    const QImage wide = pictureOf(bmpBytes(fields));
    ASSERT_FALSE(wide.isNull());
    EXPECT_EQ(wide.pixel(0, 0), kWhite);
    EXPECT_EQ(wide.pixel(1, 0), qRgb(0, 255, 0));
}

// Pixels a file leaves unset are black, every time, although colour 0 of the
// palette is white.
TEST(PictureFiles, PixelsAFileDoesNotSetAreBlack) {
    struct Case {
        const char* what;
        BmpLayout layout;
    };
    const Case cases[] = {
        // Run of two red pixels on the bottom row, then the end of the picture.
        {"RLE8 ending early", {4, 2, 8, 1, {kWhite, kRed}, {}, bytesOf({2, 1, 0, 1})}},
        // Two red pixels, then a jump over the rest of the row.
        {"RLE4 with a jump", {4, 2, 4, 2, {kWhite, kRed}, {}, bytesOf({2, 0x11, 0, 2, 2, 1, 0, 1})}},
        // A 24-bit file cut off after its bottom row.
        {"24-bit cut short", {4, 2, 24, 0, {}, {}, bytesOf({0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255})}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray bytes = bmpBytes(c.layout);
        const QImage picture = pictureOf(bytes);
        ASSERT_EQ(picture.size(), QSize(4, 2));
        EXPECT_EQ(picture.pixel(0, 1), kRed);
        EXPECT_EQ(picture.pixel(1, 1), kRed);
        EXPECT_EQ(picture.pixel(3, 0), kBlack);
        EXPECT_EQ(picture.pixel(0, 0), kBlack);
        EXPECT_EQ(pictureOf(bytes), picture);
    }
}

TEST(PictureFiles, SizesUpToTheLimitLoadAndLargerOnesAreRefusedWithAReason) {
    // 6000 x 6000 32-bit pixels are more than the reader allows by itself.
    BmpLayout large{6000, 6000, 24, 0, {}, {}, QByteArray(6000 * 3, char(0xFF))};
    const PictureRead read = readBytes(bmpBytes(large));
    ASSERT_EQ(read.problem, PictureProblem::none);
    EXPECT_EQ(read.picture.size(), QSize(6000, 6000));
    EXPECT_EQ(read.picture.pixel(0, 5999), kWhite);  // the one row stored
    EXPECT_EQ(read.picture.pixel(5999, 0), kBlack);

    BmpLayout tooLarge{8193, -8192, 8, 1, {kWhite}, {}, bytesOf({0, 1})};
    const PictureRead refused = readBytes(bmpBytes(tooLarge));
    EXPECT_EQ(refused.problem, PictureProblem::tooLarge);
    EXPECT_TRUE(refused.picture.isNull());
    EXPECT_TRUE(pictureProblemText(refused.problem, QStringLiteral("big.bmp")).contains(QStringLiteral("big.bmp")));
}

TEST(PictureStore, EveryNameOfOneFileSharesOnePicture) {
    QTemporaryDir dir;
    QFile file(dir.filePath("p.bmp"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bmpBytes({2, 2, 8, 1, {kRed}, {}, bytesOf({0, 1})}));
    file.close();
    ASSERT_TRUE(QFile::link(dir.filePath("p.bmp"), dir.filePath("q.bmp")));

    CPictureStore store;
    const QImage first = store.picture(dir.filePath("p.bmp"));
    ASSERT_FALSE(first.isNull());
    const long long used = store.bytesUsed();
    EXPECT_EQ(store.picture(dir.path() + "/./p.bmp").constBits(), first.constBits());
    EXPECT_EQ(store.picture(dir.path() + "//p.bmp").constBits(), first.constBits());
    EXPECT_EQ(store.picture(dir.filePath("q.bmp")).constBits(), first.constBits());
    EXPECT_EQ(store.bytesUsed(), used);
}

TEST(PictureStore, APictureBeyondTheBudgetIsNotKeptAndTheUserIsToldOnce) {
    QTemporaryDir dir;
    auto write = [&](const char* name, int side) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bmpBytes({side, side, 8, 1, {kRed}, {}, bytesOf({0, 1})}));
        return dir.filePath(name);
    };
    CPictureStore store(100 * 100 * 4 + 10 * 10 * 4);
    EXPECT_FALSE(store.picture(write("a.bmp", 100)).isNull());
    EXPECT_TRUE(store.takeNotice().isEmpty());
    EXPECT_FALSE(store.picture(write("b.bmp", 10)).isNull());
    EXPECT_TRUE(store.picture(write("c.bmp", 20)).isNull());
    EXPECT_TRUE(store.takeNotice().contains(QStringLiteral("c.bmp")));
    EXPECT_TRUE(store.picture(write("d.bmp", 30)).isNull());
    EXPECT_TRUE(store.takeNotice().isEmpty());
    EXPECT_EQ(store.bytesUsed(), 100 * 100 * 4 + 10 * 10 * 4);
}

}  // namespace
