/*
 * Runs the application between the panel window, the light controller, the desk and the connection
 * keeper. User actions, system sleep, interface changes and quitting mostly become events for the
 * keeper, which acts through the functions from hands: run the connection procedure, reconnect a
 * known port, close, or show a notice. A poll every 150 ms carries the controller's state to the
 * window and desk and notices a lost connection. The desk works on the controller, so it has to
 * end before the controller is disconnected or replaced. What a later reconnect or start needs is
 * gathered in _carried and in the keeper's last run.
 */
#include "app/Shell.h"

#include "app/PanelWindow.h"
#include "app/WindowArrangement.h"
#include "desk/DeskSession.h"
#include "discovery/InterfaceMonitor.h"
#include "dmx/PositionsFile.h"
#include "system/RealtimeRequest.h"
#include "system/SleepObserver.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

// Both texts double as markers: show compares the current hint with them to know whether it may
// clear it.
const QString kWaiting = QStringLiteral(
    "Verbindung zur Lampe unterbrochen. Korvo Lumdeck verbindet von selbst, sobald das Interface wieder da "
    "ist.");
const QString kUnknownUnit = QStringLiteral(
    "Verbindung zur Lampe unterbrochen. Das Interface nennt keine Kennung, darum findet Korvo Lumdeck es "
    "nicht von selbst wieder: Kabel prüfen und selbst verbinden.");

using Event = ConnectionKeeper::Event;

}  // namespace

Shell::Shell(DMXProOutput adapter, Surroundings surroundings)
    : Shell(adapter, defaultPositionsPath(), std::move(surroundings)) {}

// The controller is built from the arguments before they are moved into the members, and the port
// list, procedure and keeper read _surroundings. Members are initialised in the order the class
// declares them, so that order has to match this list.
Shell::Shell(DMXProOutput adapter, std::optional<std::filesystem::path> profileURL, Surroundings surroundings)
    : _controller(std::make_unique<Controller>(adapter, profileURL)),
      _adapter(std::move(adapter)),
      _profileURL(std::move(profileURL)),
      _surroundings(std::move(surroundings)),
      _ports(_surroundings.ports),
      _procedure(*this, BusyCheck(_surroundings.lsof)),
      _keeper(hands(), _surroundings.interfaces) {}

Shell::~Shell() = default;

void Shell::applicationDidFinishLaunching() {
    const QDir resources(_surroundings.resources);
    // Looked up before the window is built, since the graphics project decides between desk mode
    // and a panel with sliders.
    if (QFileInfo(resources.filePath(QStringLiteral("lumdeck"))).isDir())
        _deskProject = resources.filePath(QStringLiteral("lumdeck"));
    _window = std::make_unique<PanelWindow>(deskMode(), _controller->positions(),
                                            resources.filePath(QStringLiteral("Kurzanleitung.pdf")),
                                            PdfViewerCheck(_surroundings.xdgMime));
    _arrangement = std::make_unique<WindowArrangement>(*_window);
    wireWindow();
    _window->setKeepConnection(_keeper.keepConnection());
    refreshPorts();

    QObject::connect(&_poll, &QTimer::timeout, &_poll, [this] { update(); });
    // In milliseconds. This is also the longest a slider move normally waits until the status
    // texts follow.
    _poll.start(150);
    _sleepObserver = std::make_unique<SleepObserver>(
        _surroundings.systemBus(), [this] { sleep(); }, [this] { woke(); });
    _monitor = std::make_unique<InterfaceMonitor>(
        [this](const InterfaceIdentity& added) { _keeper.interfaceAdded(added); },
        [this](const InterfaceIdentity& removed) { _keeper.interfaceRemoved(removed); });
    // For the controller made in the constructor; prepareController asks again for each later one.
    askForRealtime();
    // A quit is told before Qt closes the windows, so the desk's close is not the user's.
    _watch = std::make_unique<ApplicationWatch>(
        [this] { applicationWillTerminate(); },
        // The end of a drag writes where it ended, once the release is done with.
        [this] {
            // The zero timer runs after the current event has been handled. With the window as its
            // context, it is dropped if the window goes first.
            QTimer::singleShot(0, _window.get(), [this] {
                if (_desk)
                    carryOver(_controller->positions());
                _keeper.lastRun().flush();
            });
        });
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, _window.get(),
                     [this] { applicationWillTerminate(); });
    // Closing the last window quits, and quitting leaves the lamp dark.
    QApplication::setQuitOnLastWindowClosed(true);
    _arrangement->presentPanel();
    // Comes last because a reconnect uses the window, its port list and the arrangement, and may
    // open the desk or an alert over the panel.
    resumeLastRun();
}

