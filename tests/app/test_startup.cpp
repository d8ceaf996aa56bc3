// Start-up of the application object: the maximized frame with its caption, and
// the optional drawing named on the command line.
#include "AppFixture.h"
#include "CanvasBuilder.h"
#include "app/VemoApp.h"

#include <QCalendarWidget>
#include <QFile>
#include <QLocale>
#include <QWindow>

using StartUpTest = MainWindowTest;

// The frame belongs to the CVemoApp made here, which runs beside the window the fixture has
// already set up.
TEST_F(StartUpTest, ShowsTheFrameMaximizedWithItsCaptionAndAnEmptyUnnamedDrawing) {
    CVemoApp app;
    app.initInstance();
    CMainFrame* started = app.mainFrame();
    ASSERT_NE(started, nullptr);
    EXPECT_TRUE(started->windowState() & Qt::WindowMaximized);
    EXPECT_TRUE(started->isVisible());
    // The title is read from the native window because Qt has replaced the [*] modified mark
    // there, while QWidget::windowTitle() would still return it.
    EXPECT_EQ(started->windowHandle()->title(), QStringLiteral("无标题 - 平面示意图"));
    EXPECT_TRUE(started->view().document().drawing().isEmpty());
    EXPECT_TRUE(started->view().document().filePath().empty());
}

TEST_F(StartUpTest, OpensTheDrawingNamedOnTheCommandLineAsOpenWould) {
    drawLine();
    const QString path = QDir(folder.path()).filePath(QStringLiteral("线.map"));
    CCanvasBuilder(view()).filePath(path.toStdString());
    view().fileSave();
    // If the save had left the drawing modified, the checks on opening below would mean little, so
    // the test stops here.
    ASSERT_EQ(view().document().modified(), 0);

    CVemoApp app;
    app.initInstance(path);
    EXPECT_EQ(app.mainFrame()->view().document().drawing().figureCount(), 1);
    EXPECT_EQ(app.mainFrame()->view().document().filePath(), path.toStdString());
}

// Nothing ever creates this file. The name is kept although there is nothing to read.
TEST_F(StartUpTest, AMissingFileStartsAnEmptyDrawingUnderThatNameAsOpenWould) {
    const QString path = QDir(folder.path()).filePath(QStringLiteral("新图.map"));
    CVemoApp app;
    app.initInstance(path);
    EXPECT_TRUE(app.mainFrame()->view().document().drawing().isEmpty());
    EXPECT_EQ(app.mainFrame()->view().document().filePath(), path.toStdString());  // Save creates it
}

TEST_F(StartUpTest, AFileOfAnotherFormatIsReportedAndNotTakenOn) {
    const QString path = QDir(folder.path()).filePath(QStringLiteral("别的.map"));
    QFile other(path);
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("not a drawing\n");
    // Closing flushes QFile's buffer, so the application finds the whole text on disk.
    other.close();

    CVemoApp app;
    app.initInstance(path);
    EXPECT_TRUE(app.mainFrame()->view().document().drawing().isEmpty());
    // Unlike a missing file, a file of another format does not lend its name to the drawing, so a
    // plain save has no path back to it.
    EXPECT_TRUE(app.mainFrame()->view().document().filePath().empty());
    // Calling back() on an empty container is undefined, hence the assertion before it.
    ASSERT_FALSE(watcher.seen.empty());
    EXPECT_EQ(watcher.seen.back().text, QStringLiteral("文件格式不正确，无法打开。"));
}

TEST_F(StartUpTest, QtsDialogsDatesAndNumbersAreChinese) {
    // The default locale is shared by the whole process and initInstance changes it. This copy is
    // put back at the end so that later tests see the locale they started with. The checks between
    // are EXPECTs, which do not leave the test early.
    const QLocale before;
    CVemoApp app;
    app.initInstance();
    EXPECT_EQ(QLocale().language(), QLocale::Chinese);
    EXPECT_EQ(QLocale().territory(), QLocale::China);
    EXPECT_EQ(QLocale().monthName(1), QStringLiteral("一月"));
    QCalendarWidget calendar;  // a widget made afterwards takes it on
    EXPECT_EQ(calendar.locale().name(), QStringLiteral("zh_CN"));
    QLocale::setDefault(before);
}
