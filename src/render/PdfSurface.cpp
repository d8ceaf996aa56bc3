/*
 * Writes a one-page PDF to a device as the drawing calls arrive, without holding the page in
 * memory. The constructor writes the head and opens a content stream; each out function appends
 * operators to content_, which is compressed and written in pieces. A single-polygon fill waits in
 * pending_, so that a stroke tracing its edge can be drawn with it as one path. state_ mirrors the
 * viewer's graphics state and lets unchanged settings be left out. finish must come last: it
 * closes the content, then writes the fonts, the page objects and the table of byte offsets
 * gathered in offsets_.
 */
#include "render/PdfSurface.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <zlib.h>
#include <QCryptographicHash>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QTextLayout>

#include "render/DecimalText.h"
#include "render/XmlText.h"

namespace {

// The content goes through zlib when it holds this much.
constexpr qsizetype kFlushBytes = 64 * 1024;
// 96 pixels and 72 points both make an inch, so 100 pixels become 75 points.
constexpr double kPointsPerPixel = 72.0 / 96.0;
// Glyphs are drawn in thousandths of their size.
constexpr double kGlyphUnits = 1000;
// outText writes each glyph as two hex digits, one byte, so a font resource can tell 256 glyphs
// apart.
constexpr int kCodesPerFont = 256;
// The control points of a quarter ellipse of radius 1.
constexpr double kArc = 0.5522847498307936;

// Appends v to two decimals, in as few characters as it takes.
void appendNumber(QByteArray& to, double v) { appendHundredths(to, std::llround(v * 100)); }

QByteArray number(double v) {
    QByteArray text;
    appendNumber(text, v);
    return text;
}

// A colour component as a fraction, three decimals.
QByteArray component(int v) {
    if (v == 0) return "0";
    if (v == 255) return "1";
    // Padding to three digits keeps small values right: 1 gives 4 thousandths, "004", and so .004.
    // Trailing zeros then go: 51 gives "200" and so .2. With 0 and 255 handled above, a digit
    // other than 0 always remains and stops the loop.
    QByteArray digits = QByteArray::number(std::lround(v * 1000.0 / 255)).rightJustified(3, '0');
    while (digits.endsWith('0')) digits.chop(1);
    return '.' + digits;
}

QByteArray colourOperands(long long rgb, const char* grey, const char* colour) {
    const int r = int(rgb >> 16) & 255, g = int(rgb >> 8) & 255, b = int(rgb) & 255;
    // Equal components are a grey, which takes one operand instead of three.
    if (r == g && g == b) return component(r) + ' ' + grey + '\n';
    return component(r) + ' ' + component(g) + ' ' + component(b) + ' ' + colour + '\n';
}

// Text as a PDF text string: UTF-16 with its byte order mark, in hex, so that
// no character of it can end the string.
QByteArray textString(const QString& text) {
    QByteArray hex = "<FEFF";
    // Four hex digits for each UTF-16 unit: "A" gives <FEFF0041>, and a character outside the
    // basic plane gives its two surrogates.
    for (QChar c : text) hex += QByteArray::number(c.unicode(), 16).rightJustified(4, '0').toUpper();
    return hex + '>';
}

QByteArray hexByte(int v) { return QByteArray::number(v, 16).rightJustified(2, '0').toUpper(); }

// A PDF name from a face's name: letters and digits only.
QByteArray pdfName(const QString& text) {
    QByteArray name;
    for (QChar c : text)
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
            (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            name += char(c.unicode());
    // A name without a Latin letter or digit, such as one wholly in Chinese, would leave nothing,
    // so a fixed word stands in.
    return name.isEmpty() ? QByteArray("Face") : name;
}

QByteArray deflated(const QByteArray& data) {
    // compressBound is the largest size the result can have, so one call is enough; compress2 then
    // sets size to the bytes used, and the array is cut to that.
    uLongf size = compressBound(uLong(data.size()));
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.constData()),
                  uLong(data.size()), Z_BEST_COMPRESSION) != Z_OK)
        return QByteArray();
    out.truncate(qsizetype(size));
    return out;
}

}  // namespace

CPdfSurface::CPdfSurface(QIODevice& out, QRect shown, SurfaceCaches* caches, const QString& title,
                         const QDateTime& created)
    : CVectorSurface(shown, caches), out_(out), pageHeight_(shown.height()), title_(title), created_(created) {
    // Entry 0 of a PDF's object table is reserved, so this places a filler there and the first
    // object gets number 1.
    offsets_.push_back(0);
    // The four bytes above 127 in the second line tell programs that pass the file on that it is
    // binary.
    write("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n");
    beginContent();
    // Pixels of the picture are 3/4 of a point; the page's top is the picture's.
    const double points = std::ceil(pageHeight_ * kPointsPerPixel);
    // The content counts in half pixels, .375 being half of .75 points, so that pixel centres are
    // whole numbers. The page height is rounded up to whole points and the shift lifts the picture
    // to its top: 101 pixels are 75.75 points on a page of 76, a shift of 0.25. The mitre limit of
    // 2 keeps the points of right angles and bevels corners sharper than 60 degrees.
    put(".375 0 0 .375 0 " + number(points - pageHeight_ * kPointsPerPixel) + " cm 2 M\n");
}

