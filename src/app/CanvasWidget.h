#pragma once
#include <QImage>
#include <QWidget>

#include "canvas/EditorHost.h"

class CChildView;

// The canvas window: hands every mouse, wheel, key, paint and context-menu event
// to CChildView and shows the picture CChildView paints.
class CCanvasWidget : public QWidget {
    Q_OBJECT
public:
    explicit CCanvasWidget(QWidget* parent = nullptr);
    void attach(CChildView* view);

    // The Windows virtual-key code the canvas expects for a Qt key (0 if none).
    static int virtualKeyOf(int qtKey);

signals:
    // After every event handed to the canvas: the editor's state may have changed.
    void handled();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    // The canvas may change its pointer shape, or anything else, after any event.
    void afterEvent();
    void refreshCursor();

    CChildView* view_ = nullptr;
    QImage frame_;          // the client area, reused from paint to paint
    int pendingWheel_ = 0;  // wheel movement not yet a whole notch
    CursorShape shownCursor_ = CursorShape::arrow;
};
