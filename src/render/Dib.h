#pragma once
#include <cstdint>
#include <memory>

#include <QImage>

class CSurface;

// The 40-byte bitmap header followed by one colour entry, as the window system
// reads it: the description of a CDib's buffer.
struct DibHeader {
    std::uint32_t biSize = 0;
    std::int32_t biWidth = 0;
    std::int32_t biHeight = 0;
    std::uint16_t biPlanes = 0;
    std::uint16_t biBitCount = 0;
    std::uint32_t biCompression = 0;
    std::uint32_t biSizeImage = 0;
    std::int32_t biXPelsPerMeter = 0;
    std::int32_t biYPelsPerMeter = 0;
    std::uint32_t biClrUsed = 0;
    std::uint32_t biClrImportant = 0;
    std::uint32_t colors[1] = {0};
};
static_assert(sizeof(DibHeader) == 44);

struct DibSize {
    int cx = 0;
    int cy = 0;
    friend bool operator==(DibSize, DibSize) = default;
};

// A picture of 32-bit pixels that the program reads and writes directly.
// Layout: w x h pixels of 4 bytes, rows of exactly w x 4 bytes, the bottom row
// first in memory; bytes blue, green, red and one byte without colour, so a
// pixel read as a little-endian number is 0x00RRGGBB.
//
// Pixel operations take coordinates in buffer order: x from the left, y from
// the first row in memory (the bottom). Colours are red, green, blue 0 … 255;
// A is an opacity 0 … 255. Operations with a position clip to the overlap.
class CDib {
public:
    CDib();
    virtual ~CDib();
    CDib(const CDib&) = delete;
    CDib& operator=(const CDib&) = delete;

    std::uint8_t* bits = nullptr;  // first byte of the pixels; null while empty
    DibHeader header;
    std::unique_ptr<std::uint8_t[]> section;  // owns the buffer bits points into
    DibSize size;

    // Largest buffer create asks for; beyond it create fails rather than
    // letting one picture take the machine's memory.
    static constexpr long long kMaxBytes = 1ll << 30;

    void release();
    // A zeroed w x h buffer; false (and empty) when w or h is not positive or
    // the memory cannot be had.
    bool create(int w, int h);
    // The w x h pixels of the surface whose top-left corner is (x, y), bottom
    // row first; pixels outside the surface read as black.
    void captureFrom(CSurface& surface, int x, int y, int w, int h);

    // The pixel at buffer position (x, y), or null outside.
    std::uint8_t* pixelAt(int x, int y);

    // ---- transfers ----
    // All pixels onto the surface with their top-left corner at (x, y).
    void drawTo(CSurface& surface, int x, int y) const;
    // A picture into the buffer, size rows, keeping size; nothing while empty.
    void readFrom(const QImage& picture);
    // The picture this buffer shows, top row first (a copy).
    QImage toImage() const;
    void copyTo(CDib& other) const;
    void copyFrom(const CDib& other);
    void copyRectTo(CDib& other, int x, int y) const;
    void paste(const CDib& other, int x, int y);

    // ---- fills ----
    void fill(int r, int g, int b);
    void fillGlass(int r, int g, int b, int a);
    void blendPixel(int r, int g, int b, int a, int x, int y);
    void fillStippled(int r, int g, int b);
    void fillRect(int x, int y, int w, int h, int r, int g, int b);
    void fillGlassRect(int x, int y, int w, int h, int r, int g, int b, int a);
    void fillStippledRect(int x, int y, int w, int h, int r, int g, int b);

    // ---- combining with a picture of the same size ----
    void blend(const CDib& other, int a);
    void darken(const CDib& other);
    void difference(const CDib& other);
    void lighten(const CDib& other);
    void multiply(const CDib& other);
    void screen(const CDib& other);

    // ---- the same with the other placed with its first pixel at (x, y) ----
    void blendAt(const CDib& other, int x, int y, int a);
    void darkenAt(const CDib& other, int x, int y);
    void differenceAt(const CDib& other, int x, int y);
    void lightenAt(const CDib& other, int x, int y);
    void multiplyAt(const CDib& other, int x, int y);
    void screenAt(const CDib& other, int x, int y);

    // ---- lines, the end pixel left out ----
    void line(int x1, int y1, int x2, int y2, int r, int g, int b);
    void lineGlass(int x1, int y1, int x2, int y2, int r, int g, int b, int a);

private:
    template <class Combine>
    void combineAt(const CDib& other, int x, int y, Combine combine);
    template <class Plot>
    void walkLine(int x1, int y1, int x2, int y2, Plot plot);
};
