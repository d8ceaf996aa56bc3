#include "render/SheetFiles.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include <QBuffer>
#include <QFileInfo>
#include <QImageWriter>
#include <QPageSize>
#include <QPdfWriter>
#include <QSaveFile>
#include <QSvgGenerator>

#include "files/SafeSave.h"
#include "model/DrawMap.h"
#include "model/Gbk.h"
#include "render/BmpWriter.h"
#include "render/FigureRenderer.h"
#include "render/VectorSurface.h"
#include "render/XmlText.h"

namespace {

constexpr int kPixelsPerInch = 96;
constexpr double kPointsPerPixel = 72.0 / kPixelsPerInch;
constexpr int kPngQuality = 80;
// The window's yellow title would hardly show on white paper.
constexpr COLORREF kPaperTitleColor = 0x000000;

void fail(QString* error, const QString& why) {
    if (error) *error = why;
}

// The sheet's rectangle on screen, as the picture export takes it.
QRect sheetRect(const SheetLook& sheet, const CDrawMap& drawing) {
    const SheetExtent shown = sheetExtent(sheet, drawing);
    auto side = [](long long v) { return int(std::clamp<long long>(v, 0, INT_MAX)); };
    return QRect(shown.corner.x, shown.corner.y, side(shown.width), side(shown.height));
}

// Vector pictures and pages leave the window's texture out; the title as asked.
CanvasLayers withoutTexture(bool title, std::optional<COLORREF> titleColor = std::nullopt) {
    CanvasLayers layers;
    layers.texture = false;
    layers.title = title;
    layers.titleColor = titleColor;
    return layers;
}

void paintVector(QPainter& painter, const QRect& shown, bool deviceClips, const SheetLook& sheet, CDrawMap& drawing,
                 CFigureRenderer& renderer, CanvasLayers layers) {
    CVectorSurface surface(painter, shown, &renderer.caches(), deviceClips);
    paintCanvas(surface, sheet, drawing, renderer, layers);
}

// The drawing's title as a document names it: characters no viewer can show
// are left out.
QString documentTitle(const SheetLook& sheet) {
    return xml_text::allowed(QString::fromStdString(gbk::toUtf8(sheet.title)));
}

void writeSvg(QBuffer& out, const QRect& shown, const SheetLook& sheet, CDrawMap& drawing, CFigureRenderer& renderer) {
    QSvgGenerator svg;
    svg.setOutputDevice(&out);
    svg.setSize(shown.size());
    svg.setViewBox(QRect(QPoint(0, 0), shown.size()));
    svg.setResolution(kPixelsPerInch);
    // The generator writes the title as it is given: as markup.
    svg.setTitle(xml_text::escaped(documentTitle(sheet)));
    svg.setDescription(QStringLiteral("Vemo"));
    QPainter painter(&svg);
    paintVector(painter, shown, false, sheet, drawing, renderer, withoutTexture(false));
}

// The page is whole points, rounded up so the picture fits; the painter's
// units are pixels at 96 per inch.
void writePdf(QBuffer& out, const QRect& shown, const SheetLook& sheet, CDrawMap& drawing, CFigureRenderer& renderer) {
    QPdfWriter pdf(&out);
    pdf.setResolution(kPixelsPerInch);
    pdf.setTitle(documentTitle(sheet));
    pdf.setCreator(QStringLiteral("Vemo"));
    const QSizeF points(std::ceil(shown.width() * kPointsPerPixel), std::ceil(shown.height() * kPointsPerPixel));
    pdf.setPageSize(QPageSize(points, QPageSize::Point, QString(), QPageSize::ExactMatch));
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
    QPainter painter(&pdf);
    paintVector(painter, shown, true, sheet, drawing, renderer, withoutTexture(false));
}

// Qt dates a PDF by the clock; a file made from a given input is dated by it
// instead, so that one input always gives the same bytes. The date keeps its
// length, and with it every offset of the file.
void redate(QByteArray& pdf, const QDateTime& created) {
    static const QByteArray key = "/CreationDate (D:";
    const qsizetype at = pdf.indexOf(key);
    const QByteArray stamp = created.toUTC().toString(QStringLiteral("yyyyMMddhhmmss")).toLatin1();
    if (at < 0 || stamp.size() != 14 || at + key.size() + 14 > pdf.size()) return;
    const QByteArray old = pdf.mid(at + key.size(), 14);
    if (std::all_of(old.begin(), old.end(), [](char c) { return c >= '0' && c <= '9'; }))
        pdf.replace(at + key.size(), 14, stamp);
}

}  // namespace

