/*
 * Keeps a picture as one block of 32-bit pixels, bottom row first, and draws on it in integer
 * arithmetic. create and release keep section, bits and size in step, and a null bits makes the
 * drawing operations do nothing. Placed rectangles are cut to the picture by clipTo before pixels
 * are touched; combining runs through combineAt with a small per-channel operation, and lines
 * through walkLine with a plotting function. Rows are turned over only where pixels pass to or
 * from a QImage, which has its top row first.
 */
#include "render/Dib.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "render/Surface.h"

namespace {

// Integer division by 256 rounded toward minus infinity.
int floorDiv256(int v) { return v >= 0 ? v / 256 : -((-v + 255) / 256); }

// Rounding down makes the two directions differ at a = 255: from 0 toward 255 gives 65025 / 256 =
// 254, while from 255 toward 0 gives 255 - 255 = 0.
int blendChannel(int p, int c, int a) { return p + floorDiv256(a * (c - p)); }

// The overlap of [x, x + w) x [y, y + h) with [0, W) x [0, H).
struct Span {
    // x1 and y1 are exclusive, so a width is x1 - x0.
    int x0, y0, x1, y1;
    bool empty() const { return x0 >= x1 || y0 >= y1; }
};

// The 64-bit parameters keep x + w from overflowing for int arguments. Both ends are clamped: x =
// -3, w = 10, W = 5 gives 0 to 5, and a rectangle wholly to the left gives 0 to 0, which is empty.
Span clipTo(long long x, long long y, long long w, long long h, int W, int H) {
    Span s;
    s.x0 = static_cast<int>(std::clamp<long long>(x, 0, W));
    s.y0 = static_cast<int>(std::clamp<long long>(y, 0, H));
    s.x1 = static_cast<int>(std::clamp<long long>(x + w, 0, W));
    s.y1 = static_cast<int>(std::clamp<long long>(y + h, 0, H));
    return s;
}

void setColor(std::uint8_t* p, int r, int g, int b) {
    p[0] = static_cast<std::uint8_t>(b);
    p[1] = static_cast<std::uint8_t>(g);
    p[2] = static_cast<std::uint8_t>(r);
}

void blendColor(std::uint8_t* p, int r, int g, int b, int a) {
    p[0] = static_cast<std::uint8_t>(blendChannel(p[0], b, a));
    p[1] = static_cast<std::uint8_t>(blendChannel(p[1], g, a));
    p[2] = static_cast<std::uint8_t>(blendChannel(p[2], r, a));
}

// Applies f(d, s) to the three colour channels of d from s.
template <class F>
void eachChannel(std::uint8_t* d, const std::uint8_t* s, F f) {
    // The fourth byte of d is left alone, as it carries no colour.
    for (int c = 0; c < 3; ++c) d[c] = static_cast<std::uint8_t>(f(int(d[c]), int(s[c])));
}

// Gives the same result as blendChannel: 256 * d is a multiple of 256, so taking it inside the
// floor changes nothing.
auto blendOp(int a) {
    return [a](int d, int s) { return floorDiv256(256 * d + a * (s - d)); };
}
constexpr auto darkenOp = [](int d, int s) { return std::min(d, s); };
constexpr auto differenceOp = [](int d, int s) { return std::abs(s - d); };
constexpr auto lightenOp = [](int d, int s) { return std::max(d, s); };
// Dividing by 256 rather than 255 makes two full channels give 65025 / 256 = 254.
constexpr auto multiplyOp = [](int d, int s) { return s * d / 256; };
constexpr auto screenOp = [](int d, int s) { return 255 - (255 - s) * (255 - d) / 256; };

}  // namespace

CDib::CDib() = default;

CDib::~CDib() { release(); }

void CDib::release() {
    section.reset();
    bits = nullptr;
    size = DibSize{};
}

bool CDib::create(int w, int h) {
    // The old buffer goes first, so a failed create leaves the picture empty, and old and new
    // pixels are not held at the same time.
    release();
    header = DibHeader{};
    if (w <= 0 || h <= 0) return false;
    // 4ll makes the product 64-bit: 40000 x 40000 pixels need 6,400,000,000 bytes, more than an
    // int holds, and are refused below.
    const long long bytes = 4ll * w * h;
    if (bytes > kMaxBytes) return false;
    header.biSize = 40;
    header.biWidth = w;
    // A positive height in a bitmap header means bottom row first, which matches the buffer.
    header.biHeight = h;
    header.biPlanes = 1;
    header.biBitCount = 32;
    header.biCompression = 0;
    header.biSizeImage = static_cast<std::uint32_t>(bytes);
    // The trailing () zeroes the pixels, and nothrow turns a lack of memory into a null pointer
    // for the test below.
    section.reset(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(bytes)]());
    if (!section) return false;
    bits = section.get();
    size = DibSize{w, h};
    return true;
}

