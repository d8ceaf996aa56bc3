// vemo [FILE.map]: the plan schematic editor.
#include <cstdio>
#include <cstring>

#include <QCommandLineParser>

#include "app/MainFrm.h"
#include "app/SignalClose.h"
#include "app/VemoApp.h"

namespace {

void describeCommandLine(QCommandLineParser& parser) {
    parser.setApplicationDescription(QStringLiteral("平面示意图编辑程序"));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("FILE.map"), QStringLiteral("启动时打开的图形文件"));
}

// Help and version are plain text: they must answer where no display can be
// opened (a terminal over ssh, a build machine), so they are read before the
// window system is reached.
bool asksOnlyForText(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (std::strcmp(a, "--") == 0) return false;
        for (const char* option : {"-h", "-?", "--help", "--help-all", "-v", "--version"})
            if (std::strcmp(a, option) == 0) return true;
    }
    return false;
}

void answerWithText(int argc, char** argv) {
    QCoreApplication core(argc, argv);
    CVemoApp app;
    app.loadQtTranslations();  // so the help is Chinese too
    QCommandLineParser parser;
    describeCommandLine(parser);
    parser.process(core);  // shows the text and ends the process
}

}  // namespace

int main(int argc, char** argv) {
    CVemoApp::prepareProcess();
    if (asksOnlyForText(argc, argv)) answerWithText(argc, argv);

    QApplication qt(argc, argv);
    CVemoApp app;
    app.loadQtTranslations();  // before the command line, so its errors are Chinese too
    QCommandLineParser parser;
    describeCommandLine(parser);
    parser.process(qt);
    const QStringList files = parser.positionalArguments();
    if (files.size() > 1) {
        std::fprintf(stderr, "vemo: %s\n",
                     qUtf8Printable(QStringLiteral("一次只能打开一个文件，却给出了 %1 个。").arg(files.size())));
        return 2;
    }

    app.initInstance(files.isEmpty() ? QString() : files.first());
    closeMainWindowOnTerminate(app.mainFrame(), [&app] { app.keepUnsavedWork(); });
    const int status = qt.exec();
    app.endCleanly();
    return status;
}
