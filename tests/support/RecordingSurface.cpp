// The recording surface of the tests: each call written down, then drawn.
#include "RecordingSurface.h"

#include <cstdio>
#include <string>

namespace {

std::string pointText(Point p) { return std::to_string(p.x) + "," + std::to_string(p.y); }

// The four numbers are joined by commas without spaces, so a rectangle stays one word of the
// recorded line: 2, 3, 10, 20 gives "2,3,10,20".
std::string rectText(int l, int t, int r, int b) {
    return std::to_string(l) + "," + std::to_string(t) + "," + std::to_string(r) + "," + std::to_string(b);
}

std::string hex(COLORREF c) {
    char buffer[16];
    // Padded to six lowercase digits: the value 0xff gives "0000ff". A value above 0xffffff takes
    // up to eight digits, which the buffer holds along with the terminating zero.
    std::snprintf(buffer, sizeof buffer, "%06x", static_cast<unsigned>(c) & 0xFFFFFFFFu);
    return buffer;
}

// Null brushes of different colours record the same text, since the colour is then ignored.
std::string brushText(const CBrush& b) { return b.null ? "null" : hex(b.color); }

}  // namespace

// Bases are built in the order the class declares them, so RecordingPicture must stay ahead of
// CSurface: the image has to exist before CSurface is handed it. As a plain member it would be
// built only after CSurface.
CRecordingSurface::CRecordingSurface(int width, int height)
    : RecordingPicture{QImage(width, height, QImage::Format_RGB32)}, CSurface(image) {
    // A QImage made by size starts with uninitialised pixels; the fill gives tests a known
    // background.
    image.fill(Qt::white);
}

std::vector<std::string> CRecordingSurface::callsStartingWith(const std::string& prefix) const {
    std::vector<std::string> out;
    // rfind from position 0 can match only at the start of the text. The prefix "text" also picks
    // up "textOut", "textColor" and "textBackground" lines, while "text " with its space finds
    // drawTextInRect alone; an empty prefix returns all calls.
    for (const std::string& c : calls)
        if (c.rfind(prefix, 0) == 0) out.push_back(c);
    return out;
}

void CRecordingSurface::note(std::string text) { calls.push_back(std::move(text)); }

CPen CRecordingSurface::selectPen(const CPen& pen) {
    note("pen " + std::to_string(pen.width) + " " + (pen.null ? "null" : hex(pen.color)));
    return CSurface::selectPen(pen);
}
CBrush CRecordingSurface::selectBrush(const CBrush& brush) {
    note("brush " + brushText(brush));
    return CSurface::selectBrush(brush);
}
CFont CRecordingSurface::selectFont(const CFont& font) {
    note("font " + font.face + " " + std::to_string(font.height) + (font.underline ? " underline" : ""));
    return CSurface::selectFont(font);
}
COLORREF CRecordingSurface::setTextColor(COLORREF color) {
    note("textColor " + hex(color));
    return CSurface::setTextColor(color);
}
bool CRecordingSurface::setOpaqueText(bool opaque) {
    note(opaque ? "textBackground opaque" : "textBackground transparent");
    return CSurface::setOpaqueText(opaque);
}
void CRecordingSurface::moveTo(Point p) {
    note("moveTo " + pointText(p));
    CSurface::moveTo(p);
}
void CRecordingSurface::lineTo(Point p) {
    note("lineTo " + pointText(p));
    CSurface::lineTo(p);
}
// Written down as the lines it stands for.
void CRecordingSurface::polylineTo(const Point* points, std::size_t count) {
    // Each point goes through this class's own lineTo, which both records and draws it; calling
    // CSurface::polylineTo as well would draw the lines twice. Three points give three "lineTo"
    // lines, and a count of zero gives none.
    for (std::size_t i = 0; i < count; ++i) lineTo(points[i]);
}
void CRecordingSurface::rectangle(int l, int t, int r, int b) {
    note("rectangle " + rectText(l, t, r, b));
    CSurface::rectangle(l, t, r, b);
}
void CRecordingSurface::ellipse(int l, int t, int r, int b) {
    note("ellipse " + rectText(l, t, r, b));
    CSurface::ellipse(l, t, r, b);
}
void CRecordingSurface::fullCircle(Point c, int radius) {
    note("circle " + pointText(c) + " " + std::to_string(radius));
    CSurface::fullCircle(c, radius);
}
void CRecordingSurface::fillRect(int l, int t, int r, int b, const CBrush& brush) {
    note("fillRect " + rectText(l, t, r, b) + " " + brushText(brush));
    CSurface::fillRect(l, t, r, b, brush);
}
void CRecordingSurface::beginPath() {
    note("beginPath");
    CSurface::beginPath();
}
void CRecordingSurface::endPath() {
    note("endPath");
    CSurface::endPath();
}
void CRecordingSurface::widenPath() {
    note("widenPath");
    CSurface::widenPath();
}
CRegion CRecordingSurface::regionFromPath() {
    note("region");
    return CSurface::regionFromPath();
}
void CRecordingSurface::fillRegion(const CRegion& region, const CBrush& brush) {
    note("fillRegion " + brushText(brush));
    CSurface::fillRegion(region, brush);
}
void CRecordingSurface::fillPathOf(CSurface& paths, const CBrush& brush) {
    // Recorded in the same words as fillRegion, so a call sequence reads the same whichever of the
    // two was called.
    note("fillRegion " + brushText(brush));
    CSurface::fillPathOf(paths, brush);
}
void CRecordingSurface::setClipRegion(const CRegion* region) {
    note(region ? "clip region" : "clip none");
    CSurface::setClipRegion(region);
}
void CRecordingSurface::drawTextInRect(int l, int t, int r, int b, const QString& text) {
    note("text " + rectText(l, t, r, b) + " " + text.toStdString());
    CSurface::drawTextInRect(l, t, r, b, text);
}
void CRecordingSurface::textOut(Point p, const QString& text) {
    note("textOut " + pointText(p) + " " + text.toStdString());
    CSurface::textOut(p, text);
}
void CRecordingSurface::blockCopy(int x, int y, const QImage& picture) {
    note("blockCopy " + pointText(Point{x, y}) + " " + std::to_string(picture.width()) + "x" +
         std::to_string(picture.height()));
    CSurface::blockCopy(x, y, picture);
}
void CRecordingSurface::stretchCopy(int x, int y, int w, int h, const QImage& picture) {
    // The four numbers are x, y, width and height here, not edges: a 32x32 picture stretched to
    // 10x20 at 5,5 gives "stretchCopy 5,5,10,20 from 32x32".
    note("stretchCopy " + rectText(x, y, w, h) + " from " + std::to_string(picture.width()) + "x" +
         std::to_string(picture.height()));
    CSurface::stretchCopy(x, y, w, h, picture);
}
