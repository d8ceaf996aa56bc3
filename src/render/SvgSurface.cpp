/*
 * Turns drawing calls into elements of an SVG document, gathered in a byte buffer that goes out to
 * a device in large pieces. A look is written as a style class when it is first used, and later
 * elements with the same look share that class. The fill of a region made of one polygon is held
 * back in pending_ until a later figure, clip change or finish settles it, so that a stroke round
 * the same corners can share its element. Its place is an offset into the buffer, so the buffer is
 * not flushed while it waits. finish has to be called to close the document and send out what is
 * left.
 */
#include "render/SvgSurface.h"

#include <charconv>
#include <cmath>

#include <QBuffer>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>

#include "render/DecimalText.h"
#include "render/XmlText.h"

namespace {

// The buffer goes out to the device when it holds this much.
constexpr qsizetype kFlushBytes = 64 * 1024;

// Class names a, b, … z, ba, bb, …: short, and never a CSS keyword.
std::string className(std::size_t n) {
    std::string name;
    do {
        // The last letter is found first, so each further one goes in front: 26 gives 'a', then
        // the remaining 1 puts 'b' before it, making "ba".
        name.insert(name.begin(), char('a' + n % 26));
        n /= 26;
    } while (n > 0);
    return name;
}

// A face name as a quoted CSS string inside the style sheet's text.
std::string cssFamily(const QString& family) {
    std::string quoted = "'";
    // These characters are dropped, not escaped, because startElement writes declarations into the
    // document as they stand. A quote or backslash would upset the CSS string, and the others the
    // XML around it.
    for (QChar c : xml_text::allowed(family))
        if (c != QLatin1Char('\'') && c != QLatin1Char('\\') && c != QLatin1Char('<') && c != QLatin1Char('&') &&
            c != QLatin1Char('>'))
            quoted += QString(c).toStdString();
    return quoted + "'";
}

// The generic family nearest a face, for viewers that have neither face.
const char* genericFamily(const QString& family) {
    const QString f = family.toLower();
    // The order of the tests matters: a fixed-width face with "serif" in its name still gives
    // monospace, and a name with both "sans" and "serif" passes the second test by and ends as
    // sans-serif.
    if (f.contains(QLatin1String("mono"))) return "monospace";
    if ((f.contains(QLatin1String("serif")) && !f.contains(QLatin1String("sans"))) ||
        f.contains(QLatin1String("kai")) || f.contains(QLatin1String("song")) || f.contains(QLatin1String("ming")))
        return "serif";
    return "sans-serif";
}

}  // namespace

CSvgSurface::CSvgSurface(QIODevice& out, QRect shown, SurfaceCaches* caches, const QString& title)
    : CVectorSurface(shown, caches), out_(out) {
    // The view box has the same size as the picture, so one unit is one pixel and figures need no
    // scaling. Spaces are preserved because labels may hold several in a row, which a viewer would
    // otherwise merge.
    const QByteArray w = QByteArray::number(shown.width()), h = QByteArray::number(shown.height());
    put("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" version=\"1.1\" "
        "width=\"");
    put(w + "\" height=\"" + h + "\" viewBox=\"0 0 " + w + ' ' + h + "\" xml:space=\"preserve\">\n<title>");
    putText(title);
    put("</title>\n<desc>Vemo</desc>\n");
}

// This neither closes the document nor sends out the rest of the buffer; only finish does.
CSvgSurface::~CSvgSurface() {
    // Lines still gathered would be drawn by the painter's calls.
    strokeGathered();
}

bool CSvgSurface::finish(QString* error) {
    // Gathered lines go first, since they may still share an element with the waiting fill;
    // settleFill then writes a fill that no stroke has claimed. A second call adds no closing
    // tags, and a write that failed at any time makes the result false.
    strokeGathered();
    settleFill();
    if (!finished_) {
        if (inClipGroup_) put("</g>\n");
        put("</svg>\n");
        finished_ = true;
    }
    flushBuffer();
    if (failed_ && error) *error = out_.errorString();
    return !failed_;
}

// ---- writing ----

