#pragma once

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// What the webhook benchmarks share as callers of the receiver on 127.0.0.1.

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
