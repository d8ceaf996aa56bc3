/*
 * Writes pictures as uncompressed BMP files, row by row from the bottom up. CBmpRowStream::begin
 * checks depth and size, builds the Packer and writes the head; putRows then packs each row into
 * the Packer's one row buffer and sends it to the device. For depths up to 8, paletteFor and
 * ColourReducer must agree on the order of the colours, since the reducer computes some indices
 * without searching. writeBmp drives the stream for a whole picture, and encodeBmp runs it into
 * memory.
 */
#include "render/BmpWriter.h"

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

#include <QBuffer>

namespace {

struct PaletteEntry {
    std::uint8_t r, g, b;
};

// Low byte first, as BMP fields are stored. p is a reference, so successive calls fill successive
// fields.
void put16(std::uint8_t*& p, std::uint16_t v) {
    *p++ = v & 0xFF;
    *p++ = v >> 8;
}

void put32(std::uint8_t*& p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) *p++ = (v >> (8 * i)) & 0xFF;
}

// The standard 16 colours in their usual order.
// clang-format off
constexpr std::array<PaletteEntry, 16> kSixteen = {{
    {0, 0, 0}, {128, 0, 0}, {0, 128, 0}, {128, 128, 0}, {0, 0, 128}, {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
    {128, 128, 128}, {255, 0, 0}, {0, 255, 0}, {255, 255, 0}, {0, 0, 255}, {255, 0, 255}, {0, 255, 255},
    {255, 255, 255},
}};
// clang-format on

std::vector<PaletteEntry> paletteFor(int bits) {
    // The palette has exactly 2^bits entries, 2, 16 or 216 + 40 = 256, to fill the room BmpLayout
    // reserves for it; it stays empty for the direct depths.
    std::vector<PaletteEntry> palette;
    if (bits == 1) {
        palette = {{0, 0, 0}, {255, 255, 255}};
    } else if (bits == 4) {
        palette.assign(kSixteen.begin(), kSixteen.end());
    } else if (bits == 8) {
        // Blue runs fastest, so a cube colour lies at r * 36 + g * 6 + b, the index cubeOrGrey
        // computes.
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 6; ++g)
                for (int b = 0; b < 6; ++b)
                    palette.push_back({std::uint8_t(r * 51), std::uint8_t(g * 51), std::uint8_t(b * 51)});
        // The greys follow the cube from index 216 and run from 0 (20 / 39) to 255 (9965 / 39).
        for (int i = 0; i < 40; ++i) {
            const auto v = std::uint8_t((i * 255 + 20) / 39);
            palette.push_back({v, v, v});
        }
    }
    return palette;
}

// The squared distance is enough, as results are only compared with each other.
int distance(const PaletteEntry& e, int r, int g, int b) {
    return (e.r - r) * (e.r - r) + (e.g - g) * (e.g - g) + (e.b - b) * (e.b - b);
}

// The palette index a colour is reduced to.
class ColourReducer {
public:
    // The palette is kept by reference and must outlive the reducer. Only 4 bits needs the table;
    // the other depths compute their index.
    ColourReducer(int bits, const std::vector<PaletteEntry>& palette) : bits_(bits), palette_(palette) {
        if (bits_ == 4) buildSixteenTable();
    }

    int indexOf(QRgb rgb) const {
        const int r = qRed(rgb), g = qGreen(rgb), b = qBlue(rgb);
        // The weights add up to 1000, so a grey of 128 gives 128000 and turns white, while 127
        // turns black.
        if (bits_ == 1) return (r * 299 + g * 587 + b * 114) >= 128000 ? 1 : 0;
        if (bits_ == 8) return cubeOrGrey(r, g, b);
        return sixteen_[(r >> 3) << 10 | (g >> 3) << 5 | (b >> 3)];
    }

private:
    int nearest(int r, int g, int b) const {
        int best = 0;
        // The strict comparison leaves a tie to the lower index.
        for (int i = 1; i < int(palette_.size()); ++i)
            if (distance(palette_[i], r, g, b) < distance(palette_[best], r, g, b)) best = i;
        return best;
    }

    // The nearest of the 16 colours for every colour of 5 bits a channel, so a
    // picture costs one look-up a pixel.
    void buildSixteenTable() {
        sixteen_.resize(1 << 15);
        // Each cell spans 8 values a channel and is judged by a colour near its middle: cell 31
        // holds 248 to 255 and is tried as 252.
        for (int r = 0; r < 32; ++r)
            for (int g = 0; g < 32; ++g)
                for (int b = 0; b < 32; ++b)
                    sixteen_[r << 10 | g << 5 | b] = std::uint8_t(nearest(r * 8 + 4, g * 8 + 4, b * 8 + 4));
    }

