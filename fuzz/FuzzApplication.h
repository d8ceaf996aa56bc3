#pragma once
#include <QGuiApplication>

// The GUI application the painting and picture code need, made once per process.
inline QGuiApplication& fuzzApplication() {
    static int argc = 1;
    static char name[] = "vemo-fuzz";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    return app;
}
