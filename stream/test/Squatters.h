#pragma once

#include <QByteArray>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// Local programs that only hold connections, on a thread of their own: each socket sends
// its opening bytes, then, if it drips, one byte every interval, reads and drops what
// comes, never answers, and connects again without pause the moment it is closed.
class Squatters {
public:
    struct Kind {
        QByteArray opening;  // sent once after connecting; may be empty
        bool drips = false;
        int count = 1;
    };

    Squatters(uint16_t port, std::vector<Kind> kinds,
              std::chrono::milliseconds interval = std::chrono::milliseconds(50))
        : _port(port), _interval(interval) {
        for (const Kind& kind : kinds)
            for (int i = 0; i < kind.count; ++i)
                _sockets.push_back({kind, -1, {}});
        _thread = std::thread([this] { run(); });
    }
    ~Squatters() {
        _running = false;
        _thread.join();
        for (const Socket& socket : _sockets)
            ::close(socket.fd);
    }
    Squatters(const Squatters&) = delete;
    Squatters& operator=(const Squatters&) = delete;

    // How often one of them found itself closed and came again.
    int returns() const { return _returns.load(); }

private:
    struct Socket {
        Kind kind;
        int fd;
        std::chrono::steady_clock::time_point dripped;
    };

    void connect(Socket& socket) {
        socket.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(_port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The kernel completes the handshake on loopback whether or not it is accepted.
        ::connect(socket.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        ::fcntl(socket.fd, F_SETFL, ::fcntl(socket.fd, F_GETFL) | O_NONBLOCK);
        if (!socket.kind.opening.isEmpty())
            ::send(socket.fd, socket.kind.opening.constData(), size_t(socket.kind.opening.size()),
                   MSG_NOSIGNAL);
        socket.dripped = std::chrono::steady_clock::now();
    }

    void run() {
        for (Socket& socket : _sockets)
            connect(socket);
        std::vector<pollfd> interests(_sockets.size());
        while (_running) {
            for (std::size_t i = 0; i < _sockets.size(); ++i)
                interests[i] = {_sockets[i].fd, POLLIN, 0};
            ::poll(interests.data(), interests.size(), int(_interval.count()));
            const auto now = std::chrono::steady_clock::now();
            for (std::size_t i = 0; i < _sockets.size(); ++i) {
                Socket& socket = _sockets[i];
                if (interests[i].revents != 0) {
                    char dropped[4096];
                    const ssize_t got = ::recv(socket.fd, dropped, sizeof dropped, 0);
                    if (got == 0 || (got < 0 && errno != EAGAIN)) {
                        ::close(socket.fd);
                        connect(socket);
                        ++_returns;
                        continue;
                    }
                }
                if (socket.kind.drips && now - socket.dripped >= _interval) {
                    ::send(socket.fd, "a", 1, MSG_NOSIGNAL);
                    socket.dripped = now;
                }
            }
        }
    }

    const uint16_t _port;
    const std::chrono::milliseconds _interval;
    std::vector<Socket> _sockets;
    std::atomic<bool> _running = true;
    std::atomic<int> _returns = 0;
    std::thread _thread;
};
