/*
 * Exports a drawing's sheet as PNG, BMP, SVG or PDF and paints it onto a printed page. An export
 * takes two steps: paintSheetFor paints into a file object kept in PaintedSheet, and
 * writeSheetFile later commits it. Bitmaps are painted in bands of rows, vector documents in one
 * pass over the canvas. A sheet that is empty or too large makes the first step return false,
 * while a failure to create or write the file is stored in PaintedSheet and reported by the
 * second. Vector documents can also be made in memory, and printing reuses the vector painting,
 * scaled to the page.
 */
#include "render/SheetFiles.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include <QBuffer>
#include <QFileInfo>

#include "model/DrawMap.h"
#include "model/Gbk.h"
#include "render/BmpWriter.h"
#include "render/FigureRenderer.h"
#include "render/OutputFile.h"
#include "render/PdfSurface.h"
#include "render/PngWriter.h"
#include "render/SvgSurface.h"
#include "render/VectorSurface.h"
#include "render/XmlText.h"

namespace {

// The window's yellow title would hardly show on white paper.
constexpr COLORREF kPaperTitleColor = 0x000000;

void fail(QString* error, const QString& why) {
    if (error) *error = why;
}

// The sheet's rectangle on screen, as the picture export takes it.
QRect sheetRect(const SheetLook& sheet, const CDrawMap& drawing) {
    const SheetExtent shown = sheetExtent(sheet, drawing);
    // Extents are long long but QRect holds int. A negative side becomes 0, which makes the
    // rectangle empty; a huge one stops at INT_MAX, still above the INT_MAX / 4 that vectorRect
    // tests against.
    auto side = [](long long v) { return int(std::clamp<long long>(v, 0, INT_MAX)); };
    return QRect(shown.corner.x, shown.corner.y, side(shown.width), side(shown.height));
}

// Vector pictures and pages leave the window's texture and the selection's
// marks out; the title as asked.
CanvasLayers withoutTexture(bool title, std::optional<COLORREF> titleColor = std::nullopt) {
    CanvasLayers layers;
    layers.texture = false;
    layers.marks = false;
    layers.title = title;
    layers.titleColor = titleColor;
    layers.lookup = FigureLookup::list;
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
    // The title is stored as GBK, so it is converted before the characters are filtered.
    return xml_text::allowed(QString::fromStdString(gbk::toUtf8(sheet.title)));
}

bool writeSvg(QIODevice& out, const QRect& shown, const SheetLook& sheet, CDrawMap& drawing, CFigureRenderer& renderer,
              QString* error) {
    CSvgSurface surface(out, shown, &renderer.caches(), documentTitle(sheet));
    // The title is not painted into the picture; it travels as the document's title instead.
    paintCanvas(surface, sheet, drawing, renderer, withoutTexture(false));
    // Success is judged by finish alone, after the painting is done.
    return surface.finish(error);
}

bool writePdf(QIODevice& out, const QRect& shown, const SheetLook& sheet, CDrawMap& drawing, CFigureRenderer& renderer,
              const QDateTime& created, QString* error) {
    CPdfSurface surface(out, shown, &renderer.caches(), documentTitle(sheet), created);
    paintCanvas(surface, sheet, drawing, renderer, withoutTexture(false));
    return surface.finish(error);
}

// The sheet's rectangle for a vector document, or an empty one with the
// reason in *problem when it is too large to describe.
QRect vectorRect(const SheetLook& sheet, const CDrawMap& drawing, QString* problem) {
    // An empty sheet also gives an empty rectangle, but leaves *problem untouched. Callers test
    // isEmpty for both cases, and only the message tells them apart.
    const QRect shown = sheetRect(sheet, drawing);
    // The limits of the picture's coordinates hold here too; pixels are not counted.
    if (shown.width() > INT_MAX / 4 || shown.height() > INT_MAX / 4) {
        fail(problem, QStringLiteral("图形范围过大（%1×%2 像素），超出可以表示的坐标，无法导出。请缩小后再试。")
                          .arg(shown.width())
                          .arg(shown.height()));
        return QRect();
    }
    return shown;
}

bool writeVector(QIODevice& out, PictureFormat format, const QRect& shown, const SheetLook& sheet, CDrawMap& drawing,
                 CFigureRenderer& renderer, const QDateTime& created, QString* error) {
    // Whatever is not svg is written as PDF. paintSheetFor tests isVectorFormat beforehand;
    // renderSheetVector leaves that to its caller.
    if (format == PictureFormat::svg) return writeSvg(out, shown, sheet, drawing, renderer, error);
    return writePdf(out, shown, sheet, drawing, renderer, created, error);
}

}  // namespace

