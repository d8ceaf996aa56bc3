#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPoint>
#include <QRect>
#include <QString>

#include "model/Geometry.h"
#include "render/SurfaceCaches.h"

// The drawing surface: the Windows drawing semantics the renderer, the hit tests
// and the export were written against, on top of QPainter and a Format_RGB32
// QImage. Lines leave out their end pixel, rectangles their right and bottom
// edges, interiors follow the even-odd rule, pens of width 0 and 1 are one pixel,
// nothing is antialiased.
//
// Coordinates are those of the canvas window. A surface may stand for only part
// of it: pixel (0, 0) of its picture shows window point `origin`, so the export
// can paint just the sheet. Geometry far outside the picture is clipped here in
// 64-bit and double arithmetic before QPainter sees it, so a high zoom never
// overflows the rasteriser.

// Pens, brushes and fonts are plain values; "selecting" one returns the one it
// replaces, which the caller selects again when done, as with the Windows calls.
struct CPen {
    int width = 1;       // pixels; 0 and 1 both draw one pixel
    COLORREF color = 0;  // 0x00BBGGRR
    bool null = false;   // draws nothing
    // Fills the padding with defined bytes, so that the copy selectPen hands
    // back is made with whole-word moves: a selection of a long polyline's
    // marks would otherwise stall on a partial one every time.
    bool unused[3] = {};
    friend bool operator==(const CPen&, const CPen&) = default;
};

struct CBrush {
    COLORREF color = 0xFFFFFF;
    bool null = false;  // paints nothing (a hollow brush)
    friend bool operator==(const CBrush&, const CBrush&) = default;
};

struct CFont {
    std::string face = "System";  // Windows face name, UTF-8 ("aRIAL", "楷体" …)
    int height = 16;              // cell height in pixels, as a positive Windows height
    int weight = 400;
    bool underline = false;
    friend bool operator==(const CFont&, const CFont&) = default;
};

// The opaque Qt RGB value (0xAARRGGBB) of a COLORREF (0x00BBGGRR).
constexpr QRgb rgbOf(COLORREF c) { return 0xFF000000u | (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF); }
// The Qt colour of a COLORREF.
inline QColor colorOf(COLORREF c) { return QColor::fromRgb(rgbOf(c)); }
// The COLORREF of a Qt RGB value or colour; alpha is dropped.
constexpr COLORREF colorRefOf(QRgb rgb) { return qRed(rgb) | (qGreen(rgb) << 8) | (qBlue(rgb) << 16); }
inline COLORREF colorRefOf(const QColor& color) { return colorRefOf(color.rgb()); }

// The Debian face that stands for a Windows face, with the right pixel size.
QFont qtFontFor(const CFont& font, SurfaceCaches& caches);

// A region built from a path: a set of pixels, interior by the even-odd rule
// (or by the winding rule for a widened outline).
// Outlines recorded by a path: closed polygons in window coordinates, each
// closed implicitly from its last point back to its first.
using Polygons = std::vector<std::vector<QPointF>>;

class CRegion {
public:
    CRegion() = default;
    // An outline stroked by widening: interior by the winding rule.
    explicit CRegion(QPainterPath path) : path_(std::move(path)), havePath_(true) {}
    // Recorded outlines: interior by the even-odd rule.
    explicit CRegion(Polygons polygons) : polygons_(std::move(polygons)) {}

    bool isEmpty() const;
    // Whether pixel (x, y) belongs to the region: its centre lies inside.
    bool contains(Point pixel) const;
    // The region as a Qt path (made on first use for recorded outlines).
    const QPainterPath& path() const;
    // The recorded outlines, or null for a widened one.
    const Polygons* polygons() const { return havePath_ && polygons_.empty() ? nullptr : &polygons_; }

private:
    Polygons polygons_;
    mutable QPainterPath path_;
    mutable bool havePath_ = false;
};

// The drawing calls are virtual so that a surface can stand in for another:
// the tests' recording surface (tests/support) writes each call down before
// drawing it. A paint makes a handful of calls per figure, so the indirect
// call costs nothing next to the pixels.
class CSurface {
public:
    // A path-only scratch surface: records paths and makes regions, shows
    // nothing; with the caches of the surface it serves, or its own.
    CSurface();
    explicit CSurface(SurfaceCaches& caches);
    // Draws into picture (Format_RGB32); its pixel (0, 0) shows window point
    // origin. Without caches the surface keeps its own while it lives.
    explicit CSurface(QImage& picture, QPoint origin = QPoint(0, 0), SurfaceCaches* caches = nullptr);
    virtual ~CSurface();
    CSurface(const CSurface&) = delete;
    CSurface& operator=(const CSurface&) = delete;

    // ---- pens, brushes, fonts, text attributes ----
    virtual CPen selectPen(const CPen& pen);
    virtual CBrush selectBrush(const CBrush& brush);
    virtual CFont selectFont(const CFont& font);
    virtual COLORREF setTextColor(COLORREF color);
    // true = opaque text background (the default), false = transparent.
    virtual bool setOpaqueText(bool opaque);
    const CPen& pen() const { return pen_; }
    const CBrush& brush() const { return brush_; }
    const CFont& font() const { return font_; }
    COLORREF textColor() const { return textColor_; }
    bool opaqueText() const { return opaqueText_; }