CPdfSurface::~CPdfSurface() {
    strokeGathered();
    // finish leaves zip_ null, so this frees the compressor of a surface given up before finish.
    if (zip_) {
        deflateEnd(zip_);
        delete zip_;
    }
}

// ---- the file ----

void CPdfSurface::write(const QByteArray& bytes) {
    // After the first failure nothing more reaches the device, and failed_ stays set until finish
    // reports it. written_ counts on regardless.
    if (!failed_ && out_.write(bytes) != bytes.size()) failed_ = true;
    written_ += bytes.size();
}

int CPdfSurface::newObject() {
    // This only reserves a number; beginObject fills in the offset. Objects can therefore name one
    // another before they are written.
    offsets_.push_back(0);
    return int(offsets_.size()) - 1;
}

void CPdfSurface::beginObject(int object) {
    // The offset table must point at the object's first byte, so the position is taken before its
    // head is written.
    offsets_[std::size_t(object)] = written_;
    write(QByteArray::number(object) + " 0 obj\n");
}

void CPdfSurface::writeStream(int object, const QByteArray& dictionary, const QByteArray& data) {
    // The data is packed whole before its head is written, so the length can stand in the
    // dictionary directly, unlike that of a content stream.
    const QByteArray packed = deflated(data);
    beginObject(object);
    write("<<" + dictionary + "/Filter/FlateDecode/Length " + QByteArray::number(packed.size()) + ">>stream\n");
    write(packed);
    write("\nendstream\nendobj\n");
}

// A content stream's length is known at its end: it is an object of its own.
void CPdfSurface::beginContent() {
    contentObject_ = newObject();
    lengthObject_ = newObject();
    // The page lists its content streams in this order, and a viewer reads them as one.
    contents_.push_back(contentObject_);
    beginObject(contentObject_);
    write("<</Filter/FlateDecode/Length " + QByteArray::number(lengthObject_) + " 0 R>>stream\n");
    // Taken after the head and before the first compressed byte, so that endContent can work out
    // the stream's length by subtraction.
    contentStart_ = written_;
    zip_ = new z_stream{};
    deflateInit(zip_, Z_DEFAULT_COMPRESSION);
}

void CPdfSurface::deflateContent(bool end) {
    if (!zip_) return;
    char chunk[64 * 1024];
    zip_->next_in = reinterpret_cast<Bytef*>(content_.data());
    zip_->avail_in = uInt(content_.size());
    int result;
    // A full chunk means that zlib may hold more output, so it is called again. At the end it is
    // also called for as long as it answers Z_OK, until it reports the stream finished. Without
    // end it may keep input back for a later call, so little or nothing may be written here.
    do {
        zip_->next_out = reinterpret_cast<Bytef*>(chunk);
        zip_->avail_out = sizeof chunk;
        result = deflate(zip_, end ? Z_FINISH : Z_NO_FLUSH);
        write(QByteArray::fromRawData(chunk, qsizetype(sizeof chunk - zip_->avail_out)));
    } while (zip_->avail_out == 0 || (end && result == Z_OK));
    // Positions in content_ mean nothing after this, so a waiting fill, which remembers one, must
    // be settled before the content is deflated.
    content_.clear();
}

void CPdfSurface::endContent() {
    deflateContent(true);
    deflateEnd(zip_);
    delete zip_;
    zip_ = nullptr;
    // Measured after the last deflate output and before the line break ahead of endstream, which
    // is not part of the data.
    const qint64 length = written_ - contentStart_;
    write("\nendstream\nendobj\n");
    beginObject(lengthObject_);
    write(QByteArray::number(length) + "\nendobj\n");
}

