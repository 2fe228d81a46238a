#include "stream/TestCall.h"

#include <QHostAddress>
#include <QNetworkProxy>

namespace {

// The receiver ends every connection after 3 s; a call is given a little longer.
constexpr int kBoundMs = 5000;

}  // namespace

TestCall::TestCall(uint16_t port, const QString& path, QObject* parent)
    : QObject(parent),
      _request("GET " + path.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
               "\r\nConnection: close\r\n\r\n") {
    // The loopback, never a proxy of the desktop's settings.
    _socket.setProxy(QNetworkProxy::NoProxy);
    connect(&_socket, &QTcpSocket::connected, this, [this] {
        Q_EMIT connected(_socket.localPort());
        _socket.write(_request);
    });
    // The answer is read and dropped; the receiver closes once it is sent.
    connect(&_socket, &QTcpSocket::readyRead, this, [this] { _socket.readAll(); });
    connect(&_socket, &QTcpSocket::disconnected, this, &TestCall::finish);
    connect(&_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        if (error == QAbstractSocket::ConnectionRefusedError)
            Q_EMIT failed();
        finish();
    });
    _bound.setSingleShot(true);
    connect(&_bound, &QTimer::timeout, this, &TestCall::finish);
    _bound.start(kBoundMs);
    _socket.connectToHost(QHostAddress::LocalHost, port);
}

void TestCall::finish() {
    _bound.stop();
    _socket.abort();
    deleteLater();
}
