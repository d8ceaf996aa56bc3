// Pointer pictures of the tools and the application icon, drawn with QPainter
// so that they stay crisp and need no image files.
#include "app/Cursors.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// Turns a CursorShape into a pointer and draws the program's icon at run time. For a pointer,
// cursorFor asks cursorPicture for a pixmap and hot spot; cursorPicture hands a painter on a
// transparent image to paintShape, which picks the drawing helper and sets the hot spot. The arrow
// and forbidden shapes leave that path early in cursorFor. The icon is separate: appIcon collects
// what appIconImage paints at several sizes. The pointer helpers use fixed coordinates in a
// 32-pixel square, so changing kCursorSize alone would crop or pad the pictures, not scale them.
constexpr int kCursorSize = 32;

QPen outline(qreal width = 1.5) { return QPen(Qt::black, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

// A pencil whose point is at tip, lying up and to the right, length pixels long.
void drawPencil(QPainter& p, QPointF tip, qreal length) {
    p.save();
    // From here the x axis runs along the pencil with the tip at 0. The shares 0.28, 0.55 and 0.17
    // add up to the whole length, so length 38 from (2, 29) ends near (28.9, 2.1), close to the
    // opposite corner.
    p.translate(tip);
    p.rotate(-45);
    const qreal half = length * 0.13;
    const qreal point = length * 0.28;
    QPainterPath wood;
    wood.moveTo(0, 0);
    wood.lineTo(point, -half);
    wood.lineTo(point, half);
    wood.closeSubpath();
    p.setPen(outline(1.2));
    p.setBrush(QColor(0xf5, 0xd6, 0xa0));
    p.drawPath(wood);
    p.setBrush(Qt::black);
    p.drawEllipse(QPointF(1.5, 0), 1.2, 1.2);  // the lead
    p.setBrush(QColor(0xf2, 0xc0, 0x1e));
    p.drawRect(QRectF(point, -half, length * 0.55, 2 * half));
    p.setBrush(QColor(0xe0, 0x70, 0x80));
    p.drawRect(QRectF(point + length * 0.55, -half, length * 0.17, 2 * half));
    p.restore();
}

QPen dotted() {
    QPen pen(Qt::black, 1.2, Qt::DotLine);
    return pen;
}

void drawMagnifier(QPainter& p, bool plus) {
    const QPointF centre(12, 12);
    p.setPen(QPen(Qt::black, 4, Qt::SolidLine, Qt::RoundCap));
    // The handle goes first so that the lens, painted next, covers its inner round end.
    p.drawLine(QPointF(19, 19), QPointF(29, 29));
    p.setPen(outline(2));
    p.setBrush(QColor(255, 255, 255, 230));
    p.drawEllipse(centre, 9, 9);
    p.setPen(QPen(Qt::black, 2));
    p.drawLine(QPointF(7.5, 12), QPointF(16.5, 12));
    if (plus) p.drawLine(QPointF(12, 7.5), QPointF(12, 16.5));
}

void drawHand(QPainter& p) {
    p.setPen(outline(1.3));
    p.setBrush(Qt::white);
    QPainterPath hand;
    hand.addRoundedRect(QRectF(7, 13, 17, 15), 5, 5);      // palm
    hand.addRoundedRect(QRectF(8, 4, 3.6, 12), 1.8, 1.8);  // fingers
    hand.addRoundedRect(QRectF(12, 2, 3.6, 13), 1.8, 1.8);
    hand.addRoundedRect(QRectF(16, 3, 3.6, 12), 1.8, 1.8);
    hand.addRoundedRect(QRectF(20, 6, 3.4, 10), 1.7, 1.7);
    QPainterPath thumb;
    // The thumb is built lying along x, then turned about its root at (7, 19); its far end lands
    // near (2, 13), up and to the left.
    thumb.addRoundedRect(QRectF(-2, -2, 10, 4), 2, 2);
    QTransform t;
    t.translate(7, 19);
    t.rotate(-130);
    hand.addPath(t.map(thumb));
    // The parts overlap. Winding fill keeps the overlaps solid, where the default odd-even rule
    // would cut holes, and simplified() merges the parts so that no outline crosses the palm.
    hand.setFillRule(Qt::WindingFill);
    p.drawPath(hand.simplified());
}

void drawRuler(QPainter& p) {
    p.save();
    p.translate(1, 1);
    p.rotate(45);
    p.setPen(outline(1.2));
    p.setBrush(QColor(0xf8, 0xe8, 0x80));
    p.drawRect(QRectF(0, -4, 40, 8));
    p.setPen(QPen(Qt::black, 1));
    // Ticks stand 4 apart from 4 to 36, none on the ends at 0 and 40. Even ones are 5 long, odd
    // ones 3.
    for (int i = 1; i < 10; ++i) {
        const qreal x = i * 4.0;
        p.drawLine(QPointF(x, -4), QPointF(x, i % 2 == 0 ? 1 : -1));
    }
    p.restore();
}

void drawPin(QPainter& p) {
    // Cross-hair on the spot the point figure is placed at.
    p.setPen(QPen(Qt::black, 1));
    // The lines cross at 15.5, the middle of pixel 15, which is why paintShape gives this shape
    // the hot spot (15, 15).
    p.drawLine(QPointF(15.5, 4), QPointF(15.5, 27));
    p.drawLine(QPointF(4, 15.5), QPointF(27, 15.5));
    // The pin stuck in next to it.
    p.setPen(QPen(Qt::black, 1.5));
    p.drawLine(QPointF(16, 15), QPointF(24, 7));
    p.setPen(outline(1.2));
    p.setBrush(QColor(0xd0, 0x20, 0x20));
    p.drawEllipse(QPointF(25.5, 5.5), 4, 4);
}

void paintShape(QPainter& p, CursorShape shape, QPoint& hot) {
    const QPointF pencilTip(2, 29);
    // The pencil shapes keep this default, so it must stay equal to pencilTip; the other shapes
    // overwrite it.
    hot = QPoint(2, 29);
    switch (shape) {
    case CursorShape::pencil: drawPencil(p, pencilTip, 38); break;
    case CursorShape::linePencil:
        p.setPen(QPen(Qt::black, 1.5));
        p.drawLine(QPointF(2, 29), QPointF(30, 23));
        drawPencil(p, pencilTip, 30);
        break;
    case CursorShape::trianglePencil: {
        p.setPen(dotted());
        p.setBrush(Qt::NoBrush);
        const QPointF triangle[] = {{18, 3}, {30, 24}, {6, 24}};
        p.drawPolygon(triangle, 3);
        // The figure is painted before the pencil, which lies on top. Length 24 instead of 38
        // leaves more of the figure visible.
        drawPencil(p, pencilTip, 24);
        break;
    }
    case CursorShape::rectanglePencil:
        p.setPen(dotted());
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(9, 3, 20, 18));
        drawPencil(p, pencilTip, 24);
        break;
    case CursorShape::circlePencil:
        p.setPen(QPen(Qt::black, 1.3));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(19, 12), 10, 10);
        drawPencil(p, pencilTip, 24);
        break;
    case CursorShape::pin:
        drawPin(p);
        hot = QPoint(15, 15);
        break;
    case CursorShape::hand:
        drawHand(p);
        hot = QPoint(15, 15);
        break;
    case CursorShape::zoomIn:
    case CursorShape::zoomOut:
        drawMagnifier(p, shape == CursorShape::zoomIn);
        hot = QPoint(12, 12);
        break;
    case CursorShape::ruler:
        drawRuler(p);
        hot = QPoint(1, 1);
        break;
    // Nothing is painted for these two, so cursorPicture returns a fully transparent picture for
    // them.
    case CursorShape::arrow:
    case CursorShape::forbidden: hot = QPoint(0, 0); break;
    }
}

}  // namespace