bool CPdfSurface::finish(QString* error) {
    // The gathered lines come first, since a stroke can still take the waiting fill with it;
    // settleFill then writes a fill that no stroke claimed.
    strokeGathered();
    settleFill();
    // A second call writes nothing and returns the same result.
    if (!finished_) {
        finished_ = true;
        // An open clip has a q without its Q; the pair must be closed while the content can still
        // be written.
        if (inClip_) pop();
        endContent();

        QByteArray resources = "<<";
        // Fonts wait until now because text adds glyphs to them right up to the end of the
        // content.
        writeFonts(resources);
        if (!imageObjects_.empty()) {
            resources += "/XObject<<";
            for (std::size_t i = 0; i < imageObjects_.size(); ++i)
                resources +=
                    "/I" + QByteArray::number(qulonglong(i)) + ' ' + QByteArray::number(imageObjects_[i]) + " 0 R";
            resources += ">>";
        }
        resources += ">>";

        // The numbers are reserved together because the page names its parent and the parent names
        // the page.
        const int pages = newObject(), page = newObject(), catalog = newObject(), info = newObject();
        beginObject(page);
        // Rounded up as in the constructor, whose shift relies on the same page height.
        const QByteArray width = QByteArray::number(std::ceil(bounds().width() * kPointsPerPixel)),
                         height = QByteArray::number(std::ceil(pageHeight_ * kPointsPerPixel));
        QByteArray contents = "[";
        for (int c : contents_) contents += QByteArray::number(c) + " 0 R ";
        // The blank after the last reference becomes the closing bracket: "[1 0 R " ends as "[1 0
        // R]". The constructor has opened a stream, so there is at least one reference.
        contents.back() = ']';
        write("<</Type/Page/Parent " + QByteArray::number(pages) + " 0 R/MediaBox[0 0 " + width + ' ' + height +
              "]/Contents" + contents + "/Resources" + resources + ">>\nendobj\n");
        beginObject(pages);
        write("<</Type/Pages/Kids[" + QByteArray::number(page) + " 0 R]/Count 1>>\nendobj\n");
        beginObject(catalog);
        write("<</Type/Catalog/Pages " + QByteArray::number(pages) + " 0 R>>\nendobj\n");
        beginObject(info);
        // A valid created_ makes the date independent of the clock; otherwise the present moment
        // is used. Both are written in UTC, as the Z says.
        const QDateTime made = (created_.isValid() ? created_ : QDateTime::currentDateTimeUtc()).toUTC();
        write("<</Title" + textString(title_) + "/Creator(Vemo)/Producer(Vemo)/CreationDate (D:" +
              made.toString(QStringLiteral("yyyyMMddhhmmss")).toLatin1() + "Z)>>\nendobj\n");

        const qint64 table = written_;
        // Every entry must take exactly 20 bytes, because readers find entry n by multiplying.
        // That is why offsets are padded to ten digits and a blank stands before each line break.
        // Object 1 follows the 15 bytes of the head, so its entry starts with 0000000015.
        QByteArray xref = "xref\n0 " + QByteArray::number(qulonglong(offsets_.size())) + "\n0000000000 65535 f \n";
        for (std::size_t i = 1; i < offsets_.size(); ++i)
            xref += QByteArray::number(offsets_[i]).rightJustified(10, '0') + " 00000 n \n";
        write(xref + "trailer\n<</Size " + QByteArray::number(qulonglong(offsets_.size())) + "/Root " +
              QByteArray::number(catalog) + " 0 R/Info " + QByteArray::number(info) + " 0 R>>\nstartxref\n" +
              QByteArray::number(table) + "\n%%EOF\n");
    }
    // The device's message is passed on only after a failure; otherwise error keeps what it held.
    if (failed_ && error) *error = out_.errorString();
    return !failed_;
}

// Each glyph is a procedure filling its outline in the face's thousandths of
// the size, y up; the colour is the text's.
void CPdfSurface::writeFonts(QByteArray& resources) {
    if (fonts_.empty()) return;
    resources += "/Font<<";
    for (std::size_t f = 0; f < fonts_.size(); ++f) {
        const FontResource& font = fonts_[f];
        // Outlines come in pixels at the face's size: at 20 pixels each pixel is 50 glyph units.
        const double scale = kGlyphUnits / font.raw.pixelSize();
        QByteArray procs, widths, names, map;
        QRectF box;
        for (std::size_t code = 0; code < font.glyphs.size(); ++code) {
            const Glyph& glyph = font.glyphs[code];
            const QPainterPath outline = font.raw.pathForGlyph(glyph.index);
            QByteArray ops;
            auto point = [&](const QPointF& p) {
                // Qt's y runs down and the glyph's runs up, hence the minus sign.
                ops += QByteArray::number(std::lround(p.x() * scale)) + ' ' +
                       QByteArray::number(std::lround(-p.y() * scale)) + ' ';
            };
            const QRectF bounds = outline.boundingRect();
            // Turning y over makes Qt's bottom edge the lower bound. Rounding outwards keeps the
            // declared box from being smaller than the outline, which a viewer might otherwise
            // cut.
            const QRect glyphBox(
                QPoint(int(std::floor(bounds.left() * scale)), int(std::floor(-bounds.bottom() * scale))),
                QPoint(int(std::ceil(bounds.right() * scale)), int(std::ceil(-bounds.top() * scale))));
            ops += number(glyph.advance) + " 0 ";
            // A blank glyph, such as a space, has an empty box and nothing to fill; its advance
            // still moves the text on.
            if (outline.isEmpty()) ops += "0 0 0 0 d1\n";
            else {
                ops += QByteArray::number(glyphBox.left()) + ' ' + QByteArray::number(glyphBox.top()) + ' ' +
                       QByteArray::number(glyphBox.right()) + ' ' + QByteArray::number(glyphBox.bottom()) + " d1\n";
                box |= QRectF(glyphBox.topLeft(), glyphBox.bottomRight());
                for (int i = 0; i < outline.elementCount(); ++i) {
                    const QPainterPath::Element e = outline.elementAt(i);
                    if (e.isMoveTo()) {
                        // A new contour starts here, so the one before it is closed first; the
                        // last one is closed after the loop.
                        if (i > 0) ops += "h ";
                        point(e);
                        ops += "m ";
                    } else if (e.isLineTo()) {
                        point(e);
                        ops += "l ";
                    } else if (e.isCurveTo() && i + 2 < outline.elementCount()) {
                        // Qt stores a curve as three elements, two control points and the end,
                        // which are the operands of c. The loop then steps over the two extra
                        // ones.
                        for (int k = 0; k < 3; ++k) point(outline.elementAt(i + k));
                        ops += "c ";
                        i += 2;
                    }
                }
                ops += "h f\n";
            }
            const int proc = newObject();
            writeStream(proc, QByteArray(), ops);
            procs += "/g" + QByteArray::number(qulonglong(code)) + ' ' + QByteArray::number(proc) + " 0 R";
            names += "/g" + QByteArray::number(qulonglong(code));
            widths += number(glyph.advance) + ' ';
            // A glyph whose characters are unknown gets no entry: it is drawn but cannot be copied
            // or searched as text.
            if (!glyph.text.isEmpty()) {
                // Each line pairs a code with its UTF-16 text: code 5 standing for "A" gives
                // <05><0041>.
                map += '<' + hexByte(int(code)) + "><";
                for (QChar c : glyph.text) map += QByteArray::number(c.unicode(), 16).rightJustified(4, '0');
                map += ">\n";
            }
        }
        const int charMap = newObject();
        // Counting line breaks leaves out the empty piece that split returns after the last one.
        const qsizetype entries = map.count('\n');
        QByteArray cmap =
            "/CIDInit/ProcSet findresource begin 12 dict begin begincmap/CIDSystemInfo<</Registry(Adobe)"
            "/Ordering(UCS)/Supplement 0>>def/CMapName/Adobe-Identity-UCS def/CMapType 2 def\n"
            "1 begincodespacerange<00><FF>endcodespacerange\n";
        // A CMap section holds at most 100 entries.
        const QList<QByteArray> lines = map.split('\n');
        // 250 entries are written as sections of 100, 100 and 50.
        for (qsizetype at = 0; at < entries; at += 100) {
            const qsizetype n = std::min<qsizetype>(100, entries - at);
            cmap += QByteArray::number(n) + " beginbfchar\n";
            for (qsizetype k = at; k < at + n; ++k) cmap += lines[k] + '\n';
            cmap += "endbfchar\n";
        }
        cmap += "endcmap CMapName currentdict/CMap defineresource pop end end\n";
        writeStream(charMap, QByteArray(), cmap);

        const int object = newObject();
        beginObject(object);
        widths.chop(1);
        // Differences names code 0 g0, code 1 g1 and so on, and CharProcs finds the procedures
        // under these names, so the byte in the text leads to the outline. The matrix brings
        // thousandths back to the font's size. LastChar cannot fall below 0, since glyphCode adds
        // a glyph to each font it makes.
        write("<</Type/Font/Subtype/Type3/BaseFont/" + pdfName(font.raw.familyName()) + '-' +
              pdfName(font.raw.styleName()) + "/FontBBox[" + QByteArray::number(std::floor(box.left())) + ' ' +
              QByteArray::number(std::floor(box.top())) + ' ' + QByteArray::number(std::ceil(box.right())) + ' ' +
              QByteArray::number(std::ceil(box.bottom())) + "]/FontMatrix[.001 0 0 .001 0 0]/CharProcs<<" + procs +
              ">>/Encoding<</Type/Encoding/Differences[0" + names + "]>>/FirstChar 0/LastChar " +
              QByteArray::number(qulonglong(font.glyphs.size()) - 1) + "/Widths[" + widths + "]/ToUnicode " +
              QByteArray::number(charMap) + " 0 R/Resources<<>>>>\nendobj\n");
        // The number after /F is the index in fonts_, the one outText writes when it selects the
        // font.
        resources += "/F" + QByteArray::number(qulonglong(f)) + ' ' + QByteArray::number(object) + " 0 R";
    }
    resources += ">>";
}

