#pragma once
#include <string>

#include <QImage>
#include <QString>

// Pictures named by figures and the background picture: Windows bitmap files.

// Pictures declaring more pixels than this are refused before anything is
// allocated for them (about 256 MB of 32-bit pixels).
constexpr long long kMaxPicturePixels = 64ll * 1024 * 1024;

// The file-system path a figure's GBK picture name stands for. Windows
// separators become '/', so "pics\a.bmp" names pics/a.bmp.
QString picturePathFromName(const std::string& gbkName);

// The file at path when it exists; otherwise, as on Windows, the file whose
// folder and file names match path's ignoring letter case; otherwise path.
QString findPictureFile(const QString& path);

// The BMP picture in the file, as Format_RGB32; a null image when the file is
// missing, not a BMP, truncated beyond reading, or declares a size above
// kMaxPicturePixels.
QImage loadBmpPicture(const QString& path);