    // ---- lines ----
    virtual void moveTo(Point p);
    // From the current position to p, p's pixel left out; p becomes current.
    virtual void lineTo(Point p);
    // Lines from the current position through count points in turn, the
    // pixels of lineTo to each; the last point becomes current. A surface with
    // a picture that overrides lineTo overrides this too.
    virtual void polylineTo(const Point* points, std::size_t count);
    Point currentPosition() const { return current_; }

    // ---- shapes: outline with the pen, interior with the brush ----
    virtual void rectangle(int left, int top, int right, int bottom);
    virtual void ellipse(int left, int top, int right, int bottom);
    // A line from the current position to (centre.x + radius, centre.y), then the
    // whole circle counter-clockwise from angle 0; the current position ends there.
    virtual void fullCircle(Point centre, int radius);
    // Paints the rectangle with the brush, right and bottom edges excluded.
    virtual void fillRect(int left, int top, int right, int bottom, const CBrush& brush);
    // Whether a circle figure is drawn by ellipse(): a document's own ellipse,
    // rather than the picture's outline of one segment per column.
    virtual bool drawsFigureEllipses() const { return false; }

    // ---- paths and regions ----
    virtual void beginPath();
    virtual void endPath();
    bool recordingPath() const { return recording_; }
    // Strokes the finished path with the current pen: the path becomes its outline.
    virtual void widenPath();
    // The region of the finished path, even-odd; the path is used up.
    virtual CRegion regionFromPath();
    virtual void fillRegion(const CRegion& region, const CBrush& brush);
    // Paints the region of the path just finished on paths with brush, as
    // fillRegion(paths.regionFromPath()) does, without keeping the region.
    virtual void fillPathOf(CSurface& paths, const CBrush& brush);
    // Limits every later drawing to region (null: no limit).
    virtual void setClipRegion(const CRegion* region);

    // ---- text ----
    // Horizontally centred, from the rectangle's top, clipped to it, in the
    // current font and text colour; lines break only at '\n'.
    virtual void drawTextInRect(int left, int top, int right, int bottom, const QString& text);
    // The text with its top-left corner at p in the current font and text colour,
    // on a white box when the text background is opaque.
    virtual void textOut(Point p, const QString& text);

    // ---- pictures ----
    // Copies picture pixel for pixel with its top-left corner at (x, y).
    virtual void blockCopy(int x, int y, const QImage& picture);
    // Copies the whole picture stretched onto the w x h rectangle at (x, y);
    // nothing when w or h is not positive.
    virtual void stretchCopy(int x, int y, int w, int h, const QImage& picture);
    // The colour of pixel p, or -1 (CLR_INVALID) outside the picture.
    virtual COLORREF pixel(Point p);
    // Copies the whole picture stretched onto the w x h rectangle at (x, y),
    // only inside outline, when the surface can by itself; false when the caller
    // has to compose it from the surface's pixels.
    virtual bool stretchCopyInside(const CRegion& outline, int x, int y, int w, int h, const QImage& picture);
    // Draws the run of wide lines still gathered, so the picture can be read.
    // Called before nearly every drawing call, so the usual case is at hand.
    void flush() {
        if (!widePolyline_.empty()) drawWidePolyline();
    }

    // ---- what the surface stands for ----
    QImage* picture() { return picture_; }
    const QImage* picture() const { return picture_; }
    QPoint origin() const { return origin_; }
    // The window rectangle the picture shows; for a path-only surface, everything.
    QRect bounds() const;
    // The window area, inclusive and with a margin for the current pen, in
    // which drawing can show and renews pixels. Long runs of segments outside
    // it may be shortened.
    struct Area {
        long long left, top, right, bottom;
    };
    Area visibleArea() const;
    // For a scratch surface whose paths serve only target: its paths need be
    // exact only where target shows and renews pixels.
    void limitToVisibleAreaOf(const CSurface& target);
    // Only area of the window is renewed by what is drawn from now on (null:
    // the whole picture): labels show only inside it, and fills and narrow
    // lines work only on its pixels. Every pixel inside comes out as without
    // the limit.
    void renewOnly(const QRect& area) { renewedArea_ = area; }
    // Whether a label in the rectangle can show inside that area.
    bool labelAreaMeets(int left, int top, int right, int bottom) const;

    // What the surface keeps between paints: those it was given, or its own.
    SurfaceCaches& caches();

protected:
    // A surface that draws elsewhere (a vector file, a printer) and shows the
    // window rectangle shown; it has no picture.
    CSurface(QRect shown, SurfaceCaches* caches);

private:
    // The window rectangle the surface shows, if it shows a bounded one.
    std::optional<QRect> shownRect() const;
    // The part of it that drawing renews.
    std::optional<QRect> renewedRect() const;

    // The painter of the picture, made on first use; null for a path-only surface.
    QPainter* painter() { return painter_ ? painter_.get() : makePainter(); }
    QPainter* makePainter();
    void drawWidePolyline();

