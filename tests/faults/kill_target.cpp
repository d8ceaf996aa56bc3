// The editor as the kill test drives it: the real application started on a
// drawing, its recovery question answered Yes. It tells its parent each step
// on stdout, then waits to be killed.
//   kill_target DRAWING save    When nothing was offered, makes one change and
//                               copies it at once (as it would a few seconds
//                               later); then saves.
//   kill_target DRAWING signal  Changes the drawing behind the keeper's back,
//                               so only a terminating signal copies it; then
//                               runs the event loop with the signals handled
//                               as the editor handles them.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include <QApplication>

#include "CanvasBuilder.h"
#include "ModalWatcher.h"
#include "app/MainFrm.h"
#include "app/SignalClose.h"
#include "app/VemoApp.h"
#include "canvas/ChildView.h"

namespace {

void report(const char* step) {
    std::printf("%s\n", step);
    std::fflush(stdout);
}

void drawLine(CChildView& view) {
    view.toggleDrawing();
    view.chooseTool(ToolKind::line);
    view.onMouseMove({40, 40});
    view.onLeftButtonDown({40, 40});
    view.onMouseMove({120, 90});
    view.onLeftButtonUp({120, 90});
}

bool recoveryWasOffered(const ModalWatcher& watcher) {
    for (const ModalWatcher::Seen& seen : watcher.seen)
        if (seen.text.startsWith(QStringLiteral("发现上次未保存的图形，是否恢复？"))) return true;
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const bool saving = std::strcmp(argv[2], "save") == 0;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    CVemoApp::prepareProcess();
    QApplication qt(argc, argv);
    auto watcher = std::make_unique<ModalWatcher>();
    watcher->answerYes = true;
    CVemoApp app;
    app.initInstance(QString::fromLocal8Bit(argv[1]));
    CChildView& view = app.mainFrame()->view();
    // A large drawing is read in the background; the steps below act on it.
    while (view.opening()) qt.processEvents(QEventLoop::WaitForMoreEvents, 50);
    const bool offered = recoveryWasOffered(*watcher);
    report(offered ? "offered" : "not offered");

    if (!saving) {
        watcher.reset();  // the question at exit stays open, as for a user who is away
        CCanvasBuilder(view).drawing().moveToTop(view.document().drawing().firstFigure);
        CCanvasBuilder(view).unsaved();
        closeMainWindowOnTerminate(app.mainFrame(), [&app] { app.keepUnsavedWork(); });
        report("changed");
        return qt.exec();
    }
    if (!offered) {
        drawLine(view);
        app.keepUnsavedWork();
    }
    report("saving");
    view.fileSave();
    report(view.document().modified() ? "save failed" : "saved");
    for (;;) pause();
}