// ---- the content ----

void CPdfSurface::putNumber(double v) {
    // A number needs a blank before it unless the last character already separates it. Content is
    // flushed at the end of a line, so an empty content_ needs none either.
    if (!content_.isEmpty() && content_.back() != '\n' && content_.back() != '[' && content_.back() != '>')
        content_.append(' ');
    appendNumber(content_, v);
}

void CPdfSurface::putPoint(QPointF p) {
    // Half pixels, with y counted up from the page's bottom: on a page 100 pixels high, (10.5, 20)
    // becomes 21 160.
    putNumber(2 * p.x());
    putNumber(2 * (pageHeight_ - p.y()));
}

void CPdfSurface::putRect(const QRectF& rect) {
    // With y running up, re starts at the lower left corner. On a page 100 pixels high, a
    // rectangle of 30 by 40 at (10, 20) gives 20 80 60 80 re.
    putPoint(rect.bottomLeft());
    putNumber(2 * rect.width());
    putNumber(2 * rect.height());
    put(" re");
}

void CPdfSurface::putPath(const QPainterPath& path, int from) {
    // from leaves out the leading elements that were already drawn together with a fill.
    for (int i = from; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.isMoveTo()) {
            putPoint(e);
            put(" m");
        } else if (e.isLineTo()) {
            putPoint(e);
            put(" l");
        } else if (e.isCurveTo() && i + 2 < path.elementCount()) {
            for (int k = 0; k < 3; ++k) putPoint(path.elementAt(i + k));
            put(" c");
            i += 2;
        }
    }
}

// An upright rectangle is the shorter re.
void CPdfSurface::putPolygon(const std::vector<QPointF>& polygon, QPointF shift) {
    if (polygon.size() == 4) {
        const QPointF a = polygon[0], b = polygon[1], c = polygon[2], d = polygon[3];
        // The first side may run across or down, so both orders are tried. The comparisons are
        // exact: a corner off by a fraction makes it an ordinary polygon.
        const bool upright = (a.y() == b.y() && b.x() == c.x() && c.y() == d.y() && d.x() == a.x()) ||
                             (a.x() == b.x() && b.y() == c.y() && c.x() == d.x() && d.y() == a.y());
        if (upright) {
            // Opposite corners may come in any order; normalized makes width and height positive.
            putRect(QRectF(a + shift, c + shift).normalized());
            return;
        }
    }
    // Callers pass at least three points, so there is a front.
    putPoint(polygon.front() + shift);
    put(" m");
    for (std::size_t k = 1; k < polygon.size(); ++k) {
        if (polygon[k] == polygon[k - 1]) continue;  // a point twice adds nothing
        putPoint(polygon[k] + shift);
        put(" l");
    }
    put(" h");
}

