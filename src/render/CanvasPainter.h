#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QImage>
#include <QRect>
#include <QString>

#include "model/DrawMap.h"
#include "model/Figure.h"
#include "model/Geometry.h"

class CFigureRenderer;
class CSurface;
class ViewTransform;

// The sheet's colour when the editor starts (and in vemo-export): dark cyan.
constexpr COLORREF kDefaultBackgroundColor = 0x808000;

// What the canvas painting needs to know of the sheet besides the drawing.
struct SheetLook {
    int canvasWidth = CDrawMap::kDefaultCanvasWidth;
    int canvasHeight = CDrawMap::kDefaultCanvasHeight;
    int backgroundColor = kDefaultBackgroundColor;  // COLORREF
    bool showGrid = false;
    bool showBackgroundPicture = false;
    const QImage* backgroundPicture = nullptr;  // null or a null image: none loaded
    std::string title;                          // GBK
};

// The tool previews are drawn in a red pen this wide.
constexpr int kPreviewPenWidth = 2;

// The current tool's feedback, drawn straight onto the window after the
// picture, in the preview pen: what it draws and where that lands.
struct ToolPreview {
    std::function<void(CSurface&)> draw;  // empty: the tool shows nothing
    QRect extent;                         // with room for its pen and text; null when it shows nothing
};

// Paints the whole canvas window: texture, sheet, background picture or frame,
// grid, figures, title, then the tool preview. window is the client area
// (Format_RGB32, pixel (0, 0) = client (0, 0)); updateRect the area repainted.
// Work is bounded by the window, whatever the zoom.
void paintWindow(QImage& window, const QRect& updateRect, const SheetLook& sheet, const ToolPreview& preview,
                 CDrawMap& drawing, CFigureRenderer& renderer);
// What a repaint of parts of the window keeps between paints: the canvas under
// the figures (texture, sheet, picture or frame, grid) as the window shows it,
// and a window-sized picture to paint areas in. Painting stays on pictures of
// the window's size, so every primitive is drawn exactly as a whole paint
// draws it. Forget it whenever the view or the sheet's look changes.
struct WindowAreaPictures {
    QImage sheet;
    // While only figures from changingFrom up change (a drag), the sheet with
    // the figures below them painted on it.
    QImage belowChanging;
    const Figure* changingFrom = nullptr;
    QImage scratch;
    void forget() {
        sheet = QImage();
        forgetBelowChanging();
    }
    void forgetBelowChanging() {
        belowChanging = QImage();
        changingFrom = nullptr;
    }
};
// Paints these areas of the window again; the rest keeps what the last paint
// left. Each area starts from the kept sheet and gets the figures that reach
// it and the title, so its pixels are the ones a whole paint gives, and is
// copied over; then the preview is drawn. When changingFrom is given, no
// figure below it has changed since the last call that gave it: areas start
// from the kept picture of those figures and get only the figures from
// changingFrom up. After a scroll, the areas are what it could not carry:
// strips along the sheet's edges, which may hold many figures in few
// pixels, so that even small areas are painted in bands.
void paintWindowAreas(QImage& window, WindowAreaPictures& kept, const std::vector<QRect>& areas, const SheetLook& sheet,
                      const ToolPreview& preview, CDrawMap& drawing, CFigureRenderer& renderer,
                      const Figure* changingFrom = nullptr, bool scrolled = false);
// Where the title above the sheet paints, at the drawing's view.
QRect titleArea(const SheetLook& sheet, const CDrawMap& drawing);
// Where the preview paints on the window, with room for its pen and text.
inline QRect toolPreviewExtent(const ToolPreview& preview) { return preview.extent; }

// Which layers a painting has: the window shows all, an export only the sheet.
struct CanvasLayers {
    bool texture = true;
    bool title = true;
    // The title's colour where it stands on white paper rather than on the texture.
    std::optional<COLORREF> titleColor;
    QRect figureArea;     // null: figures wherever the surface shows
    bool figures = true;  // false: only what lies under them
    // false: no sheet under the figures (background, picture or frame, grid),
    // for pictures of some figures alone.
    bool sheet = true;
    // false: selected figures without their marks, as pictures and pages
    // made for others show them.
    bool marks = true;
    // list: a picture or page of the whole sheet, which leaves the drawing's
    // index unbuilt.
    FigureLookup lookup = FigureLookup::index;
    // false: one pass, for pictures painted in streamed bands of their own,
    // where a scratch band per thread would cost more memory than the
    // export is allowed.
    bool onEveryCore = true;
};

