#pragma once
// Small BMP files written byte by byte, to show how the reader treats what
// other programs write: top-down rows, bit fields, RLE runs, files cut short.
#include <cstdint>
#include <vector>

#include <QByteArray>
#include <QColor>

struct BmpLayout {
    int width = 1;
    int height = 1;  // negative: rows stored top-down
    int bits = 24;
    int compression = 0;  // 0 plain, 1 RLE8, 2 RLE4, 3 bit fields
    std::vector<QRgb> palette;
    std::vector<std::uint32_t> masks;  // red, green, blue, written after the header
    QByteArray pixels;                 // exactly as stored, rows padded by the caller
};

inline void appendLittleEndian(QByteArray& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.append(char((value >> (8 * i)) & 0xFF));
}

inline QByteArray bmpBytes(const BmpLayout& layout) {
    const int offset = 14 + 40 + 4 * int(layout.masks.size()) + 4 * int(layout.palette.size());
    QByteArray out("BM");
    appendLittleEndian(out, offset + layout.pixels.size(), 4);
    appendLittleEndian(out, 0, 4);
    appendLittleEndian(out, offset, 4);
    appendLittleEndian(out, 40, 4);
    appendLittleEndian(out, std::uint32_t(layout.width), 4);
    appendLittleEndian(out, std::uint32_t(layout.height), 4);
    appendLittleEndian(out, 1, 2);
    appendLittleEndian(out, layout.bits, 2);
    appendLittleEndian(out, layout.compression, 4);
    appendLittleEndian(out, layout.pixels.size(), 4);
    appendLittleEndian(out, 2835, 4);
    appendLittleEndian(out, 2835, 4);
    appendLittleEndian(out, layout.palette.size(), 4);
    appendLittleEndian(out, 0, 4);
    for (std::uint32_t mask : layout.masks) appendLittleEndian(out, mask, 4);
    for (QRgb colour : layout.palette) appendLittleEndian(out, colour & 0xFFFFFF, 4);
    return out + layout.pixels;
}

inline QByteArray bytesOf(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values) out.append(char(v));
    return out;
}
