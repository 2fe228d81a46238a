/*
 * Turns box ticks, link buttons and outside calls into pad triggers, status texts and history
 * entries. A tick starts an input; a webhook call goes from a stream thread straight to the
 * controller, while a preview test passes through this object, which records and announces it.
 * Status reports flow back the other way, into labels, boxes and the readiness display. Both
 * windows are built on first need, so slots that a report can reach earlier check for the window
 * first. Pad numbers count from 1, combo box and title indexes from 0, hence the shifts by one.
 */
#include "stream/ConnectStream.h"

#include "dmx/Controller.h"
#include "stream/ConnectStreamPanel.h"
#include "stream/LinkToken.h"
#include "stream/StreamHistoryWindow.h"
#include "stream/StreamReceiver.h"
#include "stream/StreamThreads.h"
#include "stream/TestCall.h"
#include "stream/TikFinityPreview.h"
#include "stream/WebhookCall.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QUrl>

#include <algorithm>

namespace {

// Calls of "Testlicht" whose report is still to come; more at once are not made by hand.
constexpr std::size_t kMostTestCalls = 8;

// The settings file could not keep the link token: the links work until the program
// ends, and the next start makes new ones.
const QString kTokenNotStored = QStringLiteral("Links nicht speicherbar · gelten nur bis Programmende");
const QString kCopiedUnstored = QStringLiteral("Link kopiert · %1 (bis Programmende)");

}  // namespace

// Members initialise in the order the header declares them, so `_threads` and `_token` must stay
// declared ahead of the two inputs that are built from them.
ConnectStream::ConnectStream(Controller& controller, const QStringList& titles, StreamPorts ports,
                             std::shared_ptr<StreamHistory> history, QObject* parent)
    : QObject(parent),
      _controller(controller),
      _threads(std::make_shared<StreamThreads>()),
      _token(linkToken()),
      _receiver(std::make_unique<StreamReceiver>(ports.webhook, _token.text, _threads)),
      _preview(std::make_unique<TikFinityPreview>(ports.preview, _threads)),
      _titles(titles),
      _history(history ? std::move(history) : std::make_shared<StreamHistory>()) {
    // Turns null once this object is destroyed, so a status report that comes later does nothing.
    const QPointer<ConnectStream> self(this);
    _preview->setStatusChanged([self](bool on, const QString& text) {
        if (self)
            self->previewStatusChanged(on, text);
    });
    _receiver->setStatusChanged([self](const QString& text) {
        if (self)
            self->receiverStatusChanged(text);
    });
    connect(_receiver.get(), &StreamReceiver::fired, this, &ConnectStream::padFired);
    connect(_receiver.get(), &StreamReceiver::answered, this, &ConnectStream::webhookAnswered);
    connect(_preview.get(), &TikFinityPreview::clientsChanged, this, &ConnectStream::readinessChanged);
}

// Both inputs end before the window goes, so no late report reaches a control that is gone.
ConnectStream::~ConnectStream() {
    stop();
}

void ConnectStream::show() {
    build();
    _window->show();
    _window->raise();
    _window->activateWindow();
}

void ConnectStream::build() {
    // The control pointers taken here belong to the window and stay valid as long as it does;
    // later calls keep them and connect nothing twice.
    if (!_window) {
        _window = std::make_unique<ConnectStreamPanel>(_titles);
        _previewToggle = _window->previewToggle();
        _field = _window->field();
        _previewStatus = _window->previewStatus();
        _toggle = _window->toggle();
        _status = _window->status();
        // clicked, not toggled: the status reports tick and untick the boxes themselves.
        connect(_previewToggle, &QCheckBox::clicked, this, &ConnectStream::togglePreview);
        connect(_toggle, &QCheckBox::clicked, this, &ConnectStream::toggle);
        connect(_window.get(), &ConnectStreamPanel::copyLinkClicked, this, &ConnectStream::copyLink);
        connect(_window->history(), &QPushButton::clicked, this, &ConnectStream::showHistory);
        // Replaces the panel's initial "Empfang AUS" until the next status text.
        if (!_token.stored)
            _status->setText(kTokenNotStored);
        Q_EMIT windowBuilt(_window.get());
    }
}

