#pragma once
#include <functional>

class QWidget;

// SIGTERM, SIGHUP and SIGINT (a session ending, a closed terminal, Ctrl+C in
// it) first run beforeClosing (the unsaved work is copied, in case the process
// is killed next), then close the main window the way its close box does, so
// the question about unsaved changes is still asked instead of the work being lost.
void closeMainWindowOnTerminate(QWidget* mainWindow, std::function<void()> beforeClosing = {});
