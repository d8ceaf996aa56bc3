// Tool bar pictures drawn with QPainter on a grid of 16 units. Strokes are a
// whole number of pixels wide and run along pixel centres, so that straight
// edges stay sharp at every size, 24 pixels included.
#include "app/ToolIcons.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOption>

#include "app/CommandIds.h"

// Lines are drawn in the theme's text colour, so that they show on a dark or
// high-contrast tool bar as well as on a light one.
IconInks inksOf(const QPalette& palette) {
    return {palette.color(QPalette::WindowText), palette.color(QPalette::Window).lightness() < 128};
}

namespace {

const QColor kPaper(0xfc, 0xfc, 0xf8);
const QColor kShapeFill(0xb8, 0xd0, 0xf4);
const QColor kShapeInk(0x20, 0x40, 0xa0);

class IconPainter {
public:
    IconPainter(QImage& image, const IconInks& inks)
        : ink(inks.ink),
          p(&image),
          darkBar_(inks.darkBar),
          unit_(image.width() / 16.0),
          stroke_(std::max(1, qRound(unit_))) {
        p.setRenderHint(QPainter::Antialiasing);
    }

    // A coloured stroke, lightened where the bar is dark so that it keeps its contrast.
    QColor onBar(const QColor& color) const { return darkBar_ ? color.lighter(220) : color; }

    // A grid coordinate on the centre line of a stroke.
    qreal snap(qreal v) const { return std::floor(v * unit_) + (stroke_ % 2 != 0 ? 0.5 : 0.0); }
    QPointF at(qreal x, qreal y) const { return {snap(x), snap(y)}; }
    QRectF box(qreal x0, qreal y0, qreal x1, qreal y1) const { return {at(x0, y0), at(x1, y1)}; }
    qreal length(qreal v) const { return v * unit_; }

