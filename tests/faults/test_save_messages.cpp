// A save that fails tells the user why, in the editor's message box.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <unistd.h>

#include "CanvasBuilder.h"
#include "ScriptedHost.h"
#include "canvas/ChildView.h"

namespace {

TEST(SaveMessages, AFailedSaveNamesItsCause) {
    QTemporaryDir dir;
    ScriptedHost host;
    CChildView canvas(host);
    // Messages from building the canvas are dropped here, so what follows comes from the saves.
    host.messages.clear();
    struct Case {
        QString path;
        QString cause;
    };
    // The first name is 304 characters long, more than the 255 bytes a name may have on common
    // file systems. The folder "missing" is never created.
    const Case cases[] = {
        {dir.filePath(QString(300, 'n') + ".map"), QStringLiteral("文件名太长")},
        {dir.filePath("missing/plan.map"), QStringLiteral("文件或文件夹不存在")},
    };
    // The list is not emptied between cases. If the second save showed nothing, back() would still
    // hold the first cause and the check would fail.
    for (const Case& c : cases) {
        host.fileAnswers.push_back(c.path);
        canvas.fileSaveAs();
        ASSERT_FALSE(host.messages.empty());
        EXPECT_TRUE(host.messages.back().text.contains(c.cause)) << host.messages.back().text.toStdString();
    }
}

TEST(SaveMessages, ASaveInPlaceTellsWhereThePreviousVersionIsWhenItIsNotBesideTheFile) {
    QTemporaryDir dir;
    ScriptedHost host;
    CChildView canvas(host);
    const QString spare = dir.filePath("saves");
    CCanvasBuilder(canvas).drawing().keepPreviousCopiesIn(spare.toStdString());
    host.fileAnswers.push_back(dir.filePath("plan.map"));
    canvas.fileSaveAs();
    ASSERT_EQ(canvas.document().filePath(), dir.filePath("plan.map").toStdString());
    // A second link makes the save go in place; a folder is in the way of the backup.
    ASSERT_EQ(link(canvas.document().filePath().c_str(), dir.filePath("link.map").toUtf8().constData()), 0);
    ASSERT_TRUE(QDir(dir.path()).mkdir("plan.map~"));
    host.messages.clear();
    canvas.fileSave();
    // A save that went in place is no failure, so the place of the copy goes to the status text.
    EXPECT_TRUE(host.messages.empty());
    EXPECT_TRUE(host.statusText.contains(spare + "/plan.map.")) << host.statusText.toStdString();

    // The second link and the folder "plan.map~" are still there, so without a spare folder this
    // save has no place for its copy.
    CCanvasBuilder(canvas).drawing().keepPreviousCopiesIn({});
    canvas.fileSave();
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_TRUE(host.messages[0].text.contains(QStringLiteral("没有地方保存原内容的完整副本")))
        << host.messages[0].text.toStdString();
}

}  // namespace
