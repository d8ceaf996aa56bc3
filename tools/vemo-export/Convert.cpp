/*
 * Turns one .map file into another .map file or into a picture. convertDrawing loads the input
 * into a drawing of its own, and writeDrawing then chooses the route by whether options.picture is
 * set. The picture route prepares view and sheet and passes a paint-and-write callback to
 * writeUnderName, while the other route goes straight to saveMapFile. Failures come back as a code
 * with a message: kBadInput from loading, kNoOutput from writing.
 */
#include "Convert.h"

#include <sys/stat.h>

#include "FileNames.h"
#include "files/TextData.h"
#include "model/ViewTransform.h"
#include "render/FigureRenderer.h"

namespace {

Converted failed(int code, const QString& why) { return Converted{code, why, QString()}; }

// When the file was last changed, as a PDF made from it is dated; null when
// it cannot be told.
QDateTime lastModified(const QByteArray& path) {
    struct stat info {};
    if (stat(path.constData(), &info) != 0) return QDateTime();
    // Seconds and nanoseconds both become milliseconds: 2 s and 500000000 ns give 2500.
    return QDateTime::fromMSecsSinceEpoch(qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000);
}

Converted writePicture(CDrawMap& drawing, const QByteArray& input, const QByteArray& output, const ConvertOptions& o) {
    // The view of the file, the origin clamped as the export command clamps it.
    ViewTransform& view = drawing.view();
    // Set before the corner is brought into view, so that step works on the zoom the picture is
    // painted with.
    if (o.zoom) view.zoomPercent = *o.zoom;
    bringSheetCornerIntoView(view);
    SheetLook sheet = startupSheet(drawing);
    sheet.showGrid = o.grid;

    CFigureRenderer renderer;
    Converted result;
    // A BMP is painted straight into its file, so painting is part of writing.
    const auto paintAndWrite = [&](const QString& path, QString* error) {
        // The path comes from writeUnderName and may be a temporary name, so painting and writing
        // must both use it and not output.
        PaintedSheet painted;
        painted.bmpBits = o.bmpBits;
        painted.created = lastModified(input);
        QString problem;
        if (!paintSheetFor(*o.picture, sheet, drawing, renderer, path, painted, &problem)) {
            *error = problem.isEmpty() ? QStringLiteral("画布的范围为空，没有可导出的图片") : problem;
            return false;
        }
        return writeSheetFile(painted, path, error);
    };
    if (!writeUnderName(output, paintAndWrite, &result.error)) result.code = kNoOutput;
    // Collected after a failed write too, so a result can carry both an error and a notice.
    result.notice = renderer.takePictureNotice();
    return result;
}

}  // namespace

std::optional<QString> loadDrawing(CDrawMap& drawing, const QByteArray& path) {
    const std::optional<std::string> why = loadMapFile(drawing, path.toStdString(), shownName(path).toStdString());
    if (why) return QString::fromStdString(*why);
    return std::nullopt;
}

SheetLook startupSheet(const CDrawMap& drawing) {
    SheetLook sheet;
    sheet.canvasWidth = drawing.canvasWidth;
    sheet.canvasHeight = drawing.canvasHeight;
    sheet.title = drawing.title;
    return sheet;
}

Converted writeDrawing(CDrawMap& drawing, const QByteArray& input, const QByteArray& output,
                       const ConvertOptions& options) {
    if (options.picture) return writePicture(drawing, input, output, options);
    if (const std::optional<std::string> why =
            saveMapFile(drawing, output.toStdString(), shownName(output).toStdString()))
        return failed(kNoOutput, QString::fromStdString(*why));
    return Converted{};
}

Converted convertDrawing(const QByteArray& input, const QByteArray& output, const ConvertOptions& options) {
    // Declared before the drawing built on it, so it is also destroyed after it.
    ViewTransform view;
    CDrawMap drawing(view);
    Converted result;
    if (const std::optional<QString> why = loadDrawing(drawing, input)) result = failed(kBadInput, *why);
    else result = writeDrawing(drawing, input, output, options);
    drawing.clearFigures();
    return result;
}