// The window is the context object of these connections, so they end with it.
void Shell::wireWindow() {
    PanelWindow* window = _window.get();
    QObject::connect(window, &PanelWindow::modelChosen, window, [this] { changedModel(); });
    QObject::connect(window, &PanelWindow::portChosen, window, [this] { selectedPort(); });
    QObject::connect(window, &PanelWindow::rescanClicked, window, [this] { refreshPorts(); });
    QObject::connect(window, &PanelWindow::connectClicked, window, [this] { connect(); });
    QObject::connect(window, &PanelWindow::lightClicked, window, [this] { light(); });
    QObject::connect(window, &PanelWindow::flashClicked, window, [this] { flash(); });
    QObject::connect(window, &PanelWindow::offClicked, window, [this] { off(); });
    QObject::connect(window, &PanelWindow::saveClicked, window, [this] { saveDefault(); });
    QObject::connect(window, &PanelWindow::keepConnectionToggled, window,
                     [this](bool on) { setKeepConnection(on); });
    // The sliders do not call update: the next poll refreshes the texts.
    QObject::connect(window, &PanelWindow::levelMoved, window,
                     [this](uint8_t value) { _controller->brightness(value); });
    QObject::connect(window, &PanelWindow::barMoved, window,
                     [this](uint8_t value, bool left) { _controller->position(value, left); });
}

void Shell::changedModel() {
    _ports.changedModel(_window->modelIndex());
    showPorts();
}

void Shell::refreshPorts() {
    _ports.refreshPorts();
    showPorts();
}

void Shell::selectedPort() {
    _ports.selectedPort(_window->portIndex());
    // A hint takes the place of the lamp's own status in update until it is replaced or reset.
    _connectionHint = QString::fromStdString(_ports.hint());
    update();
}

void Shell::showPorts() {
    _window->showPorts(_ports.items(), _ports.selectedIndex());
    _connectionHint = QString::fromStdString(_ports.hint());
    update();
}

std::optional<QString> Shell::selectedPath() const {
    if (const std::optional<std::string> path = _ports.selectedPath())
        return QString::fromStdString(*path);
    return std::nullopt;
}

// Gathers the state once and shows it in the window and, if there is one, on the desk. The
// carry-over is taken first, because the event posted below may close the desk.
void Shell::update() {
    Controller::Snapshot lamp = _controller->snapshot();
    if (_desk)
        carryOver(lamp.positions);
    // The keeper still counts on a connection the controller no longer has. Handling the event may
    // close or reopen it, so the snapshot is taken again, and _desk is tested anew below instead
    // of relying on the first test.
    if (_keeper.state() == ConnectionKeeper::State::connected && !lamp.connected) {
        _keeper.post(Event::writeFailed);
        lamp = _controller->snapshot();
    }
    if (_desk) {
        _desk->refresh(lamp.activePad);
        _desk->showShellReadiness({lamp.connected, _keeper.keepConnection()});
    }
    _window->showState({lamp.connected, lamp.flashing,
                        _connectionHint.value_or(QString::fromStdString(lamp.status)),
                        QString::fromStdString(_controller->saveNotice())});
}

void Shell::connect() {
    // One button serves both ways; the keeper's state decides which event a click means.
    _keeper.post(_keeper.state() == ConnectionKeeper::State::connected ? Event::trennen : Event::connectPressed);
    update();
}