void CPdfSurface::setFill(const QColor& c) {
    const long long rgb = c.rgb() & 0xFFFFFF;
    // The colour already in force needs no operator. This holds only while state_ follows each q
    // and Q.
    if (state_.fill == rgb) return;
    state_.fill = rgb;
    // The colour's operands start without a blank of their own, so they must not follow another
    // operator on the same line.
    if (!content_.isEmpty() && content_.back() != '\n') put("\n");
    put(colourOperands(rgb, "g", "rg"));
}

void CPdfSurface::setStroke(const QColor& c) {
    const long long rgb = c.rgb() & 0xFFFFFF;
    if (state_.stroke == rgb) return;
    state_.stroke = rgb;
    if (!content_.isEmpty() && content_.back() != '\n') put("\n");
    put(colourOperands(rgb, "G", "RG"));
}

// Must be called before the path is begun, since PDF allows no state operators between a path's
// points and its painting.
void CPdfSurface::setPen(const QPen& pen) {
    setStroke(pen.color());
    // Width in half pixels; a pen of width 0 is drawn one pixel wide, as 2.
    const double width = 2.0 * std::max(1, pen.width());
    if (state_.lineWidth != width) {
        state_.lineWidth = width;
        putNumber(width);
        put(" w\n");
    }
    // PDF numbers the caps 0 flat, 1 round and 2 square, and the joins below 0 mitred, 1 round and
    // 2 bevelled.
    const int cap = pen.capStyle() == Qt::RoundCap ? 1 : pen.capStyle() == Qt::SquareCap ? 2 : 0;
    if (state_.cap != cap) {
        state_.cap = cap;
        put(QByteArray::number(cap) + " J\n");
    }
    const int join = pen.joinStyle() == Qt::RoundJoin ? 1 : pen.joinStyle() == Qt::BevelJoin ? 2 : 0;
    if (state_.join != join) {
        state_.join = join;
        put(QByteArray::number(join) + " j\n");
    }
}

void CPdfSurface::flushIfLong() {
    // A waiting fill remembers its place in content_, so the content is kept until that fill is
    // settled.
    if (content_.size() >= kFlushBytes && !pending_) deflateContent(false);
}

void CPdfSurface::push() {
    put("q\n");
    // Q brings back the viewer's earlier colours, pen and font, so state_ is saved and restored
    // with it. Otherwise a setter would take a setting as still in force and leave out an operator
    // that is needed.
    saved_.push_back(state_);
}

void CPdfSurface::pop() {
    put("Q\n");
    state_ = saved_.back();
    saved_.pop_back();
}

// ---- figures ----

// The fill inside the outline's middle line, which the stroke then covers out
// to the fill's edge, as one path. Written where the fill came, in the state
// there, when more was drawn meanwhile.
int CPdfSurface::settleFill(const QPainterPath* path, const QPen* pen) {
    if (!pending_) return 0;
    PendingFill fill = std::move(*pending_);
    // Cleared before anything is written, so that flushIfLong below is not held back by this fill.
    pending_.reset();
    QPointF shift;
    // Needs both a path and a pen; shift then moves the polygon from the fill's edge to the middle
    // line of the stroke.
    const bool traces = path && pen && tracedCorners(fill.polygon, *path, *pen, &shift) > 0;
    const bool meanwhile = content_.size() != fill.at;
    QByteArray after;
    GraphicsState now;
    // What was drawn since is cut off, the fill is written at its old place, and the rest is put
    // back behind it. The q and Q around the fill matter: the later operators were chosen for the
    // state before it, and a colour left over from the fill would change them. state_ then returns
    // to what holds at the end.
    if (meanwhile) {
        after = content_.mid(fill.at);
        content_.truncate(fill.at);
        now = state_;
        state_ = fill.state;
        push();
    }
    setFill(fill.colour);
    if (traces) setPen(*pen);
    putPolygon(fill.polygon, shift);
    put(traces ? " B*\n" : " f*\n");
    if (meanwhile) {
        pop();
        state_ = now;
        content_.append(after);
    }
    flushIfLong();
    // The number of path elements the outline took, one move and a line for each side: 5 for a
    // rectangle. 0 means that the whole path is still to be stroked.
    return traces ? int(fill.polygon.size()) + 1 : 0;
}

void CPdfSurface::outStroke(const QPainterPath& path, const QPen& pen) {
    const int drawn = settleFill(&path, &pen);  // the first lines may be drawn with the fill
    // A rectangle's outline of 5 elements is finished here when the fill took it along; a longer
    // path goes on from element 5.
    if (drawn == path.elementCount()) return;
    setPen(pen);
    putPath(path, drawn);
    put(" S\n");
    flushIfLong();
}

