#pragma once
#include <memory>

#include <QByteArray>
#include <QIODevice>
#include <QImage>
#include <QString>

#include "render/OutputFile.h"

// PNG files of a painted picture through libpng's row interface: 8-bit RGB,
// no interlace, 96 pixels per inch, zlib at the level asked for.

// The zlib level pictures are written at: level 1 encodes a sheet in about
// half the time of the default level 6 for files about a tenth larger.
constexpr int kPngLevel = 1;

// The widest and highest picture a PNG file can be made of: the format's
// 2^31 - 1, and libpng's own limit for a side as it is set (1,000,000 by default).
long long maxPngSide();

// A PNG file written as its rows come, top row first, so a picture can be
// painted and written a band at a time.
class CPngRowStream {
public:
    // level: zlib's 0 … 9, or -1 for zlib's default.
    CPngRowStream(QIODevice& device, long long width, long long height, int level = kPngLevel);
    ~CPngRowStream();
    CPngRowStream(const CPngRowStream&) = delete;
    CPngRowStream& operator=(const CPngRowStream&) = delete;
    // The header; false with a message when the size cannot be written or the
    // device refuses the bytes.
    bool begin(QString* error = nullptr);
    // After begin: the top count rows of band (Format_RGB32, the file's
    // width), as the next rows of the file going down. The file's end is
    // written after its last row.
    bool putRows(const QImage& band, int count, QString* error = nullptr);
    // Whether every row, and the file's end, has been written.
    bool complete() const { return finished_; }

private:
    struct Codec;
    bool failed(QString* error);
    QIODevice& device_;
    const long long width_, height_;
    const int level_;
    std::unique_ptr<Codec> codec_;
    long long rowsWritten_ = 0;
    bool finished_ = false;
};

// A PNG file made through a temporary file beside path, painted into a band
// at a time: CRowFile(path, width, height).
using CPngFile = CRowFile<CPngRowStream>;

// A picture as a PNG file's bytes at the level; empty on failure.
QByteArray encodePng(const QImage& picture, int level = kPngLevel);