    // A pen `strokes` strokes wide; filled shapes without an outline use none.
    void pen(const QColor& color, int strokes = 1) {
        p.setPen(QPen(color, stroke_ * strokes, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    }
    void fill(const QColor& color) { p.setBrush(color); }
    void noFill() { p.setBrush(Qt::NoBrush); }

    void polygon(std::initializer_list<QPointF> grid) {
        QPolygonF points;
        for (QPointF g : grid) points << at(g.x(), g.y());
        p.drawPolygon(points);
    }
    void polyline(std::initializer_list<QPointF> grid) {
        QPolygonF points;
        for (QPointF g : grid) points << at(g.x(), g.y());
        p.drawPolyline(points);
    }
    void line(qreal x0, qreal y0, qreal x1, qreal y1) { p.drawLine(at(x0, y0), at(x1, y1)); }
    void rect(qreal x0, qreal y0, qreal x1, qreal y1) { p.drawRect(box(x0, y0, x1, y1)); }
    void circle(qreal x, qreal y, qreal r) { p.drawEllipse(at(x, y), length(r), length(r)); }

    const QColor ink;
    QPainter p;

private:
    bool darkBar_;
    qreal unit_;
    int stroke_;
};

void drawPage(IconPainter& i, qreal x0, qreal y0, qreal x1, qreal y1) {
    i.pen(i.ink);
    i.fill(kPaper);
    i.rect(x0, y0, x1, y1);
}

void drawNew(IconPainter& i) {
    i.pen(i.ink);
    i.fill(kPaper);
    i.polygon({{3, 1}, {10, 1}, {13, 4}, {13, 15}, {3, 15}});
    i.noFill();
    i.polyline({{10, 1}, {10, 4}, {13, 4}});
}

void drawOpen(IconPainter& i) {
    i.pen(i.ink);
    i.fill(QColor(0xe0, 0xb0, 0x40));
    i.polygon({{1, 3}, {6, 3}, {7, 5}, {14, 5}, {14, 13}, {1, 13}});
    i.fill(QColor(0xf8, 0xd8, 0x70));
    i.polygon({{3, 8}, {15, 8}, {14, 13}, {1, 13}});
}

void drawSave(IconPainter& i) {
    i.pen(i.ink);
    i.fill(QColor(0x30, 0x60, 0xb0));
    i.rect(2, 2, 14, 14);
    i.fill(kPaper);
    i.rect(4, 2, 12, 7);
    i.fill(QColor(0xc8, 0xc8, 0xc8));
    i.rect(5, 10, 11, 14);
}

// A bent arrow pointing back to the left; the redo arrow is its mirror image.
void drawUndo(IconPainter& i) {
    QPainterPath path;
    path.moveTo(i.at(5, 6));
    path.lineTo(i.at(10, 6));
    path.cubicTo(i.at(15, 6), i.at(15, 13), i.at(10, 13));
    path.lineTo(i.at(6, 13));
    const QColor arrow = i.onBar(QColor(0x20, 0x60, 0x30));
    i.pen(arrow, 2);
    i.noFill();
    i.p.drawPath(path);
    i.p.setPen(Qt::NoPen);
    i.fill(arrow);
    i.polygon({{1, 6}, {6, 1.5}, {6, 10.5}});
}

void drawRedo(IconPainter& i) {
    i.p.translate(i.p.device()->width(), 0);
    i.p.scale(-1, 1);
    drawUndo(i);
}

// Open scissors, blades up, their two rings below.
void drawCut(IconPainter& i) {
    i.pen(i.ink);
    i.line(5, 1, 10, 10);
    i.line(11, 1, 6, 10);
    i.pen(i.onBar(QColor(0xc8, 0x20, 0x20)));
    i.noFill();
    i.circle(4.5, 12, 2.5);
    i.circle(11.5, 12, 2.5);
}

void drawCopy(IconPainter& i) {
    drawPage(i, 5, 1, 14, 11);
    drawPage(i, 2, 5, 11, 15);
}

void drawPaste(IconPainter& i) {
    i.pen(i.ink);
    i.fill(QColor(0xb0, 0x80, 0x48));
    i.rect(2, 2, 14, 15);
    drawPage(i, 4, 5, 12, 14);
    i.pen(i.ink);
    i.fill(QColor(0xc8, 0xc8, 0xc8));
    i.rect(5, 1, 11, 4);
}

// A pencil lying from the lower left to the upper right, its point at (2, 14).
void drawPencil(IconPainter& i) {
    QPainter& p = i.p;
    p.save();
    p.translate(i.at(2, 14));
    p.rotate(-45);
    const qreal half = i.length(1.8);
    const qreal point = i.length(3.5);
    const qreal body = i.length(12);
    i.pen(i.ink);
    i.fill(QColor(0xf5, 0xd6, 0xa0));
    const QPointF wood[] = {{0, 0}, {point, -half}, {point, half}};
    p.drawPolygon(wood, 3);
    i.fill(QColor(0xf2, 0xc0, 0x1e));
    p.drawRect(QRectF(point, -half, body - point, 2 * half));
    i.fill(QColor(0xe0, 0x70, 0x80));
    p.drawRect(QRectF(body, -half, i.length(2.5), 2 * half));
    p.restore();
}

void shapePen(IconPainter& i) {
    i.pen(i.onBar(kShapeInk));
    i.fill(kShapeFill);
}

void drawLine(IconPainter& i) {
    i.pen(i.onBar(kShapeInk));
    i.line(3, 13, 13, 3);
    i.fill(i.onBar(kShapeInk));
    i.rect(2, 12, 4, 14);
    i.rect(12, 2, 14, 4);
}

void drawTriangle(IconPainter& i) {
    shapePen(i);
    i.polygon({{8, 2}, {14, 13}, {2, 13}});
}

void drawQuadrilateral(IconPainter& i) {
    shapePen(i);
    i.rect(2, 3, 14, 13);
}

void drawPolyline(IconPainter& i) {
    i.pen(i.onBar(kShapeInk));
    i.noFill();
    i.polyline({{1, 12}, {5, 4}, {10, 11}, {14, 3}});
}

void drawCircle(IconPainter& i) {
    shapePen(i);
    i.circle(8, 8, 6);
}

void drawPoint(IconPainter& i) {
    i.pen(i.ink);
    i.line(8, 2, 8, 14);
    i.line(2, 8, 14, 8);
    i.pen(i.onBar(kShapeInk));
    i.fill(i.onBar(kShapeInk));
    i.circle(8, 8, 2.5);
}

void drawBitmap(IconPainter& i) {
    drawPage(i, 1, 2, 15, 14);
    i.p.setPen(Qt::NoPen);
    i.fill(QColor(0xf0, 0xb0, 0x20));
    i.circle(11, 5.5, 1.6);
    i.fill(QColor(0x30, 0x90, 0x40));
    i.polygon({{2, 13}, {6, 7}, {9, 10}, {11, 8}, {14, 13}});
}

void drawSelect(IconPainter& i) {
    i.pen(i.ink);
    i.fill(Qt::white);
    i.polygon({{4, 1}, {4, 13}, {7, 10}, {9, 15}, {11, 14}, {9, 9}, {13, 9}});
}

// An arrow head pointing from the centre of the picture towards (dx, dy).
void drawArrowHead(IconPainter& i, int dx, int dy) {
    const qreal tipX = 8 + 7 * dx, tipY = 8 + 7 * dy;
    const qreal backX = 8 + 4 * dx, backY = 8 + 4 * dy;
    i.polygon({{tipX, tipY}, {backX - 2.5 * dy, backY - 2.5 * dx}, {backX + 2.5 * dy, backY + 2.5 * dx}});
}

void drawPan(IconPainter& i) {
    i.pen(i.ink);
    i.line(8, 3, 8, 13);
    i.line(3, 8, 13, 8);
    i.fill(i.ink);
    for (auto [dx, dy] : {std::pair{0, -1}, {0, 1}, {-1, 0}, {1, 0}}) drawArrowHead(i, dx, dy);
}

void drawMagnifier(IconPainter& i, bool plus) {
    i.pen(i.ink, 2);
    i.line(10.5, 10.5, 14, 14);
    i.pen(i.ink);
    i.fill(Qt::white);
    i.circle(6.5, 6.5, 5);
    i.line(4, 6.5, 9, 6.5);
    if (plus) i.line(6.5, 4, 6.5, 9);
}

void drawRuler(IconPainter& i) {
    i.pen(i.ink);
    i.fill(QColor(0xf8, 0xe0, 0x70));
    i.rect(1, 5, 15, 11);
    for (int x = 3; x <= 13; x += 2) i.line(x, 5, x, x % 4 == 1 ? 9 : 7);
}

// False for a command without a picture.
bool paintIcon(IconPainter& i, int id) {
    switch (id) {
    case cmd::fileNew: drawNew(i); break;
    case cmd::fileOpen: drawOpen(i); break;
    case cmd::fileSave: drawSave(i); break;
    case cmd::editUndo: drawUndo(i); break;
    case cmd::editRedo: drawRedo(i); break;
    case cmd::editCut: drawCut(i); break;
    case cmd::editCopy: drawCopy(i); break;
    case cmd::editPaste: drawPaste(i); break;
    case cmd::toggleDrawing: drawPencil(i); break;
    case cmd::toolLine: drawLine(i); break;
    case cmd::toolTriangle: drawTriangle(i); break;
    case cmd::toolQuadrilateral: drawQuadrilateral(i); break;
    case cmd::toolPolyline: drawPolyline(i); break;
    case cmd::toolCircle: drawCircle(i); break;
    case cmd::toolPoint: drawPoint(i); break;
    case cmd::toolBitmap: drawBitmap(i); break;
    case cmd::toolSelect: drawSelect(i); break;
    case cmd::toolPan: drawPan(i); break;
    case cmd::toolZoomIn: drawMagnifier(i, true); break;
    case cmd::toolZoomOut: drawMagnifier(i, false); break;
    case cmd::toolMeasure: drawRuler(i); break;
    default: return false;
    }
    return true;
}

}  // namespace

QImage commandIconImage(int id, int size, const IconInks& inks) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        IconPainter painter(image, inks);
        if (!paintIcon(painter, id)) return QImage();
    }
    return image;
}

