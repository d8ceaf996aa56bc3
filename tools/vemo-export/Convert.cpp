#include "Convert.h"

#include <QFile>
#include <QFileInfo>

#include "files/FileAccess.h"
#include "files/TextData.h"
#include "model/Texts.h"
#include "model/ViewTransform.h"
#include "render/FigureRenderer.h"

namespace {

QString causeOf(const CDrawMap& drawing, FileUse use) {
    return QString::fromStdString(describeFileError(drawing.lastFileError(), use));
}

Converted failed(int code, const QString& why) { return Converted{code, why, QString()}; }

Converted writePicture(CDrawMap& drawing, const QString& input, const QString& output, const ConvertOptions& o) {
    // The view of the file, the origin clamped as the export command clamps it.
    ViewTransform& view = drawing.view();
    if (o.zoom) view.zoomPercent = *o.zoom;
    bringSheetCornerIntoView(view);
    SheetLook sheet = startupSheet(drawing);
    sheet.showGrid = o.grid;

    CFigureRenderer renderer;
    QString problem;
    PaintedSheet painted;
    painted.bmpBits = o.bmpBits;
    painted.created = QFileInfo(input).lastModified();
    const bool paintedSome = paintSheetFor(*o.picture, sheet, drawing, renderer, output, painted, &problem);
    Converted result{kOk, QString(), renderer.takePictureNotice()};
    if (!paintedSome) {
        result.code = kNoOutput;
        result.error = problem.isEmpty() ? QStringLiteral("画布的范围为空，没有可导出的图片") : problem;
    } else if (!writeSheetFile(painted, output, &result.error)) {
        result.code = kNoOutput;
    }
    return result;
}

}  // namespace

std::optional<QString> loadDrawing(CDrawMap& drawing, const QString& path) {
    try {
        if (!drawing.loadFromFile(QFile::encodeName(path).toStdString()))
            return QStringLiteral("无法打开文件“%1”：%2").arg(path, causeOf(drawing, FileUse::reading));
    } catch (const CArchiveException& e) {
        if (e.cause() == CArchiveException::badFormat)
            return QStringLiteral("“%1”：%2").arg(path, QString::fromUtf8(texts::kUnexpectedFormat));
        return QStringLiteral("读取文件“%1”失败").arg(path);
    }
    if (drawing.lastLoadReport().illegalData)
        return QStringLiteral("“%1”：%2").arg(path, QString::fromUtf8(texts::kIllegalData));
    return std::nullopt;
}

SheetLook startupSheet(const CDrawMap& drawing) {
    SheetLook sheet;
    sheet.canvasWidth = drawing.canvasWidth;
    sheet.canvasHeight = drawing.canvasHeight;
    sheet.title = drawing.title;
    return sheet;
}

Converted writeDrawing(CDrawMap& drawing, const QString& input, const QString& output, const ConvertOptions& options) {
    if (options.picture) return writePicture(drawing, input, output, options);
    if (!drawing.saveToFile(QFile::encodeName(output).toStdString()))
        return failed(kNoOutput,
                      QStringLiteral("无法写入文件“%1”：%2").arg(output, causeOf(drawing, FileUse::writing)));
    return Converted{};
}

Converted convertDrawing(const QString& input, const QString& output, const ConvertOptions& options) {
    ViewTransform view;
    CDrawMap drawing(view);
    Converted result;
    if (const std::optional<QString> why = loadDrawing(drawing, input)) result = failed(kBadInput, *why);
    else result = writeDrawing(drawing, input, output, options);
    drawing.clearFigures();
    return result;
}
