#pragma once
#include <memory>

#include <gtest/gtest.h>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QMenuBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "ModalWatcher.h"
#include "WorkingFolder.h"
#include "app/CanvasWidget.h"
#include "app/CommandIds.h"
#include "app/MainFrm.h"
#include "app/Menus.h"
#include "canvas/ChildView.h"

// A small white "背景图.bmp" in the current folder, as the editor looks for at its start.
inline bool saveBackgroundPicture() {
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::white);
    return picture.save(QStringLiteral("背景图.bmp"), "BMP");
}

// The real main window, started in a fresh folder that holds a "背景图.bmp",
// with a watcher that answers whatever box it opens. The user's data folder
// (where recovery copies go) is inside the fresh folder too.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        qputenv("XDG_DATA_HOME", folder.filePath(QStringLiteral("data")).toUtf8());
        ASSERT_TRUE(saveBackgroundPicture());
        // The user's settings (the recent drawings) are the test's own.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder.filePath(QStringLiteral("config")));
        // Every test starts with nothing to paste, whatever the one before copied.
        QGuiApplication::clipboard()->clear();
        frame = std::make_unique<CMainFrame>();
    }

    void TearDown() override {
        frame.reset();
        QGuiApplication::clipboard()->clear();
    }

    void showAndActivate() {
        frame->show();
        frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    }

    CChildView& view() { return frame->view(); }

    QMenu* menu(int index) { return frame->menuBar()->actions().at(index)->menu(); }

    // Opens the menu as the user would see it: its enable rules are asked now.
    QMenu* openedMenu(int index) {
        QMenu* m = menu(index);
        emit m->aboutToShow();
        return m;
    }

    QAction* action(int id) {
        for (QAction* top : frame->menuBar()->actions())
            if (QAction* a = findAction(*top->menu(), id)) return a;
        return nullptr;
    }

    // A line drawn with the mouse tools: the drawing gets a current figure.
    void drawLine() {
        if (!view().drawingEnabled()) view().toggleDrawing();
        view().chooseTool(ToolKind::line);
        view().onMouseMove({40, 40});
        view().onLeftButtonDown({40, 40});
        view().onMouseMove({120, 90});
        view().onLeftButtonUp({120, 90});
    }

    // The same line drawn through the window: the menu's switch and tool, then a
    // drag with the mouse on the canvas widget.
    void dragLineOnCanvas() {
        if (!view().drawingEnabled()) action(cmd::toggleDrawing)->trigger();
        action(cmd::toolLine)->trigger();
        CCanvasWidget* canvas = frame->canvas();
        QTest::mouseMove(canvas, QPoint(40, 40));
        QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, QPoint(40, 40));
        QTest::mouseMove(canvas, QPoint(120, 90));
        QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, QPoint(120, 90));
    }

    WorkingFolder folder;
    ModalWatcher watcher;
    std::unique_ptr<CMainFrame> frame;
};