QImage commandIconImage(int id, int size) { return commandIconImage(id, size, inksOf(QPalette())); }

namespace {

// Draws the picture whenever a size is asked for, in the inks of the
// application's palette at that moment: a change of theme shows at the next
// repaint of the buttons. Disabled and selected buttons get the style's
// version of the picture, as for icons made of fixed pictures.
class CommandIconEngine : public QIconEngine {
public:
    explicit CommandIconEngine(int id) : id_(id) {}

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override {
        const int side = std::min(size.width(), size.height());
        if (side <= 0) return QPixmap();
        const QPalette palette = QGuiApplication::palette();
        const QPixmap picture = QPixmap::fromImage(commandIconImage(id_, side, inksOf(palette)));
        if (mode == QIcon::Normal || mode == QIcon::Active || QApplication::style() == nullptr) return picture;
        QStyleOption option;
        option.palette = palette;
        return QApplication::style()->generatedIconPixmap(mode, picture, &option);
    }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QPixmap picture = pixmap(rect.size() * ratio, mode, state);
        picture.setDevicePixelRatio(ratio);
        painter->drawPixmap(rect.topLeft(), picture);
    }
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        const int side = std::min(size.width(), size.height());
        return {side, side};
    }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        QList<QSize> sizes;
        for (int side : kCommandIconSizes) sizes << QSize(side, side);
        return sizes;
    }
    QIconEngine* clone() const override { return new CommandIconEngine(id_); }

private:
    const int id_;
};

}  // namespace

QIcon commandIcon(int id) {
    if (commandIconImage(id, kCommandIconSizes[0]).isNull()) return QIcon();
    return QIcon(new CommandIconEngine(id));
}
