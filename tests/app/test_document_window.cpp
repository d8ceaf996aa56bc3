// What the window shows and offers about the drawing's file: the title with its
// unsaved mark, the standard keys of the file commands, the recent drawings and
// drawings dropped on the window.
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QStatusBar>
#include <QWindow>

#include "AppFixture.h"
#include "CanvasBuilder.h"
#include "app/RecentFiles.h"
#include "model/Texts.h"

namespace {

class DocumentWindowTest : public MainWindowTest {
protected:
    QString shownTitle() { return frame->windowHandle()->title(); }
    std::string pathIn(const char* name) { return QDir(folder.path()).filePath(QString::fromUtf8(name)).toStdString(); }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier) {
        QTest::keyClick(frame.get(), key, modifiers);
    }

    // One more line, then the drawing saved under a name in the folder with 保存.
    void saveDrawingWithOneMoreLine(const char* name) {
        drawLine();
        CCanvasBuilder(view()).filePath(pathIn(name));
        ASSERT_TRUE(runCommand(cmd::fileSave, *frame));
        ASSERT_TRUE(QFile::exists(QString::fromStdString(pathIn(name))));
    }

    // The line figures a saved file holds.
    int linesIn(const char* name) {
        QFile file(QString::fromStdString(pathIn(name)));
        if (!file.open(QIODevice::ReadOnly)) return -1;
        int lines = 0;
        while (!file.atEnd()) lines += file.readLine().startsWith("2 ");
        return lines;
    }

    // The items of 文件(&F) before the recent drawings: 新建 … 设置, 导出图片 … 打印预览.
    static constexpr int kBeforeRecent = 12;
    QStringList fileMenuItems() {
        QStringList items;
        for (QAction* a : menu(0)->actions()) items << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return items;
    }

    static QStringList split(const char* items) { return QString::fromUtf8(items).split(QLatin1Char('|')); }
};

}  // namespace

TEST_F(DocumentWindowTest, TitleNamesTheFileAndMarksUnsavedChanges) {
    showAndActivate();
    EXPECT_EQ(shownTitle(), QStringLiteral("无标题 - 平面示意图"));
    dragLineOnCanvas();
    EXPECT_EQ(shownTitle(), QStringLiteral("无标题* - 平面示意图"));

    CCanvasBuilder(view()).filePath(pathIn("plan.map"));
    press(Qt::Key_S);
    ASSERT_TRUE(QFile::exists(QString::fromStdString(view().document().filePath())));
    EXPECT_EQ(shownTitle(), QStringLiteral("plan.map - 平面示意图"));
    dragLineOnCanvas();
    EXPECT_EQ(shownTitle(), QStringLiteral("plan.map* - 平面示意图"));

    CCanvasBuilder(view()).filePath(pathIn("a[*]b.map"));  // Qt's placeholder inside a name is shown as it is
    press(Qt::Key_S);
    EXPECT_EQ(shownTitle(), QStringLiteral("a[*]b.map - 平面示意图"));
}

// What the Wayland smoke test runs on a real compositor: no keyboard focus is
// needed, only the pointer and the menu.
TEST_F(DocumentWindowTest, ALineDrawnOnTheCanvasIsSavedFromTheFileMenu) {
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    dragLineOnCanvas();
    CCanvasBuilder(view()).filePath(pathIn("plan.map"));
    openedMenu(0);
    ASSERT_TRUE(action(cmd::fileSave)->isEnabled());
    action(cmd::fileSave)->trigger();
    EXPECT_EQ(linesIn("plan.map"), 1);
    EXPECT_EQ(shownTitle(), QStringLiteral("plan.map - 平面示意图"));
}

TEST_F(DocumentWindowTest, ADrawingWhoseLastFigureWasDeletedIsSavedWithCtrlS) {
    showAndActivate();
    saveDrawingWithOneMoreLine("plan.map");
    ASSERT_TRUE(view().hasCurrentFigure());
    press(Qt::Key_Delete, Qt::NoModifier);
    ASSERT_TRUE(view().document().drawing().isEmpty());
    EXPECT_EQ(shownTitle(), QStringLiteral("plan.map* - 平面示意图"));
    openedMenu(0);
    EXPECT_TRUE(action(cmd::fileSave)->isEnabled());
    EXPECT_TRUE(action(cmd::fileSaveAs)->isEnabled());
    press(Qt::Key_S);
    EXPECT_EQ(linesIn("plan.map"), 0);
    EXPECT_EQ(shownTitle(), QStringLiteral("plan.map - 平面示意图"));
}

