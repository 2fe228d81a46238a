/*
 * Carries a signal into the event loop: the handler writes a byte to wakeFds[0], and the notifier
 * on wakeFds[1] drains it and quits. The pair is global because a handler gets no context pointer.
 * Handlers go in last and come out first, so that wake() finds the pair open.
 */
#include "system/QuitSignals.h"

#include <QCoreApplication>

#include <array>
#include <cerrno>
#include <csignal>

#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr std::array kSignals{SIGTERM, SIGINT, SIGHUP};

// The handler may only do async-signal-safe work: it wakes the event loop through
// one end of a socket pair and the loop does the rest.
int wakeFds[2] = {-1, -1};

void wake(int) {
    const int saved = errno;
    const char byte = 1;
    // When the buffer is full the byte is dropped, which does no harm: those already waiting wake
    // the loop.
    [[maybe_unused]] const ssize_t written = ::write(wakeFds[0], &byte, 1);
    errno = saved;
}

void handleWith(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : kSignals)
        sigaction(number, &action, nullptr);
}

}  // namespace

QuitSignals::QuitSignals() {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, wakeFds) != 0)
        return;
    _notifier = std::make_unique<QSocketNotifier>(wakeFds[1], QSocketNotifier::Read);
    QObject::connect(_notifier.get(), &QSocketNotifier::activated, [] {
        char bytes[16];
        // Bytes left unread would make the notifier fire again.
        while (::read(wakeFds[1], bytes, sizeof bytes) > 0) {
        }
        QCoreApplication::quit();
    });
    handleWith(wake);
}

QuitSignals::~QuitSignals() {
    if (!_notifier)
        return;
    handleWith(SIG_DFL);
    _notifier.reset();
    ::close(wakeFds[0]);
    ::close(wakeFds[1]);
    wakeFds[0] = wakeFds[1] = -1;
}
