#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include <QByteArrayView>
#include <QHash>
#include <QImage>
#include <QRect>
#include <QString>

#include "model/FigureIndex.h"
#include "model/Geometry.h"
#include "render/Pictures.h"
#include "render/Surface.h"
#include "render/SurfaceCaches.h"

class CDrawMap;
class CSurface;
class CDib;
class CRegion;
class ViewTransform;
struct Figure;

// Draws the figures of a drawing and keeps what lives as long as the drawing:
// the cache of pictures named by figures and the work picture of bitmap figures.
// New and Open keep both, so a picture once loaded under a name stays.
class CFigureRenderer {
public:
    static constexpr int kCacheSlots = 255;

    CFigureRenderer();
    ~CFigureRenderer();
    CFigureRenderer(const CFigureRenderer&) = delete;
    CFigureRenderer& operator=(const CFigureRenderer&) = delete;

    // Every figure of the span in list order, bottom first, as far as it can
    // reach into the surface, or into area of it when area is not null;
    // labels, fills and lines are then worked only inside area. On a surface
    // with pixels, figures wholly under the fills of figures above them are
    // left out. Selected figures get their marks (the handle squares) unless
    // marks is false. Leaves pen, brush and font as found.
    void drawAll(CDrawMap& drawing, CSurface& surface, const QRect& area = QRect(), StackSpan span = {},
                 bool marks = true, FigureLookup lookup = FigureLookup::index);
    // Every figure of the list, near the surface or not: the same pixels.
    void drawEvery(CDrawMap& drawing, CSurface& surface);
    // The share of the figures near the surface that the last paint of a
    // whole surface left out, hidden under fills: a drawing where it is small
    // has little to gain from looking for what fills hide.
    double hiddenShare() const { return hiddenShare_; }
    // The ellipse inscribed in (left, top, right, bottom), one segment per column,
    // starting with a move to (left, cy) so that it can be recorded into a path.
    static void drawEllipse(CSurface& surface, int left, int top, int right, int bottom);
    // The picture loaded from the file a figure names (GBK), or null. A name
    // that finds every slot taken by other names is still shown with its own
    // picture (kept aside), never with another name's. The pointer stays valid
    // until the next lookup.
    const QImage* lookupPicture(const std::string& gbkName);
    // The figures of the span that may show in shown, bottom first, found as
    // drawAll finds them; with their reaches, or with none to work them out.
    std::vector<Figure*> figuresNear(CDrawMap& drawing, const QRect& shown, StackSpan span, FigureLookup lookup,
                                     std::vector<FigureReach>& reaches);

    // ---- painting in bands ----
    // The renderer that paints band slot i of a parallel paint of this
    // drawing: its own surface caches, label texts and work pictures, and the
    // pictures of this one, borrowed. Made on first use; lives as long as
    // this renderer.
    CFigureRenderer& bandRenderer(int slot);
    // What a band drew of the figures near it.
    struct BandCount {
        std::size_t near = 0, drawn = 0;
    };
    // On a band renderer: the figures (bottom first, with their reaches)
    // whose painted reaches meet area of the surface, drawn as drawAll(area)
    // draws them, except that picture quadrilaterals keep their widths and
    // the index is not told; several bands may paint at once.
    BandCount drawBand(CDrawMap& drawing, CSurface& surface, const QRect& area, const std::vector<Figure*>& figures,
                       const std::vector<FigureReach>& reaches, bool marks);
    // After the bands of one paint: what drawAll leaves, the picture
    // quadrilaterals at width 0 and, for a whole surface, the hidden share.
    void finishBands(CDrawMap& drawing, FigureLookup lookup, const std::vector<BandCount>& counts, bool wholeSurface);

    // Why pictures were refused since the last call, for the status bar; empty
    // when nothing new was refused.
    QString takePictureNotice() { return pictures_.takeNotice(); }

