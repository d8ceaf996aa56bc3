#pragma once
#include <filesystem>
#include <initializer_list>
#include <vector>

#include <QTemporaryDir>

#include "CanvasBuilder.h"
#include "CanvasFixture.h"
#include "WorkingFolder.h"

// A canvas with figures put on it directly, for the editing commands.
class EditFixture : public CanvasFixture {
protected:
    Figure* addFigure(int type, std::initializer_list<Point> vertices, int selected = 0) {
        Figure* f = CCanvasBuilder(canvas).drawing().makeFigure();
        f->type = type;
        f->name = "fig";
        for (Point v : vertices) CCanvasBuilder(canvas).appendVertex(f, v.x, v.y);
        f->pointCount = static_cast<int>(vertices.size());
        f->selected = selected;
        CCanvasBuilder(canvas).drawing().appendFigure(f);
        return f;
    }
};

// The working directory is a fresh temporary folder, so the files a command
// writes by default ("效果图.bmp") are the test's own.
class FolderFixture : public EditFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        host.messages.clear();  // the start-up notice about the background picture
    }

    WorkingFolder folder;
};