void Shell::saveDefault() {
    _controller->savePositions();
    update();
}

void Shell::light() {
    _controller->blue();
    update();
}

void Shell::flash() {
    _controller->strobe();
    update();
}

void Shell::off() {
    _controller->off();
    update();
}

// The order matters: the desk's values are read while it still exists, then the desk stops, and
// only then does the controller it works on disconnect. A second call finds no desk and just
// disconnects.
void Shell::closeConnection() {
    if (_desk) {
        carryOver(_controller->positions());
        _desk->stop();
        _desk.reset();
    }
    _controller->disconnect();
}

void Shell::open(const QString& path) {
    // A held connection that comes back keeps its controller: the bars and the master
    // level stay as they were on the lamp.
    if (deskMode() && !_resuming)
        prepareController();
    // Converted to the bytes the file system uses. The path is kept because outcome reports it
    // after the procedure has finished.
    _opened = QFile::encodeName(path).toStdString();
    _controller->connect(_opened);
    // A failed attempt returns before the carried values are touched, so the next reconnect can
    // still use them.
    if (!_controller->connected())
        return;
    // A connection the user starts begins afresh and forgets the carried values. A resumed one
    // puts the last run's bars on the lamp once: the exchange empties _barsOfLastRun, so a later
    // reconnect in this run keeps the controller's current positions.
    if (!_resuming) {
        _carried = {};
        _barsOfLastRun.reset();
    } else if (const std::optional<Positions> bars = std::exchange(_barsOfLastRun, std::nullopt)) {
        _controller->position(bars->left, true);
        _controller->position(bars->right, false);
    }
    if (deskMode())
        startDesk();
}

void Shell::prepareController() {
    // Nothing of the previous connection carries over: the new controller starts
    // from the saved positions.
    _controller = std::make_unique<Controller>(_adapter, _profileURL);
    // The new controller has its own output thread, so the request made for the old thread does
    // not cover it.
    askForRealtime();
}

void Shell::askForRealtime() {
    _realtime = std::make_unique<RealtimeRequest>(_surroundings.systemBus(), _controller->outputThreadId());
}

void Shell::startDesk() {
    // Each connection gets a new session, while _streamHistory belongs to the shell and outlasts
    // them.
    _desk = std::make_unique<DeskSession>(_surroundings.streamPorts, _streamHistory);
    DeskError error;
    // The desk is this shell's and drops the callback when it stops, so it never
    // calls a shell that is gone.
    const auto ended = [this] {
        _keeper.post(Event::deskClosed);
        update();
    };
    // The carried values are applied only after a successful start, and only when a held
    // connection comes back.
    if (_desk->start(_deskProject, *_controller, ended, &error)) {
        _arrangement->presentDesk(*_desk);
        if (_resuming)
            _desk->resume(_carried);
        return;
    }
    // The connection is closed before the alert, which blocks until it is dismissed. The error is
    // a local copy, so its text survives the end of the desk, and outcome then reports no
    // connection.
    closeConnection();
    _window->alert(error.description);
}

void Shell::sleep() {
    _keeper.post(Event::sleep);
    // Whatever the connection's life, the lamp is dark before the lock goes.
    closeConnection();
    update();
}

void Shell::woke() {
    _keeper.post(Event::wake);
    update();
}

// The connection stays held: the next start takes it up again.
void Shell::applicationWillTerminate() {
    // Both the application watch and aboutToQuit lead here, so the steps may run twice. The flush
    // has to follow closeConnection, which can still hand the desk's latest values to the last
    // run.
    _keeper.post(Event::quit);
    closeConnection();
    _keeper.lastRun().flush();
}

void Shell::setKeepConnection(bool on) {
    _keeper.setKeepConnection(on);
    update();
}

// The four ways the keeper acts on the shell: connect by the current selection, reconnect a given
// node and model, close, and show a notice.
ConnectionKeeper::Hands Shell::hands() {
    return {[this] { return runProcedure(); },
            [this](const std::string& node, int32_t model) { return reconnect(node, model); },
            [this] { closeConnection(); }, [this](ConnectionKeeper::Notice notice) { show(notice); }};
}

