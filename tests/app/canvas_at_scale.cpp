// The canvas window on a high-density screen: run with QT_SCALE_FACTOR set
// (2, or a fractional 1.5), offscreen.
#include <gtest/gtest.h>
#include <QPixmap>
#include <QTest>

#include "CanvasBuilder.h"
#include "MouseFixture.h"
#include "app/CanvasWidget.h"

namespace {

class CanvasAtScale : public MouseFixture {
protected:
    CanvasAtScale() {
        pixelsAreWorldUnits();
        CCanvasBuilder(canvas).view().worldOrigin = {-20, -60};  // the sheet's corner and its title show
        CCanvasBuilder(canvas).title("title");
        CCanvasBuilder(canvas).showGrid() = 1;
        enableDrawing();
        box = add(Quadrilateral, {{40, 40}, {140, 40}, {140, 110}, {40, 110}}, 0x00C0FF);
        ring = add(Circle, {{160, 30}, {230, 30}, {230, 100}, {160, 100}});
        line = add(Line, {{20, 140}, {260, 140}});
        widget.attach(&canvas);
        widget.resize(301, 201);  // odd sides: a fractional ratio rounds them
        widget.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&widget));
    }

    CCanvasWidget widget;
    Figure* box = nullptr;
    Figure* ring = nullptr;
    Figure* line = nullptr;
};

}  // namespace

// Qt 6 passes a fractional scale factor through unrounded; the backing store
// has the widget's size in points times the ratio, rounded.
TEST_F(CanvasAtScale, TheWidgetShowsAPictureOfTheScreensPixels) {
    const qreal ratio = qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1")).toDouble();
    ASSERT_GT(ratio, 1.0) << "run with QT_SCALE_FACTOR above 1";
    EXPECT_EQ(widget.devicePixelRatioF(), ratio);
    const QImage shown = widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown.devicePixelRatio(), ratio);
    EXPECT_EQ(shown.size(), QSize(qRound(301 * ratio), qRound(201 * ratio)));
    // What it shows is the canvas's own painting at that ratio, pixel for pixel.
    QImage painted(shown.size(), QImage::Format_RGB32);
    painted.setDevicePixelRatio(ratio);
    canvas.paintAfresh(painted);
    EXPECT_EQ(painted.devicePixelRatio(), ratio);
    EXPECT_EQ(shown, painted);
    // Not the ordinary picture enlarged: the ring's edge steps at every pixel.
    QImage ordinary(301, 201, QImage::Format_RGB32);
    canvas.paintAfresh(ordinary);
    EXPECT_NE(shown, ordinary.scaled(shown.size()).convertToFormat(QImage::Format_RGB32));
}

// A press lands where the pointer is in window points: on a high-density
// screen it picks what the same press picks on an ordinary one.
TEST_F(CanvasAtScale, APressPicksWhatItPicksAtRatioOne) {
    widget.grab();  // a paint at the screen's ratio comes first
    canvas.chooseTool(ToolKind::select);
    struct Case {
        QPoint at;  // window points
        Figure* picked;
    };
    const Case cases[] = {
        {{110, 135}, box}, {{290, 40}, nullptr}, {{180, 125}, ring},
        {{60, 200}, line}, {{60, 201}, line},    {{60, 215}, nullptr},
    };
    for (const Case& c : cases) {
        CCanvasBuilder(canvas).currentFigure() = nullptr;
        QTest::mouseMove(&widget, c.at);
        QTest::mouseClick(&widget, Qt::LeftButton, {}, c.at);
        const Figure* byWidget = canvas.currentFigure();
        CCanvasBuilder(canvas).currentFigure() = nullptr;
        click({c.at.x(), c.at.y()});  // the canvas itself, in window points at ratio 1
        EXPECT_EQ(byWidget, canvas.currentFigure()) << c.at.x() << ", " << c.at.y();
        EXPECT_EQ(byWidget, c.picked) << c.at.x() << ", " << c.at.y();
    }
}