void CPdfSurface::outFillRect(const QRectF& rect, const QColor& c) {
    // A waiting fill lies below what comes now, so it is written first. The other fills, pictures
    // and clips do the same.
    settleFill();
    setFill(c);
    putRect(rect);
    put(" f\n");
    flushIfLong();
}

void CPdfSurface::outRectangle(const QRectF& outer, const QColor* fill, const QPen* pen) {
    settleFill();
    const std::optional<QRectF> middle = middleToOutline(outer, fill, pen);
    if (!middle) return;
    const bool narrow = pen->width() <= 1;
    if (fill) setFill(*fill);
    // Thin pens are drawn one pixel wide with mitred joins, so that the corners come out square.
    setPen(narrow ? QPen(pen->color(), 1, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin) : *pen);
    putRect(*middle);
    put(fill ? " B\n" : " S\n");
    flushIfLong();
}

void CPdfSurface::outEllipse(const QRectF& rect, const QPen& pen, const QBrush& brush) {
    settleFill();
    const bool filled = brush.style() != Qt::NoBrush, stroked = pen.style() != Qt::NoPen;
    if (!filled && !stroked) return;
    if (filled) setFill(brush.color());
    if (stroked) setPen(pen);
    const QPointF c = rect.center();
    // The distance of the control points from each arc's ends: a radius of 100 gives about 55.23.
    const double rx = rect.width() / 2, ry = rect.height() / 2, kx = rx * kArc, ky = ry * kArc;
    // Starts at the right and goes through the bottom, the left and the top, as seen on the
    // picture, back to the start.
    putPoint(QPointF(c.x() + rx, c.y()));
    put(" m");
    const QPointF arcs[4][3] = {
        {{c.x() + rx, c.y() + ky}, {c.x() + kx, c.y() + ry}, {c.x(), c.y() + ry}},
        {{c.x() - kx, c.y() + ry}, {c.x() - rx, c.y() + ky}, {c.x() - rx, c.y()}},
        {{c.x() - rx, c.y() - ky}, {c.x() - kx, c.y() - ry}, {c.x(), c.y() - ry}},
        {{c.x() + kx, c.y() - ry}, {c.x() + rx, c.y() - ky}, {c.x() + rx, c.y()}},
    };
    for (const auto& arc : arcs) {
        for (const QPointF& p : arc) putPoint(p);
        put(" c");
    }
    // The lower case b and s close the path before stroking it, so the start gets a join instead
    // of two caps.
    put(filled && stroked ? " b\n" : filled ? " f\n" : " s\n");
    flushIfLong();
}

void CPdfSurface::outFillRegion(const CRegion& region, const QColor& c) {
    settleFill();
    const Polygons* polygons = region.polygons();
    // A single polygon is held back, not written: the next stroke may trace its edge. settleFill
    // above has emptied pending_, so no more than one fill waits at a time.
    if (polygons && polygons->size() == 1 && polygons->front().size() >= 3) {
        PendingFill fill{polygons->front(), c, content_.size(), state_};
        // A repeated closing point would count as a corner: a rectangle given as 5 points becomes
        // 4, which putPolygon can write as re. A polygon of three points is left as it is.
        if (fill.polygon.size() > 3 && fill.polygon.back() == fill.polygon.front()) fill.polygon.pop_back();
        // Regions are in window coordinates; taking off the origin gives those of the picture.
        for (QPointF& p : fill.polygon) p -= QPointF(origin());
        pending_ = std::move(fill);
        return;
    }
    setFill(c);
    if (polygons) {
        bool any = false;
        // All polygons go into one path, so under the even-odd rule one lying inside another cuts
        // a hole. Those with fewer than three points have no area and are left out.
        for (const std::vector<QPointF>& polygon : *polygons) {
            if (polygon.size() < 3) continue;
            std::vector<QPointF> shown = polygon;
            for (QPointF& p : shown) p -= QPointF(origin());
            putPolygon(shown);
            any = true;
        }
        // Without a polygon there is no path, and a painting operator would have nothing to work
        // on.
        if (any) put(" f*\n");
    } else {
        const QPainterPath path = region.path().translated(-origin());
        putPath(path);
        put(path.fillRule() == Qt::OddEvenFill ? " f*\n" : " f\n");
    }
    flushIfLong();
}

// A clip is undone only by restoring the state from before it.
void CPdfSurface::outClip(const CRegion* region) {
    // The waiting fill belongs to the old clip and must be written before that clip ends.
    settleFill();
    if (inClip_) pop();
    inClip_ = false;
    if (!region) return;
    // This q stays open while the clip holds; the next outClip or finish closes it.
    push();
    inClip_ = true;
    if (const Polygons* polygons = region->polygons()) {
        for (const std::vector<QPointF>& polygon : *polygons) {
            if (polygon.size() < 3) continue;
            std::vector<QPointF> shown = polygon;
            for (QPointF& p : shown) p -= QPointF(origin());
            putPolygon(shown);
        }
        // n ends the path without painting it, so that it serves as the clip alone.
        put(" W* n\n");
    } else {
        const QPainterPath path = region->path().translated(-origin());
        putPath(path);
        put(path.fillRule() == Qt::OddEvenFill ? " W* n\n" : " W n\n");
    }
}

// ---- text ----

