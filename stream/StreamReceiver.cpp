#include "stream/StreamReceiver.h"

#include "stream/LocalListener.h"
#include "stream/StreamThreads.h"
#include "stream/WebhookConnection.h"

#include <QMetaObject>

#include <chrono>

namespace {

constexpr std::size_t kMaxPeers = 32;
// Counted from acceptance; traffic does not extend it, and it also ends a connection whose
// answer is still on its way.
constexpr std::chrono::seconds kLifetime(3);

const QString kCannotStart = QStringLiteral("Empfang konnte nicht starten.");
const QString kUnavailable = QStringLiteral("Empfang AUS · Lokaler Anschluss nicht verfügbar.");

}  // namespace

StreamReceiver::StreamReceiver(uint16_t port, const QString& token, QObject* parent)
    : StreamReceiver(port, token, std::make_shared<StreamThreads>(), parent) {}

StreamReceiver::StreamReceiver(uint16_t port, const QString& token, std::shared_ptr<StreamThreads> threads,
                               QObject* parent)
    : QObject(parent),
      _threads(std::move(threads)),
      _prefix(QStringLiteral("/light/") + token + u'/'),
      _port(port) {}

StreamReceiver::~StreamReceiver() {
    stop();
}

void StreamReceiver::start(StreamTrigger trigger) {
    if (_listener)
        return;
    auto listener = std::make_unique<LocalListener>(_threads->context(), kMaxPeers);
    const LocalListener::Opening opening = listener->open(_port);
    if (opening == LocalListener::Opening::NoSocket) {
        report(kCannotStart);
        return;
    }
    const uint64_t run = ++_runs;
    _listener = std::move(listener);
    // The listener reports its state from the event loop, never from inside start(), so
    // the owner's status callback does not run in the middle of its own action.
    if (opening == LocalListener::Opening::PortUnavailable) {
        QMetaObject::invokeMethod(
            this, [this, run] { fail(run); }, Qt::QueuedConnection);
        return;
    }
    _run = std::make_shared<WebhookRun>();
    _run->prefix = _prefix;
    _run->trigger = std::move(trigger);
    _run->inbox = &_threads->inbox();
    // From a stream thread; the receiver outlives every connection's handlers.
    _run->answered = [this, run](const WebhookCall& call) {
        _mainThread.post([this, run, call] {
            if (run != _runs || !_run)
                return;
            if (call.kind == WebhookCall::Kind::trigger && call.outcome.accepted())
                Q_EMIT fired(call.pad);
            Q_EMIT answered(call);
        });
    };
    _listener->serve<WebhookConnection>(
        _run, [this, run] { _mainThread.post([this, run] { fail(run); }); }, kLifetime);
    QMetaObject::invokeMethod(
        this, [this, run] { listened(run); }, Qt::QueuedConnection);
}

void StreamReceiver::stop() {
    _ready = false;
    // Requests complete from now on are answered 503, as without a trigger.
    if (_run)
        _run->stopped = true;
    if (_listener) {
        _listener->close();
        _listener.reset();
    }
    if (_run) {
        _run->connections.endAll();
        _run.reset();
    }
}

QString StreamReceiver::linkForPad(int32_t pad) const {
    return QStringLiteral("http://127.0.0.1:%1%2%3")
        .arg(QString::number(port()), _prefix, QString::number(pad));
}

uint16_t StreamReceiver::port() const {
    return _port != 0 ? _port : _ready ? _listener->port() : 0;
}

bool StreamReceiver::ready() const {
    return _ready;
}

std::function<void(const QString&)> StreamReceiver::statusChanged() const {
    return _statusChanged;
}

void StreamReceiver::setStatusChanged(std::function<void(const QString&)> statusChanged) {
    _statusChanged = std::move(statusChanged);
}

int StreamReceiver::connectionCount() const {
    return _run ? _run->connections.living() : 0;
}

void StreamReceiver::listened(uint64_t run) {
    if (run != _runs || !_listener)
        return;
    _ready = true;
    report(QStringLiteral("Empfang AN"));
}

void StreamReceiver::fail(uint64_t run) {
    if (run != _runs || !_listener)
        return;
    stop();
    report(kUnavailable);
}

void StreamReceiver::report(const QString& text) const {
    // A copy, so that the callback may replace itself.
    const std::function<void(const QString&)> statusChanged = _statusChanged;
    if (statusChanged)
        statusChanged(text);
}
