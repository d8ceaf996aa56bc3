/*
 * Renders a drawing's figures twice, as pixels and as SVG, both over one cropped rectangle. The
 * figures' reaches give a generous extent, the pixel picture is painted over it, and a scan of its
 * pixels finds the part that differs from the sheet's colour. The SVG is then painted over that
 * part alone, so the pixel pass has to come first. Both passes go through paintFigures, which
 * keeps what they show alike.
 */
#include "render/FiguresPicture.h"

#include <algorithm>
#include <climits>

#include <QBuffer>

#include "model/FigureIndex.h"
#include "render/FigureRenderer.h"
#include "render/Surface.h"
#include "render/SvgSurface.h"

namespace {

CanvasLayers figuresAlone() {
    CanvasLayers layers;
    layers.texture = false;
    layers.title = false;
    layers.sheet = false;
    layers.marks = false;
    return layers;
}

// The extent when a picture of it may be made, null otherwise.
QRect pictureRect(const CDrawMap& drawing) {
    const QRect extent = figuresExtent(drawing);
    if (extent.isEmpty()) return QRect();
    // The long long factor comes first so that the product is worked in 64 bits: 40000 by 40000
    // pixels are 6.4 billion bytes, more than an int holds.
    const long long bytes = 4ll * extent.width() * extent.height();
    return bytes > kExportPictureBudget ? QRect() : extent;
}

void paintFigures(CSurface& surface, const QRect& extent, const SheetLook& sheet, CDrawMap& drawing,
                  CFigureRenderer& renderer) {
    // The right and bottom of a QRect are its last column and row, while fillRect is given the
    // edge after them, hence the + 1.
    surface.fillRect(extent.left(), extent.top(), extent.right() + 1, extent.bottom() + 1,
                     CBrush{sheet.backgroundColor, false});
    paintCanvas(surface, sheet, drawing, renderer, figuresAlone());
}

}  // namespace

QRect figuresExtent(const CDrawMap& drawing) {
    // Any window will do that is larger than the coordinates a picture may have.
    const QRect everywhere(-INT_MAX / 4, -INT_MAX / 4, INT_MAX / 2, INT_MAX / 2);
    QRect extent;
    for (const Figure* f = drawing.firstFigure; f; f = f->next) {
        const FigureReach reach = reachOf(*f);
        if (reach.hasVertices) extent |= onWindow(reach, drawing.view(), everywhere);
    }
    return extent;
}

namespace {

// The smallest rectangle of picture (placed at origin) holding the pixels
// other than background; null when there are none.
QRect paintedPart(const QImage& picture, QPoint origin, QRgb background) {
    int left = picture.width(), right = -1, top = picture.height(), bottom = -1;
    for (int y = 0; y < picture.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            // Only the 24 colour bits count; the top byte of a Format_RGB32 pixel carries no
            // colour.
            if ((row[x] & 0xFFFFFF) == (background & 0xFFFFFF)) continue;
            left = std::min(left, x), right = std::max(right, x);
            top = std::min(top, y), bottom = std::max(bottom, y);
        }
    }
    // right is still -1 when no pixel differed from the background.
    if (right < 0) return QRect();
    return QRect(QPoint(left, top), QPoint(right, bottom)).translated(origin);
}

}  // namespace

FiguresPictures renderFiguresPictures(const SheetLook& sheet, CDrawMap& drawing, CFigureRenderer& renderer) {
    const QRect extent = pictureRect(drawing);
    if (extent.isNull()) return {};
    QImage picture(extent.size(), QImage::Format_RGB32);
    if (picture.isNull()) return {};
    {
        // The surface ends with this block, before the picture's pixels are scanned.
        CSurface surface(picture, extent.topLeft(), &renderer.caches());
        paintFigures(surface, extent, sheet, drawing, renderer);
    }
    const QRect painted = paintedPart(picture, extent.topLeft(), rgbOf(sheet.backgroundColor));
    if (painted.isNull()) return {};

    FiguresPictures pictures;
    // painted is in window coordinates and copy takes the picture's own: with the extent at (100,
    // 50), a part starting at (110, 60) is copied from (10, 10).
    pictures.picture = picture.copy(painted.translated(-extent.topLeft()));
    QBuffer out(&pictures.svg);
    out.open(QIODevice::WriteOnly);
    CSvgSurface surface(out, painted, &renderer.caches(), QString());
    paintFigures(surface, painted, sheet, drawing, renderer);
    // A failed SVG is dropped whole, while the pixel picture is still returned.
    if (!surface.finish()) pictures.svg.clear();
    return pictures;
}
