#pragma once
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include "render/VectorSurface.h"

// The vector surface writing an SVG document itself, figure by figure, onto a
// device: what it holds at any time is one figure's worth of text, whatever
// the drawing's size. One unit is one pixel of the picture export, and the
// page is as many pixels as the picture. Figures are one element each, their
// looks shared classes of one style sheet, labels text in the face they are
// drawn with; nothing of the drawing's text becomes markup.
class CSvgSurface : public CVectorSurface {
public:
    // Begins the document on out, open for writing; title is the drawing's.
    CSvgSurface(QIODevice& out, QRect shown, SurfaceCaches* caches, const QString& title);
    ~CSvgSurface() override;

    // Ends the document; false with the device's message when a write failed.
    bool finish(QString* error = nullptr);

    bool drawsFigureEllipses() const override { return true; }

protected:
    void outStroke(const QPainterPath& path, const QPen& pen) override;
    void outFillRect(const QRectF& rect, const QColor& colour) override;
    void outRectangle(const QRectF& outer, const QColor* fill, const QPen* pen) override;
    void outEllipse(const QRectF& rect, const QPen& pen, const QBrush& brush) override;
    void outFillRegion(const CRegion& region, const QColor& colour) override;
    void outClip(const CRegion* region) override;
    void outText(const QPointF& baseline, const QString& line, const QFont& font, const QColor& colour,
                 const QRectF* clip) override;
    void outImage(const QRectF& target, const QImage& picture) override;

private:
    void put(const char* text);
    void put(const QByteArray& text) { buffer_.append(text); }
    void putText(const QString& text);
    void putNumber(double v);
    // A number in hundredths of a unit, the precision of the document.
    void putHundredths(long long v);
    // An attribute name=" number".
    void putAttribute(const char* name, double v);
    // Starts an element of the class the declarations make: <name class="…".
    void startElement(const char* name, const std::string& declarations);
    // Path data of a path from its element from on, with numbers relative to
    // the point before.
    void putPathData(const QPainterPath& path, int from = 0);
    void putPolygons(const Polygons& polygons);
    void putPoint(QPointF p, bool relative);
    // The element ends; the buffer goes out when it has grown.
    void endElement();
    void flushBuffer();
    // The CSS font of a Qt font: the faces its glyphs come from, a generic family.
    const std::string& fontDeclarations(const QFont& font);
    static std::string colour(const QColor& c);
    static std::string strokeDeclarations(const QPen& pen);

    // A figure's fill waits for its outline, to be one element with it: the
    // fill inside the outline's middle line, which the stroke covers out to
    // the fill's edge. Labels drawn meanwhile go after the element.
    struct PendingFill {
        std::vector<QPointF> polygon;  // on the page
        QColor colour;
        qsizetype at = 0;  // where in the buffer the element goes
    };
    // Writes the fill alone, or with the outline when the first lines of path
    // trace it: the number of path's elements drawn.
    int settleFill(const QPainterPath* path = nullptr, const QPen* pen = nullptr);
    // What write puts in the buffer, put at offset at instead.
    void insertAt(qsizetype at, const std::function<void()>& write);

    QIODevice& out_;
    std::optional<PendingFill> pending_;
    QByteArray buffer_;
    bool failed_ = false;
    bool finished_ = false;
    bool inClipGroup_ = false;
    int nextClip_ = 0;
    // Where the path data's last point lies, in hundredths.
    long long atX_ = 0, atY_ = 0;
    std::unordered_map<std::string, std::string> classes_;  // declarations: class name
    std::map<QString, std::string> fonts_;                  // Qt font key: declarations
};
