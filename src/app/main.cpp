// vemo [FILE.map]: the plan schematic editor.
#include <QCommandLineParser>

#include "app/MainFrm.h"
#include "app/SignalClose.h"
#include "app/VemoApp.h"

int main(int argc, char** argv) {
    CVemoApp::prepareProcess();
    QApplication qt(argc, argv);
    CVemoApp app;
    app.loadQtTranslations();  // before the command line, so its help is Chinese too

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("平面示意图编辑程序"));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("FILE.map"), QStringLiteral("启动时打开的图形文件"));
    parser.process(qt);
    const QStringList files = parser.positionalArguments();

    app.initInstance(files.isEmpty() ? QString() : files.first());
    closeMainWindowOnTerminate(app.mainFrame(), [&app] { app.keepUnsavedWork(); });
    const int status = qt.exec();
    app.endCleanly();
    return status;
}
