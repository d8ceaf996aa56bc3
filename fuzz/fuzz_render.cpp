// Whatever drawing the reader makes of arbitrary bytes is painted, at the file's
// view and at extreme views, without a crash and with work bounded by the window.
#include <cstdint>
#include <cstring>

#include <QImage>

#include "FuzzApplication.h"
#include "FuzzSupport.h"
#include "model/DrawMap.h"
#include "render/CanvasPainter.h"
#include "render/FigureRenderer.h"
#include "render/Surface.h"

namespace {

// The last 12 bytes of an input choose a second view: zoom, then origin.
struct ViewChoice {
    int zoom;
    Point origin;
};

ViewChoice chooseView(const std::uint8_t* data, std::size_t size) {
    std::int32_t v[3] = {1, 0, 0};
    if (size >= sizeof v) std::memcpy(v, data + size - sizeof v, sizeof v);
    int zoom = 1 + static_cast<int>(static_cast<std::uint32_t>(v[0]) % ViewTransform::kMaxZoomPercent);
    return {zoom, {v[1], v[2]}};
}

void paintBoth(CDrawMap& drawing, CFigureRenderer& renderer, bool withTool) {
    SheetLook sheet;
    sheet.canvasWidth = drawing.canvasWidth;
    sheet.canvasHeight = drawing.canvasHeight;
    sheet.title = drawing.title;
    sheet.showGrid = true;
    ToolPreview preview;
    if (withTool) {
        // a polyline in progress, from its clicks on to the pointer
        preview.draw = [](CSurface& s) {
            s.moveTo(Point{10, 10});
            s.lineTo(Point{60, 120});
            s.lineTo(Point{150, 90});
        };
    }
    QImage window(160, 120, QImage::Format_RGB32);
    paintWindow(window, window.rect(), sheet, preview, drawing, renderer);

    // The export renders the whole sheet; keep fuzzing cheap by trying it only
    // when the sheet is small at this view.
    long long w = 1ll * drawing.canvasWidth * drawing.view().zoomPercent / 100;
    long long h = 1ll * drawing.canvasHeight * drawing.view().zoomPercent / 100;
    if (w >= 0 && h >= 0 && w <= 512 && h <= 512) renderSheetPicture(sheet, drawing, renderer);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzApplication();
    static FuzzFile input("vemo-fuzz-render");
    static CFigureRenderer renderer;  // lives across inputs, as it lives across documents
    input.write(data, size);

    ViewTransform view;
    CDrawMap drawing(view);
    try {
        if (!drawing.loadFromFile(input.path())) return 0;
    } catch (const CArchiveException&) {
        return 0;
    }
    for (Figure* f = drawing.firstFigure; f; f = f->next) drawing.setSelected(f, 1);
    paintBoth(drawing, renderer, false);

    ViewChoice choice = chooseView(data, size);
    view.zoomPercent = choice.zoom;
    view.worldOrigin = choice.origin;
    paintBoth(drawing, renderer, true);

    drawing.clearFigures();
    return 0;
}
