#pragma once
#include <QGuiApplication>

#include "render/PaintCrew.h"

// The GUI application the painting and picture code need, made once per
// process. Paints run in one pass: the application lives until the process
// ends, and the leak check at exit would find the fonts the paint crew's
// threads still hold. The bands themselves are tested against one pass.
inline QGuiApplication& fuzzApplication() {
    static int argc = 1;
    static char name[] = "vemo-fuzz";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    static const bool onePass = (setPaintSplit(PaintSplit{.threads = 1}), true);
    (void)onePass;
    return app;
}
