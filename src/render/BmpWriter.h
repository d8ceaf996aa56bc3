#pragma once
#include <memory>

#include <QByteArray>
#include <QIODevice>
#include <QImage>
#include <QString>

#include "render/OutputFile.h"

// Windows bitmap files of a painted picture: a 14-byte file header, a 40-byte
// info header, a colour table of 2^B entries for B <= 8, then the rows bottom
// row first, each padded to a multiple of 4 bytes.

// The bits per pixel a file gets for a display of the given colour depth:
// 1, 4, 8, 24 or 32 (a 16-bit display gives 24-bit files).
int bmpBitsForDepth(int depth);

// Whether bits is one of 1, 4, 8, 24, 32.
bool isBmpBitCount(int bits);

// The bytes of a BMP file of width x height at bits per pixel.
long long bmpFileBytes(long long width, long long height, int bits);
// The size field of a file is 32 bits: larger files cannot be written.
constexpr long long kMaxBmpFileBytes = 0xFFFFFFFFll;

// A BMP file written as its rows come, bottom row first, so a picture can be
// painted and written a band at a time. The bytes are those writeBmp gives for
// the whole picture.
class CBmpRowStream {
public:
    CBmpRowStream(QIODevice& device, long long width, long long height, int bits);
    ~CBmpRowStream();
    // The headers and the colour table; false with a message when the depth or
    // the size cannot be written, or the device refuses the bytes.
    bool begin(QString* error = nullptr);
    // After begin: the bottom count rows of band (Format_RGB32, the file's
    // width), its lowest row first, as the next rows of the file going up.
    bool putRows(const QImage& band, int count, QString* error = nullptr);
    // Whether every row of the file has been written.
    bool complete() const { return packer_ && rowsWritten_ == height_; }

private:
    struct Packer;
    QIODevice& device_;
    const long long width_, height_;
    const int bits_;
    std::unique_ptr<Packer> packer_;
    long long rowsWritten_ = 0;
};

// A BMP file made through a temporary file beside path: rows go to the
// temporary file as they come, and commit flushes it to the disk and renames it
// over path, so a failed export never leaves a broken file or destroys the old
// one: CRowFile(path, width, height, bits).
using CBmpFile = CRowFile<CBmpRowStream>;

// Writes picture as a BMP of bits per pixel to device. Depths of 8 or fewer
// reduce the colours to a fixed palette: black and white, the 16 standard
// colours, or a 6x6x6 colour cube with 40 greys. False with a message when
// the depth is not one of those, the picture is empty or too large, or the
// device refuses the bytes.
bool writeBmp(QIODevice& device, const QImage& picture, int bits, QString* error = nullptr);

// The file's bytes, for tests and small pictures; empty on failure.
QByteArray encodeBmp(const QImage& picture, int bits);

// Writes the file through a temporary file beside it, renamed over path only
// when every byte is written, so a failed export never leaves a broken file
// or destroys the old one. False with a Chinese message on failure.
bool writeBitmapFile(const QImage& picture, int bits, const QString& path, QString* error = nullptr);