QPixmap cursorPicture(CursorShape shape, QPoint* hotSpot) {
    QImage image(kCursorSize, kCursorSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPoint hot;
    {
        // The inner block ends the painter before the image is converted to a pixmap.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        paintShape(p, shape, hot);
    }
    if (hotSpot != nullptr) *hotSpot = hot;
    return QPixmap::fromImage(image);
}

QCursor cursorFor(CursorShape shape) {
    if (shape == CursorShape::arrow) return QCursor(Qt::ArrowCursor);
    if (shape == CursorShape::forbidden) return QCursor(Qt::ForbiddenCursor);
    QPoint hot;
    const QPixmap picture = cursorPicture(shape, &hot);
    // The hot spot is passed explicitly because QCursor would otherwise use the pixmap's centre,
    // not the pencil's tip.
    return QCursor(picture, hot.x(), hot.y());
}

QImage appIconImage(int size) {
    // A sheet with a plan drawn on it: a blue quadrilateral, a red line with an
    // arrow head and a green circle, the figures the editor draws.
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Everything below is laid out on a 64 by 64 grid. At size 32 the factor is 0.5, so the pen of
    // width 2 comes out 1 pixel wide.
    p.scale(size / 64.0, size / 64.0);
    p.setPen(QPen(QColor(0x30, 0x30, 0x30), 2));
    p.setBrush(QColor(0x00, 0x80, 0x80));  // the canvas's default background colour
    p.drawRoundedRect(QRectF(4, 8, 56, 48), 5, 5);
    p.setBrush(QColor(0xf4, 0xf4, 0xec));
    p.drawRect(QRectF(9, 13, 46, 38));
    p.setPen(QPen(QColor(0x20, 0x40, 0xb0), 2.5));
    p.setBrush(QColor(0x9c, 0xb8, 0xf0));
    const QPointF quad[] = {{14, 18}, {33, 18}, {33, 34}, {14, 34}};
    p.drawPolygon(quad, 4);
    p.setPen(QPen(QColor(0x20, 0x90, 0x40), 2.5));
    p.setBrush(QColor(0xa8, 0xe0, 0xb0));
    p.drawEllipse(QPointF(44, 39), 7, 7);
    p.setPen(QPen(QColor(0xc0, 0x20, 0x20), 2.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(16, 46), QPointF(36, 46));
    p.setBrush(QColor(0xc0, 0x20, 0x20));
    // The head spans 33 to 39 and is painted after the shaft, hiding the shaft's round end at 36.
    const QPointF head[] = {{39, 46}, {33, 42.5}, {33, 49.5}};
    p.drawPolygon(head, 3);
    return image;
}

QIcon appIcon() {
    QIcon icon;
    // Each size is painted anew, not scaled from one bitmap, so the outlines stay sharp.
    for (int size : {16, 24, 32, 48, 64, 128, 256}) icon.addPixmap(QPixmap::fromImage(appIconImage(size)));
    return icon;
}