// The one painting of the canvas, used by the window, the picture export and
// vemo-export: texture, sheet background, background picture or frame, grid,
// figures (drawAll), title. The surface may show any part of the window's
// coordinates; the view is the drawing's.
void paintCanvas(CSurface& surface, const SheetLook& sheet, CDrawMap& drawing, CFigureRenderer& renderer,
                 CanvasLayers layers = {});

// The current tool's preview in the preview pen, on a fresh window surface.
// The preview is made of window points; on a picture denser than that by
// scale, its points, pen and text are scaled to the picture.
void paintToolPreview(CSurface& window, const ToolPreview& preview, double scale = 1.0);
// The picture pixels that hold a rectangle of window points on a picture
// denser by scale (with a pixel to spare at each side); the rectangle itself
// at scale 1.
QRect onPicture(const QRect& points, double scale);

// The canvas texture (resource 152): a small tile repeated from the window's
// top-left corner.
const QImage& canvasTexture();

// The view an export paints with: the sheet's top-left corner is brought
// inside the window, as the editor's export leaves its view.
void bringSheetCornerIntoView(ViewTransform& view);

// The sheet's rectangle on the window at the drawing's view: its top-left
// corner, worldToScreen(0, 0), and its sides in 64 bits, so that a zoomed
// sheet's size is told as it is before any limit is applied.
struct SheetExtent {
    Point corner;
    long long width = 0;
    long long height = 0;
    bool isEmpty() const { return width <= 0 || height <= 0; }
};
SheetExtent sheetExtent(const SheetLook& sheet, const CDrawMap& drawing);

// Whether a picture of the sheet shows the selection's marks: the canvas as
// shown does ("存为Bmp文件"); files and pages made for others do not.
enum class SelectionMarks { shown, leftOut };

// Largest picture the export renders (bytes of 32-bit pixels).
constexpr long long kExportPictureBudget = 512ll * 1024 * 1024;

// The sheet as the window shows it at the current view: the rectangle from
// worldToScreen(0, 0) to worldToScreen(canvasWidth, canvasHeight), with
// background, picture or frame, grid and figures, without texture and title.
// A null image when the rectangle is empty; a null image and a Chinese message
// in *problem when it would exceed kExportPictureBudget.
QImage renderSheetPicture(const SheetLook& sheet, CDrawMap& drawing, CFigureRenderer& renderer,
                          QString* problem = nullptr, SelectionMarks marks = SelectionMarks::shown);
// Why renderSheetPicture would refuse the sheet at the current view (Chinese);
// empty when it would not.
QString sheetPictureProblem(const SheetLook& sheet, const CDrawMap& drawing);

// Painting the sheet a band of rows at a time keeps memory to a band whatever
// the zoom: about this many bytes of 32-bit pixels, at least one row.
constexpr long long kSheetBandBytes = 16ll * 1024 * 1024;
// The rows of a band of a sheet width pixels wide.
int sheetBandRows(long long width);

// Takes a painted band and how many of its rows are the sheet's next (see
// paintSheetInBands). False stops the painting.
using SheetBandSink = std::function<bool(const QImage& band, int rows)>;

// The order of the bands: a BMP file holds its rows bottom row first, a PNG top row first.
enum class BandOrder { bottomUp, topDown };

// The sheet exactly as renderSheetPicture paints it, in bands of bandRows
// rows, every band in the same picture. Bottom up, the top band may reach
// above the sheet and take gets each band's bottom rows as the sheet's next
// rows going up; top down, the bottom band may reach below it and take gets
// each band's top rows as the next rows going down. True when every band was
// taken (an empty sheet has none); false when take stopped it, or with a
// Chinese message in *problem when there is no memory for a band.
bool paintSheetInBands(const SheetLook& sheet, CDrawMap& drawing, CFigureRenderer& renderer, int bandRows,
                       const SheetBandSink& take, QString* problem = nullptr, BandOrder order = BandOrder::bottomUp,
                       SelectionMarks marks = SelectionMarks::shown);
