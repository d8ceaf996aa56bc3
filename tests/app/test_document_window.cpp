// What the window shows and offers about the drawing's file: the title with its
// unsaved mark and the standard keys of the file commands.
#include <QFile>
#include <QWindow>

#include "AppFixture.h"

namespace {

class DocumentWindowTest : public MainWindowTest {
protected:
    QString shownTitle() { return frame->windowHandle()->title(); }
    std::string pathIn(const char* name) { return QDir(folder.path()).filePath(QString::fromUtf8(name)).toStdString(); }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier) {
        QTest::keyClick(frame.get(), key, modifiers);
    }
};

}  // namespace

TEST_F(DocumentWindowTest, TitleNamesTheFileAndMarksUnsavedChanges) {
    showAndActivate();
    EXPECT_EQ(shownTitle(), QStringLiteral("无标题 - 平面示意图"));
    dragLineOnCanvas();
    EXPECT_EQ(shownTitle(), QStringLiteral("无标题* - 平面示意图"));

    view().filePath = pathIn("plan.map");
    press(Qt::Key_S);
    ASSERT_TRUE(QFile::exists(QString::fromStdString(view().filePath)));
    EXPECT_EQ(shownTitle(), QStringLiteral("plan.map - 平面示意图"));
    dragLineOnCanvas();
    EXPECT_EQ(shownTitle(), QStringLiteral("plan.map* - 平面示意图"));

    view().filePath = pathIn("a[*]b.map");  // Qt's placeholder inside a name is shown as it is
    press(Qt::Key_S);
    EXPECT_EQ(shownTitle(), QStringLiteral("a[*]b.map - 平面示意图"));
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
    ASSERT_EQ(view().drawing.figureCount(), 1);
    press(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(watcher.seen.size(), 2u);
    EXPECT_EQ(watcher.seen.back().className, QStringLiteral("QFileDialog"));
    showAndActivate();  // back from the dialog
    view().modified = 0;
    press(Qt::Key_N);
    ASSERT_EQ(watcher.seen.size(), 3u);
    EXPECT_EQ(watcher.seen.back().className, QStringLiteral("CSettingsDialog"));
    EXPECT_EQ(view().drawing.figureCount(), 1);  // the watcher cancels the settings, and with them New
    showAndActivate();  // back from the dialog

    press(Qt::Key_Q);
    EXPECT_FALSE(frame->isVisible());
}
