// A save that fails tells the user why, in the editor's message box.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "ScriptedHost.h"
#include "canvas/ChildView.h"

namespace {

TEST(SaveMessages, AFailedSaveNamesItsCause) {
    QTemporaryDir dir;
    ScriptedHost host;
    CChildView canvas(host);
    host.messages.clear();
    struct Case {
        QString path;
        QString cause;
    };
    const Case cases[] = {
        {dir.filePath(QString(300, 'n') + ".map"), QStringLiteral("文件名太长")},
        {dir.filePath("missing/plan.map"), QStringLiteral("文件或文件夹不存在")},
    };
    for (const Case& c : cases) {
        host.fileAnswers.push_back(c.path);
        canvas.fileSaveAs();
        ASSERT_FALSE(host.messages.empty());
        EXPECT_TRUE(host.messages.back().text.contains(c.cause)) << host.messages.back().text.toStdString();
    }
}

}  // namespace