    // Compares the nearest cube colour with the grey nearest the mean of the channels. For 120,
    // 120, 120 the cube offers index 86 (102 a channel, distance 972) and the ramp index 234 (118,
    // distance 12), so the grey wins. A tie goes to the cube.
    int cubeOrGrey(int r, int g, int b) const {
        const int cube = ((r + 25) / 51) * 36 + ((g + 25) / 51) * 6 + (b + 25) / 51;
        const int grey = 216 + ((r + g + b) / 3 * 39 + 127) / 255;
        return distance(palette_[grey], r, g, b) < distance(palette_[cube], r, g, b) ? grey : cube;
    }

    int bits_;
    const std::vector<PaletteEntry>& palette_;
    std::vector<std::uint8_t> sixteen_;
};

void fail(QString* error, const QString& message) {
    if (error) *error = message;
}

}  // namespace

// Rounds up to the next depth a file can have, so 16 gives 24; anything above 24 gives 32.
int bmpBitsForDepth(int depth) {
    if (depth <= 1) return 1;
    if (depth <= 4) return 4;
    if (depth <= 8) return 8;
    if (depth <= 24) return 24;
    return 32;
}

bool isBmpBitCount(int bits) { return bits == 1 || bits == 4 || bits == 8 || bits == 24 || bits == 32; }

namespace {

// The sizes of a BMP file's parts for a picture of width x height.
struct BmpLayout {
    // Rows are rounded up to whole groups of 32 bits: 10 pixels at 24 bits are 240 bits, giving
    // 271 / 32 * 4 = 32 bytes. The 54 bytes are the two headers, 14 and 40.
    BmpLayout(long long width, long long height, int bits)
        : tableBytes(bits <= 8 ? 4ll << bits : 0),
          rowBytes((width * bits + 31) / 32 * 4),
          fileBytes(54 + tableBytes + rowBytes * height) {}
    // The order of declaration matters: fileBytes is computed from the two before it.
    const long long tableBytes, rowBytes, fileBytes;
};

// The file header, the information header and the colour table.
std::vector<std::uint8_t> bmpHead(const BmpLayout& layout, long long width, long long height, int bits,
                                  const std::vector<PaletteEntry>& palette) {
    std::vector<std::uint8_t> head(54 + layout.tableBytes, 0);
    std::uint8_t* p = head.data();
    *p++ = 'B';
    *p++ = 'M';
    put32(p, std::uint32_t(layout.fileBytes));
    put16(p, 0);
    put16(p, 0);
    // Where the pixel rows start, right behind the colour table.
    put32(p, std::uint32_t(54 + layout.tableBytes));
    put32(p, 40);
    put32(p, std::uint32_t(width));
    // A positive height tells readers that the bottom row comes first, the order in which putRows
    // writes.
    put32(p, std::uint32_t(height));
    put16(p, 1);
    put16(p, std::uint16_t(bits));
    for (int i = 0; i < 6; ++i) put32(p, 0);  // compression, image size, resolution, colours used and important
    // Table entries take 4 bytes, blue first, the last one zero.
    for (const PaletteEntry& e : palette) {
        *p++ = e.b;
        *p++ = e.g;
        *p++ = e.r;
        *p++ = 0;
    }
    return head;
}

// One row of pixels in the file's form: blue, green, red for the direct
// depths, packed palette indices for the others; row holds zeros on entry.
void packRow(const QRgb* pixels, long long width, int bits, const ColourReducer& reducer, std::uint8_t* row) {
    for (long long x = 0; x < width; ++x) {
        const QRgb rgb = pixels[x];
        switch (bits) {
        case 32:
            row[x * 4 + 0] = qBlue(rgb);
            row[x * 4 + 1] = qGreen(rgb);
            row[x * 4 + 2] = qRed(rgb);
            break;
        case 24:
            row[x * 3 + 0] = qBlue(rgb);
            row[x * 3 + 1] = qGreen(rgb);
            row[x * 3 + 2] = qRed(rgb);
            break;
        case 8: row[x] = std::uint8_t(reducer.indexOf(rgb)); break;
        // The left pixel of a pair takes the high half of the byte. Indices are ORed in, hence the
        // need for a zeroed row.
        case 4: row[x / 2] |= std::uint8_t(reducer.indexOf(rgb) << (x % 2 == 0 ? 4 : 0)); break;
        // The leftmost pixel is the top bit: x = 10 goes to byte 1, shifted by 5.
        case 1: row[x / 8] |= std::uint8_t(reducer.indexOf(rgb) << (7 - x % 8)); break;
        }
    }
}

bool writeAll(QIODevice& device, const std::uint8_t* bytes, long long count, QString* error) {
    // A write of fewer bytes than asked counts as a failure too.
    if (device.write(reinterpret_cast<const char*>(bytes), count) == count) return true;
    fail(error, device.errorString());
    return false;
}

}  // namespace