std::uint8_t* CDib::pixelAt(int x, int y) {
    if (!bits || x < 0 || y < 0 || x >= size.cx || y >= size.cy) return nullptr;
    return bits + (static_cast<std::size_t>(y) * size.cx + x) * 4;
}

void CDib::captureFrom(CSurface& surface, int x, int y, int w, int h) {
    if (!(size == DibSize{w, h})) create(w, h);
    if (!bits) return;
    // Cleared even when the buffer is reused, since only the overlap is copied below and the
    // remainder has to read as black.
    std::memset(bits, 0, static_cast<std::size_t>(w) * h * 4);
    surface.flush();
    const QImage* picture = surface.picture();
    if (!picture || picture->isNull()) return;
    // From the surface's coordinates to the picture's: x = 10 with an origin at 4 is picture
    // column 6. It may be negative, which clipTo handles.
    const long long left = static_cast<long long>(x) - surface.origin().x();
    const long long top = static_cast<long long>(y) - surface.origin().y();
    const Span s = clipTo(left, top, w, h, picture->width(), picture->height());
    if (s.empty()) return;
    for (int row = s.y0; row < s.y1; ++row) {
        const auto* source = reinterpret_cast<const std::uint32_t*>(picture->constScanLine(row));
        // For h = 10 and top = 2, picture row 2 lands in buffer row 9, the last in memory, and
        // picture row 11 in buffer row 0.
        const int bufferRow = h - 1 - static_cast<int>(row - top);
        auto* target = reinterpret_cast<std::uint32_t*>(bits + static_cast<std::size_t>(bufferRow) * w * 4);
        for (int col = s.x0; col < s.x1; ++col) target[col - left] = source[col] & 0x00FFFFFFu;
    }
}

QImage CDib::toImage() const {
    if (!bits) return QImage();
    QImage out(size.cx, size.cy, QImage::Format_RGB32);
    for (int row = 0; row < size.cy; ++row) {
        const auto* source =
            reinterpret_cast<const std::uint32_t*>(bits + static_cast<std::size_t>(size.cy - 1 - row) * size.cx * 4);
        auto* target = reinterpret_cast<std::uint32_t*>(out.scanLine(row));
        // Format_RGB32 wants 0xFF in the top byte, which the buffer keeps at zero after
        // captureFrom and readFrom.
        for (int col = 0; col < size.cx; ++col) target[col] = source[col] | 0xFF000000u;
    }
    return out;
}

void CDib::drawTo(CSurface& surface, int x, int y) const {
    if (bits) surface.blockCopy(x, y, toImage());
}

void CDib::readFrom(const QImage& picture) {
    if (!bits || picture.isNull()) return;
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    const int rows = std::min(size.cy, rgb.height());
    const int cols = std::min(size.cx, rgb.width());
    for (int k = 0; k < rows; ++k) {
        // Counting from the bottom on both sides aligns the pictures at their bottom left corners.
        // A picture of 5 rows read into a buffer of 3 supplies its rows 4, 3 and 2; when it is
        // smaller than the buffer, the pixels beyond it keep their values.
        const auto* source = reinterpret_cast<const std::uint32_t*>(rgb.constScanLine(rgb.height() - 1 - k));
        auto* target = reinterpret_cast<std::uint32_t*>(bits + static_cast<std::size_t>(k) * size.cx * 4);
        for (int col = 0; col < cols; ++col) target[col] = source[col] & 0x00FFFFFFu;
    }
}

void CDib::copyTo(CDib& other) const { other.copyFrom(*this); }

void CDib::copyFrom(const CDib& other) {
    if (&other == this) return;
    // Copying an empty picture empties this one too.
    if (!other.bits) {
        release();
        return;
    }
    // The buffer is reallocated only for a different size; if that fails, create has already left
    // this picture empty.
    if (!(size == other.size) && !create(other.size.cx, other.size.cy)) return;
    std::memcpy(bits, other.bits, static_cast<std::size_t>(size.cx) * size.cy * 4);
}