void Shell::show(ConnectionKeeper::Notice notice) {
    switch (notice) {
    case ConnectionKeeper::Notice::waiting:
        _connectionHint = kWaiting;
        break;
    case ConnectionKeeper::Notice::unknownUnit:
        _connectionHint = kUnknownUnit;
        break;
    case ConnectionKeeper::Notice::none:
        // Clears only the two texts about a lost connection. A hint from the port list or the
        // connection procedure stays.
        if (_connectionHint == kWaiting || _connectionHint == kUnknownUnit)
            _connectionHint.reset();
        break;
    }
}

// Needs a running desk; callers test _desk first. The level and stream inputs come from the desk,
// the bars from the caller's reading of the controller.
void Shell::carryOver(Positions bars) {
    _carried = _desk->carryOver();
    // The field is stored counting from 1: field 1 is kept as 2, and resumeLastRun takes the 1 off
    // again.
    const CarryOver kept{
        _carried.stream.webhook,  _carried.stream.preview, _carried.level, bars.left, bars.right,
        _carried.stream.field + 1};
    // update comes here at every poll, so the last run is touched only when a value has changed.
    if (kept != _kept)
        _keeper.lastRun().setCarryOver(kept);
    _kept = kept;
}

// A restart during a stream keeps the master level, the bars and the stream inputs.
void Shell::resumeLastRun() {
    if (_keeper.lastRun().holding()) {
        const Positions saved = _controller->positions();
        // The argument holds the fallbacks: both inputs off, level 96, the saved bars and field 2,
        // which becomes 1 below.
        const CarryOver kept = _keeper.lastRun().carryOver({false, false, 96, saved.left, saved.right, 2});
        _carried = {kept.level, {kept.webhook, kept.preview, kept.field - 1}};
        _barsOfLastRun = Positions{kept.left, kept.right};
    }
    // Posted after the values are in place, because the keeper may reconnect while handling it and
    // open then reads them.
    _keeper.post(Event::launched);
    update();
}

ConnectionKeeper::Outcome Shell::runProcedure() {
    _procedure.run();
    return outcome();
}

ConnectionKeeper::Outcome Shell::reconnect(const std::string& node, int32_t model) {
    // If the node is not listed, the procedure does not run, so no other port is opened in its
    // place. The waiting hint is set after selectPort, whose showPorts writes the port list's own
    // hint.
    if (!selectPort(node, model)) {
        _connectionHint = kWaiting;
        update();
        return {};
    }
    // open and startDesk read this flag during the run. Left set, it would make the user's next
    // connection keep the old controller and carried values.
    _resuming = true;
    _procedure.run();
    _resuming = false;
    return outcome();
}

ConnectionKeeper::Outcome Shell::outcome() const {
    // Success is judged by the controller itself, so a desk that failed to start, and closed the
    // connection again, counts as not connected.
    if (!_controller->connected())
        return {};
    return {true, _opened, _ports.selectedModel(), _surroundings.interfaceAt(_opened)};
}

// As the user would: the model, then the node in the port pop-up.
bool Shell::selectPort(const std::string& node, int32_t model) {
    if (_ports.selectedModel() != model) {
        // Setting the index in the window raises no modelChosen, so the port list is told
        // separately.
        _window->setModelIndex(model);
        _ports.changedModel(model);
    } else {
        _ports.refreshPorts();
    }
    // Taken after the scan above, so that the search runs over the current ports.
    const std::vector<PortItem>& items = _ports.items();
    const auto item =
        std::find_if(items.begin(), items.end(), [&](const PortItem& i) { return i.path == node; });
    if (item != items.end())
        _ports.selectedPort(static_cast<int>(item - items.begin()));
    // The window gets the new list even when the node is missing; the selection is then whatever
    // the port list holds.
    showPorts();
    return item != items.end();
}