long long bmpFileBytes(long long width, long long height, int bits) { return BmpLayout(width, height, bits).fileBytes; }

// What packing rows needs: the palette, its reducer and a row's bytes.
struct CBmpRowStream::Packer {
    // The height of 1 is a filler, as only the layout's rowBytes is used here.
    Packer(long long width, int bits)
        : layout(width, 1, bits),
          palette(paletteFor(bits)),
          reducer(bits, palette),
          row(static_cast<std::size_t>(layout.rowBytes)) {}
    // Members are built in this order: the reducer refers to the palette, and row takes its size
    // from the layout.
    const BmpLayout layout;
    const std::vector<PaletteEntry> palette;
    const ColourReducer reducer;
    std::vector<std::uint8_t> row;
};

CBmpRowStream::CBmpRowStream(QIODevice& device, long long width, long long height, int bits)
    : device_(device), width_(width), height_(height), bits_(bits) {}

CBmpRowStream::~CBmpRowStream() = default;

bool CBmpRowStream::begin(QString* error) {
    if (!isBmpBitCount(bits_)) {
        fail(error, QStringLiteral("不支持每像素 %1 位的 BMP 文件。").arg(bits_));
        return false;
    }
    if (width_ <= 0 || height_ <= 0) {
        fail(error, QStringLiteral("没有可写出的图片。"));
        return false;
    }
    const BmpLayout layout(width_, height_, bits_);
    // Checked before bmpHead, which narrows the file size to its 32-bit field.
    if (layout.fileBytes > kMaxBmpFileBytes) {
        fail(error, QStringLiteral("图片过大，无法写成 BMP 文件。"));
        return false;
    }
    // Comes before the head, whose colour table is taken from the packer's palette.
    packer_ = std::make_unique<Packer>(width_, bits_);
    const std::vector<std::uint8_t> head = bmpHead(layout, width_, height_, bits_, packer_->palette);
    return writeAll(device_, head.data(), static_cast<long long>(head.size()), error);
}

bool CBmpRowStream::putRows(const QImage& band, int count, QString* error) {
    // Rows beyond the file's, or of another width, would make another file.
    if (!packer_ || band.format() != QImage::Format_RGB32 || band.width() != width_ || count < 0 ||
        count > band.height() || rowsWritten_ + count > height_) {
        fail(error, QStringLiteral("图片的行与文件不符。"));
        return false;
    }
    std::vector<std::uint8_t>& row = packer_->row;
    // With a band 100 high and a count of 30, rows 99 down to 70 are written. Bands must therefore
    // come from the bottom of the picture upwards.
    for (int y = band.height() - 1; y >= band.height() - count; --y) {
        // Clears the last row's indices, which packRow would otherwise OR into, and leaves the
        // padding bytes zero.
        std::fill(row.begin(), row.end(), 0);
        packRow(reinterpret_cast<const QRgb*>(band.constScanLine(y)), width_, bits_, packer_->reducer, row.data());
        if (!writeAll(device_, row.data(), packer_->layout.rowBytes, error)) return false;
        // Counted only once written, so complete() stays false after a failure partway; the rows
        // before it remain on the device.
        ++rowsWritten_;
    }
    return true;
}

bool writeBmp(QIODevice& device, const QImage& source, int bits, QString* error) {
    if (source.isNull()) {
        fail(error, QStringLiteral("没有可写出的图片。"));
        return false;
    }
    // putRows accepts no other format, as it reads the scan lines as QRgb values.
    const QImage picture = source.convertToFormat(QImage::Format_RGB32);
    CBmpRowStream stream(device, picture.width(), picture.height(), bits);
    return stream.begin(error) && stream.putRows(picture, picture.height(), error);
}

QByteArray encodeBmp(const QImage& picture, int bits) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Bytes written before a failure are dropped, so the caller gets a whole file or nothing.
    if (!writeBmp(buffer, picture, bits)) return QByteArray();
    return bytes;
}

bool writeBitmapFile(const QImage& picture, int bits, const QString& path, QString* error) {
    return writePictureFile<CBmpFile>(picture, path, error, bits);
}