std::optional<PictureFormat> pictureFormatOf(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    for (PictureFormat f : {PictureFormat::png, PictureFormat::svg, PictureFormat::pdf, PictureFormat::bmp})
        if (suffix == extensionOf(f)) return f;
    return std::nullopt;
}

QString extensionOf(PictureFormat format) {
    switch (format) {
    case PictureFormat::png: return QStringLiteral("png");
    case PictureFormat::svg: return QStringLiteral("svg");
    case PictureFormat::pdf: return QStringLiteral("pdf");
    case PictureFormat::bmp: return QStringLiteral("bmp");
    }
    return QString();
}

bool isVectorFormat(PictureFormat format) { return format == PictureFormat::svg || format == PictureFormat::pdf; }

QByteArray renderSheetVector(const SheetLook& sheet, CDrawMap& drawing, CFigureRenderer& renderer,
                             PictureFormat format, QString* problem, const QDateTime& created) {
    const QRect shown = sheetRect(sheet, drawing);
    if (shown.isEmpty()) return QByteArray();
    // The limits of the picture's coordinates hold here too; pixels are not counted.
    if (shown.width() > INT_MAX / 4 || shown.height() > INT_MAX / 4) {
        fail(problem, QStringLiteral("图形范围过大（%1×%2 像素），超出可以表示的坐标，无法导出。请缩小后再试。")
                          .arg(shown.width())
                          .arg(shown.height()));
        return QByteArray();
    }
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    if (format == PictureFormat::svg) writeSvg(out, shown, sheet, drawing, renderer);
    else writePdf(out, shown, sheet, drawing, renderer);
    if (format == PictureFormat::pdf && created.isValid()) redate(bytes, created);
    if (bytes.isEmpty()) fail(problem, QStringLiteral("无法生成 %1 文件。").arg(extensionOf(format).toUpper()));
    return bytes;
}

QRect printedRect(const SheetLook& sheet, const CDrawMap& drawing) {
    const QRect shown = sheetRect(sheet, drawing);
    const int zoom = std::max(1, drawing.view().zoomPercent);
    const int titleTop = drawing.worldToScreen(Point{0, -5000 / zoom}).y;
    return QRect(QPoint(shown.left(), std::min(titleTop, shown.top())), shown.bottomRight());
}

void paintSheetOnPage(QPainter& painter, const QRectF& page, const SheetLook& sheet, CDrawMap& drawing,
                      CFigureRenderer& renderer) {
    const QRect shown = printedRect(sheet, drawing);
    if (shown.isEmpty() || page.isEmpty()) return;
    const double scale = std::min(page.width() / shown.width(), page.height() / shown.height());
    painter.save();
    painter.translate(page.center() - QPointF(shown.width(), shown.height()) * scale / 2);
    painter.scale(scale, scale);
    // Figures beyond the sheet stay off the paper's margins.
    painter.setClipRect(QRectF(QPointF(0, 0), QSizeF(shown.size())));
    paintVector(painter, shown, true, sheet, drawing, renderer, withoutTexture(true, kPaperTitleColor));
    painter.restore();
}

QByteArray encodePng(const QImage& picture) {
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    QImageWriter writer(&out, "png");
    // Qt's PNG writer turns a quality q into zlib level (100 - q) * 9 / 91: 80
    // is level 1, which encodes a sheet in about half the time of the default
    // level 6 for files about a tenth larger.
    writer.setQuality(kPngQuality);
    return writer.write(picture) ? bytes : QByteArray();
}