// The receiver's reports also set the ticks, so a webhook start that failed reads as off here.
// Without a window the defaults apply: both off, field 1.
StreamInputs ConnectStream::inputs() const {
    if (!_window)
        return {};
    return {_toggle->isChecked(), _previewToggle->isChecked(), _field->currentIndex()};
}

void ConnectStream::resume(const StreamInputs& inputs) {
    // Built without showing, so the inputs' reports have their lines to go to.
    build();
    // An index that no longer fits leaves the selection as it is: with six titles, 6 fails the
    // test and 5 passes.
    if (inputs.field >= 0 && inputs.field < _field->count())
        _field->setCurrentIndex(inputs.field);
    if (inputs.webhook) {
        // setChecked does not emit clicked, so the slot has to be called by hand, and it runs just
        // once.
        _toggle->setChecked(true);
        toggle(true);
    }
    if (inputs.preview) {
        _previewToggle->setChecked(true);
        togglePreview(true);
    }
}

void ConnectStream::showHistory() {
    // The history window takes its palette from the main window, and readinessChanged reads
    // `_field`, so both must exist first.
    build();
    if (!_historyWindow) {
        _historyWindow = std::make_unique<StreamHistoryWindow>(
            *_history, _titles, [this] { return readiness(); }, _window->palette());
        connect(_historyWindow->testLight(), &QPushButton::clicked, this, &ConnectStream::testLight);
        connect(_field, &QComboBox::currentIndexChanged, this, &ConnectStream::readinessChanged);
        // Earlier changes were dropped for want of a history window, so the current state is
        // filled in before it first shows.
        readinessChanged();
        Q_EMIT historyWindowBuilt(_historyWindow.get());
    }
    _historyWindow->show();
    _historyWindow->raise();
    _historyWindow->activateWindow();
}

void ConnectStream::setShellReadiness(const ShellReadiness& shell) {
    if (shell == _shell)
        return;
    _shell = shell;
    readinessChanged();
}

void ConnectStream::setMaster(uint8_t level) {
    if (level == _master)
        return;
    _master = level;
    readinessChanged();
}

void ConnectStream::testLight() {
    if (!_receiver->ready() || !_field)
        return;
    // Only port and path are taken from the link, so the test uses the same path, token included,
    // that copyLink hands out.
    const QUrl link(_receiver->linkForPad(_field->currentIndex() + 1));
    auto* call = new TestCall(uint16_t(link.port()), link.path(QUrl::FullyEncoded), this);
    // The local port of the test connection is what the receiver sees as the peer port;
    // webhookAnswered tells test calls from others by it.
    connect(call, &TestCall::connected, this, [this](uint16_t localPort) {
        // With eight ports waiting, a ninth pushes out the oldest, whose call would then be
        // recorded as an ordinary one.
        if (_testPorts.size() == kMostTestCalls)
            _testPorts.erase(_testPorts.begin());
        _testPorts.push_back(localPort);
    });
}

// The destructor calls this again after an owner's own stop, so each step must bear being
// repeated.
void ConnectStream::stop() {
    _preview->stop();
    _receiver->stop();
    if (_window)
        _window->close();
    if (_historyWindow)
        _historyWindow->close();
}

QWidget* ConnectStream::window() const {
    return _window.get();
}

QWidget* ConnectStream::historyWindow() const {
    return _historyWindow.get();
}

const StreamHistory& ConnectStream::history() const {
    return *_history;
}

quint16 ConnectStream::previewPort() const {
    return _preview->port();
}

void ConnectStream::toggle(bool ticked) {
    if (!ticked) {
        _receiver->stop();
        // Written after the stop, so "Empfang AUS" replaces any text reported before it.
        showStatus(QStringLiteral("Empfang AUS"));
        readinessChanged();
        return;
    }
    // Set before start, so a report made during the start overwrites this text and not the other
    // way round.
    showStatus(QStringLiteral("Empfang startet …"));
    // Called on a stream thread, so no weak reference to this object, which only the
    // main thread may check: the receiver calls it only until its stop returns, and this
    // object stops the receiver before it goes.
    _receiver->start([controller = &_controller](int32_t pad, std::function<void(StreamOutcome)> applied) {
        // The outcome travels back through `applied`, not as a return value.
        controller->triggerStreamPad(pad, std::move(applied));
    });
}