    void applyPen();
    void applyBrush();
    QPoint toDevice(Point p) const;
    // The device rectangle beyond which nothing drawn can show, however wide the pen.
    QRectF guardRect() const;
    std::optional<QLineF> clipToGuard(Point a, Point b) const;
    void strokeSegment(Point a, Point b);
    void strokeWideSegment(Point a, Point b);
    void fillPolygons(const Polygons& polygons, std::size_t count, QRgb colour);
    // The rows a fill works on, first to last; none when first > last.
    struct FillRows {
        long long first, last;
        std::size_t count() const { return static_cast<std::size_t>(last - first + 1); }
    };
    FillRows rowsToFill(const Polygons& polygons, std::size_t count) const;
    // The picture's pixels that fills and lines work on: those of the area renewed.
    QRect renewedBounds() const;
    void collectEdges(const Polygons& polygons, std::size_t count, FillRows rows);
    void bucketCrossings(FillRows rows);
    void fillRowSpans(FillRows rows, QRgb colour);
    void fillCrossedTwice(const std::vector<QPointF>& polygon, FillRows rows, QRgb colour);
    void fillUprightRectangle(const std::vector<QPointF>& corners, FillRows rows, QRgb colour);
    std::vector<QPointF>& startSubpath(QPointF p);
    const QFont& currentQtFont();
    // The kept picture of one line of text in the current font, made on first use.
    const SurfaceCaches::KeptText& keptText(SurfaceCaches::KeptTextTable& table, QRgb colour, const QString& line);
    // Sets the clip of a label's rectangle when a line first needs it.
    class RectClip;
    // One line of a label, its top at y on the device; true when the painter's
    // pen and brush changed.
    bool drawLabelLine(const QString& text, QStringView line, int left, int right, double y, const QRectF& clip,
                       QRgb colour, RectClip& clipToRect);
    // The steps that measure and place a long line of ASCII in the current
    // font without laying it out; null for other lines.
    SurfaceCaches::AsciiSteps* steps(QStringView line);
    // A line too large to keep, of which only the characters near the clip
    // are laid out, each where the whole line places it; marks are the
    // line's KeptText::marks.
    void drawTextNear(const QRectF& box, const QRectF& clip, QRgb colour, QStringView line,
                      const std::vector<double>& marks);
    // A line too large to keep, drawn with the painter's own text drawing.
    void drawTextDirectly(const QRectF& box, QRgb colour, const QString& line);
    void plotLine(long long x1, long long y1, long long x2, long long y2);
    bool rectangleIntoPixels(int left, int top, int right, int bottom);
    QRectF deviceRect(long long left, long long top, long long right, long long bottom) const;

    QImage* picture_ = nullptr;
    QPoint origin_;
    std::optional<QRect> shownElsewhere_;  // of a surface drawing elsewhere
    SurfaceCaches* caches_ = nullptr;      // those given, or ownCaches_
    std::unique_ptr<SurfaceCaches> ownCaches_;
    std::unique_ptr<QPainter> painter_;
    bool penApplied_ = false;
    bool brushApplied_ = false;
    std::optional<Area> limit_;  // of a scratch surface serving another
    QRect renewedArea_;          // null: all of the picture

    CPen pen_;
    CBrush brush_;
    CFont font_;
    COLORREF textColor_ = 0;
    bool opaqueText_ = true;
    Point current_{0, 0};

    bool recording_ = false;
    Polygons subpaths_;  // the path being recorded: its first usedSubpaths_
    std::size_t usedSubpaths_ = 0;
    QPainterPath widened_;  // once widened: the outline, in pixel squares
    bool isWidened_ = false;
    // While filling: the edges that cross rows shown, and their crossings, all
    // of a row's together, the rows in order (rowStart_ marks where each begins).
    struct FillEdge {
        double ax, ay, slope;
        int from, to;  // the rows crossed, counted from the first row filled
    };
    std::optional<FillEdge> edgeAcrossRows(const QPointF& a, const QPointF& b, FillRows rows) const;
    std::vector<FillEdge> edges_;
    std::vector<double> crossings_;
    std::vector<long long> rowStart_;
    struct Span {
        double left, right;
    };
    std::vector<Span> spans_;  // of a polygon crossing each row twice

    uchar* bits_ = nullptr;  // the picture's pixels, as the painter holds them
    // The picture's size and row length while the painter is active, and whether
    // the painter clips: asked for by every segment, so kept at hand.
    int width_ = 0, height_ = 0;
    qsizetype stride_ = 0;
    bool clipping_ = false;
    std::vector<QPointF> widePolyline_;  // device points of a run of wide lines
    std::vector<QPointF> circlePoints_;  // device points of a circle walked with a nib
    std::unique_ptr<QFont> qtFont_;      // the Qt font of qtFontFor_
    std::unique_ptr<QFontMetricsF> fontMetrics_;
    // Asking the metrics takes a lock shared by every thread that paints:
    // what each label needs is read once per font.
    double fontHeight_ = 0, fontAscent_ = 0;
    CFont qtFontFor_;
    QString qtFontKey_;
};
