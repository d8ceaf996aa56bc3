#pragma once
#include <optional>

#include <QPainter>
#include <QPainterPath>
#include <QRect>

#include "render/Surface.h"

// The drawing surface of vector files and printers: the same calls as the
// picture surface, turned into paths, text and embedded pictures on a
// QPainter (a printer's) or written by a subclass (CSvgSurface, CPdfSurface).
// One unit is one pixel of the picture export, and what it draws covers the pixels the
// picture surface sets: narrow lines run through pixel centres with square
// ends and leave out their end pixel, fills and rectangles keep their edges.
class CVectorSurface : public CSurface {
public:
    // Draws on painter, already begun, whose point (0, 0) shows window point
    // shown.topLeft(); shown is what the page holds. deviceClips says whether
    // the device honours clip paths (an SVG generator does not: clipped text
    // and pictures are then cut here).
    CVectorSurface(QPainter& painter, QRect shown, SurfaceCaches* caches, bool deviceClips);
    ~CVectorSurface() override;
    CVectorSurface(const CVectorSurface&) = delete;
    CVectorSurface& operator=(const CVectorSurface&) = delete;

    // Whether a line going on from where the last one ended turns at its
    // pixel's centre, so that a run of lines is one outline: a smaller
    // document, whose corners a rasteriser covers a little differently.
    // Writers join; on a painter lines are apart unless asked.
    void joinLines(bool join) { joinLines_ = join; }

    CPen selectPen(const CPen& pen) override;
    void lineTo(Point p) override;
    void rectangle(int left, int top, int right, int bottom) override;
    void ellipse(int left, int top, int right, int bottom) override;
    void fullCircle(Point centre, int radius) override;
    void fillRect(int left, int top, int right, int bottom, const CBrush& brush) override;
    void fillRegion(const CRegion& region, const CBrush& brush) override;
    void fillPathOf(CSurface& paths, const CBrush& brush) override;
    void setClipRegion(const CRegion* region) override;
    void drawTextInRect(int left, int top, int right, int bottom, const QString& text) override;
    void textOut(Point p, const QString& text) override;
    void blockCopy(int x, int y, const QImage& picture) override;
    void stretchCopy(int x, int y, int w, int h, const QImage& picture) override;
    bool stretchCopyInside(const CRegion& outline, int x, int y, int w, int h, const QImage& picture) override;

protected:
    // A surface that writes the document itself, through the output calls
    // below; a writer clips everything it is asked to.
    CVectorSurface(QRect shown, SurfaceCaches* caches);

    // What reaches the document, in its units (pixels from the page's top
    // left corner). On a painter by default.
    virtual void outStroke(const QPainterPath& path, const QPen& pen);
    virtual void outFillRect(const QRectF& rect, const QColor& colour);
    // A rectangle filled (fill not null) and outlined (pen not null): a pen
    // up to one pixel wide sets the ring of pixels just inside outer, a wider
    // one is centred on the rectangle one pixel smaller than outer.
    virtual void outRectangle(const QRectF& outer, const QColor* fill, const QPen* pen);
    virtual void outEllipse(const QRectF& rect, const QPen& pen, const QBrush& brush);
    // The region of the window, filled.
    virtual void outFillRegion(const CRegion& region, const QColor& colour);
    // Limits what follows to the region of the window (null: no limit).
    virtual void outClip(const CRegion* region);
    // A line of text on baseline, cut to clip when clip is not null.
    virtual void outText(const QPointF& baseline, const QString& line, const QFont& font, const QColor& colour,
                         const QRectF* clip);
    virtual void outImage(const QRectF& target, const QImage& picture);

    // Lines of one pen gather into one path, drawn before anything else is
    // and whenever it grows long, so that it stays the size of a figure.
    void strokeGathered();

    // Writers draw a filled polygon and the outline that follows it as one
    // element. How many of path's first elements trace the polygon's corners
    // (on the page): they run through them shifted alike onto pixel centres
    // (or not at all), by *shift, from the first back to the first; 0 when
    // they do not.
    static int tracedCorners(const std::vector<QPointF>& corners, const QPainterPath& path, const QPen& pen,
                             QPointF* shift);
    // The rectangle a rectangle's outline runs along (see outRectangle): the
    // middle of the ring of a narrow pen, the rectangle one pixel smaller for
    // a wide one; nullopt when the ring takes all of outer.
    static std::optional<QRectF> outlineMiddle(const QRectF& outer, const QPen& pen);
    // outRectangle's plain cases, drawn here: no pen fills outer, a ring that
    // takes all of outer fills it in the pen's colour. Otherwise the middle
    // an outline then runs along.
    std::optional<QRectF> middleToOutline(const QRectF& outer, const QColor* fill, const QPen* pen);
    // Whether a line of text whose box (its advance wide, its font's height
    // high) is box reaches beyond clip where clip does not end at the page's
    // edges: a line cut only by the page needs no clip.
    bool cutByClip(const QRectF& box, const QRectF& clip) const;

private:
    QPointF device(double x, double y) const { return QPointF(x - origin().x(), y - origin().y()); }
    // The pen of lines and circles, and where it is centred on a pixel.
    QPen linePen() const;
    double lineCentre() const;
    // The pen of rectangles and ellipses, and where it is centred on a pixel.
    QPen shapePen() const;
    double shapeCentre() const;
    void textLine(const QRectF& clip, const QRectF& box, double ascent, const QString& line);
    const QFont& qtFont();
    void embedAsShown(const QRectF& target, const QImage& picture, const CRegion* outline);

    QPainter* painter_;  // null for a surface that writes the document itself
    const bool deviceClips_;
    QPainterPath gathered_;
    Point lastEnd_{0, 0};    // where the last line gathered ended
    bool joinable_ = false;  // whether a line from there goes on from it
    bool joinLines_;
    QFont qtFont_;
    CFont qtFontFor_;
    bool haveQtFont_ = false;
};
