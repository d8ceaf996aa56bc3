/*
 * Checks CDib, a 32-bit picture whose rows lie in memory bottom row first, from creation through
 * drawing and combining to copies to and from a surface. Tests create a buffer, run one operation
 * and read single pixels or raw bytes back. Buffer positions count y from the bottom row and
 * surface positions from the top, so a capture or a draw turns the row order round.
 */
#include <algorithm>
#include <cstring>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>
#include <QImage>

#include "render/Dib.h"
#include "render/Surface.h"

namespace {

// The pixel at buffer position (x, y) as 0x00RRGGBB.
std::uint32_t at(CDib& d, int x, int y) {
    // memcpy reads the four bytes without alignment or aliasing trouble. On a little-endian
    // machine blue, green, red and the spare byte become 0xXXRRGGBB, and the mask drops the spare
    // one.
    std::uint32_t v;
    std::memcpy(&v, d.pixelAt(x, y), 4);
    return v & 0x00FFFFFF;
}

// Overwrites all four bytes, the spare one included, and checks no bounds, so (x, y) must lie
// inside the picture.
void set(CDib& d, int x, int y, std::uint32_t rgb) { std::memcpy(d.pixelAt(x, y), &rgb, 4); }

}  // namespace

TEST(Dib, CreateFillsTheHeaderAndAZeroedBuffer) {
    CDib d;
    EXPECT_EQ(d.bits, nullptr);
    ASSERT_TRUE(d.create(3, 2));
    EXPECT_EQ(d.size, (DibSize{3, 2}));
    EXPECT_EQ(d.header.biSize, 40u);
    EXPECT_EQ(d.header.biWidth, 3);
    EXPECT_EQ(d.header.biHeight, 2);
    EXPECT_EQ(d.header.biPlanes, 1);
    EXPECT_EQ(d.header.biBitCount, 32);
    EXPECT_EQ(d.header.biCompression, 0u);
    // 3 * 2 pixels of 4 bytes; 32-bit rows are multiples of 4 already and need no padding.
    EXPECT_EQ(d.header.biSizeImage, 24u);
    EXPECT_EQ(std::vector<std::uint8_t>(d.bits, d.bits + 24), std::vector<std::uint8_t>(24, 0));
}

TEST(Dib, CreateRefusesSizesItCannotHold) {
    CDib d;
    // The last size would need 40 billion bytes, more than a 32-bit size field holds. A refused
    // size leaves the picture empty, with null bits and size 0 by 0.
    for (auto [w, h] : std::vector<std::pair<int, int>>{{0, 5}, {-1, 5}, {5, 0}, {100000, 100000}}) {
        EXPECT_FALSE(d.create(w, h)) << w << "x" << h;
        EXPECT_EQ(d.bits, nullptr);
        EXPECT_EQ(d.size, (DibSize{0, 0}));
    }
}

TEST(Dib, APixelHoldsBlueGreenRedInThatOrder) {
    CDib d;
    ASSERT_TRUE(d.create(2, 2));
    d.bits[3] = 0x77;
    d.fill(0x12, 0x34, 0x56);
    EXPECT_EQ(d.bits[0], 0x56);
    EXPECT_EQ(d.bits[1], 0x34);
    EXPECT_EQ(d.bits[2], 0x12);
    EXPECT_EQ(d.bits[3], 0x77);  // no colour: left alone
}

TEST(Dib, CaptureIsBottomRowFirstAndBlackOutsideTheSurface) {
    QImage picture(4, 4, QImage::Format_RGB32);
    // Red tells the column and green the row, so a captured pixel names its source: surface (2, 1)
    // is red 20, green 10, blue 200, or 0x140AC8.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) picture.setPixel(x, y, qRgb(x * 10, y * 10, 200));
    CSurface s(picture);
    CDib d;
    d.captureFrom(s, 2, -1, 4, 3);  // hangs out to the right and above
    ASSERT_EQ(d.size, (DibSize{4, 3}));
    // Buffer row 0 is the bottom row of the capture: surface row 1.
    EXPECT_EQ(at(d, 0, 0), 0x140AC8u);
    EXPECT_EQ(at(d, 1, 0), 0x1E0AC8u);
    EXPECT_EQ(at(d, 2, 0), 0u);  // right of the surface
    EXPECT_EQ(at(d, 0, 2), 0u);  // above it
    EXPECT_EQ(at(d, 0, 1), 0x1400C8u);
}

