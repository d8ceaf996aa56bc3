#include "app/CanvasWidget.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>

#include "app/Cursors.h"
#include "canvas/ChildView.h"
#include "render/CanvasPainter.h"

namespace {

Point pointOf(const QPointF& p) { return {qRound(p.x()), qRound(p.y())}; }

// One notch of the wheel in the window system's convention.
constexpr int kWheelNotch = 120;

}  // namespace

CCanvasWidget::CCanvasWidget(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // The paint covers every pixel, so Qt need not erase first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setCursor(Qt::ArrowCursor);
    setAccessibleName(QStringLiteral("画布"));
    setAccessibleDescription(QStringLiteral("平面示意图的图纸：在这里绘制、选择和编辑图形"));
}

void CCanvasWidget::attach(CChildView* view) {
    view_ = view;
    update();
}

void CCanvasWidget::mousePressEvent(QMouseEvent* event) {
    if (view_ == nullptr) return;
    const Point p = pointOf(event->position());
    if (event->button() == Qt::LeftButton) view_->onLeftButtonDown(p);
    else if (event->button() == Qt::RightButton) view_->onRightButtonDown(p);
    afterEvent();
}

void CCanvasWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (view_ == nullptr) return;
    if (event->button() == Qt::LeftButton) {
        view_->onLeftButtonUp(pointOf(event->position()));
    } else if (event->button() == Qt::RightButton && rect().contains(event->position().toPoint())) {
        // The quick menu follows the release of the right button over the canvas.
        const QPoint global = event->globalPosition().toPoint();
        view_->onContextMenu({global.x(), global.y()});
    }
    afterEvent();
}

void CCanvasWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    if (view_ == nullptr) return;
    // The second click of a double click arrives only as this event.
    if (event->button() == Qt::LeftButton) view_->onLeftButtonDoubleClick(pointOf(event->position()));
    afterEvent();
}

void CCanvasWidget::mouseMoveEvent(QMouseEvent* event) {
    if (view_ == nullptr) return;
    view_->onMouseMove(pointOf(event->position()));
    afterEvent();
}

void CCanvasWidget::wheelEvent(QWheelEvent* event) {
    if (view_ == nullptr) return;
    // Fine-grained wheels and touchpads report fractions of a notch; the canvas
    // counts in whole notches.
    pendingWheel_ += event->angleDelta().y();
    const Point p = pointOf(event->position());
    while (pendingWheel_ >= kWheelNotch || pendingWheel_ <= -kWheelNotch) {
        const int notch = pendingWheel_ > 0 ? kWheelNotch : -kWheelNotch;
        pendingWheel_ -= notch;
        view_->onMouseWheel(notch, p);
    }
    event->accept();
    afterEvent();
}

void CCanvasWidget::keyPressEvent(QKeyEvent* event) {
    if (view_ == nullptr) return;
    view_->onKeyDown(virtualKeyOf(event->key()));
    afterEvent();
}

void CCanvasWidget::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
    // Mouse requests are raised at the release of the right button (above);
    // the keyboard's menu key asks here.
    if (view_ == nullptr || event->reason() == QContextMenuEvent::Mouse) return;
    const QPoint global = event->globalPos();
    view_->onContextMenu({global.x(), global.y()});
}

// On a high-density screen the picture has the screen's pixels, as many as
// the widget's backing store: its size in points times the device pixel
// ratio, rounded as Qt rounds sizes it scales. A new ratio or size takes a
// new picture, which the canvas paints whole.
void CCanvasWidget::paintEvent(QPaintEvent* event) {
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = size() * ratio;
    if (frame_.size() != pixels || frame_.devicePixelRatio() != ratio) {
        frame_ = QImage(pixels, QImage::Format_RGB32);
        frame_.setDevicePixelRatio(ratio);
    }
    if (frame_.isNull()) return;
    if (view_ != nullptr) view_->onPaint(frame_, onPicture(event->rect(), ratio));
    else frame_.fill(Qt::white);
    QPainter painter(this);
    if (ratio == 1.0) painter.drawImage(event->rect(), frame_, event->rect());
    else painter.drawImage(QPointF(0, 0), frame_);  // pixel for pixel, within the update's clip
}

bool CCanvasWidget::focusNextPrevChild(bool) {
    // Tab is a key of the canvas like any other, not a move to another widget.
    return false;
}

void CCanvasWidget::afterEvent() {
    refreshCursor();
    emit handled();
}

void CCanvasWidget::refreshCursor() {
    const CursorShape shape = view_->cursorShape();
    if (shape == shownCursor_) return;
    shownCursor_ = shape;
    setCursor(cursorFor(shape));
}

int CCanvasWidget::virtualKeyOf(int qtKey) {
    switch (qtKey) {
    case Qt::Key_Left: return vkLeft;
    case Qt::Key_Up: return vkUp;
    case Qt::Key_Right: return vkRight;
    case Qt::Key_Down: return vkDown;
    case Qt::Key_Backspace: return 0x08;
    case Qt::Key_Tab: return 0x09;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 0x0D;
    case Qt::Key_Shift: return 0x10;
    case Qt::Key_Control: return 0x11;
    case Qt::Key_Alt: return 0x12;
    case Qt::Key_Escape: return 0x1B;
    case Qt::Key_Space: return 0x20;
    case Qt::Key_PageUp: return 0x21;
    case Qt::Key_PageDown: return 0x22;
    case Qt::Key_End: return 0x23;
    case Qt::Key_Home: return 0x24;
    case Qt::Key_Insert: return 0x2D;
    case Qt::Key_Delete: return 0x2E;
    default: break;
    }
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return qtKey;  // same codes as ASCII
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return qtKey;
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return 0x70 + (qtKey - Qt::Key_F1);
    return 0;
}
