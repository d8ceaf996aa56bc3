#pragma once
#include <memory>
#include <optional>

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QString>
#include "render/OutputFile.h"

#include "render/BmpWriter.h"
#include "render/CanvasPainter.h"
#include "render/OutputFile.h"
#include "render/PngWriter.h"

// The sheet as picture files: PNG and BMP painted band by band into their
// files, SVG and PDF from the same painting on the vector surface. One pixel
// of the picture is one SVG unit and 1/96 inch in a PDF. Files and pages
// leave the selection's marks out unless asked for the canvas as shown.

enum class PictureFormat { png, svg, pdf, bmp };

// The format a file name's extension names (any case), or nullopt.
std::optional<PictureFormat> pictureFormatOf(const QString& path);
// The extension of a format, without its dot.
QString extensionOf(PictureFormat format);
bool isVectorFormat(PictureFormat format);

// The sheet as renderSheetPicture paints it (background, picture or frame,
// grid, figures; no texture, no title), as an SVG or PDF document in memory
// (a file is written by paintSheetFor and writeSheetFile). Empty when
// the sheet's rectangle is empty, with a Chinese message in *problem when it
// lies beyond the coordinates a document can hold. A PDF names created as the
// time it was made when that is valid, the present otherwise.
QByteArray renderSheetVector(const SheetLook& sheet, CDrawMap& drawing, CFigureRenderer& renderer, PictureFormat format,
                             QString* problem = nullptr, const QDateTime& created = {});

// The sheet with its title band above it, scaled to fit page (in the
// painter's units) and centred in it: what a printed page shows.
void paintSheetOnPage(QPainter& painter, const QRectF& page, const SheetLook& sheet, CDrawMap& drawing,
                      CFigureRenderer& renderer);
// The window rectangle a printed page shows: the title band and the sheet.
QRect printedRect(const SheetLook& sheet, const CDrawMap& drawing);

// Writes a painted picture as a PNG file, as writeFileAtomically writes; false
// with a message.
bool writePngFile(const QImage& picture, const QString& path, QString* error = nullptr);

// Writes bytes through a temporary file beside path, renamed over it only
// when all are written: a failure never leaves a broken file or destroys the
// old one. False with a Chinese message on failure.
bool writeFileAtomically(const QByteArray& bytes, const QString& path, QString* error = nullptr);

// A picture file of the sheet in the format, from what was painted: the
// document for SVG and PDF made elsewhere. A PNG or BMP is painted band by
// band straight into its temporary file (bits per pixel for BMP), an SVG or
// PDF figure by figure, which writing then commits. False with a Chinese
// message on failure.
struct PaintedSheet {
    PictureFormat format = PictureFormat::png;
    QByteArray document;                      // svg, pdf made elsewhere, written as they are
    std::unique_ptr<CPngFile> png;            // png: every row written
    std::unique_ptr<COutputFile> vectorFile;  // svg, pdf: the whole document written
    QString vectorError;                      // svg, pdf: why it could not be written
    std::unique_ptr<CBmpFile> bitmap;         // bmp: every row written
    QString bitmapError;                      // png, bmp: why the rows could not be written
    int bmpBits = 24;
    QDateTime created;  // a PDF's date; the present when null
    // The canvas as shown, the selection's marks included ("存为Bmp文件").
    SelectionMarks marks = SelectionMarks::leftOut;
};
// A PNG, BMP, SVG or PDF goes to the path it was painted for.
bool writeSheetFile(const PaintedSheet& painted, const QString& path, QString* error = nullptr);

// Paints the sheet for the file path in the format; false with the message in
// *problem when there is nothing to write (an empty message: an empty sheet).
// A PNG, BMP, SVG or PDF that cannot be written is reported by writeSheetFile.
bool paintSheetFor(PictureFormat format, const SheetLook& sheet, CDrawMap& drawing, CFigureRenderer& renderer,
                   const QString& path, PaintedSheet& painted, QString* problem);

// Why a picture file of the sheet in the format would be refused at the
// current view (Chinese), empty when it would not: a PNG's sides are at most
// maxPngSide(); a BMP file must stay under 4 GB. SVG and PDF are checked as
// they are made.
QString sheetFileProblem(PictureFormat format, int bmpBits, const SheetLook& sheet, const CDrawMap& drawing);