std::optional<PictureFormat> pictureFormatOf(const QString& path) {
    // Only the part after the last dot counts, in lower case to match extensionOf: "plan.v2.PNG"
    // gives png. A new format has to join both the list below and the switch in extensionOf, or
    // its files are not recognised.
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

QByteArray renderSheetVector(const SheetLook& sheet, CDrawMap& drawing, CFigureRenderer& renderer, PictureFormat format,
                             QString* problem, const QDateTime& created) {
    const QRect shown = vectorRect(sheet, drawing, problem);
    // For an empty sheet the result is empty and *problem stays as the caller left it.
    if (shown.isEmpty()) return QByteArray();
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    // The writer's own reason is not asked for; one general message covers a failed finish and a
    // document without bytes.
    if (!writeVector(out, format, shown, sheet, drawing, renderer, created, nullptr) || bytes.isEmpty()) {
        fail(problem, QStringLiteral("无法生成 %1 文件。").arg(extensionOf(format).toUpper()));
        return QByteArray();
    }
    return bytes;
}

QRect printedRect(const SheetLook& sheet, const CDrawMap& drawing) {
    const QRect shown = sheetRect(sheet, drawing);
    // Keeps the divisor below from being 0.
    const int zoom = std::max(1, drawing.view().zoomPercent);
    // The title's strip reaches above the sheet by a world distance that shrinks as the zoom
    // grows: y is -50 at 100 percent and -25 at 200.
    const int titleTop = drawing.worldToScreen(Point{0, -5000 / zoom}).y;
    // The smaller y wins, so the rectangle can only grow upwards; its left, right and bottom edges
    // stay those of the sheet.
    return QRect(QPoint(shown.left(), std::min(titleTop, shown.top())), shown.bottomRight());
}

void paintSheetOnPage(QPainter& painter, const QRectF& page, const SheetLook& sheet, CDrawMap& drawing,
                      CFigureRenderer& renderer) {
    const QRect shown = printedRect(sheet, drawing);
    if (shown.isEmpty() || page.isEmpty()) return;
    // The smaller ratio lets the whole sheet fit without distortion. A 2000×1400 sheet on a
    // 1000×1400 page gives min(0.5, 1.0) = 0.5 and prints as 1000×700.
    const double scale = std::min(page.width() / shown.width(), page.height() / shown.height());
    painter.save();
    // Moved before scaling, so the offset is in page units. In that example, with the page at the
    // origin, the centre (500, 700) less (500, 350) puts the corner at (0, 350), with equal
    // margins above and below.
    painter.translate(page.center() - QPointF(shown.width(), shown.height()) * scale / 2);
    painter.scale(scale, scale);
    // Figures beyond the sheet stay off the paper's margins.
    painter.setClipRect(QRectF(QPointF(0, 0), QSizeF(shown.size())));
    paintVector(painter, shown, true, sheet, drawing, renderer, withoutTexture(true, kPaperTitleColor));
    // Gives the caller's painter back its own transform and clip.
    painter.restore();
}

bool writePngFile(const QImage& picture, const QString& path, QString* error) {
    return writePictureFile<CPngFile>(picture, path, error);
}

bool writeFileAtomically(const QByteArray& bytes, const QString& path, QString* error) {
    COutputFile file(path);
    if (!file.create(error)) return false;
    file.write(bytes);  // a failure shows at the commit
    return file.commit(error);
}

namespace {

// The PNG or BMP file painted band by band into its temporary file, in the
// order of the file's rows; fileArgs: the file's after its size.
template <class File, class... FileArgs>
bool paintRowFile(std::unique_ptr<File>& file, BandOrder order, const SheetLook& sheet, CDrawMap& drawing,
                  CFigureRenderer& renderer, const QString& path, PaintedSheet& painted, QString* problem,
                  FileArgs... fileArgs) {
    const QRect shown = sheetRect(sheet, drawing);
    // Nothing to paint: false with no message.
    if (shown.isEmpty()) return false;
    // Tested before the file object exists, so a refused size creates nothing on disk. It also
    // means the sides passed on below were not clamped by sheetRect.
    if (QString tooLarge = sheetFileProblem(painted.format, painted.bmpBits, sheet, drawing); !tooLarge.isEmpty()) {
        fail(problem, tooLarge);
        return false;
    }
    file = std::make_unique<File>(path, shown.width(), shown.height(), fileArgs...);
    // True although the file did not open: the reason waits in bitmapError, and writeSheetFile
    // reports it.
    if (!file->open(&painted.bitmapError)) return true;
    const SheetBandSink take = [&](const QImage& band, int rows) {
        return file->putRows(band, rows, &painted.bitmapError);
    };
    // When the painting stops early, a filled bitmapError means that the file refused rows, which
    // again counts as true and is left to writeSheetFile. Without one the result is false, and
    // problem was handed to the painter for the reason.
    return paintSheetInBands(sheet, drawing, renderer, sheetBandRows(shown.width()), take, problem, order,
                             painted.marks) ||
           !painted.bitmapError.isEmpty();
}

// The SVG or PDF document written figure by figure into its temporary file.
bool paintVectorFile(const SheetLook& sheet, CDrawMap& drawing, CFigureRenderer& renderer, const QString& path,
                     PaintedSheet& painted, QString* problem) {
    const QRect shown = vectorRect(sheet, drawing, problem);
    if (shown.isEmpty()) return false;
    // Owned by painted rather than by this call, because it has to live until writeSheetFile
    // commits it.
    painted.vectorFile = std::make_unique<COutputFile>(path);
    COutputFile& file = *painted.vectorFile;
    if (!file.create(&painted.vectorError)) return true;
    QString why;
    // As with bitmaps, a writing failure is stored and true is returned. The file's own failure
    // text is preferred; the surface's reason is used only when the file has none.
    if (!writeVector(file, painted.format, shown, sheet, drawing, renderer, painted.created, &why))
        painted.vectorError =
            file.failure().isEmpty() ? QStringLiteral("写入文件“%1”失败：%2").arg(path, why) : file.failure();
    return true;
}

}  // namespace

QString sheetFileProblem(PictureFormat format, int bmpBits, const SheetLook& sheet, const CDrawMap& drawing) {
    // The unclamped extent is used, so the tests and the messages see the sheet's real size. An
    // empty result means no objection.
    const SheetExtent shown = sheetExtent(sheet, drawing);
    const long long w = shown.width, h = shown.height;
    // Vector formats have their own limit in vectorRect.
    if (shown.isEmpty() || isVectorFormat(format)) return QString();
    // A row must also fit one picture of the painting.
    constexpr long long kBandSide = INT_MAX / 4;
    if (format == PictureFormat::png) {
        // With libpng's usual limit of 1,000,000 that is the bound; kBandSide matters only if
        // libpng is set higher.
        const long long side = std::min(maxPngSide(), kBandSide);
        if (w <= side && h <= side) return QString();
        return QStringLiteral(
                   "图片过大（%1×%2 像素）：PNG 图片的宽和高最多 %3 像素，无法导出。请选择较小的缩放比例后再试。")
            .arg(w)
            .arg(h)
            .arg(side);
    }
    // The sides are tested first, so bmpFileBytes is never called with one above kBandSide.
    if (w <= kBandSide && h <= kBandSide && bmpFileBytes(w, h, bmpBits) <= kMaxBmpFileBytes) return QString();
    return QStringLiteral("图片过大（%1×%2 像素）：BMP 文件必须小于 4 GB，无法导出。请选择较小的缩放比例后再试。")
        .arg(w)
        .arg(h);
}

bool paintSheetFor(PictureFormat format, const SheetLook& sheet, CDrawMap& drawing, CFigureRenderer& renderer,
                   const QString& path, PaintedSheet& painted, QString* problem) {
    // Recorded first, since the painting below and writeSheetFile both read the format from
    // painted. The caller sets painted.bmpBits beforehand, as it decides the BMP's size and pixel
    // depth.
    painted.format = format;
    if (isVectorFormat(format)) return paintVectorFile(sheet, drawing, renderer, path, painted, problem);
    // The band order follows each file's rows: this BMP is filled from the bottom row up, while
    // CPngRowStream takes the top row first.
    if (format == PictureFormat::bmp)
        return paintRowFile(painted.bitmap, BandOrder::bottomUp, sheet, drawing, renderer, path, painted, problem,
                            painted.bmpBits);
    return paintRowFile(painted.png, BandOrder::topDown, sheet, drawing, renderer, path, painted, problem);
}

bool writeSheetFile(const PaintedSheet& painted, const QString& path, QString* error) {
    switch (painted.format) {
    case PictureFormat::bmp:
    case PictureFormat::png:
        // Also catches a PaintedSheet for which no file object was made; the message is then
        // empty.
        if ((!painted.bitmap && !painted.png) || !painted.bitmapError.isEmpty()) {
            fail(error, painted.bitmapError);
            return false;
        }
        return painted.bitmap ? painted.bitmap->commit(error) : painted.png->commit(error);
    case PictureFormat::svg:
    case PictureFormat::pdf:
        // Without a painted file the document's bytes held in memory are written. This is the one
        // branch that uses path; the others commit a file that was given its path when painted.
        if (!painted.vectorFile) return writeFileAtomically(painted.document, path, error);
        if (!painted.vectorError.isEmpty()) {
            // A stored failure ends here, so a half-written document is never committed.
            fail(error, painted.vectorError);
            return false;
        }
        return painted.vectorFile->commit(error);
    }
    return false;
}
