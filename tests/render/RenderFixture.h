#pragma once
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include "RecordingSurface.h"
#include "WorkingFolder.h"
#include "model/DrawMap.h"
#include "model/Figure.h"
#include "model/Texts.h"
#include "model/ViewTransform.h"
#include "render/FigureRenderer.h"
#include "render/Surface.h"

// A drawing at zoom 100 and origin (0, 0), so world units are screen pixels,
// with the renderer that draws it.
class RenderFixture : public ::testing::Test {
protected:
    RenderFixture() { view.zoomPercent = 100; }
    ~RenderFixture() override { drawing.clearFigures(); }

    Figure* add(int type, std::initializer_list<Point> vertices, std::string name = texts::kUnnamed,
                int fillColor = 0xFFFFFF, int textSize = 0) {
        Figure* f = drawing.makeFigure();
        f->type = type;
        f->name = std::move(name);
        f->lineColor = 0x000000;
        f->fillColor = fillColor;
        f->textColor = 0x0000FF;
        f->lineWidth = 1;
        f->textSize = textSize;
        for (Point p : vertices) drawing.appendPoint(f, drawing.makePoint(p.x, p.y));
        drawing.appendFigure(f);
        return f;
    }

    // The calls of one drawAll on a fresh recording surface.
    std::vector<std::string> record(int width = 400, int height = 300) {
        CRecordingSurface surface(width, height);
        renderer.drawAll(drawing, surface);
        return surface.calls;
    }

    // One drawAll into a white picture.
    QImage paint(int width = 200, int height = 150) {
        QImage picture(width, height, QImage::Format_RGB32);
        picture.fill(Qt::white);
        CSurface surface(picture);
        renderer.drawAll(drawing, surface);
        return picture;
    }

    ViewTransform view;
    CDrawMap drawing{view};
    CFigureRenderer renderer;
};

// Whether calls holds needle as a contiguous run.
inline bool containsRun(const std::vector<std::string>& calls, const std::vector<std::string>& needle) {
    if (needle.empty()) return true;
    for (std::size_t i = 0; i + needle.size() <= calls.size(); ++i) {
        bool all = true;
        for (std::size_t k = 0; k < needle.size() && all; ++k) all = calls[i + k] == needle[k];
        if (all) return true;
    }
    return false;
}

inline int count(const std::vector<std::string>& calls, const std::string& prefix) {
    int n = 0;
    for (const std::string& c : calls) n += c.rfind(prefix, 0) == 0;
    return n;
}

// A solid picture written as a BMP file.
inline void writeSolidBmp(const QString& path, int w, int h, QColor colour) {
    QImage picture(w, h, QImage::Format_RGB32);
    picture.fill(colour);
    QDir().mkpath(QFileInfo(path).absolutePath());
    ASSERT_TRUE(picture.save(path, "BMP"));
}