TEST_F(DocumentWindowTest, StandardKeysRunTheFileCommandsWithinTheirEnableRules) {
    showAndActivate();
    press(Qt::Key_S);  // nothing to save yet: neither key opens a dialog
    press(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(watcher.seen.empty());
    press(Qt::Key_O);
    ASSERT_EQ(watcher.seen.size(), 1u);
    EXPECT_EQ(watcher.seen.back().className, QStringLiteral("QFileDialog"));
    showAndActivate();  // back from the dialog

    dragLineOnCanvas();
    ASSERT_EQ(view().document().drawing().figureCount(), 1);
    press(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(watcher.seen.size(), 2u);
    EXPECT_EQ(watcher.seen.back().className, QStringLiteral("QFileDialog"));
    showAndActivate();  // back from the dialog
    CCanvasBuilder(view()).saved();
    press(Qt::Key_N);
    ASSERT_EQ(watcher.seen.size(), 3u);
    EXPECT_EQ(watcher.seen.back().className, QStringLiteral("CSettingsDialog"));
    EXPECT_EQ(view().document().drawing().figureCount(), 1);  // the watcher cancels the settings, and with them New
    showAndActivate();                                        // back from the dialog

    press(Qt::Key_Q);
    EXPECT_FALSE(frame->isVisible());
}

TEST(RecentFiles, KeepEightNewestFirstAndAReopenedOneMovesToTheFront) {
    QTemporaryDir config;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config.path());
    CRecentFiles recent;
    for (int i = 1; i <= 10; ++i) recent.add(QStringLiteral("/d/%1.map").arg(i));
    QStringList expected;
    for (int i = 10; i >= 3; --i) expected << QStringLiteral("/d/%1.map").arg(i);
    EXPECT_EQ(recent.paths(), expected);

    recent.add(QStringLiteral("/d/5.map"));
    EXPECT_EQ(recent.paths().first(), QStringLiteral("/d/5.map"));
    EXPECT_EQ(recent.paths().size(), 8);
    EXPECT_EQ(recent.paths().count(QStringLiteral("/d/5.map")), 1);
    recent.remove(QStringLiteral("/d/10.map"));
    EXPECT_FALSE(recent.paths().contains(QStringLiteral("/d/10.map")));
    EXPECT_EQ(CRecentFiles().paths(), recent.paths());  // kept in the settings, not in the object
}

TEST_F(DocumentWindowTest, SavedAndOpenedDrawingsAreListedNewestFirstBeforeExit) {
    saveDrawingWithOneMoreLine("a.map");
    saveDrawingWithOneMoreLine("b&c.map");
    EXPECT_EQ(fileMenuItems().mid(kBeforeRecent), split("-|&1 b&&c.map|&2 a.map|-|退出(&X)\tCtrl+Q"));
    EXPECT_EQ(frame->recentFileActions().first()->statusTip(), QString::fromStdString(pathIn("b&c.map")));

    frame = std::make_unique<CMainFrame>();  // the next start finds the same list
    EXPECT_EQ(fileMenuItems().mid(kBeforeRecent), split("-|&1 b&&c.map|&2 a.map|-|退出(&X)\tCtrl+Q"));
}

// Only the names that repeat carry their folder.
TEST(RecentFileNames, NamesThatCollideShowTheirFolder) {
    const QStringList paths = {"/plans/a/large.map", "/plans/b/large.map", "/plans/small.map", "/plans/a/Large.map",
                               "/large.map"};
    EXPECT_EQ(CRecentFiles::shownNames(paths),
              (QStringList{"large.map — /plans/a", "large.map — /plans/b", "small.map", "Large.map", "large.map — /"}));
    EXPECT_TRUE(CRecentFiles::shownNames({}).isEmpty());
}

TEST_F(DocumentWindowTest, RecentDrawingsOfOneNameShowTheirFoldersInTheMenu) {
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("other")));
    saveDrawingWithOneMoreLine("a.map");
    saveDrawingWithOneMoreLine("other/a.map");
    saveDrawingWithOneMoreLine("b.map");
    const QString here = QDir::toNativeSeparators(folder.path());
    EXPECT_EQ(fileMenuItems().mid(kBeforeRecent, 4),
              (QStringList{"-", "&1 b.map", "&2 a.map — " + here + "/other", "&3 a.map — " + here}));
}

TEST_F(DocumentWindowTest, ARecentDrawingOpensThroughOpensStepsAndComesFirst) {
    saveDrawingWithOneMoreLine("a.map");
    saveDrawingWithOneMoreLine("b.map");
    drawLine();  // an unsaved change of b.map, which Open asks about: 是 keeps it
    watcher.answers = {QMessageBox::Yes};
    frame->recentFileActions().at(1)->trigger();  // "&2 a.map"
    ASSERT_EQ(watcher.seen.size(), 1u);
    EXPECT_EQ(watcher.seen[0].text, QString::fromUtf8(texts::kAskSaveModified));
    EXPECT_EQ(view().document().filePath(), pathIn("a.map"));
    EXPECT_EQ(view().document().drawing().figureCount(), 1);
    EXPECT_EQ(linesIn("b.map"), 3);
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("a.map[*] - 平面示意图"));
    EXPECT_EQ(fileMenuItems().mid(kBeforeRecent, 3), split("-|&1 a.map|&2 b.map"));
}