    std::array<std::string, kCacheSlots> bitmapNames;  // empty = free slot
    std::array<QImage, kCacheSlots> bitmapHandles;     // null = none
    CDib& dib();
    // What the surfaces painting this drawing keep between paints: fonts,
    // circles, ellipse columns and labels. The window and export paintings
    // hand it to the surfaces they make.
    SurfaceCaches& caches() { return caches_; }

private:
    // A band renderer borrowing the pictures of source.
    explicit CFigureRenderer(CFigureRenderer& source);
    const QImage* lookupPictureIn(const std::string& gbkName, CFolderListings* listings);
    void drawFigures(CDrawMap& drawing, const std::vector<Figure*>& figures, CSurface& surface);
    // reaches: those of figures, or empty to work them out.
    static std::vector<Figure*> withoutHidden(CDrawMap& drawing, std::vector<Figure*> figures,
                                              const std::vector<FigureReach>& reaches, const QRect& shown);
    void drawOne(CDrawMap& drawing, Figure& f, CSurface& surface);
    void settlePictureQuadrilaterals(CDrawMap& drawing);
    void drawFigure(Figure& f, CSurface& surface);
    void drawPolyline(Figure& f, CSurface& s);
    void drawLine(Figure& f, CSurface& s);
    void drawTriangle(Figure& f, CSurface& s);
    void drawQuadrilateral(Figure& f, CSurface& s);
    void drawCircle(Figure& f, CSurface& s);
    void drawPoint(Figure& f, CSurface& s);
    void drawBitmap(Figure& f, CSurface& s);
    void drawMark(CSurface& s, Point p);
    // The marks of the first count vertices.
    void drawMarks(CSurface& s, std::size_t count);
    // A mark's square (or circle) of half side half pixels about p.
    void markBox(CSurface& s, Point p, long long half, bool round = false);
    // Fixed sizes in window points, in the picture's pixels (see ViewTransform::deviceScale).
    long long px(long long points) const;
    int penWidth(int points) const;
    // Whether f is drawn with its selection's marks in this paint.
    bool marked(const Figure& f) const;
    void fillShape(CSurface& s, std::size_t first, std::size_t count);
    // The label of a quadrilateral, circle or bitmap figure in (a, c); widened
    // when the name is wider than the figure and widen is set.
    void drawLabel(CSurface& s, const Figure& f, Point a, Point c, bool widen);
    void drawText(CSurface& s, const Figure& f, int fontHeight, long long left, long long top, long long right,
                  long long bottom);
    void compositePicture(CSurface& target, Point a, Point c, const CRegion& outline, const QImage& picture);
    const QString& labelText(const std::string& gbkName);

    std::unique_ptr<CDib> dib_;
    const ViewTransform* view_ = nullptr;        // of the paint under way, set by drawFigures
    CPen markPen_;                               // likewise, at its scale
    long long markHalf_ = 0;                     // likewise: half a mark's side in pixels
    double hiddenShare_ = 0.0;                   // of the last paint of a whole surface
    bool marks_ = true;                          // of the paint under way, set by drawAll and drawEvery
    FigureLookup lookup_ = FigureLookup::index;  // likewise
    CPictureStore pictures_;                     // what the cache's slots hold, by file
    std::unordered_map<std::string, int> slotOfName_;
    // Names that found no free slot keep their pictures here; a drawing names
    // only a few pictures, so past this many the set starts afresh.
    static constexpr std::size_t kMaxOverflowPictures = 64;
    std::map<std::string, QImage> overflow_;
    // The label text of each name: names are GBK, and each paint shows them
    // again. Far more names than a drawing holds; past it the set starts afresh.
    static constexpr std::size_t kMaxLabelTexts = 20000;
    // Qt's hash with the process's seed: names may be long, and it hashes them
    // several times quicker than std::hash.
    struct NameHash {
        std::size_t operator()(const std::string& name) const noexcept {
            return qHash(QByteArrayView(name.data(), qsizetype(name.size())), QHashSeed::globalSeed());
        }
    };
    std::unordered_map<std::string, QString, NameHash> labelTexts_;
    SurfaceCaches caches_;
    // The vertices of the current figure on screen, and the scratch surface on
    // which outlines become regions; both keep their room from paint to paint,
    // which a long polyline would otherwise make afresh every time.
    std::vector<Point> v_;
    std::unique_ptr<CSurface> paths_;
    // Of a band renderer: the renderer whose pictures it borrows, and what it
    // borrowed in this paint.
    CFigureRenderer* pictureSource_ = nullptr;
    std::map<std::string, QImage> borrowed_;
    // Band renderers take pictures one at a time.
    std::mutex pictureMutex_;
    std::vector<std::unique_ptr<CFigureRenderer>> bands_;
    // Per drawAll call: the folders listed for names that differ from their
    // files in letter case or name none, so that a folder is listed once a
    // paint and a file added later is found by a later paint.
    CFolderListings* folderListings_ = nullptr;
};

// Where a figure of this reach can paint on the window: its reach on screen,
// a pixel wider, within window.
QRect onWindow(const FigureReach& reach, const ViewTransform& view, const QRect& window);
// The window rectangle as the index's queries take it: right and bottom
// exclusive.
PixelRect pixelRectOf(const QRect& shown);
// The part of f's reach that a paint with or without marks may draw in: far
// less than the reach for the thin unlabelled figures most plans are made of.
FigureReach paintedReach(const Figure& f, FigureReach reach, bool marks);

// The window pixels that painting f sets to its fill, whatever lay below them
// (a rectangle inside the fill of an upright rectangle, an ellipse or a point
// figure); empty for figures without such a fill. Its outline, label and marks
// are painted after the fill, so nothing below f shows there.
QRect paintedOverBy(const Figure& f, const CDrawMap& drawing);

// One picture painted in parts (bands of an export), each part exactly as the
// one paint of the whole would paint it. A picture quadrilateral's first paint
// draws its outline at the width it was made with and leaves it at width 0
// (see drawQuadrilateral), so every part starts again from the widths the
// figures had before the first part.
class CPaintInParts {
public:
    explicit CPaintInParts(CDrawMap& drawing);
    void beginPart();

private:
    CDrawMap& drawing_;
    std::vector<std::pair<Figure*, int>> widths_;
};
