#pragma once

#include "testing/Wait.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <algorithm>
#include <cerrno>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// Calls a link as the stream tool does, with a plain GET; the HTTP status of the answer,
// "000" when there was none. Raw sockets rather than curl: ThreadSanitizer cannot follow
// a process that forks, and these calls cross every thread of the program.
inline QString call(const QString& link) {
    const QUrl url(link);
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(url.port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    const QByteArray request = "GET " + url.path().toLatin1() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    qsizetype sent = 0;
    QByteArray answer;
    bool ended = false;
    waitUntil([&] {
        if (sent < request.size()) {
            const ssize_t written =
                ::send(fd, request.constData() + sent, size_t(request.size() - sent), MSG_NOSIGNAL);
            if (written < 0 && errno != EAGAIN && errno != EINPROGRESS)
                return ended = true;
            sent += std::max<ssize_t>(written, 0);
        }
        char chunk[1024];
        ssize_t got;
        while ((got = ::recv(fd, chunk, sizeof chunk, 0)) > 0)
            answer.append(chunk, got);
        ended = got == 0 || (got < 0 && errno != EAGAIN);
        return ended;
    });
    ::close(fd);
    // "HTTP/1.1 204 No Content": the status stands at 9.
    return answer.startsWith("HTTP/1.1 ") && ended ? QString::fromLatin1(answer.mid(9, 3))
                                                   : QStringLiteral("000");
}