TEST_F(DocumentWindowTest, AVanishedRecentDrawingIsRemovedWithAMessage) {
    showAndActivate();
    saveDrawingWithOneMoreLine("a.map");
    saveDrawingWithOneMoreLine("b.map");
    ASSERT_TRUE(QFile::remove(QString::fromStdString(pathIn("a.map"))));
    frame->recentFileActions().at(1)->trigger();
    ASSERT_FALSE(watcher.seen.empty());
    EXPECT_TRUE(watcher.seen.back().text.contains(QStringLiteral("已不存在")))
        << watcher.seen.back().text.toStdString();
    EXPECT_EQ(view().document().filePath(), pathIn("b.map"));  // the drawing stays
    EXPECT_EQ(view().document().drawing().figureCount(), 2);
    EXPECT_EQ(fileMenuItems().mid(kBeforeRecent), split("-|&1 b.map|-|退出(&X)\tCtrl+Q"));
    EXPECT_EQ(CRecentFiles().paths(), QStringList{QString::fromStdString(pathIn("b.map"))});
}

TEST_F(DocumentWindowTest, OneDroppedMapFileOpensAndAnythingElseIsRefused) {
    saveDrawingWithOneMoreLine("a.map");
    saveDrawingWithOneMoreLine("b.map");
    QFile text(QString::fromStdString(pathIn("notes.txt")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.close();
    struct Case {
        std::vector<const char*> files;
        bool accepted;
    };
    const Case cases[] = {{{"a.map"}, true}, {{"notes.txt"}, false}, {{"a.map", "b.map"}, false}, {{}, false}};
    for (const Case& c : cases) {
        QList<QUrl> urls;
        for (const char* f : c.files) urls << QUrl::fromLocalFile(QString::fromStdString(pathIn(f)));
        QMimeData data;
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(frame.get(), &enter);
        EXPECT_EQ(enter.isAccepted(), c.accepted) << c.files.size();
    }

    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(pathIn("a.map")))});
    QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(frame.get(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    ASSERT_TRUE(QTest::qWaitFor([&] { return view().document().filePath() == pathIn("a.map"); }, 2000));
    EXPECT_EQ(view().document().drawing().figureCount(), 1);
    EXPECT_EQ(fileMenuItems().mid(kBeforeRecent, 3), split("-|&1 a.map|&2 b.map"));
}

// A file read in the background shows its progress in the status bar with a
// 取消 button beside it; the button and Escape each stop it, the drawing as
// it was, and a read that is let run ends with the file's drawing.
TEST_F(DocumentWindowTest, ALargeFileShowsItsProgressAndIsStoppedByTheButtonOrEscape) {
    showAndActivate();
    drawLine();
    saveDrawingWithOneMoreLine("other.map");
    drawLine();  // the drawing now differs from the file by one line, unsaved
    const std::string before = view().document().snapshot();
    view().backgroundOpenBytes = 0;
    auto statusLine = [&] { return frame->statusBar()->findChildren<QLabel*>().first()->text(); };
    auto cancelButton = [&]() -> QPushButton* {
        for (QPushButton* b : frame->statusBar()->findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("取消")) return b;
        return nullptr;
    };
    auto open = [&] {
        view().openFile(QString::fromStdString(pathIn("other.map")));
        ASSERT_TRUE(view().opening());
        EXPECT_TRUE(statusLine().startsWith(QStringLiteral("正在打开… ")));
        ASSERT_NE(cancelButton(), nullptr);
        EXPECT_TRUE(cancelButton()->isVisible());
    };

    open();
    QTest::mouseClick(cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(view().opening());
    EXPECT_FALSE(cancelButton()->isVisible());
    open();
    QTest::keyClick(frame->canvas(), Qt::Key_Escape);
    EXPECT_FALSE(view().opening());
    QTest::qWait(100);  // the stopped reads end and their results are dropped
    EXPECT_EQ(view().document().snapshot(), before);
    EXPECT_EQ(view().document().modified(), 1);

    open();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view().opening(); }));
    EXPECT_EQ(linesIn("other.map"), 2);
    EXPECT_EQ(view().document().drawing().figureCount(), 2);
    EXPECT_EQ(view().document().modified(), 0);
    EXPECT_FALSE(cancelButton()->isVisible());
}
