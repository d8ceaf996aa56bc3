/*
 * Turns a termination signal into an ordinary window close: the handler writes a byte into a
 * socket pair, and a notifier reads it in the event loop, where Qt calls are allowed.
 */
#include "app/SignalClose.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <csignal>

#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>

namespace {

int signalPipe[2] = {-1, -1};

// A signal handler may only do async-signal-safe work: it writes one byte, and
// the event loop does the rest.
void onTerminate(int) {
    const char byte = 1;
    // The result can be ignored: when the socket is full, bytes already waiting will wake the
    // event loop.
    [[maybe_unused]] ssize_t written = ::write(signalPipe[1], &byte, 1);
}

}  // namespace

void closeMainWindowOnTerminate(QWidget* mainWindow, std::function<void()> beforeClosing) {
    // Only the first successful call installs anything; if socketpair fails, signal handling stays
    // as it was.
    if (signalPipe[0] != -1 || ::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0) return;
    ::fcntl(signalPipe[1], F_SETFL, O_NONBLOCK);
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, mainWindow);
    QPointer<QWidget> window(mainWindow);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [window, beforeClosing] {
        char byte = 0;
        [[maybe_unused]] ssize_t got = ::read(signalPipe[0], &byte, 1);
        if (beforeClosing) beforeClosing();
        if (window) window->close();
    });
    // Handlers go in last, once the socket and its reader exist.
    struct sigaction action {};
    action.sa_handler = onTerminate;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);
}
