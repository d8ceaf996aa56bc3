#pragma once
// Thumbnails for file managers: the whole sheet fitted into a square, made by a
// run that hostile files cannot stretch beyond a few seconds or a fixed memory.
#include <QImage>
#include <QString>

#include "model/DrawMap.h"

struct SheetLook;

// Largest side a thumbnail may be asked for; file managers ask for 128 to 1024.
constexpr int kMaxThumbnailSize = 4096;
constexpr unsigned kThumbnailSeconds = 4;
constexpr long long kThumbnailMemoryBytes = 1ll << 30;

// The drawing seen at any scale, where the view has whole percentages only:
// world (0, 0) at screen (0, 0), each coordinate times scale.
class ScaledDrawing : public CDrawMap {
public:
    using CDrawMap::CDrawMap;
    double scale = 1.0;
    Point worldToScreen(Point world) const override;
};

// The sheet painted as the picture export paints it, fitted into size × size
// pixels with its aspect kept: the longer side is size pixels. A null image
// when the sheet or its shorter side is empty, with a message in *problem when
// it could not be painted.
QImage renderThumbnail(const SheetLook& sheet, ScaledDrawing& drawing, int size, QString* problem);

// From here on the process ends with exitCode after kThumbnailSeconds, may
// map at most kThumbnailMemoryBytes, ends with exitCode too where it would
// crash (as Qt does on some failed allocations) and leaves no core file.
void boundThumbnailRun(int exitCode);