void CDib::copyRectTo(CDib& other, int x, int y) const {
    if (!bits || &other == this) return;
    // The size other already has says how large a piece to take, so it must be set before the
    // call.
    const Span s = clipTo(x, y, other.size.cx, other.size.cy, size.cx, size.cy);
    if (s.empty()) return;
    const int w = s.x1 - s.x0, h = s.y1 - s.y0;
    // A piece cut at the edge shrinks other to the overlap: 30 columns asked for at x = 80 of a
    // 100-wide picture leave it 20 wide. With no overlap at all, other keeps its content.
    if (!(other.size == DibSize{w, h}) && !other.create(w, h)) return;
    for (int row = 0; row < h; ++row) {
        std::memcpy(other.bits + static_cast<std::size_t>(row) * w * 4,
                    bits + (static_cast<std::size_t>(s.y0 + row) * size.cx + s.x0) * 4,
                    static_cast<std::size_t>(w) * 4);
    }
}

void CDib::paste(const CDib& other, int x, int y) {
    // A picture is not pasted onto itself, because memcpy must not be given overlapping ranges.
    if (!bits || !other.bits || &other == this) return;
    const Span s = clipTo(x, y, other.size.cx, other.size.cy, size.cx, size.cy);
    if (s.empty()) return;
    for (int row = s.y0; row < s.y1; ++row) {
        // row - y and s.x0 - x lead back into other: pasted at x = -3, it is read from its column
        // 3 on.
        std::memcpy(bits + (static_cast<std::size_t>(row) * size.cx + s.x0) * 4,
                    other.bits + (static_cast<std::size_t>(row - y) * other.size.cx + (s.x0 - x)) * 4,
                    static_cast<std::size_t>(s.x1 - s.x0) * 4);
    }
}

// ---- fills ----

void CDib::fill(int r, int g, int b) { fillRect(0, 0, size.cx, size.cy, r, g, b); }

void CDib::fillGlass(int r, int g, int b, int a) { fillGlassRect(0, 0, size.cx, size.cy, r, g, b, a); }

void CDib::blendPixel(int r, int g, int b, int a, int x, int y) {
    if (!bits) return;
    const long long index = static_cast<long long>(x) + static_cast<long long>(y) * size.cx;
    if (index < 0 || index >= static_cast<long long>(size.cx) * size.cy) return;
    blendColor(bits + index * 4, r, g, b, a);
}

void CDib::fillStippled(int r, int g, int b) {
    if (!bits) return;
    // A checkerboard: pixels whose x + y is odd keep what they had.
    for (int y = 0; y < size.cy; ++y)
        for (int x = 0; x < size.cx; ++x)
            if ((x + y) % 2 == 0) setColor(pixelAt(x, y), r, g, b);
}

void CDib::fillRect(int x, int y, int w, int h, int r, int g, int b) {
    if (!bits) return;
    // After clipping, pixelAt cannot return null inside the loops, which setColor relies on.
    const Span s = clipTo(x, y, w, h, size.cx, size.cy);
    for (int row = s.y0; row < s.y1; ++row)
        for (int col = s.x0; col < s.x1; ++col) setColor(pixelAt(col, row), r, g, b);
}

void CDib::fillGlassRect(int x, int y, int w, int h, int r, int g, int b, int a) {
    if (!bits) return;
    const Span s = clipTo(x, y, w, h, size.cx, size.cy);
    for (int row = s.y0; row < s.y1; ++row)
        for (int col = s.x0; col < s.x1; ++col) blendColor(pixelAt(col, row), r, g, b, a);
}

void CDib::fillStippledRect(int x, int y, int w, int h, int r, int g, int b) {
    if (!bits) return;
    const Span s = clipTo(x, y, w, h, size.cx, size.cy);
    // The pattern counts from the clipped corner, so the first visible pixel is coloured even when
    // the rectangle begins outside the picture.
    for (int row = s.y0; row < s.y1; ++row)
        for (int col = s.x0; col < s.x1; ++col)
            if (((row - s.y0) + (col - s.x0)) % 2 == 0) setColor(pixelAt(col, row), r, g, b);
}

// ---- combining ----