void CSvgSurface::put(const char* text) { buffer_.append(text); }

void CSvgSurface::putText(const QString& text) { buffer_.append(xml_text::escaped(text).toUtf8()); }

void CSvgSurface::putHundredths(long long v) {
    const char last = buffer_.isEmpty() ? ' ' : buffer_.back();
    // A space is needed only where two numbers would run together. After "12", a 5 needs one,
    // while -5 is set apart by its minus sign, and a number after a command letter or a quote
    // needs none.
    if (v >= 0 && ((last >= '0' && last <= '9') || last == '.')) buffer_.append(' ');
    appendHundredths(buffer_, v);
}

void CSvgSurface::putNumber(double v) { putHundredths(std::llround(v * 100)); }

void CSvgSurface::putAttribute(const char* name, double v) {
    buffer_.append(' ');
    buffer_.append(name);
    buffer_.append("=\"");
    putNumber(v);
    buffer_.append('"');
}

void CSvgSurface::startElement(const char* name, const std::string& declarations) {
    auto found = classes_.find(declarations);
    if (found == classes_.end()) {
        // The name comes from the number of classes so far, so entries must never be removed from
        // classes_, or a name could be given out twice. The style element is complete before the
        // figure's tag opens, and it holds for the whole document, even for elements placed before
        // it.
        found = classes_.emplace(declarations, className(classes_.size())).first;
        put("<style>.");
        buffer_.append(found->second.data(), qsizetype(found->second.size()));
        buffer_.append('{');
        buffer_.append(declarations.data(), qsizetype(declarations.size()));
        put("}</style>\n");
    }
    buffer_.append('<');
    buffer_.append(name);
    put(" class=\"");
    buffer_.append(found->second.data(), qsizetype(found->second.size()));
    buffer_.append('"');
}

void CSvgSurface::endElement() {
    put("/>\n");
    if (buffer_.size() >= kFlushBytes && !pending_) flushBuffer();
}

void CSvgSurface::flushBuffer() {
    if (buffer_.isEmpty()) return;
    // A short write counts as a failure. After one, later output is thrown away but the buffer is
    // still emptied, so it does not keep growing.
    if (!failed_ && out_.write(buffer_) != buffer_.size()) failed_ = true;
    buffer_.clear();
}

void CSvgSurface::putPoint(QPointF p, bool relative) {
    // Steps are taken between rounded positions, not rounded themselves, so errors do not add up
    // along a path. For x at 0.004, 0.008 and 0.012 the positions are 0, 1 and 1 hundredths;
    // rounding each step of 0.004 would never move at all.
    const long long x = std::llround(p.x() * 100), y = std::llround(p.y() * 100);
    putHundredths(relative ? x - atX_ : x);
    putHundredths(relative ? y - atY_ : y);
    atX_ = x;
    atY_ = y;
}

// Relative numbers are short: a figure's points lie close to each other.
void CSvgSurface::putPathData(const QPainterPath& path, int from) {
    // The element at from has to be a move: only the first move is written with absolute
    // coordinates, and a line in its place would be relative to a point of some earlier path.
    put(" d=\"");
    bool first = true;
    char command = 0;
    for (int i = from; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.isMoveTo()) {
            buffer_.append(first ? 'M' : 'm');
            putPoint(e, !first);
            // Pairs after a relative move are relative lines, after the first absolute ones.
            command = first ? 'M' : 'l';
            first = false;
        } else if (e.isLineTo()) {
            if (command != 'l') buffer_.append('l');
            command = 'l';
            putPoint(e, true);
        } else if (e.isCurveTo() && i + 2 < path.elementCount()) {
            if (command != 'c') buffer_.append('c');
            command = 'c';
            // A curve is three elements, two control points and the end. SVG measures all three
            // from the curve's start, so the current point moves on only after the last.
            const long long fromX = atX_, fromY = atY_;
            for (int k = 0; k < 3; ++k) {
                const QPainterPath::Element p = path.elementAt(i + k);
                putHundredths(std::llround(p.x * 100) - fromX);
                putHundredths(std::llround(p.y * 100) - fromY);
            }
            const QPainterPath::Element end = path.elementAt(i + 2);
            atX_ = std::llround(end.x * 100);
            atY_ = std::llround(end.y * 100);
            i += 2;
        }
    }
    buffer_.append('"');
}

