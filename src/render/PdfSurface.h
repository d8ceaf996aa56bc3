#pragma once
#include <map>
#include <optional>
#include <unordered_map>
#include <vector>

#include <QByteArray>
#include <QDateTime>
#include <QIODevice>
#include <QRawFont>
#include <QString>

#include "render/VectorSurface.h"

struct z_stream_s;

// The vector surface writing a one-page PDF document itself, figure by figure,
// onto a device. The page's content is deflated as it is written, so what it
// holds at any time is one figure's worth of operators, the fonts' glyphs and
// the pictures' fingerprints, whatever the drawing's size. One pixel is 1/96
// inch; the page is whole points, rounded up. Labels are text in Type 3 fonts
// made of the outlines of the faces they are drawn with, with the characters
// they stand for, so they can be found and copied; pictures are embedded
// once each.
class CPdfSurface : public CVectorSurface {
public:
    // Begins the document on out, open for writing; title is the drawing's,
    // created the time it names as its making.
    CPdfSurface(QIODevice& out, QRect shown, SurfaceCaches* caches, const QString& title, const QDateTime& created);
    ~CPdfSurface() override;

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
    // What the content has set so far, so that it is set only when it changes;
    // nothing is known at first (-1).
    struct GraphicsState {
        long long fill = -1, stroke = -1;  // 0xRRGGBB
        double lineWidth = -1;
        int cap = -1, join = -1;
        int font = -1;  // the font resource
        double fontSize = -1;
    };
    // One font resource: up to 256 glyphs of one face at one size.
    struct Glyph {
        quint32 index;
        double advance;  // in thousandths of the size
        QString text;    // the characters it stands for
    };
    struct FontResource {
        QRawFont raw;
        std::vector<Glyph> glyphs;  // by code
    };
    struct Face {
        std::unordered_map<quint32, std::pair<int, int>> codes;  // glyph: font resource, code
        int filling = -1;                                        // the resource new glyphs go to
    };
    struct PendingFill {
        std::vector<QPointF> polygon;  // on the page
        QColor colour;
        qsizetype at = 0;     // where in the content the fill goes
        GraphicsState state;  // the state there
    };

    // ---- the file ----
    void write(const QByteArray& bytes);
    int newObject();
    void beginObject(int object);
    void writeStream(int object, const QByteArray& dictionary, const QByteArray& data);
    void beginContent();
    // Deflates what the content holds; at its end the stream is finished.
    void deflateContent(bool end);
    void endContent();
    void writeFonts(QByteArray& resources);

    // ---- the content ----
    void put(const char* text) { content_.append(text); }
    void put(const QByteArray& text) { content_.append(text); }
    // A number to two decimals, space separated from what comes before.
    void putNumber(double v);
    // A point of the page (pixels, y down) in the content's units: half
    // pixels, y up, so that pixel corners and centres are whole numbers.
    void putPoint(QPointF p);
    void putRect(const QRectF& rect);
    void putPath(const QPainterPath& path, int from = 0);
    void putPolygon(const std::vector<QPointF>& polygon, QPointF shift = QPointF());
    void setFill(const QColor& c);
    void setStroke(const QColor& c);
    void setPen(const QPen& pen);
    // The content has grown: out it goes, unless a fill waits.
    void flushIfLong();
    // Writes the fill alone, or with the outline when the first lines of path
    // trace it: the number of path's elements drawn.
    int settleFill(const QPainterPath* path = nullptr, const QPen* pen = nullptr);
    void push();
    void pop();

    // ---- text ----
    std::pair<int, int> glyphCode(const QRawFont& raw, quint32 glyph, const QString& text);
    static QString faceKey(const QRawFont& raw);

    QIODevice& out_;
    const double pageHeight_;  // in pixels
    const QString title_;
    const QDateTime created_;
    qint64 written_ = 0;
    bool failed_ = false;
    bool finished_ = false;
    std::vector<qint64> offsets_;  // by object; 0 for object 0

    QByteArray content_;
    z_stream_s* zip_ = nullptr;
    int contentObject_ = 0, lengthObject_ = 0;
    qint64 contentStart_ = 0;
    std::vector<int> contents_;  // the page's content streams

    GraphicsState state_;
    std::vector<GraphicsState> saved_;
    bool inClip_ = false;
    std::optional<PendingFill> pending_;

    std::map<QString, Face> faces_;
    std::vector<FontResource> fonts_;
    std::map<QByteArray, int> images_;  // fingerprint: image number
    std::vector<int> imageObjects_;
};
