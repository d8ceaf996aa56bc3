#pragma once
#include <QByteArray>
#include <QImage>
#include <QRect>

#include "render/CanvasPainter.h"

// Pictures of a few figures alone, for other programs: each figure as the
// window draws it at the drawing's view, on the sheet's colour, cropped to
// where the figures paint, without the selection's marks, the sheet's frame,
// picture or grid.

// Where the drawing's figures may paint on the window at its view (their
// reach, which is generous); null when none has a vertex.
QRect figuresExtent(const CDrawMap& drawing);

// The figures as a picture and as an SVG document of the same size: the
// smallest rectangle that holds every pixel they paint in other than the
// sheet's colour. Null and empty when there is nothing to show or the picture
// would exceed kExportPictureBudget.
struct FiguresPictures {
    QImage picture;
    QByteArray svg;
};
FiguresPictures renderFiguresPictures(const SheetLook& sheet, CDrawMap& drawing, CFigureRenderer& renderer);
