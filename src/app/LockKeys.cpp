// Qt has no query for the lock keys, so ask the X server's keyboard extension.
// libX11 is loaded at run time: the program needs no X11 headers to build and
// runs unchanged on platforms without X11.
#include "app/LockKeys.h"

#include <QGuiApplication>
#include <QLibrary>

#if __has_include(<QtGui/qguiapplication_platform.h>)
#include <QtGui/qguiapplication_platform.h>
#endif

namespace {

#if QT_CONFIG(xcb)
using Atom = unsigned long;
using InternAtom = Atom (*)(Display*, const char*, int);
using GetNamedIndicator = int (*)(Display*, Atom, int*, int*, void*, int*);

struct XkbCalls {
    InternAtom internAtom = nullptr;
    GetNamedIndicator getNamedIndicator = nullptr;
};

const XkbCalls& xkbCalls() {
    static const XkbCalls calls = [] {
        XkbCalls c;
        QLibrary x11(QStringLiteral("X11"), 6);
        if (!x11.load()) return c;
        c.internAtom = reinterpret_cast<InternAtom>(x11.resolve("XInternAtom"));
        c.getNamedIndicator = reinterpret_cast<GetNamedIndicator>(x11.resolve("XkbGetNamedIndicator"));
        return c;
    }();
    return calls;
}

bool indicatorOn(Display* display, const XkbCalls& calls, const char* name) {
    const Atom atom = calls.internAtom(display, name, 1);
    if (atom == 0) return false;
    int on = 0;
    return calls.getNamedIndicator(display, atom, nullptr, &on, nullptr, nullptr) != 0 && on != 0;
}
#endif

}  // namespace

std::optional<LockKeyState> readLockKeys() {
#if QT_CONFIG(xcb)
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (x11 == nullptr || x11->display() == nullptr) return std::nullopt;
    const XkbCalls& calls = xkbCalls();
    if (calls.internAtom == nullptr || calls.getNamedIndicator == nullptr) return std::nullopt;
    Display* display = x11->display();
    return LockKeyState{indicatorOn(display, calls, "Caps Lock"), indicatorOn(display, calls, "Num Lock"),
                        indicatorOn(display, calls, "Scroll Lock")};
#else
    return std::nullopt;
#endif
}