QString CPdfSurface::faceKey(const QRawFont& raw) {
    // Glyph numbers mean something only within one face. The size is part of the key because
    // writeFonts scales all glyphs of a resource by a single pixel size; the line breaks keep
    // neighbouring parts from running together.
    return raw.familyName() + QLatin1Char('\n') + raw.styleName() + QLatin1Char('\n') +
           QString::number(raw.pixelSize()) + QLatin1Char('\n') + QString::number(int(raw.weight())) +
           QLatin1Char('\n') + QString::number(int(raw.style()));
}

std::pair<int, int> CPdfSurface::glyphCode(const QRawFont& raw, quint32 glyph, const QString& text) {
    Face& face = faces_[faceKey(raw)];
    const auto found = face.codes.find(glyph);
    if (found != face.codes.end()) return found->second;
    // A face's first glyph opens a font resource, and so does its 257th, which gets code 0 in the
    // new one. Codes given out earlier stay valid.
    if (face.filling < 0 || fonts_[std::size_t(face.filling)].glyphs.size() >= std::size_t(kCodesPerFont)) {
        face.filling = int(fonts_.size());
        fonts_.push_back(FontResource{raw, {}});
    }
    FontResource& font = fonts_[std::size_t(face.filling)];
    const QList<QPointF> advances = raw.advancesForGlyphIndexes(QList<quint32>{glyph});
    // Thousandths of the size, rounded to the two decimals that /Widths is written with, so that
    // outText reckons with the same advance as the viewer: 7.3 pixels at size 12 give 608.33.
    const double advance =
        advances.isEmpty() ? 0 : std::round(advances.front().x() * kGlyphUnits / raw.pixelSize() * 100) / 100;
    font.glyphs.push_back(Glyph{glyph, advance, text});
    return face.codes.emplace(glyph, std::pair(face.filling, int(font.glyphs.size()) - 1)).first->second;
}

// The glyphs and their places come from Qt's layout of the line, run by run,
// each in the face it takes them from: the faces the picture export draws
// with. What characters a glyph stands for is looked up when it is first used.
void CPdfSurface::outText(const QPointF& baseline, const QString& shownLine, const QFont& font, const QColor& c,
                          const QRectF* clip) {
    const QString line = xml_text::allowed(shownLine);
    if (line.isEmpty()) return;
    QTextLayout layout(line, font);
    layout.beginLayout();
    QTextLine textLine = layout.createLine();
    layout.endLayout();
    if (!textLine.isValid()) return;
    const double ascent = textLine.ascent();
    const QList<QGlyphRun> runs = layout.glyphRuns();

    // The text is wrapped in q and Q only when its box is cut by the clip; other lines do without
    // the extra operators.
    const bool cut =
        clip &&
        cutByClip(QRectF(baseline.x(), baseline.y() - ascent, textLine.naturalTextWidth(), textLine.height()), *clip);
    if (cut) {
        push();
        putRect(*clip);
        put(" W n\n");
    }
    // A fill waiting from before stays waiting: the text lands behind its remembered place, and
    // settleFill later puts the fill in front of it.
    setFill(c);
    put("BT\n");
    QPointF lineStart(0, 0);  // in the content's units
    for (const QGlyphRun& run : runs) {
        const QRawFont raw = run.rawFont();
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        // Characters by glyph, when a glyph not yet used asks for them.
        std::unordered_map<quint32, QString> characters;
        bool looked = false;
        auto charactersOf = [&](quint32 glyph) -> QString {
            // The line is walked once for a run, at the first call; later calls find the map
            // filled.
            if (!looked) {
                looked = true;
                for (qsizetype i = 0; i < line.size();) {
                    // A surrogate pair is one character of two units and must not be split.
                    const qsizetype n = line.at(i).isHighSurrogate() && i + 1 < line.size() ? 2 : 1;
                    const QString character = line.mid(i, n);
                    const QList<quint32> mapped = raw.glyphIndexesForString(character);
                    // Glyph 0 is the face's missing-character sign and says nothing about the
                    // text. Where several characters share a glyph, the first in the line is kept.
                    if (mapped.size() == 1 && mapped.front() != 0) characters.try_emplace(mapped.front(), character);
                    i += n;
                }
            }
            const auto found = characters.find(glyph);
            if (found != characters.end()) return found->second;
            // Shaped glyphs: the characters whose glyphs the layout says it is.
            QString of;
            for (qsizetype i = 0; i < line.size(); ++i)
                for (const QGlyphRun& part : layout.glyphRuns(int(i), 1))
                    if (part.rawFont() == raw && part.glyphIndexes().contains(glyph)) of += line.at(i);
            return of;
        };
        const double size = raw.pixelSize(), toUnits = kGlyphUnits / size;
        int current = -1;  // the font resource
        double penX = 0;   // where the next glyph goes without adjustment, in pixels
        double runY = 0;
        bool inArray = false;
        auto endArray = [&] {
            if (inArray) put("]TJ\n");
            inArray = false;
        };
        for (qsizetype i = 0; i < glyphs.size(); ++i) {
            const auto [resource, code] = glyphCode(raw, glyphs[i], charactersOf(glyphs[i]));
            const QPointF at = baseline + positions[i] - QPointF(0, ascent);
            // A new array starts with another font resource or another height, neither of which
            // can change inside one. Gaps along the line are dealt with in the array.
            if (resource != current || !inArray || at.y() != runY) {
                endArray();
                if (resource != state_.font || 2 * size != state_.fontSize) {
                    state_.font = resource;
                    state_.fontSize = 2 * size;
                    put("/F" + QByteArray::number(resource));
                    putNumber(2 * size);
                    put(" Tf\n");
                }
                current = resource;
                const QPointF start(2 * at.x(), 2 * (pageHeight_ - at.y()));
                // Td counts from the start of the previous array's line, not from the page: after
                // a start at 40, one at 100 is written as 60.
                putNumber(start.x() - lineStart.x());
                putNumber(start.y() - lineStart.y());
                put(" Td[");
                lineStart = start;
                inArray = true;
                penX = at.x();
                runY = at.y();
            } else {
                // Numbers in a TJ array move the next glyph left, in thousandths of the size. At
                // size 20 with the pen at 50 and the glyph due at 51, this is -50, one pixel to
                // the right.
                const long long adjust = std::llround((penX - at.x()) * toUnits);
                if (adjust != 0) {
                    content_.append(QByteArray::number(adjust));
                    // The pen moves by the rounded amount, as it does in the viewer, so what
                    // rounding left over enters the next glyph's adjustment and does not pile up.
                    penX -= double(adjust) / toUnits;
                }
            }
            static const char hex[] = "0123456789ABCDEF";
            const char glyphHex[] = {'<', hex[code >> 4], hex[code & 15], '>'};
            content_.append(glyphHex, 4);
            penX += fonts_[std::size_t(resource)].glyphs[std::size_t(code)].advance / toUnits;
        }
        endArray();
    }
    put("ET\n");
    // The underline is a filled rectangle at least one pixel thick and one below the baseline. It
    // follows ET because paths may not be drawn inside a text object, and comes before pop so that
    // the clip cuts it too.
    if (font.underline() && !runs.isEmpty()) {
        const QRawFont raw = runs.front().rawFont();
        const double thickness = std::max(1.0, std::round(raw.lineThickness()));
        const double top = baseline.y() + std::max(1.0, std::round(raw.underlinePosition()));
        outFillRect(QRectF(baseline.x(), top, textLine.naturalTextWidth(), thickness), c);
    }
    if (cut) pop();
    flushIfLong();
}

