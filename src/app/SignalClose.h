#pragma once

class QWidget;

// SIGTERM and SIGINT (a session ending, Ctrl+C in the terminal) close the main
// window the way its close box does, so the question about unsaved changes is
// still asked instead of the work being lost.
void closeMainWindowOnTerminate(QWidget* mainWindow);
