/*
 * Checks encodeBmp byte by byte against layouts worked out by hand, then the way writeBitmapFile
 * puts those bytes on disk. One 3 by 2 picture with six different colours is encoded at every
 * accepted depth, and small little-endian readers pick the header fields out of the result, so no
 * BMP decoder has to be right for the layout checks to hold.
 */
#include <cstdint>

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "render/BmpWriter.h"

namespace {

// Each byte passes through uint8_t because char may be signed: 0x80 would otherwise widen to a
// negative int and set every higher bit. The caller keeps at + 3 inside the array.
std::uint32_t u32(const QByteArray& b, int at) {
    return std::uint8_t(b[at]) | std::uint8_t(b[at + 1]) << 8 | std::uint8_t(b[at + 2]) << 16 |
           std::uint32_t(std::uint8_t(b[at + 3])) << 24;
}
std::uint16_t u16(const QByteArray& b, int at) { return std::uint8_t(b[at]) | std::uint8_t(b[at + 1]) << 8; }

QByteArray bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values) out.append(char(v));
    return out;
}

// Top row red, green, blue; bottom row white, black, grey.
QImage sample() {
    QImage picture(3, 2, QImage::Format_RGB32);
    picture.setPixel(0, 0, qRgb(255, 0, 0));
    picture.setPixel(1, 0, qRgb(0, 255, 0));
    picture.setPixel(2, 0, qRgb(0, 0, 255));
    picture.setPixel(0, 1, qRgb(255, 255, 255));
    picture.setPixel(1, 1, qRgb(0, 0, 0));
    picture.setPixel(2, 1, qRgb(128, 128, 128));
    return picture;
}

}  // namespace

TEST(BmpWriter, HeaderTableAndRowsForEveryDepth) {
    struct Case {
        int bits;
        std::uint32_t table, rowBytes;
        QByteArray bottomRow, topRow;
    };
    // Rows are padded to 4 bytes: three 24-bit pixels take 9, stored as 12. A table entry takes 4
    // bytes, so 16 entries make 64. At 1 bit 0xA0 is 101, grey counting as white; at 4 bits 0xF0
    // 0x80 are entries 15, 0 and 8; at 8 bits red is 5 * 36 = 180 and green 5 * 6 = 30.
    const std::vector<Case> cases = {
        {1, 8, 4, bytes({0xA0, 0, 0, 0}), bytes({0x40, 0, 0, 0})},
        {4, 64, 4, bytes({0xF0, 0x80, 0, 0}), bytes({0x9A, 0xC0, 0, 0})},
        {8, 1024, 4, bytes({215, 0, 236, 0}), bytes({180, 30, 5, 0})},
        {24, 0, 12, bytes({255, 255, 255, 0, 0, 0, 128, 128, 128, 0, 0, 0}),
         bytes({0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 0})},
        {32, 0, 12, bytes({255, 255, 255, 0, 0, 0, 0, 0, 128, 128, 128, 0}),
         bytes({0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        const QByteArray file = encodeBmp(sample(), c.bits);
        // 54 is the 14-byte file header plus the 40-byte info header; at 1 bit the pixels start at
        // 62 and the file ends at 70.
        const std::uint32_t offBits = 54 + c.table, size = offBits + 2 * c.rowBytes;
        ASSERT_EQ(std::uint32_t(file.size()), size);
        EXPECT_EQ(file.left(2), QByteArray("BM"));
        EXPECT_EQ(u32(file, 2), size);
        EXPECT_EQ(u32(file, 6), 0u);  // both reserved words
        EXPECT_EQ(u32(file, 10), offBits);
        EXPECT_EQ(u32(file, 14), 40u);
        EXPECT_EQ(u32(file, 18), 3u);
        EXPECT_EQ(u32(file, 22), 2u);
        EXPECT_EQ(u16(file, 26), 1);
        EXPECT_EQ(u16(file, 28), c.bits);
        for (int at = 30; at < 54; at += 4) EXPECT_EQ(u32(file, at), 0u) << at;
        EXPECT_EQ(file.mid(offBits, c.rowBytes), c.bottomRow);
        EXPECT_EQ(file.mid(offBits + c.rowBytes, c.rowBytes), c.topRow);
    }
}

TEST(BmpWriter, ColourTablesAreBlueGreenRedAndZero) {
    const QByteArray mono = encodeBmp(sample(), 1);
    EXPECT_EQ(mono.mid(54, 8), bytes({0, 0, 0, 0, 255, 255, 255, 0}));
    const QByteArray sixteen = encodeBmp(sample(), 4);
    EXPECT_EQ(sixteen.mid(54 + 9 * 4, 4), bytes({0, 0, 255, 0}));   // entry 9: red
    EXPECT_EQ(sixteen.mid(54 + 12 * 4, 4), bytes({255, 0, 0, 0}));  // entry 12: blue
    const QByteArray cube = encodeBmp(sample(), 8);
    EXPECT_EQ(cube.mid(54 + 180 * 4, 4), bytes({0, 0, 255, 0}));  // the cube's red corner
}

TEST(BmpWriter, DisplayDepthsChooseTheFileDepth) {
    // A depth without a file depth of its own goes up to the next one, 2 to 4 and 15 or 16 to 24,
    // which keeps 16 away from encodeBmp, where it is refused.
    const std::vector<std::pair<int, int>> cases = {{1, 1},   {2, 4},   {4, 4},   {8, 8},
                                                    {15, 24}, {16, 24}, {24, 24}, {32, 32}};
    for (auto [depth, bits] : cases) EXPECT_EQ(bmpBitsForDepth(depth), bits) << depth;
}

TEST(BmpWriter, RefusesWhatItCannotWrite) {
    QString error;
    EXPECT_TRUE(encodeBmp(sample(), 16).isEmpty());
    EXPECT_TRUE(encodeBmp(QImage(), 24).isEmpty());
    QTemporaryDir dir;
    EXPECT_FALSE(writeBitmapFile(sample(), 24, dir.filePath("missing/folder/x.bmp"), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("无法创建文件"))) << error.toStdString();
}

TEST(BmpWriter, AFileIsReplacedWholeAndReadsBack) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("效果图.bmp"));
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // Far longer than the 78 bytes of the new file, so any tail left from the old content would
    // show in the comparison.
    old.write(QByteArray(5000, 'x'));
    old.close();
    ASSERT_TRUE(writeBitmapFile(sample(), 24, path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), encodeBmp(sample(), 24));
    QImage back(path);
    // QImage equality also compares formats, and the reader may choose another one than RGB32.
    EXPECT_EQ(back.convertToFormat(QImage::Format_RGB32), sample());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);  // no temporary file left behind
}