// Recorded outlines are closed by the fill itself.
void CSvgSurface::putPolygons(const Polygons& polygons) {
    put(" d=\"");
    bool first = true;
    const QPointF shift = -QPointF(origin());
    for (const std::vector<QPointF>& polygon : polygons) {
        // No "z" is written between outlines. It would take the viewer's current point back to the
        // outline's start, while atX_ and atY_ hold its last point, and the next relative move
        // would land in the wrong place.
        if (polygon.size() < 3) continue;
        buffer_.append(first ? 'M' : 'm');
        putPoint(polygon.front() + shift, !first);
        bool lines = !first;  // pairs after a relative move are lines already
        first = false;
        for (std::size_t k = 1; k < polygon.size(); ++k) {
            if (polygon[k] == polygon[k - 1]) continue;  // a point twice adds nothing
            if (!lines) buffer_.append('l');
            lines = true;
            putPoint(polygon[k] + shift, true);
        }
    }
    buffer_.append('"');
}

// ---- looks ----

std::string CSvgSurface::colour(const QColor& c) {
    static const char hex[] = "0123456789abcdef";
    const int r = c.red(), g = c.green(), b = c.blue();
    std::string out = "#";
    // A multiple of 17 has two equal hex digits, so three of them fit the short form: 51, 102 and
    // 204 are 33, 66 and cc, written as #36c. Alpha is not written.
    if (r % 17 == 0 && g % 17 == 0 && b % 17 == 0) {
        out += hex[r / 17];
        out += hex[g / 17];
        out += hex[b / 17];
        return out;
    }
    for (int v : {r, g, b}) {
        out += hex[v >> 4];
        out += hex[v & 15];
    }
    return out;
}

std::string CSvgSurface::strokeDeclarations(const QPen& pen) {
    // A flat cap is SVG's default and is left out. The mitre limit has to be written, since SVG's
    // own default is 4.
    std::string d = "stroke:" + colour(pen.color()) + ";stroke-width:" + std::to_string(pen.width());
    if (pen.capStyle() == Qt::RoundCap) d += ";stroke-linecap:round";
    else if (pen.capStyle() == Qt::SquareCap) d += ";stroke-linecap:square";
    if (pen.joinStyle() == Qt::RoundJoin) d += ";stroke-linejoin:round";
    else d += ";stroke-miterlimit:2";  // the painter's
    return d;
}