TEST(Dib, CaptureKeepsTheBufferForTheSameSizeOnly) {
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::white);
    CSurface s(picture);
    CDib d;
    d.captureFrom(s, 0, 0, 4, 4);
    const std::uint8_t* first = d.bits;
    d.captureFrom(s, 1, 1, 4, 4);
    // The same size from another position reuses the buffer, so a pointer taken from bits stays
    // valid across such captures.
    EXPECT_EQ(d.bits, first);
    d.captureFrom(s, 0, 0, 5, 4);
    // Only the size is compared here, since an allocator may hand out the same address again.
    EXPECT_EQ(d.size, (DibSize{5, 4}));
}

TEST(Dib, ALineWalksItsMajorAxisAndLeavesOutTheEnd) {
    struct Case {
        int x1, y1, x2, y2;
        std::vector<std::pair<int, int>> pixels;
    };
    // One pixel is lit for each step along the longer axis, start included. From (0, 0) to (4, 2)
    // y runs 0, 0.5, 1, 1.5 and halves go up, giving rows 0, 1, 1, 2. A line whose ends coincide
    // lights nothing.
    const std::vector<Case> cases = {
        {0, 0, 4, 0, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
        {0, 0, 4, 2, {{0, 0}, {1, 1}, {2, 1}, {3, 2}}},
        {3, 3, 0, 0, {{3, 3}, {2, 2}, {1, 1}}},
        {1, 0, 1, 3, {{1, 0}, {1, 1}, {1, 2}}},
        {2, 2, 2, 2, {}},
        {-2, 0, 2, 0, {{0, 0}, {1, 0}}},  // the part outside is skipped
    };
    for (const Case& c : cases) {
        CDib d;
        ASSERT_TRUE(d.create(6, 6));
        d.line(c.x1, c.y1, c.x2, c.y2, 255, 255, 255);
        std::vector<std::pair<int, int>> lit;
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 6; ++x)
                if (at(d, x, y)) lit.emplace_back(x, y);
        // The picture is scanned row by row while the cases list pixels in walking order, so both
        // are sorted by y and then x before comparing.
        std::sort(lit.begin(), lit.end(),
                  [](auto a, auto b) { return std::tie(a.second, a.first) < std::tie(b.second, b.first); });
        auto expected = c.pixels;
        std::sort(expected.begin(), expected.end(),
                  [](auto a, auto b) { return std::tie(a.second, a.first) < std::tie(b.second, b.first); });
        EXPECT_EQ(lit, expected) << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2;
    }
}

TEST(Dib, CombiningOperationsWorkChannelByChannel) {
    // d = 100 and s = 200 in every channel.
    struct Case {
        const char* name;
        void (*apply)(CDib&, const CDib&);
        int expected;
    };
    // Multiply gives 100 * 200 / 256 = 78 cut down, and screen 255 - 155 * 55 / 256 = 255 - 33 =
    // 222. Dividing by 255 would give the same two numbers, so these cases do not settle the
    // divisor.
    const std::vector<Case> cases = {
        {"blend 128", [](CDib& d, const CDib& s) { d.blend(s, 128); }, 150},
        {"darken", [](CDib& d, const CDib& s) { d.darken(s); }, 100},
        {"difference", [](CDib& d, const CDib& s) { d.difference(s); }, 100},
        {"lighten", [](CDib& d, const CDib& s) { d.lighten(s); }, 200},
        {"multiply", [](CDib& d, const CDib& s) { d.multiply(s); }, 78},
        {"screen", [](CDib& d, const CDib& s) { d.screen(s); }, 222},
    };
    for (const Case& c : cases) {
        CDib d, s;
        ASSERT_TRUE(d.create(2, 2));
        ASSERT_TRUE(s.create(2, 2));
        d.fill(100, 100, 100);
        s.fill(200, 200, 200);
        c.apply(d, s);
        EXPECT_EQ(d.bits[0], c.expected) << c.name;
        // Byte 14 is the red of the fourth pixel and byte 0 the blue of the first, so both ends of
        // the buffer are covered.
        EXPECT_EQ(d.bits[14], c.expected) << c.name;
    }
    // Pictures of different sizes are not combined.
    CDib d, other;
    ASSERT_TRUE(d.create(2, 2));
    ASSERT_TRUE(other.create(3, 2));
    other.fill(200, 200, 200);
    d.lighten(other);
    // Still the zero that create left, although lighten would have raised it to 200 had the sizes
    // matched.
    EXPECT_EQ(d.bits[0], 0);
}

