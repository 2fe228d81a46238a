#pragma once

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// What the webhook benchmarks share as callers of a receiver on 127.0.0.1.

// A non-blocking socket connecting to the port; -1 when the connection failed at once.
inline int connectLoopback(uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 &&
        errno != EINPROGRESS) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The status of a header-only answer read to its end; 0 when there was none.
inline int answerStatus(const std::string& answer) {
    // "HTTP/1.1 204 No Content": the status stands at 9.
    if (answer.size() < 12 || answer.compare(0, 9, "HTTP/1.1 ") != 0)
        return 0;
    return std::atoi(answer.c_str() + 9);
}

// One call on a non-blocking socket, driven by poll(): connect, send, read to the end.
class LoopbackCall {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds kGiveUp{5};

    LoopbackCall(uint16_t port, std::string request)
        : _started(Clock::now()), _fd(connectLoopback(port)), _request(std::move(request)) {
        if (_fd < 0)
            _status = 0;
    }
    ~LoopbackCall() {
        if (_fd >= 0)
            ::close(_fd);
    }
    LoopbackCall(const LoopbackCall&) = delete;
    LoopbackCall& operator=(const LoopbackCall&) = delete;

    pollfd interest() const { return {_fd, short(_sent < _request.size() ? POLLOUT : POLLIN), 0}; }
    // Before the connect.
    Clock::time_point started() const { return _started; }
    // Just before the send that put the request's last byte out.
    std::optional<Clock::time_point> sentAt() const { return _sentAt; }
    // When poll() told of the answer's first bytes.
    std::optional<Clock::time_point> answeredAt() const { return _answeredAt; }

    // The status once the call is over: the answer's, 0 when the connection ended or
    // was reset without one, -1 when nothing came within kGiveUp.
    std::optional<int> step(short events, Clock::time_point now) {
        if (_status)
            return _status;
        if (now - _started > kGiveUp)
            return _status = -1;
        if (_sent < _request.size()) {
            if ((events & (POLLOUT | POLLERR | POLLHUP)) == 0)
                return std::nullopt;
            // Stamped before the send: the receiver may fire the pad and the frame arrive
            // before this thread gets to look at the clock again.
            const auto sending = Clock::now();
            const ssize_t sent = ::send(_fd, _request.data() + _sent, _request.size() - _sent, MSG_NOSIGNAL);
            if (sent < 0 && errno != EAGAIN)
                return _status = 0;
            _sent += size_t(std::max<ssize_t>(sent, 0));
            if (_sent == _request.size())
                _sentAt = sending;
            return std::nullopt;
        }
        if ((events & (POLLIN | POLLERR | POLLHUP)) == 0)
            return std::nullopt;
        char chunk[1024];
        const ssize_t got = ::recv(_fd, chunk, sizeof chunk, 0);
        if (got > 0) {
            if (_answer.empty())
                _answeredAt = now;
            _answer.append(chunk, size_t(got));
            return std::nullopt;
        }
        if (got < 0 && errno == EAGAIN)
            return std::nullopt;
        return _status = answerStatus(_answer);
    }

    // Polls this call alone until it is over; its status.
    int complete() {
        for (;;) {
            pollfd wanted = interest();
            ::poll(&wanted, 1, 20);
            if (const auto status = step(wanted.revents, Clock::now()))
                return *status;
        }
    }

private:
    Clock::time_point _started;
    int _fd = -1;
    std::string _request;
    size_t _sent = 0;
    std::string _answer;
    std::optional<Clock::time_point> _sentAt, _answeredAt;
    std::optional<int> _status;
};
