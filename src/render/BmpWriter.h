#pragma once
#include <QByteArray>
#include <QIODevice>
#include <QImage>
#include <QString>

// Windows bitmap files of a painted picture: a 14-byte file header, a 40-byte
// info header, a colour table of 2^B entries for B <= 8, then the rows bottom
// row first, each padded to a multiple of 4 bytes.

// The bits per pixel a file gets for a display of the given colour depth:
// 1, 4, 8, 24 or 32 (a 16-bit display gives 24-bit files).
int bmpBitsForDepth(int depth);

// Whether bits is one of 1, 4, 8, 24, 32.
bool isBmpBitCount(int bits);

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