template <class Combine>
void CDib::combineAt(const CDib& other, int x, int y, Combine combine) {
    if (!bits || !other.bits) return;
    // An empty overlap needs no test here, as the loops then do not run. Inside it, row - y and
    // col - x are valid positions in other.
    const Span s = clipTo(x, y, other.size.cx, other.size.cy, size.cx, size.cy);
    for (int row = s.y0; row < s.y1; ++row) {
        for (int col = s.x0; col < s.x1; ++col) {
            const std::uint8_t* source =
                other.bits + (static_cast<std::size_t>(row - y) * other.size.cx + (col - x)) * 4;
            eachChannel(pixelAt(col, row), source, combine);
        }
    }
}

// Pictures of different sizes are left unchanged, here and in the five operations that follow; the
// At forms below accept other sizes and clip.
void CDib::blend(const CDib& other, int a) {
    if (size == other.size) combineAt(other, 0, 0, blendOp(a));
}
void CDib::darken(const CDib& other) {
    if (size == other.size) combineAt(other, 0, 0, darkenOp);
}
void CDib::difference(const CDib& other) {
    if (size == other.size) combineAt(other, 0, 0, differenceOp);
}
void CDib::lighten(const CDib& other) {
    if (size == other.size) combineAt(other, 0, 0, lightenOp);
}
void CDib::multiply(const CDib& other) {
    if (size == other.size) combineAt(other, 0, 0, multiplyOp);
}
void CDib::screen(const CDib& other) {
    if (size == other.size) combineAt(other, 0, 0, screenOp);
}

void CDib::blendAt(const CDib& other, int x, int y, int a) { combineAt(other, x, y, blendOp(a)); }
void CDib::darkenAt(const CDib& other, int x, int y) { combineAt(other, x, y, darkenOp); }
void CDib::differenceAt(const CDib& other, int x, int y) { combineAt(other, x, y, differenceOp); }
void CDib::lightenAt(const CDib& other, int x, int y) { combineAt(other, x, y, lightenOp); }
void CDib::multiplyAt(const CDib& other, int x, int y) { combineAt(other, x, y, multiplyOp); }
void CDib::screenAt(const CDib& other, int x, int y) { combineAt(other, x, y, screenOp); }

// ---- lines ----

// The integer walk along the major axis: |major| steps, the end pixel left out.
template <class Plot>
void CDib::walkLine(int x1, int y1, int x2, int y2, Plot plot) {
    if (!bits) return;
    // Taken in 64 bits, as the difference of two ints may not fit in an int.
    const long long dx = static_cast<long long>(x2) - x1, dy = static_cast<long long>(y2) - y1;
    // Equal distances make y the major axis; both coordinates then advance on each step.
    const bool majorX = std::llabs(dy) < std::llabs(dx);
    const long long major = majorX ? std::llabs(dx) : std::llabs(dy);
    const long long minor = majorX ? std::llabs(dy) : std::llabs(dx);
    const int stepX = dx < 0 ? -1 : 1, stepY = dy < 0 ? -1 : 1;
    long long x = x1, y = y1;
    // Its sign decides whether the minor axis moves too. From (0, 0) to (4, 2) it starts at 0 and
    // alternates with -4, plotting (0, 0), (1, 1), (2, 1) and (3, 2). A line whose ends coincide
    // plots nothing.
    long long error = 2 * minor - major;
    // Only the pixels inside the picture matter; a line that leaves it for good
    // stops there.
    for (long long i = 0; i < major; ++i) {
        if (x >= 0 && y >= 0 && x < size.cx && y < size.cy) plot(pixelAt(int(x), int(y)));
        if (error >= 0) {
            if (majorX) y += stepY;
            else x += stepX;
            error += 2 * minor - 2 * major;
        } else {
            error += 2 * minor;
        }
        if (majorX) x += stepX;
        else y += stepY;
        // Only the far edge in the direction of travel ends the walk: a line that starts before
        // the near edge may still enter the picture, so its outside steps are walked without
        // plotting.
        const bool leaving = (majorX ? (stepX > 0 ? x >= size.cx : x < 0) : (stepY > 0 ? y >= size.cy : y < 0));
        if (leaving) break;
    }
}

void CDib::line(int x1, int y1, int x2, int y2, int r, int g, int b) {
    walkLine(x1, y1, x2, y2, [&](std::uint8_t* p) { setColor(p, r, g, b); });
}

void CDib::lineGlass(int x1, int y1, int x2, int y2, int r, int g, int b, int a) {
    // The major coordinate moves on every step, so no pixel is blended twice within one line.
    walkLine(x1, y1, x2, y2, [&](std::uint8_t* p) { blendColor(p, r, g, b, a); });
}
