/*
 * Runs one local listening endpoint at a time, owned on the main thread and served on the stream
 * threads, with a PreviewRun holding what the connections share. start() opens the port and
 * numbers the run; its outcome comes back as a queued listened() or fail(), except that a missing
 * socket is reported at once. What the stream threads have to say is posted through _mainThread
 * with the run's number, which is compared with _runs on arrival.
 */
#include "stream/TikFinityPreview.h"

#include "stream/LocalListener.h"
#include "stream/PreviewConnection.h"
#include "stream/StreamThreads.h"

#include <QMetaObject>

namespace {

constexpr quint16 kPreviewPort = 8180;
constexpr std::size_t kLargestConnectionCount = 16;

const QString kCannotStart = QStringLiteral("Testempfang konnte nicht starten.");
const QString kReady = QStringLiteral("Bereit für ▶ Vorschau in TikFinity");
const QString kUnavailable = QStringLiteral("Testempfang aus · Port 8180 nicht verfügbar");

}  // namespace

TikFinityPreview::TikFinityPreview(QObject* parent) : TikFinityPreview(kPreviewPort, parent) {}

TikFinityPreview::TikFinityPreview(quint16 port, QObject* parent)
    : TikFinityPreview(port, std::make_shared<StreamThreads>(), parent) {}

TikFinityPreview::TikFinityPreview(quint16 port, std::shared_ptr<StreamThreads> threads, QObject* parent)
    : QObject(parent), _threads(std::move(threads)), _port(port) {}

TikFinityPreview::~TikFinityPreview() {
    // Must come before the members go, since the run's callbacks capture this and are called on
    // stream threads.
    stop();
}

void TikFinityPreview::start(std::function<bool()> preview) {
    if (_listener)
        return;
    auto listener = std::make_unique<LocalListener>(_threads->context(), kLargestConnectionCount);
    const LocalListener::Opening opening = listener->open(_port);
    if (opening == LocalListener::Opening::NoSocket) {
        report(false, kCannotStart);
        return;
    }
    // After start, stop and start the runs are 1 and 2: a listened(1) still queued then finds
    // _runs at 2 and reports nothing.
    const uint64_t run = ++_runs;
    // Kept even when the port was unavailable, because fail() reports only while a listener
    // exists; a stop() before the queued call thus silences it.
    _listener = std::move(listener);
    _preview = std::move(preview);
    if (opening == LocalListener::Opening::PortUnavailable) {
        QMetaObject::invokeMethod(
            this, [this, run] { fail(run); }, Qt::QueuedConnection);
        return;
    }
    _run = std::make_shared<PreviewRun>();
    _run->patience = _patience;
    // From a stream thread, like the preview below.
    _run->clientsChanged = [this, run] {
        _mainThread.post([this, run] {
            if (run == _runs)
                Q_EMIT clientsChanged();
        });
    };
    if (_preview) {
        // From a stream thread; the endpoint outlives every connection's handlers.
        _run->preview = [this, run](std::function<void(bool)> done) {
            _mainThread.post([this, run, done = std::move(done)] { runPreview(run, done); });
        };
    }
    _listener->serve<PreviewConnection>(_run, [this, run] { _mainThread.post([this, run] { fail(run); }); });
    QMetaObject::invokeMethod(
        this, [this, run] { listened(run); }, Qt::QueuedConnection);
}

void TikFinityPreview::stop() {
    // Read first, since clientCount() is 0 once _run is gone.
    const bool hadClients = clientCount() > 0;
    _preview = nullptr;
    if (_listener) {
        // Closed before endAll(), so that no newcomer joins the set while it is emptied.
        _listener->close();
        _listener.reset();
    }
    if (_run) {
        _run->connections.endAll();
        _run.reset();
    }
    if (hadClients)
        Q_EMIT clientsChanged();
}

void TikFinityPreview::setPatience(PreviewPatience patience) {
    _patience = patience;
}

quint16 TikFinityPreview::port() const {
    return _run && _listener ? _listener->port() : 0;
}

int64_t TikFinityPreview::queuedBytes() const {
    return _run ? _run->queued.load() : 0;
}

int TikFinityPreview::clientCount() const {
    return _run ? _run->clients.load() : 0;
}

std::function<void(bool, const QString&)> TikFinityPreview::statusChanged() const {
    return _statusChanged;
}

void TikFinityPreview::setStatusChanged(std::function<void(bool, const QString&)> statusChanged) {
    _statusChanged = std::move(statusChanged);
}

void TikFinityPreview::listened(uint64_t run) {
    if (run == _runs && _listener)
        report(true, kReady);
}

void TikFinityPreview::fail(uint64_t run) {
    if (run != _runs || !_listener)
        return;
    // Stopped before the report, so that the callback finds no listener and may call start()
    // again.
    stop();
    report(false, kUnavailable);
}

void TikFinityPreview::runPreview(uint64_t run, const std::function<void(bool)>& done) {
    // A copy: the callback may stop the endpoint, which drops _preview while it runs.
    const std::function<bool()> preview = _preview;
    // The client gets its answer in every case: after a stop() without a new start the run still
    // matches, but the empty _preview gives false.
    done(run == _runs && preview && preview());
}

void TikFinityPreview::report(bool on, const QString& text) const {
    // A copy, so that the callback may replace itself.
    const std::function<void(bool, const QString&)> statusChanged = _statusChanged;
    if (statusChanged)
        statusChanged(on, text);
}