// The faces Qt draws the font's Latin and its Chinese characters with, so a
// viewer draws them as the picture export does.
const std::string& CSvgSurface::fontDeclarations(const QFont& font) {
    const QString key = font.key();
    auto found = fonts_.find(key);
    if (found != fonts_.end()) return found->second;
    const QString latin = QFontInfo(font).family();
    QString chinese = latin;
    // Laying out two Chinese characters shows which face Qt really falls back to when the font
    // itself lacks them. The result is kept by font key, so this is done once for each font. The
    // size is read in pixels, so fonts must have been given a pixel size.
    QTextLayout layout(QStringLiteral("中文"), font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    if (!runs.isEmpty()) chinese = runs.front().rawFont().familyName();
    std::string d = "font-family:" + cssFamily(latin);
    if (chinese != latin) d += ',' + cssFamily(chinese);
    d += std::string(",") + genericFamily(chinese) + ";font-size:" + std::to_string(font.pixelSize()) + "px";
    if (font.weight() != QFont::Normal) d += ";font-weight:" + std::to_string(int(font.weight()));
    if (font.underline()) d += ";text-decoration:underline";
    return fonts_.emplace(key, d).first->second;
}

// ---- figures ----

void CSvgSurface::insertAt(qsizetype at, const std::function<void()>& write) {
    // What follows the place is set aside first, so write sees the buffer end exactly there and
    // putHundredths judges the right last character. A flush inside write keeps the order too, as
    // the later part is appended afterwards.
    QByteArray after = buffer_.mid(at);
    buffer_.truncate(at);
    write();
    buffer_.append(after);
}

// Returns how many leading elements of path were drawn together with the fill, or 0. When the
// stroke goes round the fill's n corners, that is a move, n - 1 lines and the line back: 5 for a
// four-cornered fill, so outStroke goes on from element 5. The corners are then shifted to where
// the stroke runs.
int CSvgSurface::settleFill(const QPainterPath* path, const QPen* pen) {
    if (!pending_) return 0;
    const PendingFill fill = std::move(*pending_);
    // Moving the value out leaves pending_ set, so it is reset here, before endElement tests it.
    pending_.reset();
    const std::vector<QPointF>& corners = fill.polygon;
    const std::size_t n = corners.size();
    QPointF shift;
    const bool traces = path && pen && tracedCorners(corners, *path, *pen, &shift) > 0;
    insertAt(fill.at, [&] {
        startElement("path", "fill:" + colour(fill.colour) + ";fill-rule:evenodd" +
                                 (traces ? ';' + strokeDeclarations(*pen) : std::string()));
        put(" d=\"M");
        putPoint(corners[0] + (traces ? shift : QPointF()), false);
        buffer_.append('l');
        for (std::size_t i = 1; i < n; ++i) putPoint(corners[i] + (traces ? shift : QPointF()), true);
        put(traces ? "z\"" : "\"");
        endElement();
    });
    return traces ? int(n) + 1 : 0;
}

void CSvgSurface::outStroke(const QPainterPath& path, const QPen& pen) {
    const int drawn = settleFill(&path, &pen);  // the first lines may be drawn with the fill
    // Nothing is left when the stroke was only the fill's outline, or when the path is empty.
    if (drawn == path.elementCount()) return;
    startElement("path", "fill:none;" + strokeDeclarations(pen));
    putPathData(path, drawn);
    endElement();
}

void CSvgSurface::outFillRect(const QRectF& rect, const QColor& c) {
    settleFill();
    startElement("rect", "fill:" + colour(c));
    putAttribute("x", rect.left());
    putAttribute("y", rect.top());
    putAttribute("width", rect.width());
    putAttribute("height", rect.height());
    endElement();
}

// One element: the fill inside the outline's middle line, which the stroke
// then covers out to the edge.
void CSvgSurface::outRectangle(const QRectF& outer, const QColor* fill, const QPen* pen) {
    settleFill();
    const std::optional<QRectF> middle = middleToOutline(outer, fill, pen);
    if (!middle) return;
    // Qt draws a pen of width 0 one pixel wide, but SVG draws no stroke at width 0, so both 0 and
    // 1 are written as 1.
    const bool narrow = pen->width() <= 1;
    startElement("rect",
                 std::string("fill:") + (fill ? colour(*fill) : "none") + ';' +
                     (narrow ? "stroke:" + colour(pen->color()) + ";stroke-width:1" : strokeDeclarations(*pen)));
    putAttribute("x", middle->left());
    putAttribute("y", middle->top());
    putAttribute("width", middle->width());
    putAttribute("height", middle->height());
    endElement();
}

void CSvgSurface::outEllipse(const QRectF& rect, const QPen& pen, const QBrush& brush) {
    settleFill();
    // "none" has to be written out because SVG fills with black by default. A missing stroke is
    // already the default, so NoPen adds nothing.
    std::string d = std::string("fill:") + (brush.style() == Qt::NoBrush ? "none" : colour(brush.color()));
    if (pen.style() != Qt::NoPen)
        d += ";stroke:" + colour(pen.color()) + ";stroke-width:" + std::to_string(pen.width());
    startElement("ellipse", d);
    putAttribute("cx", rect.center().x());
    putAttribute("cy", rect.center().y());
    putAttribute("rx", rect.width() / 2);
    putAttribute("ry", rect.height() / 2);
    endElement();
}

void CSvgSurface::outFillRegion(const CRegion& region, const QColor& c) {
    settleFill();
    const Polygons* polygons = region.polygons();
    if (polygons && polygons->size() == 1 && polygons->front().size() >= 3) {
        PendingFill fill{polygons->front(), c, buffer_.size()};
        // A closing point equal to the first is dropped so that the corner count is right for
        // settleFill: a triangle given as four points becomes three. At least three corners always
        // remain.
        if (fill.polygon.size() > 3 && fill.polygon.back() == fill.polygon.front()) fill.polygon.pop_back();
        for (QPointF& p : fill.polygon) p -= QPointF(origin());
        pending_ = std::move(fill);
        return;
    }
    if (polygons) {
        startElement("path", "fill:" + colour(c) + ";fill-rule:evenodd");
        putPolygons(*polygons);
    } else {
        startElement("path", "fill:" + colour(c));
        putPathData(region.path().translated(-origin()));
    }
    endElement();
}

void CSvgSurface::outClip(const CRegion* region) {
    // Settling here keeps a stroke under the new clip from joining a fill made under the old one.
    // The old group is closed before another opens, so clips replace each other and never nest.
    settleFill();
    if (inClipGroup_) put("</g>\n");
    inClipGroup_ = false;
    if (!region) return;
    const QByteArray id = "k" + QByteArray::number(nextClip_++);
    put("<clipPath id=\"" + id + "\"><path");
    if (const Polygons* polygons = region->polygons()) {
        put(" clip-rule=\"evenodd\"");
        putPolygons(*polygons);
    } else {
        putPathData(region->path().translated(-origin()));
    }
    put("/></clipPath>\n<g clip-path=\"url(#" + id + ")\">\n");
    inClipGroup_ = true;
}

void CSvgSurface::outText(const QPointF& baseline, const QString& line, const QFont& font, const QColor& c,
                          const QRectF* clip) {
    // Text does not settle a waiting fill. It stays in the buffer behind the fill's place, so the
    // fill, with any stroke that joins it, still comes out beneath the text.
    const QString text = xml_text::allowed(line);
    if (text.isEmpty()) return;
    QByteArray clipId;
    if (clip) {
        const QFontMetricsF metrics(font);
        const QRectF box(baseline.x(), baseline.y() - metrics.ascent(), metrics.horizontalAdvance(text),
                         metrics.height());
        // A clip path is written only for a line that the clip really cuts. It must be complete
        // before startElement, which leaves the text's tag open. Its number comes from the same
        // counter as outClip's, so ids stay unique.
        if (cutByClip(box, *clip)) {
            clipId = "k" + QByteArray::number(nextClip_++);
            put("<clipPath id=\"" + clipId + "\"><rect");
            putAttribute("x", clip->left());
            putAttribute("y", clip->top());
            putAttribute("width", clip->width());
            putAttribute("height", clip->height());
            put("/></clipPath>\n");
        }
    }
    startElement("text", "fill:" + colour(c) + ';' + fontDeclarations(font));
    if (!clipId.isEmpty()) put(" clip-path=\"url(#" + clipId + ")\"");
    putAttribute("x", baseline.x());
    putAttribute("y", baseline.y());
    buffer_.append('>');
    putText(text);
    put("</text>\n");
    if (buffer_.size() >= kFlushBytes && !pending_) flushBuffer();
}

// Pictures are embedded pixel for pixel as PNG; viewers are asked not to smooth them.
void CSvgSurface::outImage(const QRectF& target, const QImage& picture) {
    settleFill();
    QByteArray png;
    QBuffer device(&png);
    device.open(QIODevice::WriteOnly);
    // The picture is encoded before any of its element is written, so a failed encoding leaves no
    // half-written tag.
    if (!picture.save(&device, "PNG")) return;
    put("<image");
    putAttribute("x", target.left());
    putAttribute("y", target.top());
    putAttribute("width", target.width());
    putAttribute("height", target.height());
    put(" preserveAspectRatio=\"none\" image-rendering=\"optimizeSpeed\" xlink:href=\"data:image/png;base64,");
    buffer_.append(png.toBase64());
    buffer_.append('"');
    endElement();
}