bool writePngFile(const QImage& picture, const QString& path, QString* error) {
    const QByteArray bytes = encodePng(picture);
    if (bytes.isEmpty()) {
        fail(error, QStringLiteral("无法把图片编码为 PNG。"));
        return false;
    }
    return writeFileAtomically(bytes, path, error);
}

bool writeFileAtomically(const QByteArray& bytes, const QString& path, QString* error) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        fail(error, QStringLiteral("无法创建文件“%1”：%2").arg(path, file.errorString()));
        return false;
    }
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        fail(error, QStringLiteral("写入文件“%1”失败：%2").arg(path, file.errorString()));
        return false;
    }
    syncFolderOf(QFile::encodeName(path).toStdString());
    return true;
}

namespace {

// The BMP file painted band by band into its temporary file.
bool paintBitmapFile(const SheetLook& sheet, CDrawMap& drawing, CFigureRenderer& renderer, const QString& path,
                     PaintedSheet& painted, QString* problem) {
    const QRect shown = sheetRect(sheet, drawing);
    if (shown.isEmpty()) return false;
    if (QString tooLarge = sheetFileProblem(PictureFormat::bmp, painted.bmpBits, sheet, drawing); !tooLarge.isEmpty()) {
        fail(problem, tooLarge);
        return false;
    }
    painted.bitmap = std::make_unique<CBmpFile>(path, shown.width(), shown.height(), painted.bmpBits);
    if (!painted.bitmap->open(&painted.bitmapError)) return true;
    CBmpFile& file = *painted.bitmap;
    const SheetBandSink take = [&](const QImage& band, int rows) {
        return file.putRows(band, rows, &painted.bitmapError);
    };
    return paintSheetInBands(sheet, drawing, renderer, sheetBandRows(shown.width()), take, problem) ||
           !painted.bitmapError.isEmpty();
}

}  // namespace

QString sheetFileProblem(PictureFormat format, int bmpBits, const SheetLook& sheet, const CDrawMap& drawing) {
    if (format == PictureFormat::png) return sheetPictureProblem(sheet, drawing);
    if (format != PictureFormat::bmp) return QString();
    const SheetExtent shown = sheetExtent(sheet, drawing);
    const long long w = shown.width, h = shown.height;
    // A row must also fit one picture of the painting.
    if (shown.isEmpty() || (w <= INT_MAX / 4 && h <= INT_MAX / 4 && bmpFileBytes(w, h, bmpBits) <= kMaxBmpFileBytes))
        return QString();
    return QStringLiteral("图片过大（%1×%2 像素）：BMP 文件必须小于 4 GB，无法导出。请选择较小的缩放比例后再试。")
        .arg(w)
        .arg(h);
}

bool paintSheetFor(PictureFormat format, const SheetLook& sheet, CDrawMap& drawing, CFigureRenderer& renderer,
                   const QString& path, PaintedSheet& painted, QString* problem) {
    painted.format = format;
    if (isVectorFormat(format)) {
        painted.document = renderSheetVector(sheet, drawing, renderer, format, problem, painted.created);
        return !painted.document.isEmpty();
    }
    if (format == PictureFormat::bmp) return paintBitmapFile(sheet, drawing, renderer, path, painted, problem);
    painted.picture = renderSheetPicture(sheet, drawing, renderer, problem);
    return !painted.picture.isNull();
}

bool writeSheetFile(const PaintedSheet& painted, const QString& path, QString* error) {
    switch (painted.format) {
    case PictureFormat::bmp:
        if (!painted.bitmap || !painted.bitmapError.isEmpty()) {
            fail(error, painted.bitmapError);
            return false;
        }
        return painted.bitmap->commit(error);
    case PictureFormat::png: return writePngFile(painted.picture, path, error);
    case PictureFormat::svg:
    case PictureFormat::pdf: return writeFileAtomically(painted.document, path, error);
    }
    return false;
}