void ConnectStream::togglePreview(bool ticked) {
    if (!ticked) {
        _preview->stop();
        _previewStatus->setText(QStringLiteral("Testempfang aus"));
        readinessChanged();
        return;
    }
    _previewStatus->setText(QStringLiteral("Testempfang startet …"));
    const QPointer<ConnectStream> self(this);
    _preview->start([self] { return self && self->preview(); });
}

void ConnectStream::copyLink(int32_t pad) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(_receiver->linkForPad(pad));
    const QString copied = _token.stored ? QStringLiteral("Link kopiert · %1") : kCopiedUnstored;
    showStatus(copied.arg(_titles.value(pad - 1)));
}

// Fires the pad chosen at the moment of the test, not the one chosen when the input was ticked.
// Returns true only if the controller accepted it.
bool ConnectStream::preview() {
    const int index = _field ? _field->currentIndex() : -1;
    if (index < 0 || index >= _titles.size())
        return false;
    const StreamOutcome outcome = _controller.triggerStreamPad(index + 1);
    // Recorded before the outcome is checked, so a rejected test appears in the history too,
    // though padFired is not emitted for it.
    _history->record(StreamEvent::Source::preview, index + 1, outcome);
    if (!outcome.accepted()) {
        _previewStatus->setText(QStringLiteral("USB-Ausgang getrennt"));
        return false;
    }
    _previewStatus->setText(QStringLiteral("Letzter Test · ") + _titles[index]);
    Q_EMIT padFired(index + 1);
    return true;
}

// Needs the window built, since `_status` is null before; its callers run from the window's
// controls or from resume, which builds first.
void ConnectStream::showStatus(const QString& text) {
    _status->setText(text);
    Q_EMIT webhookStatusChanged(text);
}

void ConnectStream::receiverStatusChanged(const QString& text) {
    // Listeners of the signal and the readiness display get the report even when there is no main
    // window.
    Q_EMIT webhookStatusChanged(text);
    readinessChanged();
    if (!_window)
        return;
    _status->setText(text);
    // Unticks the box if the receiver is not ready. As setChecked emits no clicked, this does not
    // lead back into toggle.
    _toggle->setChecked(_receiver->ready());
}

void ConnectStream::previewStatusChanged(bool on, const QString& text) {
    readinessChanged();
    if (!_window)
        return;
    _previewToggle->setChecked(on);
    _previewStatus->setText(text);
}

void ConnectStream::webhookAnswered(const WebhookCall& call) {
    bool fromTest = false;
    // Port 0 never matches a test call, and calls of another kind leave the waiting ports
    // untouched.
    if (call.kind == WebhookCall::Kind::trigger && call.peerPort != 0) {
        const auto test = std::find(_testPorts.begin(), _testPorts.end(), call.peerPort);
        fromTest = test != _testPorts.end();
        // Each port counts once: the system may give the same number to a later connection, which
        // must not pass for a test.
        if (fromTest)
            _testPorts.erase(test);
    }
    _history->record(call, fromTest);
}

StreamReadiness ConnectStream::readiness() const {
    // The values are matched by position, so their order must follow the members of
    // StreamReadiness.
    return {_shell,
            _master,
            _receiver->ready(),
            _receiver->port(),
            _preview->port() != 0,
            _preview->clientCount() > 0,
            _history->secondsSinceWebhook()};
}

void ConnectStream::readinessChanged() {
    // Past this check `_field` is set as well, because showHistory builds the main window before
    // the history window.
    if (!_historyWindow)
        return;
    QPushButton* testLight = _historyWindow->testLight();
    // The same condition that testLight checks before it calls.
    testLight->setEnabled(_receiver->ready());
    const int index = _field->currentIndex();
    // Index 0 gives "Lichtfeld 1" followed by the first title.
    const QString pad = QStringLiteral("Lichtfeld %1 „%2“").arg(index + 1).arg(_titles.value(index));
    _historyWindow->showTestPad(pad);
    _historyWindow->showReadiness();
}