// ---- pictures ----

// A picture is an image object written between two parts of the page's
// content, once however often it shows; where it has transparent pixels,
// with a soft mask of them.
void CPdfSurface::outImage(const QRectF& target, const QImage& picture) {
    settleFill();
    if (picture.isNull()) return;
    const bool alpha = picture.hasAlphaChannel();
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    QByteArray pixels;
    // Rows are copied one by one because QImage pads them to multiples of 4 bytes: a row 5 pixels
    // wide holds 15 bytes of colour in 16.
    pixels.reserve(qsizetype(rgb.width()) * rgb.height() * 3);
    for (int y = 0; y < rgb.height(); ++y)
        pixels.append(reinterpret_cast<const char*>(rgb.constScanLine(y)), qsizetype(rgb.width()) * 3);
    QByteArray mask;
    if (alpha) {
        const QImage grey = picture.convertToFormat(QImage::Format_Alpha8);
        for (int y = 0; y < grey.height(); ++y)
            mask.append(reinterpret_cast<const char*>(grey.constScanLine(y)), grey.width());
        // An alpha channel that is opaque throughout needs no mask.
        if (std::all_of(mask.begin(), mask.end(), [](char v) { return v == char(255); })) mask.clear();
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // The size is hashed too, since pictures of 2 by 8 and 4 by 4 pixels could hold the same
    // bytes. Equal pictures are thus found by content, whichever QImage brings them.
    hash.addData(QByteArray::number(rgb.width()) + 'x' + QByteArray::number(rgb.height()));
    hash.addData(pixels);
    hash.addData(mask);
    auto found = images_.find(hash.result());
    if (found == images_.end()) {
        // The page's streams are one content: a clip or a state goes on across them.
        endContent();
        const QByteArray size = "/Width " + QByteArray::number(rgb.width()) + "/Height " +
                                QByteArray::number(rgb.height()) + "/BitsPerComponent 8";
        int maskObject = 0;
        if (!mask.isEmpty()) {
            maskObject = newObject();
            writeStream(maskObject, "/Type/XObject/Subtype/Image/ColorSpace/DeviceGray" + size, mask);
        }
        const int image = newObject();
        writeStream(image,
                    "/Type/XObject/Subtype/Image/ColorSpace/DeviceRGB" + size +
                        (maskObject ? "/SMask " + QByteArray::number(maskObject) + " 0 R" : QByteArray()),
                    pixels);
        // The map keeps the index that names the picture /I0, /I1 and so on; imageObjects_ keeps
        // the object number that finish lists under that name.
        found = images_.emplace(hash.result(), int(imageObjects_.size())).first;
        imageObjects_.push_back(image);
        beginContent();
    }
    // cm multiplies the matrix in force, so q and Q keep the picture's scale away from what
    // follows.
    push();
    // An image fills a unit square, which this matrix stretches and moves. For 30 by 40 pixels at
    // (10, 20) on a page 100 high it is 60 0 0 80 20 80.
    putNumber(2 * target.width());
    put(" 0 0");
    putNumber(2 * target.height());
    putPoint(target.bottomLeft());
    put(" cm/I" + QByteArray::number(found->second) + " Do\n");
    pop();
    flushIfLong();
}
