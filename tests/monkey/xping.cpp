// vemo-xping WINDOW [MILLISECONDS]: asks an X client whether it still handles
// its events, the way window managers do (_NET_WM_PING), and waits for the
// answer. Exit 0 when it answered in time, 1 when not, 2 on bad use.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include <sys/select.h>

#include <X11/Xlib.h>

namespace {

bool isAnswer(const XEvent& event, Atom ping, long token) {
    return event.type == ClientMessage && event.xclient.format == 32 &&
           static_cast<Atom>(event.xclient.data.l[0]) == ping && event.xclient.data.l[1] == token;
}

// Waits up to the deadline for events on the display's connection.
bool waitForEvents(Display* display, long remainingMs) {
    if (XPending(display) > 0) return true;
    const int fd = ConnectionNumber(display);
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(fd, &readable);
    timeval timeout{remainingMs / 1000, (remainingMs % 1000) * 1000};
    return select(fd + 1, &readable, nullptr, nullptr, &timeout) > 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const Window window = std::strtoul(argv[1], nullptr, 0);
    const long limitMs = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 5000;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 2;
    const Window root = DefaultRootWindow(display);
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(display, "_NET_WM_PING", False);
    // The client sends its answer to the root window, to whoever listens there.
    XSelectInput(display, root, StructureNotifyMask | SubstructureNotifyMask);

    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = window;
    request.xclient.message_type = protocols;
    request.xclient.format = 32;
    request.xclient.data.l[0] = static_cast<long>(ping);
    const long token = static_cast<long>(std::rand() % 1000000 + 1);
    request.xclient.data.l[1] = token;
    request.xclient.data.l[2] = static_cast<long>(window);
    XSendEvent(display, window, False, NoEventMask, &request);
    XFlush(display);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (!waitForEvents(display, 10)) continue;
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (isAnswer(event, ping, token)) return 0;
        }
    }
    std::fprintf(stderr, "vemo-xping: window 0x%lx did not answer within %ld ms\n", window, limitMs);
    return 1;
}
