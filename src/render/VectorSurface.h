#pragma once
#include <QPainter>
#include <QPainterPath>
#include <QRect>

#include "render/Surface.h"

// The drawing surface of vector files and printers: the same calls as the
// picture surface, turned into paths, text and embedded pictures on a
// QPainter (QSvgGenerator, QPdfWriter, QPrinter). One unit of the painter is
// one pixel of the picture export, and what it draws covers the pixels the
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

private:
    // Lines of one pen gather into one path, drawn before anything else is.
    void strokeGathered();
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

    QPainter& painter_;
    const bool deviceClips_;
    QPainterPath gathered_;
    QFont qtFont_;
    CFont qtFontFor_;
    bool haveQtFont_ = false;
};