TEST(Dib, GlassBlendsTowardsTheColourRoundingDown) {
    CDib d;
    ASSERT_TRUE(d.create(1, 1));
    d.fill(200, 10, 0);
    // The last argument is a weight out of 256, so 64 moves a channel a quarter of the way. Green
    // is one short of its target and the quarter rounds down to 0, so it stays at 10.
    d.fillGlass(100, 11, 255, 64);
    EXPECT_EQ(d.bits[2], 175);         // 200 + floor(64 * -100 / 256) = 200 - 25
    EXPECT_EQ(d.bits[1], 10);          // 10 + floor(64 / 256)
    EXPECT_EQ(d.bits[0], 63);          // 0 + floor(64 * 255 / 256)
    d.blendPixel(0, 0, 0, 255, 1, 0);  // index 1 is outside a 1 x 1 picture
    EXPECT_EQ(d.bits[2], 175);
}

TEST(Dib, RectangleOperationsClipToThePicture) {
    CDib d;
    ASSERT_TRUE(d.create(4, 4));
    d.fillRect(2, 2, 10, 10, 255, 0, 0);
    EXPECT_EQ(at(d, 1, 1), 0u);
    EXPECT_EQ(at(d, 3, 3), 0xFF0000u);

    CDib stipple;
    ASSERT_TRUE(stipple.create(4, 4));
    // Every other pixel is painted, counted from the rectangle's own corner: (2, 1) is 1 + 1 steps
    // from (1, 0), an even number, while (2, 0) is one step away and stays black.
    stipple.fillStippledRect(1, 0, 3, 2, 0, 255, 0);
    EXPECT_EQ(at(stipple, 1, 0), 0x00FF00u);  // the clipped rectangle's first pixel
    EXPECT_EQ(at(stipple, 2, 0), 0u);
    EXPECT_EQ(at(stipple, 2, 1), 0x00FF00u);
    EXPECT_EQ(at(stipple, 0, 0), 0u);

    CDib part;
    ASSERT_TRUE(part.create(3, 3));
    // The target takes the size of the overlap, not the 3 by 3 it was created with, and receives
    // the red that fillRect put there.
    d.copyRectTo(part, 2, 2);  // only 2 x 2 of it lies in d
    EXPECT_EQ(part.size, (DibSize{2, 2}));
    EXPECT_EQ(at(part, 0, 0), 0xFF0000u);

    CDib target;
    ASSERT_TRUE(target.create(3, 3));
    set(part, 1, 1, 0x0000FF);
    // Position (1, 1) receives part's pixel (0, 0), so the blue one at (1, 1) lands on (2, 2), the
    // target's last pixel.
    target.paste(part, 1, 1);
    EXPECT_EQ(at(target, 1, 1), 0xFF0000u);
    EXPECT_EQ(at(target, 2, 2), 0x0000FFu);
    EXPECT_EQ(at(target, 0, 0), 0u);
}

TEST(Dib, CopiesTakeTheOthersSize) {
    CDib a, b;
    ASSERT_TRUE(a.create(2, 3));
    a.fill(1, 2, 3);
    // b was never created; the copy gives it both its size and its buffer.
    b.copyFrom(a);
    EXPECT_EQ(b.size, (DibSize{2, 3}));
    EXPECT_EQ(at(b, 1, 2), 0x010203u);
    CDib c;
    a.copyTo(c);
    EXPECT_EQ(c.size, (DibSize{2, 3}));
}

TEST(Dib, DrawingShowsTheBottomRowAtTheBottom) {
    CDib d;
    ASSERT_TRUE(d.create(2, 2));
    set(d, 0, 0, 0xFF0000);  // first in memory: the bottom-left pixel
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::white);
    CSurface s(picture);
    // The picture covers surface rows 1 and 2, and buffer row 0 goes to the lower one, row 2. The
    // black expected at (1, 1) is buffer row 1, still zero from create.
    d.drawTo(s, 1, 1);
    EXPECT_EQ(s.pixel({1, 2}), 0x0000FF);  // red, as a COLORREF
    EXPECT_EQ(s.pixel({1, 1}), 0x000000);
    EXPECT_EQ(s.pixel({0, 0}), 0xFFFFFF);
}
