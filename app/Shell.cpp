#include "app/Shell.h"

#include "app/PanelWindow.h"
#include "desk/DeskSession.h"
#include "dmx/PositionsFile.h"
#include "system/RealtimeRequest.h"
#include "system/SleepObserver.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

const QString kWaiting = QStringLiteral(
    "Verbindung zur Lampe unterbrochen. Korvo Lumdeck verbindet von selbst, sobald das Interface wieder da "
    "ist.");

}  // namespace

Shell::Shell(DMXProOutput adapter, Surroundings surroundings)
    : Shell(adapter, defaultPositionsPath(), std::move(surroundings)) {}

Shell::Shell(DMXProOutput adapter, std::optional<std::filesystem::path> profileURL, Surroundings surroundings)
    : _controller(std::make_unique<Controller>(adapter, profileURL)),
      _adapter(std::move(adapter)),
      _profileURL(std::move(profileURL)),
      _surroundings(std::move(surroundings)),
      _ports(_surroundings.ports),
      _procedure(*this, BusyCheck(_surroundings.lsof)),
      _hold(
          _surroundings.interfaces, [this](const std::string& node) { return reconnect(node); },
          [this] {
              if (_live && _hold.keeping()) {
                  lose();
                  update();
              }
          }) {}

Shell::~Shell() = default;

void Shell::applicationDidFinishLaunching() {
    const QDir resources(_surroundings.resources);
    if (QFileInfo(resources.filePath(QStringLiteral("lumdeck"))).isDir())
        _deskProject = resources.filePath(QStringLiteral("lumdeck"));
    _window = std::make_unique<PanelWindow>(deskMode(), _controller->positions(),
                                            resources.filePath(QStringLiteral("Kurzanleitung.pdf")));
    wireWindow();
    _window->setKeepConnection(_hold.keeping());
    refreshPorts();

    QObject::connect(&_poll, &QTimer::timeout, &_poll, [this] { update(); });
    _poll.start(150);
    _sleepObserver = std::make_unique<SleepObserver>(
        _surroundings.systemBus(), [this] { sleep(); }, [this] { woke(); });
    _hold.watch();
    askForRealtime();
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, _window.get(),
                     [this] { applicationWillTerminate(); });
    // Closing the last window quits, and quitting leaves the lamp dark.
    QApplication::setQuitOnLastWindowClosed(true);
    _window->present();
    resumeHeld();
}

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

void Shell::update() {
    const Controller::Snapshot lamp = _controller->snapshot();
    if (_desk)
        carryOver();
    // Closing a desk whose lamp is gone changes nothing the snapshot holds.
    if (_live && !lamp.connected)
        lose();
    if (_desk)
        _desk->refresh(lamp.activePad);
    _window->showState({lamp.connected, lamp.flashing,
                        _connectionHint.value_or(QString::fromStdString(lamp.status)),
                        QString::fromStdString(_controller->saveNotice())});
}

void Shell::connect() {
    if (_controller->connected())
        _hold.release();
    _procedure.run();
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

void Shell::closeConnection() {
    _live = false;
    if (_desk) {
        carryOver();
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
    _controller->connect(QFile::encodeName(path).toStdString());
    if (!_controller->connected())
        return;
    _live = true;
    if (!_resuming)
        _carried = {};
    if (const std::optional<InterfaceIdentity> interface = _surroundings.interfaceAt(path.toStdString()))
        _hold.hold(*interface, _ports.selectedModel(), _carried.stream);
    if (deskMode())
        startDesk();
}

void Shell::prepareController() {
    // Nothing of the previous connection carries over: the new controller starts
    // from the saved positions.
    _controller = std::make_unique<Controller>(_adapter, _profileURL);
    askForRealtime();
}

void Shell::askForRealtime() {
    _realtime = std::make_unique<RealtimeRequest>(_surroundings.systemBus(), _controller->outputThreadId());
}

void Shell::startDesk() {
    _desk = std::make_unique<DeskSession>(_surroundings.streamPorts);
    DeskError error;
    // The desk is this shell's and drops the callback when it stops, so it never
    // calls a shell that is gone.
    const auto ended = [this] {
        _hold.release();
        closeConnection();
    };
    if (_desk->start(_deskProject, *_controller, ended, &error)) {
        if (_resuming)
            _desk->resume(_carried);
        QWidget* window = _desk->window();
        window->show();
        window->raise();
        window->activateWindow();
        return;
    }
    closeConnection();
    _window->alert(error.description);
}

void Shell::sleep() {
        _wakeToReconnect = _live || _hold.waiting();
    _hold.stopWaiting();
    closeConnection();
}

void Shell::woke() {
    if (std::exchange(_wakeToReconnect, false))
        waitForReturn();
}

// The connection stays held: the next start takes it up again.
void Shell::applicationWillTerminate() {
    _hold.stopWaiting();
    closeConnection();
}

void Shell::setKeepConnection(bool on) {
    _hold.setKeeping(on);
    if (on && !_live)
        waitForReturn();
    else if (!on && _connectionHint == kWaiting)
        _connectionHint.reset();
    update();
}

void Shell::carryOver() {
    const DeskCarryOver shown = _desk->carryOver();
    if (shown.stream != _carried.stream)
        _hold.holdStream(shown.stream);
    _carried = shown;
}

void Shell::lose() {
    closeConnection();
    waitForReturn();
}

void Shell::waitForReturn() {
    if (_hold.waitForReturn())
        _connectionHint = kWaiting;
}

// A run that ended while connected is taken up where it was.
void Shell::resumeHeld() {
    if (const std::optional<StreamInputs> stream = _hold.takeUpLastRun()) {
        _carried.stream = *stream;
        waitForReturn();
        update();
    }
}

bool Shell::reconnect(const std::string& node) {
    update();  // a loss not seen yet is taken in first, with the desk's state
    if (_controller->connected())
        return true;
    if (!selectPort(node)) {
        _connectionHint = kWaiting;
        update();
        return false;
    }
    _resuming = true;
    _procedure.run();
    _resuming = false;
    return _controller->connected();
}

// As the user would: the held model, then the node in the port pop-up.
bool Shell::selectPort(const std::string& node) {
    if (_ports.selectedModel() != _hold.model()) {
        _window->setModelIndex(_hold.model());
        _ports.changedModel(_hold.model());
    } else {
        _ports.refreshPorts();
    }
    const std::vector<PortItem>& items = _ports.items();
    const auto item =
        std::find_if(items.begin(), items.end(), [&](const PortItem& i) { return i.path == node; });
    if (item != items.end())
        _ports.selectedPort(static_cast<int>(item - items.begin()));
    showPorts();
    return item != items.end();
}
